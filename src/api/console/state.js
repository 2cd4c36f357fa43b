import { get, query, request } from './api.js';
import { el, setText } from './dom.js';
import { GridTable } from './grid.js';
import { metersArea } from './meters.js';
import { showError } from './notice.js';

const moduleNames = ['Mdl 1', 'Mdl 2', 'Mdl 3', 'Mdl 4', 'Mdl 5', 'Mdl 6', 'Mdl 7', 'Mdl 8',
    'AES', 'PT 1-64', 'Madi', 'Madi2', 'Madi3', 'Dante'];

// Row captions of the module grids: "Chan" rows head a channel group, empty rows part them.
function moduleRowClass(texts) {
    if (texts[0] === 'Chan') return 'chan-row';
    if (texts.every((t) => t === '')) return 'sep-row';
    return '';
}

function mixerRowClass(texts, r) {
    if (r % 4 === 0) return 'sum-row';
    if (r % 4 === 3) return 'sep-row';
    return '';
}

// The channels whose number is the query, or whose input or output name holds
// it (letter case ignored): [{ module, side, row, column, channel, name }].
// A channel group is a "Chan" row of numbers with the group's other rows below it.
function findChannels(routing, query) {
    const wanted = query.trim().toLowerCase();
    if (!wanted) return [];
    const byNumber = /^\d+$/.test(wanted);
    const found = [];
    routing.modules.forEach((module, index) => {
        for (const side of ['inputs', 'outputs']) {
            const rows = module[side].rows;
            rows.forEach((texts, r) => {
                if (texts[0] !== 'Chan') return;
                for (let c = 1; c < texts.length; ++c) {
                    const name = rows[r + 1]?.[0] === 'Name' ? rows[r + 1][c] : '';
                    const hit = byNumber ? texts[c] === String(Number(wanted)) : name.toLowerCase().includes(wanted);
                    if (hit) found.push({ module: index, side, row: r, column: c, channel: texts[c], name });
                }
            });
        }
    });
    return found;
}

function channelSearch(onFound) {
    const input = el('input', {
        type: 'search', id: 'channel-search', placeholder: 'Find a channel: number or name',
        'aria-label': 'Find a channel by number or name', spellcheck: 'false', autocomplete: 'off',
    });
    const results = el('div', { class: 'chips', id: 'channel-results' });
    let routing = null;
    function search() {
        const found = routing ? findChannels(routing, input.value) : [];
        const shown = found.slice(0, 24);
        results.replaceChildren(...shown.map((f) => el('button', {
            type: 'button', class: 'small', 'data-module': f.module,
            text: `${moduleNames[f.module]} ${f.side === 'inputs' ? 'in' : 'out'} ${f.channel}${f.name ? ` · ${f.name}` : ''}`,
            onclick: () => onFound(f, found),
        })));
        if (input.value.trim() && found.length === 0) results.append(el('span', { class: 'muted', text: 'no such channel' }));
        if (found.length > shown.length) results.append(el('span', { class: 'muted', text: `and ${found.length - shown.length} more` }));
        return found;
    }
    const findNow = () => {
        const found = search();
        if (found.length) onFound(found[0], found);
    };
    input.addEventListener('input', findNow);
    input.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') search();
    });
    return {
        node: el('div', { class: 'toolbar channel-search' }, input, results),
        // What was typed before the first state arrived is looked for then.
        setRouting(next) {
            const first = routing === null;
            routing = next;
            if (first && input.value) findNow();
        },
    };
}

function modulesArea() {
    let current = 0;
    const inputs = new GridTable({ rowClass: moduleRowClass, className: 'module', id: 'grid-inputs' });
    const outputs = new GridTable({ rowClass: moduleRowClass, className: 'module', id: 'grid-outputs' });
    let last = null;
    let finds = [];  // the channel search's cells, in every module
    const buttons = moduleNames.map((name, index) => {
        const button = el('button', { type: 'button', class: 'seg', text: name, 'data-module': index });
        button.addEventListener('click', () => {
            current = index;
            show();
        });
        return button;
    });
    // A found channel: its module shown, its group marked (number, name and the rows below).
    const search = channelSearch((chosen, found) => {
        finds = found;
        current = chosen.module;
        show();
    });
    function groupCells(side) {
        const cells = [];
        for (const f of finds) {
            if (f.module !== current || f.side !== side) continue;
            const rows = last.modules[current][side].rows;
            for (let r = f.row; r < rows.length && (r === f.row || rows[r][0] !== 'Chan') && rows[r].some((t) => t !== ''); ++r) {
                cells.push([r, f.column]);
            }
        }
        return cells;
    }
    const node = el('div', { class: 'area modules' },
        search.node,
        el('div', { class: 'segments', role: 'tablist', 'aria-label': 'Module' }, buttons),
        el('div', { class: 'pair' },
            el('div', { class: 'half' }, el('h3', { text: 'Inputs' }), el('div', { class: 'grid-wrap' }, inputs.node)),
            el('div', { class: 'half' }, el('h3', { text: 'Outputs' }), el('div', { class: 'grid-wrap' }, outputs.node))));
    function show() {
        buttons.forEach((b, i) => b.classList.toggle('on', i === current));
        if (!last) return;
        const module = last.modules[current];
        inputs.update(module.inputs);
        outputs.update(module.outputs);
        inputs.mark(groupCells('inputs'));
        outputs.mark(groupCells('outputs'));
    }
    show();
    return {
        node,
        paths: ['routing'],
        update([routing]) {
            last = routing;
            search.setRouting(routing);
            show();
        },
    };
}

function mixerArea() {
    const headings = ['Chan', 'No.', ...Array.from({ length: 16 }, (_, i) => String(i + 1))];
    const table = new GridTable({ headings, rowClass: mixerRowClass, className: 'mixer', id: 'grid-mixer' });
    return {
        node: el('div', { class: 'area' }, el('div', { class: 'grid-wrap wide' }, table.node)),
        paths: ['routing'],
        update([routing]) { table.update(routing.mixer); },
    };
}

function linksArea() {
    const table = new GridTable({
        headings: ['Num', 'Input', 'Bus', 'Gain', 'Phase', 'Mute'], className: 'links', id: 'grid-links',
    });
    const onlyUsed = el('input', { type: 'checkbox', checked: true });
    const used = (texts) => texts.slice(1).some((t) => t !== '');
    const count = el('span', { class: 'muted' });
    let last = null;
    const apply = () => {
        table.setRowFilter(onlyUsed.checked ? used : null);
        if (!last) return;
        table.update(last);
        setText(count, `${last.rows.filter(used).length} links in use of ${last.rows.length} rows`);
    };
    onlyUsed.addEventListener('change', apply);
    return {
        node: el('div', { class: 'area' },
            el('div', { class: 'toolbar' }, el('label', { class: 'chip' }, onlyUsed, 'Only links in use'), count),
            el('div', { class: 'grid-wrap' }, table.node)),
        paths: ['routing'],
        update([routing]) {
            last = routing.links;
            apply();
        },
    };
}

function key(state, title) {
    return el('span', { class: `key${state?.lit ? ' lit' : ''}`, title }, state?.caption ?? '');
}

function messageGrid(grid, rowsHeading = 'Message') {
    const table = new GridTable({ headings: [rowsHeading, ''], className: 'message' });
    table.update(grid);
    return table.node;
}

function ampsArea() {
    const body = el('div', { class: 'amps-body' });
    let lastText = null;
    return {
        node: el('div', { class: 'area amps' }, body),
        paths: ['amps'],
        update([amps]) {
            const text = JSON.stringify(amps);
            if (text === lastText) return;
            lastText = text;
            if (!amps) {
                body.replaceChildren(el('p', { class: 'empty', text: 'No mic/line amp or analog output command yet.' }));
                return;
            }
            const channels = amps.channels.map((ch) => el('div', { class: 'card' },
                el('h4', { text: `Mic/Line ${ch.channel}` }),
                el('div', { class: 'keys' },
                    key(ch.mode, 'Mic/Line'), key(ch.mute, 'Mute'), key(ch.phase, 'Phase'), key(ch.phantom, 'Phantom')),
                el('div', { class: 'big', text: ch.gain, title: `mic ${ch.micgain}, line ${ch.linegain}` })));
            const outputRows = [0, 1, 2].map((row) => el('div', { class: 'amp-row' },
                el('div', { class: 'cards' }, amps.outputs.slice(row * 8, row * 8 + 8).map((out) => el('div', { class: 'card small' },
                    el('h4', { text: `Alg Out ${row === 2 ? out.output - 16 : out.output}` }),
                    el('div', { class: 'keys' }, key(out.mute, 'Mute')),
                    el('div', { class: 'big', text: out.gain })))),
                el('div', { class: 'side' },
                    el('div', { class: 'module-label' }, 'Module ', el('b', { text: amps.d2a[row] })),
                    messageGrid(amps[['aoutmessage', 'aoutmessage1', 'aoutmessage11'][row]]))));
            body.replaceChildren(
                el('h3', { text: 'Mic/line amplifiers' }),
                el('div', { class: 'amp-row' },
                    el('div', { class: 'cards' }, channels),
                    el('div', { class: 'side' },
                        el('div', { class: 'module-label' }, 'Module ', el('b', { text: amps.slot })),
                        messageGrid(amps.message))),
                el('h3', { text: 'Analog outputs' }),
                ...outputRows);
        },
    };
}

function logList(title, log, id) {
    return el('div', { class: 'log' },
        el('h3', {}, title, el('span', { class: 'muted', text: ` ${log.total} rows` })),
        el('ol', { class: 'loglines', id }, log.rows.map((row) => el('li', { text: row }))));
}

function logsArea() {
    const body = el('div', { class: 'logs-body' });
    let lastText = null;
    return {
        node: el('div', { class: 'area' }, body),
        paths: ['device', 'texts', 'logs'],
        update([device, texts, logs]) {
            const text = JSON.stringify([device, texts, logs]);
            if (text === lastText) return;
            lastText = text;
            const pairs = [['Alive', texts.alive], ['Keep-alive count', device.falive], ['sysdelay', texts.sysdelay],
                ['Cell Text', texts.cell_text], ['taddress', texts.taddress], ['taddress2', texts.taddress2]];
            body.replaceChildren(
                el('dl', { class: 'texts', id: 'device-texts' }, pairs.map(([name, value]) => [
                    el('dt', { text: name }), el('dd', { text: value === '' ? '—' : String(value) })])),
                el('div', { class: 'pair' }, logList('Status log (lb1)', logs.lb1, 'log-lb1'),
                    logList('Received lines (rxlb)', logs.rxlb, 'log-rxlb')));
        },
    };
}

// One row per connection and code; the device's own codes have no socket.
function diagnosticRows(diagnostics) {
    if (!diagnostics) return [el('tr', {}, el('td', { colspan: 5, class: 'empty', text: 'No diagnostics while the journal is off.' }))];
    const entries = [...diagnostics.connections, { connection: '—', ...diagnostics.device }];
    const rows = entries.flatMap((entry) => Object.entries(entry.codes).map(([code, c]) => el('tr', {},
        [entry.connection, entry.peer, code, c.count, c.first_seq].map((v) => el('td', { text: String(v) })))));
    return rows.length ? rows : [el('tr', {}, el('td', { colspan: 5, class: 'empty', text: 'No controller mistake noticed.' }))];
}

function connectionsArea() {
    const body = el('tbody');
    const diagnosticsBody = el('tbody');
    return {
        node: el('div', { class: 'area' }, el('div', { class: 'table-wrap' }, el('table', { class: 'grid plain', id: 'connections' },
            el('thead', {}, el('tr', {}, ['Socket', 'Peer', 'Lines in', 'Bytes in', 'Lines out', 'Bytes out']
                .map((h) => el('th', { text: h })))),
            body)),
        el('h3', { text: 'Diagnostics' }),
        el('div', { class: 'table-wrap' }, el('table', { class: 'grid plain', id: 'diagnostics' },
            el('thead', {}, el('tr', {}, ['Socket', 'Peer', 'Code', 'Count', 'First seq']
                .map((h) => el('th', { text: h })))),
            diagnosticsBody))),
        paths: ['connections', '@diagnostics'],
        update([connections, diagnostics]) {
            body.replaceChildren(...(connections.length ? connections.map((c) => el('tr', {},
                [c.number, c.peer, c.lines_in, c.bytes_in, c.lines_out, c.bytes_out].map((v) => el('td', { text: String(v) }))))
                : [el('tr', {}, el('td', { colspan: 6, class: 'empty', text: 'No open connection.' }))]));
            diagnosticsBody.replaceChildren(...diagnosticRows(diagnostics));
        },
    };
}

const areas = [
    { id: 'modules', label: 'Modules', make: modulesArea },
    { id: 'mixer', label: 'Mixer', make: mixerArea },
    { id: 'links', label: 'Links', make: linksArea },
    { id: 'amps', label: 'Amps & outputs', make: ampsArea },
    { id: 'meters', label: 'Meters', make: metersArea },
    { id: 'logs', label: 'Texts & logs', make: logsArea },
    { id: 'connections', label: 'Connections', make: connectionsArea },
];

// The device's state in the shape of its windows, one area at a time, read again
// when the journal records an event (a long-poll on journal/wait) and, for what the
// journal does not show (the Test button, window edits), every few seconds anyway.
// Without a journal it is read twice a second: cheap for the device whatever its
// traffic, unlike a feed of every event.
const waitMs = 20000;
const apiSlackMs = 5000;        // the API's own limit on a wait lies beyond the page's
const fallbackMs = 3000;        // while the journal tells of changes
const plainIntervalMs = 500;    // while the journal is off
const shortestGapMs = 250;      // a busy device is not read more often than this
const retryMs = 2000;           // after a failed wait

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

export function stateView(devicePath, areaId) {
    const chosen = areas.find((a) => a.id === areaId) ?? areas[0];
    const area = chosen.make(devicePath);
    const stamp = el('span', { class: 'muted', id: 'state-stamp' });
    const refreshButton = el('button', { type: 'button', text: 'Refresh' });
    const node = el('section', { class: 'state' },
        el('div', { class: 'toolbar' },
            el('nav', { class: 'segments', 'aria-label': 'State area' }, areas.map((a) =>
                el('a', { class: `seg${a === chosen ? ' on' : ''}`, href: `#${devicePath}/state/${a.id}`, text: a.label }))),
            el('div', { class: 'spacer' }), stamp, refreshButton),
        area.node);

    let loading = null;
    let again = false;
    let disposed = false;

    // A read asked for while one is under way follows it: that one may have missed the change.
    async function load() {
        if (loading) {
            again = true;
            return loading;
        }
        loading = readAreas();
        try {
            await loading;
        } finally {
            loading = null;
        }
        if (again && !disposed) {
            again = false;
            await load();
        }
    }

    async function readAreas() {
        try {
            // '@name' is an endpoint of the device beside its state; it may be off (null).
            const parts = await Promise.all(area.paths.map((p) => (p.startsWith('@')
                ? get(`${devicePath}/${p.slice(1)}`).catch(() => null)
                : get(`${devicePath}/state/${p}`))));
            if (!disposed) {
                area.update(parts);
                setText(stamp, `read ${new Date().toLocaleTimeString()}`);
            }
        } catch (error) {
            showError(error);
        }
    }

    refreshButton.addEventListener('click', load);

    // The fallback read comes that long after the latest read, whatever caused it.
    let journalOn = true;
    let fallback = null;
    function scheduleFallback() {
        clearTimeout(fallback);
        if (!disposed) fallback = setTimeout(readNow, journalOn ? fallbackMs : plainIntervalMs);
    }
    async function readNow() {
        await load();
        scheduleFallback();
    }

    // The newest sequence number once an event came after `since`, or null when none
    // came in time. The page gives up on a wait before the API would (a 408 shows as an
    // error in the browser's console), and the view being left ends it too.
    let waiting = null;
    async function newestAfter(since) {
        const aborter = new AbortController();
        waiting = aborter;
        const giveUp = setTimeout(() => aborter.abort(), waitMs);
        try {
            const path = `${devicePath}/journal/wait${query({ since, count: 1, timeout_ms: waitMs + apiSlackMs })}`;
            return (await request('GET', path, undefined, { signal: aborter.signal })).last;
        } catch (error) {
            if (error.name === 'AbortError' && !disposed) return null;
            throw error;
        } finally {
            clearTimeout(giveUp);
        }
    }
    // A read of at most one event, for its newest sequence number.
    const newestNow = async () => (await get(`${devicePath}/journal${query({ kind: 'up', limit: 1 })}`)).last;

    async function followJournal() {
        let since = null;
        while (!disposed) {
            try {
                if (since === null) {
                    since = await newestNow();
                    continue;
                }
                const last = await newestAfter(since);
                if (last === null || disposed) continue;
                if (last > since) {
                    await readNow();
                    await pause(shortestGapMs);
                }
                since = last;
            } catch (error) {
                if (disposed) return;
                if (error.status === 409) {
                    journalOn = false;
                    scheduleFallback();
                    return;
                }
                await pause(retryMs);
            }
        }
    }

    readNow();
    followJournal();

    return {
        node,
        refresh: load,
        dispose() {
            disposed = true;
            clearTimeout(fallback);
            waiting?.abort();
            area.dispose?.();
        },
    };
}
