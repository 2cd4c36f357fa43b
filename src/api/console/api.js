// Requests to the control API. The token, when the API asks for one, lives only in
// this module's memory: closing or reloading the tab forgets it.

let token = null;
let askingForToken = null;
let tokenPrompt = async () => null;

class ApiError extends Error {
    constructor(status, message, body = null) {
        super(message);
        this.status = status;
        this.body = body;  // the answer's JSON, when it had one
    }
}

// The page's way of asking the user for a token; resolves to the token or null.
export function setTokenPrompt(prompt) {
    tokenPrompt = prompt;
}


function askForToken(wrong) {
    if (!askingForToken) {
        askingForToken = tokenPrompt(wrong).then((given) => {
            askingForToken = null;
            if (given) token = given;
            return Boolean(given);
        });
    }
    return askingForToken;
}

function headers(extra = {}) {
    const all = { ...extra };
    if (token !== null) all.Authorization = `Bearer ${token}`;
    return all;
}

async function errorOf(response) {
    let message = `${response.status} ${response.statusText}`;
    let body = null;
    try {
        body = await response.json();
        if (body && typeof body.error === 'string') message = body.error;
    } catch {
        // a body that is not JSON keeps the status line
    }
    return new ApiError(response.status, message, body);
}

// One request; a 401 asks for the token and tries again with it.
export async function request(method, path, body = undefined, { raw = false, signal = undefined } = {}) {
    for (;;) {
        const init = { method, headers: headers(), cache: 'no-store', signal };
        if (body !== undefined) {
            init.body = typeof body === 'string' ? body : JSON.stringify(body);
            init.headers['Content-Type'] = 'application/json';
        }
        const response = await fetch(path, init);
        if (response.status === 401) {
            if (await askForToken(token !== null)) continue;
            throw await errorOf(response);
        }
        if (!response.ok) throw await errorOf(response);
        return raw ? response : response.json();
    }
}

export const get = (path) => request('GET', path);
export const post = (path, body) => request('POST', path, body);
export const put = (path, body) => request('PUT', path, body);
export const del = (path) => request('DELETE', path);

// Browsers cannot put a header on a WebSocket upgrade; the API takes the token
// from the query for that.
export function webSocketUrl(path) {
    const url = new URL(path, window.location.href);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    if (token !== null) url.searchParams.set('token', token);
    return url.href;
}

export function query(params) {
    const search = new URLSearchParams();
    for (const [key, value] of Object.entries(params)) {
        if (value !== null && value !== undefined && value !== '') search.set(key, value);
    }
    const text = search.toString();
    return text ? `?${text}` : '';
}
