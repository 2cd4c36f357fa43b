import { post } from './api.js';
import { el, visible } from './dom.js';
import { showError } from './notice.js';

const examples = ['%sgain,0,70,-3.5,0,0', '%slabel,0,70,Kick', '%scross,70,5', '?gppmid', '%sppmenable,1,1'];
const keptExchanges = 200;

// What the page has sent to each device and the acknowledgements, kept while the
// page is open, so that going to another tab and back loses nothing.
const sent = new Map();  // device path -> [{ line, ack }]

function ackStatus(ack) {
    return ack.split(',')[1] ?? '';
}

function exchangeRow({ line, ack }) {
    const failed = ackStatus(ack) !== '0';
    return el('tr', { class: failed ? 'failed' : '' },
        el('td', { class: 'mono', text: visible(line) }),
        el('td', { class: 'mono', text: visible(ack) }),
        el('td', { class: 'num', text: failed ? 'failed' : 'ok' }));
}

// Lines to the device as a controller would send them, each answered with the
// acknowledgement a control connection would have had. They run as the main
// window's Test button runs a line, so the journal shows them as connection -1.
export function sendView(devicePath) {
    const history = sent.get(devicePath) ?? [];
    sent.set(devicePath, history);
    const text = el('textarea', {
        id: 'send-lines', rows: 4, spellcheck: 'false', 'aria-label': 'Lines to send, one per row',
        placeholder: examples.slice(0, 3).join('\n'),
    });
    const button = el('button', { type: 'submit', class: 'primary', text: 'Send', id: 'send-button' });
    const clear = el('button', { type: 'button', text: 'Clear list', id: 'send-clear' });
    const body = el('tbody', { id: 'send-acks' });
    const exampleButtons = examples.map((line) => el('button', {
        type: 'button', class: 'small', text: line, title: 'Put this line in the box',
        onclick: () => {
            text.value = text.value && !text.value.endsWith('\n') ? `${text.value}\n${line}` : `${text.value}${line}`;
            text.focus();
        },
    }));

    function show() {
        body.replaceChildren(...(history.length
            ? history.slice().reverse().map(exchangeRow)
            : [el('tr', {}, el('td', { colspan: 3, class: 'empty', text: 'Nothing sent yet.' }))]));
    }

    async function send() {
        const lines = text.value.split(/\r\n|\r|\n/).filter((line) => line !== '');
        if (lines.length === 0) return;
        button.disabled = true;
        try {
            const answer = await post(`${devicePath}/lines`, { lines });
            lines.forEach((line, i) => history.push({ line, ack: answer.acks?.[i] ?? '' }));
            history.splice(0, Math.max(0, history.length - keptExchanges));
            text.value = '';
            show();
        } catch (error) {
            showError(`not sent: ${error.message}`);
        } finally {
            button.disabled = false;
        }
    }

    const form = el('form', { class: 'panel send', id: 'send-form' },
        el('h3', { text: 'Send lines' }),
        el('p', { class: 'hint', text: 'One line per row, without the carriage return. Ctrl+Enter sends. '
            + 'Each line runs as the main window\'s Test button runs it (journal connection -1); '
            + 'its acknowledgement is the one a control connection would have received.' }),
        text,
        el('div', { class: 'form-row' }, button, el('span', { class: 'chips' }, exampleButtons)));
    form.addEventListener('submit', (event) => {
        event.preventDefault();
        send();
    });
    text.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
            event.preventDefault();
            send();
        }
    });
    clear.addEventListener('click', () => {
        history.length = 0;
        show();
    });
    show();

    return {
        node: el('section', { class: 'send-view' }, form,
            el('div', { class: 'panel' },
                el('div', { class: 'panel-head' }, el('h3', { text: 'Acknowledgements' }),
                    el('span', { class: 'muted', text: 'newest first' }), el('div', { class: 'spacer' }), clear),
                el('div', { class: 'table-wrap' }, el('table', { class: 'grid plain acks' },
                    el('thead', {}, el('tr', {}, ['Line', 'Acknowledgement', ''].map((h) => el('th', { text: h })))),
                    body)))),
        dispose() {},
    };
}
