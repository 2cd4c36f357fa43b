import { setTokenPrompt } from './api.js';
import { devicePage } from './device.js';
import { devicesPage } from './devices.js';
import { el } from './dom.js';

const root = document.getElementById('main');
let page = null;  // { dispose, number?, show? }

// The token dialog: the token stays in the page's memory only.
function askToken(wrong) {
    return new Promise((resolve) => {
        let given = null;
        const input = el('input', { type: 'password', id: 'token-input', autocomplete: 'off', 'aria-label': 'API token', required: true });
        const message = el('p', { text: wrong ? 'That token was refused. Try again.' : 'This emulator\'s API asks for a token (--api-token).' });
        const cancel = el('button', { type: 'button', text: 'Cancel', id: 'token-cancel' });
        const form = el('form', {},
            el('h2', { text: 'API token' }), message, input,
            el('div', { class: 'form-row end' }, cancel,
                el('button', { type: 'submit', class: 'primary', text: 'Connect', id: 'token-submit' })));
        const dialog = el('dialog', { id: 'token-dialog' }, form);
        cancel.addEventListener('click', () => dialog.close());
        form.addEventListener('submit', (event) => {
            event.preventDefault();
            given = input.value;
            dialog.close();
        });
        dialog.addEventListener('close', () => {
            dialog.remove();
            resolve(given || null);
        });
        document.body.append(dialog);
        dialog.showModal();
        input.focus();
    });
}

// Routes: #/devices, #/devices/N/journal, #/devices/N/state/AREA, #/devices/N/faults, #/devices/N/send
function route() {
    const parts = location.hash.replace(/^#\/?/, '').split('/').filter(Boolean).map(decodeURIComponent);
    if (parts[0] === 'devices' && parts[1]) {
        const number = parts[1];
        if (!page || page.number !== number) {
            page?.dispose();
            page = devicePage(root, number);
        }
        page.show(parts[2] ?? 'journal', parts[3]);
        document.title = `Device ${number} · Orvik Emulator 2`;
        return;
    }
    if (!page || page.number !== undefined) {
        page?.dispose();
        page = { dispose: devicesPage(root) };
    }
    document.title = 'Devices · Orvik Emulator 2';
}

setTokenPrompt(askToken);
window.addEventListener('hashchange', route);
// A page left for another keeps no socket open: a frozen page in the browser's
// back-forward cache would leave the emulator queueing events nobody reads.
window.addEventListener('pagehide', () => {
    page?.dispose();
    page = null;
});
window.addEventListener('pageshow', (event) => {
    if (event.persisted) route();
});
route();
