// Element building for the whole console. Every text that comes from a device
// goes in through text nodes or attributes, never through markup.

export function el(tag, props = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(props)) {
        if (value === null || value === undefined || value === false) continue;
        if (key === 'class') node.className = value;
        else if (key === 'text') node.textContent = value;
        else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
        else node.setAttribute(key, value === true ? '' : String(value));
    }
    for (const child of children.flat(Infinity)) {
        if (child !== null && child !== undefined && child !== false) node.append(child);
    }
    return node;
}

// Sets a text only when it changed, so live updates touch the DOM as little as possible.
export function setText(node, text) {
    const value = text === null || text === undefined ? '' : String(text);
    if (node.textContent !== value) node.textContent = value;
}

// Control characters shown as escapes (a CR as \r), so every byte of a line can be seen.
const escapes = { '\r': '\\r', '\n': '\\n', '\t': '\\t' };
export function visible(text) {
    if (!text) return '';
    return text.replace(/[\x00-\x1f\x7f]/g, (c) =>
        escapes[c] ?? `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`);
}

// Runs fn once per animation frame however often it is asked for.
export function frameBatcher(fn) {
    let asked = false;
    return () => {
        if (asked) return;
        asked = true;
        requestAnimationFrame(() => {
            asked = false;
            fn();
        });
    };
}

// Program time from microseconds: h:mm:ss.mmm
export function programTime(us) {
    const ms = Math.floor(us / 1000);
    const h = Math.floor(ms / 3600000);
    const m = Math.floor(ms / 60000) % 60;
    const s = Math.floor(ms / 1000) % 60;
    const pad = (v, n) => String(v).padStart(n, '0');
    return `${h}:${pad(m, 2)}:${pad(s, 2)}.${pad(ms % 1000, 3)}`;
}

export function downloadBlob(blob, fileName) {
    const url = URL.createObjectURL(blob);
    const link = el('a', { href: url, download: fileName });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
}
