import { el } from './dom.js';

// Short messages at the bottom of the page; errors stay until clicked away.
function area() {
    let node = document.getElementById('notices');
    if (!node) {
        node = el('div', { id: 'notices', role: 'status', 'aria-live': 'polite' });
        document.body.append(node);
    }
    return node;
}

function notice(text, kind, lifetimeMs) {
    const item = el('div', { class: `notice ${kind}`, text });
    item.addEventListener('click', () => item.remove());
    area().append(item);
    if (lifetimeMs) setTimeout(() => item.remove(), lifetimeMs);
}

export function showError(error) {
    notice(error instanceof Error ? error.message : String(error), 'error', 8000);
}

export function showDone(text) {
    notice(text, 'done', 2500);
}
