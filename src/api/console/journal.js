import { get, request, query } from './api.js';
import { el, setText, visible, frameBatcher, programTime, downloadBlob } from './dom.js';
import { LiveSocket } from './live.js';
import { showError } from './notice.js';

const keptEvents = 50000;     // what the page holds; the device keeps its own, larger ring
const historyEvents = 5000;   // fetched when the page opens or the socket comes back
const rowHeight = 22;
const conflict = 409;  // the API's answer while the device's journal is off

const kinds = [
    { kind: 'line', label: 'Lines in' },
    { kind: 'ack', label: 'Acks' },
    { kind: 'reply', label: 'Replies' },
    { kind: 'open', label: 'Opened' },
    { kind: 'close', label: 'Closed' },
    { kind: 'datagram', label: 'Datagrams' },
    { kind: 'fault', label: 'Faults' },
    { kind: 'down', label: 'Down' },
    { kind: 'up', label: 'Up' },
    { kind: 'diagnostic', label: 'Diagnostics' },
];

function bytesOfBase64(text) {
    const binary = atob(text);
    return Array.from(binary, (c) => c.charCodeAt(0));
}

function eventText(event) {
    switch (event.kind) {
    case 'open': return `connection from ${event.peer ?? ''}`;
    case 'close': return `closed: ${event.text ?? ''}`;
    case 'datagram': {
        const arrow = event.direction === 'in' ? 'from' : 'to';
        let payload = visible(event.text);
        if (event.port === 10004 && event.base64) {
            payload = bytesOfBase64(event.base64).map((b) => b.toString(16).padStart(2, '0')).join(' ');
        }
        return `${arrow} ${event.peer ?? ''}  ${payload}`;
    }
    default: return visible(event.text);
    }
}

function whereText(event) {
    if (event.kind === 'datagram') return `udp ${event.port}`;
    if (event.connection === -1) return 'test';
    return `#${event.connection}`;
}

// The journal of one device as the page knows it: the newest events, kept in
// sequence order, fed by the live socket and topped up from the journal when
// the socket (re)opens.
export class JournalFeed {
    constructor(devicePath, onStatus) {
        this.devicePath = devicePath;
        this.events = [];
        this.lastSeq = 0;
        this.pending = [];
        this.lostInPage = 0;
        this.skippedByApi = 0;  // what the API left out because the page read too slowly
        this.unavailable = null;  // why the device has no journal, when it has none
        this.listeners = new Set();
        this.arrivals = [];  // [time, count] for the rate
        this.flushTimer = null;
        this.socket = new LiveSocket(`${devicePath}/journal/live`, {
            onMessage: (text) => this.receive(text),
            onOpen: () => this.loadHistory(),
            onStatus,
        });
    }

    open() { this.socket.ensureOpen(); }

    close() {
        this.socket.close();
        clearTimeout(this.flushTimer);
        this.flush();
    }

    subscribe(listener) {
        this.listeners.add(listener);
        return () => this.listeners.delete(listener);
    }

    receive(text) {
        this.pending.push(text);
        if (this.pending.length > keptEvents) {
            this.lostInPage += this.pending.length - keptEvents;
            this.pending.splice(0, this.pending.length - keptEvents);
        }
        // Taken in batches on a timer rather than per frame, so a hidden tab
        // (no frames) still drains its queue.
        if (!this.flushTimer) this.flushTimer = setTimeout(() => this.flush(), 40);
    }

    flush() {
        this.flushTimer = null;
        const added = [];
        for (const text of this.pending) {
            for (const line of text.split('\n')) {
                const event = JSON.parse(line);
                if (event.skipped) this.fillGap(this.lastSeq, event.skipped);
                else if (event.seq > this.lastSeq) {
                    added.push(event);
                    this.lastSeq = event.seq;
                }
            }
        }
        this.pending = [];
        if (!added.length) return;
        for (const event of added) this.events.push(event);
        this.arrivals.push([performance.now(), added.length]);
        const trimmed = this.trim();
        for (const listener of this.listeners) listener(trimmed ? null : added);
    }

    trim() {
        if (this.events.length <= keptEvents * 1.2) return false;
        this.events.splice(0, this.events.length - keptEvents);
        return true;
    }

    // Events per second over the last two seconds.
    rate() {
        const now = performance.now();
        while (this.arrivals.length && this.arrivals[0][0] < now - 2000) this.arrivals.shift();
        return Math.round(this.arrivals.reduce((sum, [, count]) => sum + count, 0) / 2);
    }

    async loadHistory() {
        try {
            const probe = await get(`${this.devicePath}/journal${query({ limit: 1 })}`);
            const since = Math.max(this.events.length ? this.events[0].seq - 1 : 0,
                probe.last - historyEvents, 0);
            if (probe.last <= since) return;
            const answer = await get(`${this.devicePath}/journal${query({ since, limit: historyEvents })}`);
            this.merge(answer.events);
        } catch (error) {
            if (error.status === conflict) {
                this.unavailable = error.message;
                for (const listener of this.listeners) listener(null);
            } else {
                showError(error);
            }
        }
    }

    // The API left out `count` events after `after` while the page read too
    // slowly; the newest of them that the page keeps come from the journal.
    async fillGap(after, count) {
        const wanted = Math.min(count, historyEvents);
        this.skippedByApi += count;
        try {
            const since = after + count - wanted;
            const answer = await get(`${this.devicePath}/journal${query({ since, limit: wanted })}`);
            const filled = answer.events.filter((event) => event.seq <= after + count);
            this.skippedByApi -= filled.length;
            this.merge(filled);
        } catch (error) {
            showError(error);
        }
    }

    merge(history) {
        if (!history.length) return;
        const bySeq = new Map();
        for (const event of this.events) bySeq.set(event.seq, event);
        for (const event of history) bySeq.set(event.seq, event);
        this.events = [...bySeq.values()].sort((a, b) => a.seq - b.seq);
        this.trim();
        this.lastSeq = Math.max(this.lastSeq, this.events[this.events.length - 1].seq);
        for (const listener of this.listeners) listener(null);
    }
}

class JournalFilter {
    constructor() {
        this.word = '';
        this.connection = null;
        this.kinds = new Set(kinds.map((k) => k.kind));
        this.after = 0;  // "clear view" hides what came before
    }

    matches(event) {
        if (event.seq <= this.after) return false;
        if (!this.kinds.has(event.kind)) return false;
        if (this.word && (event.word ?? '').toLowerCase() !== this.word) return false;
        if (this.connection !== null && event.connection !== this.connection) return false;
        return true;
    }

    allKinds() { return this.kinds.size === kinds.length; }
}

// The journal view: a virtual list (only the rows in sight exist), a toolbar with
// pause, filters and export, and a line of counts.
export function journalView(feed, devicePath, deviceNumber) {
    const filter = new JournalFilter();
    let shown = [];
    let paused = false;
    let newWhilePaused = 0;
    let follow = true;

    const pauseButton = el('button', { type: 'button', id: 'journal-pause', class: 'toggle', text: 'Pause' });
    const wordInput = el('input', {
        type: 'search', id: 'journal-word', placeholder: 'Command word (%sgain)',
        'aria-label': 'Filter by command word', autocomplete: 'off', spellcheck: 'false',
    });
    const connectionInput = el('input', {
        type: 'search', id: 'journal-connection', placeholder: 'Conn.', inputmode: 'numeric',
        'aria-label': 'Filter by connection', autocomplete: 'off', class: 'narrow',
    });
    const kindBoxes = kinds.map(({ kind, label }) => {
        const box = el('input', { type: 'checkbox', checked: true, 'data-kind': kind });
        box.addEventListener('change', () => {
            if (box.checked) filter.kinds.add(kind); else filter.kinds.delete(kind);
            refilter();
        });
        return el('label', { class: `chip kind-${kind}` }, box, label);
    });
    const clearButton = el('button', { type: 'button', text: 'Clear view', title: 'Hide what is shown so far; the device keeps its journal' });
    const exportButton = el('button', { type: 'button', id: 'journal-export', text: 'Export JSONL', title: 'The device\'s whole journal with these filters, as JSON Lines' });
    const counts = el('span', { class: 'counts', id: 'journal-counts' });

    // The rows sit inside the sizer, which clips them: the scroll height is the list's alone.
    const rowsBox = el('div', { class: 'rows' });
    const sizer = el('div', { class: 'sizer' }, rowsBox);
    const viewport = el('div', { class: 'journal-viewport', id: 'journal-list', tabindex: 0 }, sizer);
    const pool = [];

    const view = el('section', { class: 'journal' },
        el('div', { class: 'toolbar' },
            pauseButton, wordInput, connectionInput,
            el('div', { class: 'chips' }, kindBoxes),
            el('div', { class: 'spacer' }), clearButton, exportButton),
        el('div', { class: 'journal-head' },
            el('span', { class: 'c-time', text: 'Time' }), el('span', { class: 'c-seq', text: 'Seq' }),
            el('span', { class: 'c-where', text: 'Conn' }), el('span', { class: 'c-dir', text: '' }),
            el('span', { class: 'c-kind', text: 'Kind' }), el('span', { class: 'c-text', text: 'Text' })),
        viewport,
        el('div', { class: 'statusline' }, counts));

    function makeRow() {
        const cells = {
            time: el('span', { class: 'c-time' }), seq: el('span', { class: 'c-seq' }),
            where: el('span', { class: 'c-where' }), dir: el('span', { class: 'c-dir' }),
            kind: el('span', { class: 'c-kind' }), text: el('span', { class: 'c-text' }),
        };
        const node = el('div', { class: 'jrow' }, Object.values(cells));
        rowsBox.append(node);
        return { node, cells, event: null };
    }

    function fillRow(row, event) {
        if (row.event === event) return;
        row.event = event;
        const { cells } = row;
        setText(cells.time, programTime(event.t_us));
        setText(cells.seq, event.seq);
        setText(cells.where, whereText(event));
        setText(cells.dir, event.direction === 'in' ? '→' : '←');
        setText(cells.kind, event.kind);
        const text = eventText(event);
        setText(cells.text, text);
        cells.text.title = text;
        row.node.className = `jrow k-${event.kind} d-${event.direction}`;
    }

    const render = frameBatcher(() => {
        sizer.style.height = `${shown.length * rowHeight}px`;
        const height = viewport.clientHeight || 400;
        if (follow) viewport.scrollTop = shown.length * rowHeight - height;
        const inSight = Math.ceil(height / rowHeight) + 10;
        const first = Math.max(0, Math.min(Math.floor(viewport.scrollTop / rowHeight) - 5, shown.length - inSight));
        const count = Math.min(shown.length - first, inSight);
        while (pool.length < count) pool.push(makeRow());
        rowsBox.style.transform = `translateY(${first * rowHeight}px)`;
        for (let i = 0; i < pool.length; i += 1) {
            const row = pool[i];
            if (i < count) {
                row.node.hidden = false;
                fillRow(row, shown[first + i]);
            } else if (!row.node.hidden) {
                row.node.hidden = true;
                row.event = null;
            }
        }
        updateCounts();
    });

    function updateCounts() {
        const parts = [`${shown.length.toLocaleString('en')} shown`,
            `${feed.events.length.toLocaleString('en')} in page`, `${feed.rate().toLocaleString('en')} events/s`];
        if (paused) parts.unshift(`paused, ${newWhilePaused.toLocaleString('en')} new`);
        if (feed.unavailable) parts.unshift(feed.unavailable);
        const skipped = feed.lostInPage + feed.skippedByApi;
        if (skipped) parts.push(`${skipped.toLocaleString('en')} not shown, too fast for the page`);
        setText(counts, parts.join(' · '));
    }

    function refilter() {
        if (!paused) shown = feed.events.filter((e) => filter.matches(e));
        render();
    }

    const unsubscribe = feed.subscribe((added) => {
        if (paused) {
            newWhilePaused += added ? added.length : 0;
            updateCounts();
            return;
        }
        if (!added) {
            refilter();
            return;
        }
        for (const event of added) if (filter.matches(event)) shown.push(event);
        render();
    });

    viewport.addEventListener('scroll', () => {
        follow = viewport.scrollTop + viewport.clientHeight >= viewport.scrollHeight - rowHeight;
        render();
    }, { passive: true });

    pauseButton.addEventListener('click', () => {
        paused = !paused;
        pauseButton.textContent = paused ? 'Resume' : 'Pause';
        pauseButton.setAttribute('aria-pressed', String(paused));
        newWhilePaused = 0;
        refilter();
    });
    wordInput.addEventListener('input', () => {
        filter.word = wordInput.value.trim().toLowerCase();
        refilter();
    });
    connectionInput.addEventListener('input', () => {
        const text = connectionInput.value.trim();
        filter.connection = /^-?\d+$/.test(text) ? Number(text) : null;
        connectionInput.classList.toggle('invalid', text !== '' && filter.connection === null);
        refilter();
    });
    clearButton.addEventListener('click', () => {
        filter.after = feed.lastSeq;
        refilter();
    });
    exportButton.addEventListener('click', async () => {
        try {
            const params = { word: filter.word, connection: filter.connection };
            const response = await request('GET', `${devicePath}/journal/export${query(params)}`, undefined, { raw: true });
            let text = await response.text();
            if (!filter.allKinds() || filter.after) {
                text = text.split('\n').filter((line) => line && filter.matches(JSON.parse(line)))
                    .map((line) => `${line}\n`).join('');
            }
            downloadBlob(new Blob([text], { type: 'application/x-ndjson' }), `device-${deviceNumber}-journal.jsonl`);
        } catch (error) {
            showError(error);
        }
    });

    const countsTimer = setInterval(updateCounts, 1000);
    const resizeObserver = new ResizeObserver(render);
    resizeObserver.observe(viewport);
    refilter();

    return {
        node: view,
        dispose() {
            unsubscribe();
            clearInterval(countsTimer);
            resizeObserver.disconnect();
        },
    };
}
