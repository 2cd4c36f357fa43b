import { get, post, del } from './api.js';
import { el, setText } from './dom.js';
import { showError, showDone } from './notice.js';

const lineTargets = ['count', 'duration_ms', 'word', 'connection'];

// The fields each fault kind takes, and what it does to the controller.
const faultKinds = {
    'delay-ack': { fields: ['ms', 'jitter_ms', ...lineTargets, 'seed'], what: 'Acknowledgements come late; later replies wait behind them.' },
    'drop-ack': { fields: lineTargets, what: 'Lines are applied but not acknowledged.' },
    'status-1': { fields: lineTargets, what: 'Acknowledgements carry status 1 instead of 0.' },
    'garble-ack': { fields: [...lineTargets, 'seed'], what: 'Some bytes of the acknowledgement are changed.' },
    'split-ack': { fields: lineTargets, what: 'Each acknowledgement leaves in two writes.' },
    'close-after': { fields: ['after', ...lineTargets], what: 'The connection is closed after the acknowledgement of the N-th line.' },
    'reset-after': { fields: ['after', ...lineTargets], what: 'The connection is reset after the N-th line.' },
    'ignore-lines': { fields: lineTargets, what: 'Lines are acknowledged normally but not applied.' },
    'no-discovery': { fields: ['count', 'duration_ms'], what: 'Discovery requests are not answered.' },
    'drop-meter': { fields: ['count', 'duration_ms'], what: 'Meter datagrams are not sent.' },
    'delay-meter': { fields: ['ms', 'jitter_ms', 'count', 'duration_ms', 'seed'], what: 'Meter datagrams leave late.' },
    reboot: { fields: ['duration_ms'], what: 'Every connection closes, the endpoints go away for a while, the state returns to start.' },
};

const textFields = new Set(['word']);
const fieldHints = {
    ms: 'ms', jitter_ms: '0', count: 'every line', duration_ms: 'until cleared', after: '1',
    word: 'any word', connection: 'any', seed: 'random',
};

// The parameters the fault's kind uses, as the API reports them.
function describe(fault) {
    const parts = [];
    for (const name of faultKinds[fault.kind]?.fields ?? []) {
        if (fault[name] !== null && fault[name] !== undefined) parts.push(`${name} ${fault[name]}`);
    }
    return parts.join(', ');
}

// Adding faults with their parameters, watching how often each fired, clearing them.
export function faultsView(devicePath) {
    const kind = el('select', { id: 'fault-kind', 'aria-label': 'Fault kind' },
        Object.keys(faultKinds).map((k) => el('option', { value: k, text: k })));
    const what = el('p', { class: 'muted', id: 'fault-what' });
    const fields = el('div', { class: 'fields' });
    let inputs = {};
    function showFields() {
        inputs = {};
        const kindInfo = faultKinds[kind.value];
        setText(what, kindInfo.what);
        fields.replaceChildren(...kindInfo.fields.map((name) => {
            const input = el('input', {
                type: textFields.has(name) ? 'text' : 'number', 'data-field': name, id: `fault-${name}`,
                placeholder: fieldHints[name], step: textFields.has(name) ? null : 'any', spellcheck: 'false',
            });
            inputs[name] = input;
            return el('label', {}, el('span', { text: name }), input);
        }));
    }
    kind.addEventListener('change', showFields);
    showFields();

    const add = el('button', { type: 'submit', class: 'primary', text: 'Add fault', id: 'fault-add' });
    const form = el('form', { class: 'panel', id: 'fault-form' },
        el('h3', { text: 'Add a fault' }),
        el('div', { class: 'form-row' }, el('label', {}, el('span', { text: 'kind' }), kind), fields),
        what, el('div', { class: 'form-row' }, add));

    const body = el('tbody');
    const clearAll = el('button', { type: 'button', class: 'danger', text: 'Clear all', id: 'fault-clear-all' });
    const list = el('div', { class: 'panel' },
        el('div', { class: 'panel-head' }, el('h3', { text: 'Faults' }), el('div', { class: 'spacer' }), clearAll),
        el('div', { class: 'table-wrap' }, el('table', { class: 'grid plain', id: 'faults' },
            el('thead', {}, el('tr', {}, ['Id', 'Kind', 'Parameters', 'Fired', 'State', ''].map((h) => el('th', { text: h })))),
            body)));

    let lastText = null;
    async function load() {
        try {
            const { faults } = await get(`${devicePath}/faults`);
            const text = JSON.stringify(faults);
            if (text === lastText) return;
            lastText = text;
            if (!faults.length) {
                body.replaceChildren(el('tr', {}, el('td', { colspan: 6, class: 'empty', text: 'No fault: the device behaves as the real one.' })));
                return;
            }
            body.replaceChildren(...faults.map((fault) => {
                const clear = el('button', { type: 'button', class: 'small', text: 'Clear' });
                clear.addEventListener('click', () => remove(`${devicePath}/faults/${fault.id}`));
                return el('tr', { class: fault.active ? '' : 'inactive', 'data-fault': fault.id },
                    el('td', { text: String(fault.id) }), el('td', { text: fault.kind }), el('td', { text: describe(fault) }),
                    el('td', { class: 'num fired', text: String(fault.fired) }),
                    el('td', {}, el('span', { class: `pill ${fault.active ? 'on' : ''}`, text: fault.active ? 'active' : 'spent' })),
                    el('td', {}, clear));
            }));
        } catch (error) {
            showError(error);
        }
    }

    async function remove(path) {
        try {
            await del(path);
            await load();
        } catch (error) {
            showError(error);
        }
    }

    form.addEventListener('submit', async (event) => {
        event.preventDefault();
        const body = { kind: kind.value };
        for (const [name, input] of Object.entries(inputs)) {
            const text = input.value.trim();
            if (text === '') continue;
            body[name] = textFields.has(name) ? text : Number(text);
        }
        try {
            const { id } = await post(`${devicePath}/faults`, body);
            showDone(`fault ${id} added`);
            await load();
        } catch (error) {
            showError(error);
        }
    });
    clearAll.addEventListener('click', () => remove(`${devicePath}/faults`));

    const timer = setInterval(load, 1000);
    load();
    return {
        node: el('section', { class: 'faults' }, form, list),
        dispose() { clearInterval(timer); },
    };
}
