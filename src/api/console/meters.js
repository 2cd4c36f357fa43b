import { get, put } from './api.js';
import { el, setText } from './dom.js';
import { GridTable } from './grid.js';
import { showError, showDone } from './notice.js';

const floorDb = -65;  // the slider's bottom

// Fields of each generator kind, with the values the form starts from.
const generators = {
    constant: { value: -20 },
    ramp: { from: -60, to: 0, period_ms: 4000 },
    sine: { center: -20, amplitude: 10, period_ms: 2000 },
    noise: { center: -20, amplitude: 6, seed: 1 },
    clip: { base: -30, peak: 0, every_ms: 2000, burst_ms: 300 },
};

// Leading decimal number of the level text, as the meter datagram reads it.
function levelDb(text) {
    const match = /^\s*[-+]?(\d+\.?\d*|\.\d+)/.exec(text ?? '');
    return match ? Number(match[0]) : 0;
}

function levelBar(label) {
    const cover = el('div', { class: 'cover' });
    const value = el('span', { class: 'value' });
    const node = el('div', { class: 'meter-bar', role: 'meter', 'aria-label': label, 'aria-valuemin': floorDb, 'aria-valuemax': 0 },
        el('div', { class: 'track' }, cover, el('div', { class: 'ticks' })), value);
    return {
        node,
        // A meter that has no level text yet (no meter command so far) shows none.
        set(text) {
            const known = typeof text === 'string';
            const db = known ? levelDb(text) : floorDb;
            const fraction = Math.min(1, Math.max(0, (db - floorDb) / -floorDb));
            cover.style.width = `${((1 - fraction) * 100).toFixed(1)}%`;
            if (known) node.setAttribute('aria-valuenow', String(db));
            else node.removeAttribute('aria-valuenow');
            setText(value, known ? `${text} dB` : 'no level');
        },
    };
}

function generatorForm(levelPath, onChange) {
    const kind = el('select', { id: 'generator-kind', 'aria-label': 'Generator kind' },
        Object.keys(generators).map((k) => el('option', { value: k, text: k })));
    const fields = el('div', { class: 'fields' });
    const rate = el('input', { type: 'number', value: 5, min: 1, max: 100, id: 'generator-rate' });
    const inputs = {};
    function showFields() {
        inputs.current = {};
        fields.replaceChildren(...Object.entries(generators[kind.value]).map(([name, start]) => {
            const input = el('input', { type: 'number', value: start, step: 'any', 'data-field': name });
            inputs.current[name] = input;
            return el('label', {}, el('span', { text: name }), input);
        }));
    }
    kind.addEventListener('change', showFields);
    showFields();
    const start = el('button', { type: 'button', class: 'primary', text: 'Start generator', id: 'generator-start' });
    const stop = el('button', { type: 'button', text: 'Stop', id: 'generator-stop' });
    start.addEventListener('click', async () => {
        const generator = { kind: kind.value, rate_hz: Number(rate.value) };
        for (const [name, input] of Object.entries(inputs.current)) generator[name] = Number(input.value);
        try {
            await put(levelPath, { generator });
            showDone(`${kind.value} generator running`);
            onChange();
        } catch (error) {
            showError(error);
        }
    });
    stop.addEventListener('click', async () => {
        try {
            await put(levelPath, { generator: null });
            onChange();
        } catch (error) {
            showError(error);
        }
    });
    return el('div', { class: 'panel' },
        el('h3', { text: 'Level generator' }),
        el('div', { class: 'form-row' }, el('label', {}, el('span', { text: 'kind' }), kind),
            fields, el('label', {}, el('span', { text: 'rate_hz' }), rate)),
        el('div', { class: 'form-row' }, start, stop));
}

function levelForm(levelPath, onChange) {
    const text = el('input', { type: 'text', id: 'level-text', value: '0', 'aria-label': 'Level text', spellcheck: 'false' });
    const set = el('button', { type: 'button', class: 'primary', text: 'Set level', id: 'level-set' });
    const send = async () => {
        try {
            await put(levelPath, { level: text.value });
            onChange();
        } catch (error) {
            showError(error);
        }
    };
    set.addEventListener('click', send);
    text.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') send();
    });
    return el('div', { class: 'panel' },
        el('h3', { text: 'Level field' }),
        el('p', { class: 'muted', text: 'Any text, sent in every meter datagram; setting it stops a generator.' }),
        el('div', { class: 'form-row' }, text, set));
}

// Both meters with their channel tables and a live level bar (one level field
// serves both), the level field and the generators.
export function metersArea(devicePath) {
    const levelPath = `${devicePath}/meters/1/level`;
    const bars = [levelBar('Meter 1 level'), levelBar('Meter 2 level')];
    const tables = [1, 2].map((m) => new GridTable({ headings: ['Chanel', 'Number'], className: 'meter-channels', id: `meter-${m}-channels` }));
    const creates = [el('div', { class: 'create' }), el('div', { class: 'create' })];
    const enables = [el('span', { class: 'key' }, 'Enab'), el('span', { class: 'key' }, 'Enab')];
    const info = el('dl', { class: 'texts' });
    const log = el('ol', { class: 'loglines' });
    const absent = el('p', { class: 'empty', text: 'No meter command yet: the meter table is made by the first one.' });
    const meterCards = [0, 1].map((i) => el('div', { class: 'card meter' },
        el('div', { class: 'meter-head' }, el('h4', { text: `Meter ${i + 1}` }), enables[i]),
        creates[i], bars[i].node, el('div', { class: 'grid-wrap short' }, tables[i].node)));
    let polling = null;

    async function pollLevel() {
        try {
            const level = await get(levelPath);
            for (const bar of bars) bar.set(level.level);
        } catch {
            // the state refresh reports errors; a missed level is shown by the next one
        }
    }

    const node = el('div', { class: 'area meters' },
        absent,
        el('div', { class: 'cards two' }, meterCards),
        el('div', { class: 'pair' },
            el('div', {}, el('h3', { text: 'Stream' }), info, el('h3', { text: 'Meter log' }), log),
            el('div', {}, levelForm(levelPath, pollLevel), generatorForm(levelPath, pollLevel))));
    polling = setInterval(pollLevel, 200);
    pollLevel();

    return {
        node,
        paths: ['meters'],
        update([meters]) {
            absent.hidden = Boolean(meters);
            if (!meters) return;
            meters.meters.forEach((meter, i) => {
                setText(creates[i], meter.create);
                enables[i].classList.toggle('lit', meter.enabled);
                tables[i].update(meter.channels);
            });
            for (const bar of bars) bar.set(meters.level);
            const generator = meters.generator ? `${meters.generator.kind} at ${meters.generator.rate_hz ?? 5} Hz` : 'none';
            info.replaceChildren(...[['Level text', meters.level], ['Slider', meters.slider],
                ['Datagrams sent', meters.metercount], ['Generator', generator]]
                .flatMap(([k, v]) => [el('dt', { text: k }), el('dd', { text: String(v) })]));
            log.replaceChildren(...meters.log.rows.map((row) => el('li', { text: row })));
        },
        dispose() {
            clearInterval(polling);
        },
    };
}
