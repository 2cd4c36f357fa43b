import { get, webSocketUrl } from './api.js';

// How the API refuses an upgrade (a wrong token, among others).
const policyViolation = 1008;

// A WebSocket that comes back after the emulator went away (a reboot fault, a
// restart), with the state shown to the user as 'connecting', 'live' or 'lost'.
export class LiveSocket {
    constructor(path, { onMessage, onOpen = () => {}, onStatus = () => {} }) {
        this.path = path;
        this.onMessage = onMessage;
        this.onOpen = onOpen;
        this.onStatus = onStatus;
        this.socket = null;
        this.retryMs = 500;
        this.retryTimer = null;
        this.closed = false;
    }

    open() {
        this.closed = false;
        this.onStatus('connecting');
        const socket = new WebSocket(webSocketUrl(this.path));
        this.socket = socket;
        socket.onopen = () => {
            this.retryMs = 500;
            this.onStatus('live');
            this.onOpen();
        };
        socket.onmessage = (event) => this.onMessage(event.data);
        socket.onclose = async (event) => {
            if (this.socket !== socket || this.closed) return;
            this.onStatus('lost');
            if (event.code === policyViolation && !(await this.stillAllowed())) return;
            if (this.closed) return;
            this.retryTimer = setTimeout(() => this.open(), this.retryMs);
            this.retryMs = Math.min(this.retryMs * 2, 5000);
        };
    }

    // Opens unless open or about to reconnect.
    ensureOpen() {
        if (this.closed || !this.socket) this.open();
    }

    // A plain request asks for the token when that was the reason; a refusal
    // the user does not resolve ends the retries.
    async stillAllowed() {
        try {
            await get('/devices');
            return true;
        } catch {
            this.onStatus('lost');
            return false;
        }
    }

    close() {
        this.closed = true;
        clearTimeout(this.retryTimer);
        if (this.socket) this.socket.close();
        this.socket = null;
    }
}

export function statusBadge() {
    const badge = document.createElement('span');
    badge.className = 'live-badge';
    const set = (status) => {
        badge.dataset.status = status;
        badge.textContent = { connecting: 'connecting…', live: 'live', lost: 'reconnecting…' }[status];
    };
    set('connecting');
    return { badge, set };
}
