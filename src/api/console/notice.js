import { el } from './dom.js';

// Short messages at the bottom of the page, gone after a while or when clicked.
function area() {
    let node = document.getElementById('notices');
    if (!node) {
        node = el('div', { id: 'notices', role: 'status', 'aria-live': 'polite' });
        document.body.append(node);
    }
    return node;
}

// A message already shown is not shown twice (views that poll would stack the
// same failure); it stays up while it keeps coming.
const shown = new Map();  // text -> { item, timer, remove }

function notice(text, kind, lifetimeMs) {
    let entry = shown.get(text);
    if (!entry) {
        const item = el('div', { class: `notice ${kind}`, text });
        entry = { item, timer: null };
        const remove = () => {
            clearTimeout(entry.timer);
            item.remove();
            shown.delete(text);
        };
        item.addEventListener('click', remove);
        entry.remove = remove;
        shown.set(text, entry);
        area().append(item);
    }
    clearTimeout(entry.timer);
    entry.timer = setTimeout(entry.remove, lifetimeMs);
}

export function showError(error) {
    notice(error instanceof Error ? error.message : String(error), 'error', 8000);
}

export function showDone(text) {
    notice(text, 'done', 2500);
}
