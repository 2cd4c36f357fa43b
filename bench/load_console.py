#!/usr/bin/python3
"""The console under load: 200 devices, one controller sending 10 000 lines/s to device 1.

Prints how long a filter change takes to show, and the device's throughput with the
page open and closed. Fails only when a filter change never shows (10 s); the figures
are for the report, not thresholds. Runs in about a minute, in a private network
namespace (see bench/README.md).
"""

import argparse
import base64
import os
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'console'))
from console_fixture import Browser, Emulator, wait_until  # noqa: E402  (the console tests' fixture)

FIRST = '127.0.45.1'
DEVICES = 200
API_ADDRESS = '127.0.45.250'
API_PORT = 8745

MEASURE_FILTER = """
const done = arguments[arguments.length - 1];
const word = arguments[0];
const input = document.getElementById(arguments[1]);
const rowsSelector = arguments[2];
const start = performance.now();
input.value = word;
input.dispatchEvent(new Event('input'));
function shown() {
    const texts = [...document.querySelectorAll(rowsSelector)].map((e) => e.textContent);
    return texts.length > 0 && texts.every((t) => t.toLowerCase().includes(word.toLowerCase()));
}
function check() {
    if (shown()) done(performance.now() - start);
    else if (performance.now() - start > 10000) done(-1);
    else requestAnimationFrame(check);
}
requestAnimationFrame(check);
"""


class Load:
    """One controller connection: lines out in batches, acknowledgements counted by a reader."""

    def __init__(self, address):
        self.sock = socket.create_connection((address, 10003), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sent = 0
        self.acked = 0
        self.stop = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        try:
            while not self.stop:
                chunk = self.sock.recv(1 << 20)
                if not chunk:
                    return
                self.acked += chunk.count(b'\r')
        except OSError:
            return

    @staticmethod
    def batch(first, count):
        lines = []
        for i in range(first, first + count):
            # every tenth line a label, so a word filter has something to find
            lines.append(f'%slabel,0,{i % 64 + 1},load {i}' if i % 10 == 0 else f'%sgain,0,{i % 64 + 1},-{i % 60}.5,0,0')
        return ('\r'.join(lines) + '\r').encode()

    def paced(self, rate, seconds):
        """rate lines/s in 100 batches a second, for a bounded time."""
        per_batch = max(1, rate // 100)
        start = time.monotonic()
        tick = 0
        while time.monotonic() - start < seconds:
            self.sock.sendall(self.batch(self.sent, per_batch))
            self.sent += per_batch
            tick += 1
            pause = start + tick / 100 - time.monotonic()
            if pause > 0:
                time.sleep(pause)

    def flat_out(self, seconds, window=2000, per_batch=200):
        """As fast as the device acknowledges, at most window lines outstanding; lines/s acknowledged."""
        start = time.monotonic()
        acked_before = self.acked
        while time.monotonic() - start < seconds:
            if self.sent - self.acked < window:
                self.sock.sendall(self.batch(self.sent, per_batch))
                self.sent += per_batch
            else:
                time.sleep(0.0005)
        elapsed = time.monotonic() - start
        return (self.acked - acked_before) / elapsed

    def drain(self, timeout=20):
        wait_until('every acknowledgement', lambda: self.acked >= self.sent, timeout=timeout, step=0.05)

    def close(self):
        self.stop = True
        self.sock.close()


class BareJournalReader:
    """The journal's WebSocket read and thrown away as fast as it comes, without a browser,
    to tell the API's cost of the live feed from the page's."""

    def __init__(self, address, port, path):
        self.sock = socket.create_connection((address, port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f'GET {path} HTTP/1.1\r\nHost: {address}:{port}\r\nUpgrade: websocket\r\n'
                           f'Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n').encode())
        answer = self.sock.recv(4096)
        if b' 101 ' not in answer.split(b'\r\n', 1)[0]:
            raise AssertionError(f'no WebSocket: {answer[:80]!r}')
        self.stop = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        try:
            while not self.stop and self.sock.recv(1 << 20):
                pass
        except OSError:
            return

    def close(self):
        self.stop = True
        self.sock.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--emulator', required=True)
    parser.add_argument('--seconds', type=float, default=2.0, help='length of one throughput round')
    parser.add_argument('--rounds', type=int, default=3)
    arguments = parser.parse_args()

    emulator = Emulator(arguments.emulator, FIRST, DEVICES, API_ADDRESS, API_PORT)
    browser = None
    load = None
    try:
        load = Load(FIRST)
        browser = Browser()
        live = "return document.querySelector('.live-badge:not([hidden])')?.dataset.status === 'live'"

        def show(fragment, ready):
            browser.open(f'{emulator.api}/#{fragment}' if fragment else 'about:blank')
            wait_until(f'the page {fragment}', lambda: browser.js(ready), timeout=20)

        # Each mode's set-up and tear-down; the rounds interleave them, so the
        # machine's other work spreads over all of them alike.
        modes = {
            'page closed': (lambda: show(None, 'return true'), lambda: None),
            'device list open': (lambda: show('/devices', live), lambda: None),
            'state view open': (lambda: show('/devices/1/state/modules',
                                             "return document.querySelectorAll('#grid-inputs td').length > 0"), lambda: None),
            'journal open': (lambda: show('/devices/1/journal', live), lambda: None),
        }
        bare = []
        modes['journal socket, no browser'] = (
            lambda: (show(None, 'return true'), bare.append(BareJournalReader(API_ADDRESS, API_PORT, '/devices/1/journal/live'))),
            lambda: bare.pop().close())
        rates = {name: [] for name in modes}
        load.flat_out(1.0)  # warm up
        load.drain()
        for _ in range(arguments.rounds):
            for name, (set_up, tear_down) in modes.items():
                set_up()
                time.sleep(0.3)
                rates[name].append(load.flat_out(arguments.seconds))
                load.drain()
                tear_down()
                time.sleep(1.0)  # what the API still writes to a socket just left is not the next mode's cost

        show('/devices', "return document.querySelectorAll('#devices tbody tr').length === %d" % DEVICES)
        list_filter_ms = browser.driver.execute_async_script(
            MEASURE_FILTER, '127.0.45.17', 'device-filter', '#devices tbody tr:not([hidden]) td:nth-child(2)')

        show('/devices/1/journal', live)
        paced = threading.Thread(target=load.paced, args=(10000, 5.0))
        paced.start()
        time.sleep(3.0)
        newest_shown = int(browser.js(
            "return [...document.querySelectorAll('#journal-list .jrow:not([hidden]) .c-seq')].pop()?.textContent ?? '0'"))
        behind = emulator.request('GET', '/devices/1/journal?limit=1')['last'] - newest_shown
        filter_ms = browser.driver.execute_async_script(
            MEASURE_FILTER, '%slabel', 'journal-word', '#journal-list .jrow:not([hidden]) .c-text')
        counts = browser.js("return document.getElementById('journal-counts').textContent")
        paced.join()
        load.drain()

        print(f'device list of {DEVICES}: filter change shown in {list_filter_ms:.0f} ms')
        print(f'journal at 10 000 lines/s: filter change shown in {filter_ms:.0f} ms ({counts}); '
              f'the page was {behind} events behind the device after 3 s')
        closed = statistics.median(rates['page closed'])
        for name, values in rates.items():
            median = statistics.median(values)
            print(f'throughput, {name}: median {median:.0f} lines/s ({(median / closed - 1) * 100:+.1f} %), '
                  f'rounds {", ".join(f"{v:.0f}" for v in values)}')
        if min(list_filter_ms, filter_ms) < 0:
            print('FAIL: a filter change did not show within 10 s', file=sys.stderr)
            return 1
        return 0
    finally:
        if load:
            load.close()
        if browser:
            browser.quit()
        emulator.stop()


if __name__ == '__main__':
    sys.exit(main())
