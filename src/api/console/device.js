import { get, post, request } from './api.js';
import { el, setText, downloadBlob } from './dom.js';
import { faultsView } from './faults.js';
import { JournalFeed, journalView } from './journal.js';
import { statusBadge } from './live.js';
import { showError, showDone } from './notice.js';
import { sendView } from './send.js';
import { stateView } from './state.js';

const tabs = [
    { id: 'journal', label: 'Journal' },
    { id: 'state', label: 'State' },
    { id: 'faults', label: 'Faults' },
    { id: 'send', label: 'Send lines' },
];

// Asks before a reset, which loses the device's state; resolves to true to go on.
function confirmReset(number, dropConnections) {
    return new Promise((resolve) => {
        let confirmed = false;
        const cancel = el('button', { type: 'button', text: 'Cancel', id: 'reset-cancel' });
        const form = el('form', { method: 'dialog' },
            el('h2', { text: `Reset device ${number}?` }),
            el('p', { text: 'Its routing, labels, amplifiers, meters and logs go back to the state at start'
                + (dropConnections ? ', and its control connections are closed.' : '; connections stay open.') }),
            el('div', { class: 'form-row end' }, cancel,
                el('button', { type: 'submit', class: 'danger', text: 'Reset', id: 'reset-confirm' })));
        const dialog = el('dialog', { id: 'reset-dialog' }, form);
        cancel.addEventListener('click', () => dialog.close());
        form.addEventListener('submit', (event) => {
            event.preventDefault();
            confirmed = true;
            dialog.close();
        });
        dialog.addEventListener('close', () => {
            dialog.remove();
            resolve(confirmed);
        });
        document.body.append(dialog);
        dialog.showModal();
        cancel.focus();
    });
}

function actions(devicePath, number, afterChange) {
    const download = el('button', { type: 'button', text: 'Download snapshot', id: 'snapshot-download' });
    const file = el('input', { type: 'file', accept: '.json,application/json', hidden: true, id: 'snapshot-file' });
    const upload = el('button', { type: 'button', text: 'Load snapshot…', id: 'snapshot-upload' });
    const drop = el('input', { type: 'checkbox', id: 'reset-drop' });
    const reset = el('button', { type: 'button', class: 'danger', text: 'Reset', id: 'device-reset', title: 'Back to the state at start' });

    download.addEventListener('click', async () => {
        try {
            const response = await request('GET', `${devicePath}/snapshot`, undefined, { raw: true });
            downloadBlob(await response.blob(), `device-${number}-snapshot.json`);
        } catch (error) {
            showError(error);
        }
    });
    upload.addEventListener('click', () => file.click());
    file.addEventListener('change', async () => {
        const chosen = file.files[0];
        file.value = '';
        if (!chosen) return;
        try {
            await request('PUT', `${devicePath}/snapshot`, await chosen.text());
            showDone(`snapshot ${chosen.name} loaded`);
            afterChange();
        } catch (error) {
            showError(`snapshot not loaded: ${error.message}`);
        }
    });
    reset.addEventListener('click', async () => {
        if (!await confirmReset(number, drop.checked)) return;
        try {
            await post(`${devicePath}/reset`, { drop_connections: drop.checked });
            showDone('device reset');
            afterChange();
        } catch (error) {
            showError(error);
        }
    });
    return el('div', { class: 'actions' }, download, upload, file,
        el('span', { class: 'reset-group' }, el('label', { class: 'chip' }, drop, 'drop connections'), reset));
}

// One device: identity and counters at the top, then the journal, the state or
// the faults. The journal's live feed is open only while the journal is shown
// (every event pushed costs the device); what it gathered stays for the next visit.
export function devicePage(root, number) {
    const devicePath = `/devices/${encodeURIComponent(number)}`;
    const { badge, set: setStatus } = statusBadge();
    const feed = new JournalFeed(devicePath, setStatus);
    const title = el('h1', { id: 'device-title', text: `Device ${number}` });
    const facts = el('dl', { class: 'facts', id: 'device-facts' });
    const tabLinks = tabs.map((t) => el('a', { class: 'tab', href: `#${devicePath}/${t.id}`, text: t.label, 'data-tab': t.id }));
    const content = el('div', { class: 'tab-content' });
    let current = null;

    root.replaceChildren(el('section', { class: 'page device' },
        el('div', { class: 'page-head' },
            el('a', { class: 'back', href: '#/devices', text: '← Devices' }), title, badge,
            el('div', { class: 'spacer' }), actions(devicePath, number, () => current?.refresh?.())),
        facts,
        el('nav', { class: 'tabs', 'aria-label': 'Device views' }, tabLinks),
        content));

    async function loadFacts() {
        try {
            const device = await get(devicePath);
            setText(title, `Device ${device.number} · ${device.name}`);
            const pairs = [['Address', device.address], ['Serial', device.serial],
                ['Control', device.endpoints?.control], ['Discovery', device.endpoints?.discovery],
                ['Meters', device.endpoints?.meters], ['Connections', device.connections],
                ['Lines received', Number(device.lines_in).toLocaleString('en')],
                ['State', device.open ? (device.paused ? 'paused' : 'open') : 'closed']];
            facts.replaceChildren(...pairs.map(([k, v]) => el('div', {}, el('dt', { text: k }), el('dd', { text: String(v ?? '—') }))));
        } catch (error) {
            showError(error);
        }
    }

    let currentKey = null;
    function show(tab, area) {
        const key = `${tab}/${area ?? ''}`;
        if (key === currentKey) return;
        currentKey = key;
        current?.dispose();
        tabLinks.forEach((link) => link.classList.toggle('on', link.dataset.tab === tab));
        const journal = !['state', 'faults', 'send'].includes(tab);
        badge.hidden = !journal;
        if (journal) {
            current = journalView(feed, devicePath, number);
            feed.open();
        } else {
            feed.close();
            const views = { state: () => stateView(devicePath, area), faults: () => faultsView(devicePath), send: () => sendView(devicePath) };
            current = views[tab]();
        }
        content.replaceChildren(current.node);
    }

    const factsTimer = setInterval(loadFacts, 1000);
    loadFacts();

    return {
        number,
        show,
        dispose() {
            clearInterval(factsTimer);
            current?.dispose();
            feed.close();
        },
    };
}
