import { get } from './api.js';
import { el, setText, frameBatcher, programTime } from './dom.js';
import { LiveSocket, statusBadge } from './live.js';
import { showError } from './notice.js';

const columns = [
    { key: 'number', label: '#', cardLabel: 'Device' },
    { key: 'address', label: 'Address' },
    { key: 'name', label: 'Name' },
    { key: 'serial', label: 'Serial' },
    { key: 'connections', label: 'Connections', numeric: true },
    { key: 'lines_in', label: 'Lines received', numeric: true },
    { key: 'last_activity_us', label: 'Last activity', numeric: true },
];

function cellText(device, key) {
    if (key === 'last_activity_us') {
        return device.last_activity_us ? programTime(device.last_activity_us) : '—';
    }
    if (key === 'lines_in') return Number(device.lines_in).toLocaleString('en');
    return device[key];
}

function matches(device, filter) {
    if (!filter) return true;
    const haystack = `${device.number} ${device.address} ${device.name} ${device.serial}`.toLowerCase();
    return filter.split(/\s+/).every((word) => haystack.includes(word));
}

// The device list: one row per device, kept and updated in place, so a push of
// hundreds of devices costs a few text changes.
export function devicesPage(root) {
    const { badge, set: setStatus } = statusBadge();
    const filterInput = el('input', {
        type: 'search', id: 'device-filter', placeholder: 'Filter: number, address, name, serial',
        'aria-label': 'Filter devices', autocomplete: 'off',
    });
    const summary = el('span', { class: 'summary', id: 'device-summary' });
    const body = el('tbody');
    const table = el('table', { class: 'devices', id: 'devices' },
        el('thead', {}, el('tr', {}, columns.map((c) =>
            el('th', { class: c.numeric ? 'num' : null, scope: 'col', text: c.label })))),
        body);
    root.replaceChildren(
        el('section', { class: 'page' },
            el('div', { class: 'page-head' },
                el('h1', { text: 'Devices' }), badge, summary,
                el('div', { class: 'spacer' }), filterInput),
            el('div', { class: 'table-wrap' }, table),
            el('p', { class: 'hint', text: 'Last activity is the program time of the device\'s latest traffic; a row lights up while traffic arrives.' })));

    const rows = new Map();  // number -> { tr, cells, device, shown }
    let latest = [];
    let filter = '';

    function rowFor(device) {
        let row = rows.get(device.number);
        if (row) return row;
        const cells = {};
        const tr = el('tr', { 'data-number': device.number });
        for (const c of columns) {
            const td = el('td', { class: c.numeric ? 'num' : null, 'data-label': c.cardLabel ?? c.label });
            if (c.key === 'number') {
                const link = el('a', { href: `#/devices/${device.number}/journal` });
                td.append(link);
                cells[c.key] = link;
            } else {
                cells[c.key] = td;
            }
            tr.append(td);
        }
        tr.addEventListener('click', (event) => {
            if (event.target.tagName !== 'A') location.hash = `#/devices/${device.number}/journal`;
        });
        row = { tr, cells, device: null, shown: true, activeUntil: 0 };
        rows.set(device.number, row);
        body.append(tr);
        return row;
    }

    const render = frameBatcher(() => {
        const now = performance.now();
        const seen = new Set();
        let shown = 0;
        for (const device of latest) {
            seen.add(device.number);
            const row = rowFor(device);
            if (row.device && row.device.last_activity_us !== device.last_activity_us) {
                row.activeUntil = now + 1200;
            }
            row.device = device;
            for (const c of columns) setText(row.cells[c.key], cellText(device, c.key));
            row.tr.classList.toggle('closed', device.open === false);
            row.tr.classList.toggle('active', row.activeUntil > now);
            const visible = matches(device, filter);
            if (visible !== row.shown) {
                row.tr.hidden = !visible;
                row.shown = visible;
            }
            if (visible) shown += 1;
        }
        for (const [number, row] of rows) {
            if (!seen.has(number)) {
                row.tr.remove();
                rows.delete(number);
            }
        }
        setText(summary, filter ? `${shown} of ${latest.length} devices` : `${latest.length} devices`);
    });

    function take(list) {
        latest = list.slice().sort((a, b) => a.number - b.number);
        render();
    }

    filterInput.addEventListener('input', () => {
        filter = filterInput.value.trim().toLowerCase();
        render();
    });

    const live = new LiveSocket('/devices/live', {
        onMessage: (text) => take(JSON.parse(text).devices),
        onStatus: setStatus,
    });
    // Rows stop glowing a moment after their traffic stops, even without a push.
    const glowTimer = setInterval(render, 1000);

    let disposed = false;
    get('/devices')
        .then((answer) => take(answer.devices))
        .catch(showError)
        .finally(() => {
            if (!disposed) live.open();
        });

    return () => {
        disposed = true;
        live.close();
        clearInterval(glowTimer);
    };
}
