"""The live feeds and large answers over real sockets against the real
program: a client that reads gets every event of a burst, a client that does
not read is held to a bounded backlog and told what it missed once it reads
again (both feeds), an export nobody reads holds bounded memory while others
are served, and the program ends cleanly on a signal with clients of both
feeds connected.

Usage: python3 test_feeds.py PATH-TO-EMULATOR
"""

import json
import os
import signal
import socket
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Emulator, WebSocketReader  # noqa: E402

PROGRAM = None
ADDRESS = "127.0.33.1"
API_PORT = 18033
HOST = f"{ADDRESS}:{API_PORT}"  # the API answers only requests addressed to itself
CLOSE = 8
GOING_AWAY = 1001
MiB = 1 << 20
# Freed memory held back by the address sanitizer would look like growth.
os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=8"


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS")


def drain(sock, lines, done):
    """Reads acknowledgements until `lines` carriage returns came."""
    seen = 0
    sock.settimeout(120)
    while seen < lines:
        chunk = sock.recv(1 << 16)
        if not chunk:
            break
        seen += chunk.count(b"\r")
    done.set()


def events_of(message):
    return [json.loads(line) for line in message.split("\n")]


def start(test, *extra):
    """The program for one test, ended after it."""
    emulator = Emulator(PROGRAM, ADDRESS, API_PORT, list(extra))
    test.addCleanup(emulator.stop)
    return emulator


class JournalFeedTest(unittest.TestCase):
    def setUp(self):
        # A small journal: its own size is not what the memory checks measure.
        self.emulator = start(self, "--journal-size", "2000")
        self.controller = self.emulator.controller()
        self.addCleanup(self.controller.close)

    def burst(self, lines):
        """Sends the lines in one write and reads their acknowledgements."""
        done = threading.Event()
        threading.Thread(target=drain, args=(self.controller.sock, len(lines), done),
                         daemon=True).start()
        self.controller.send(*lines)
        return done

    def test_reading_client_gets_every_event_of_a_burst(self):
        feed = WebSocketReader(ADDRESS, API_PORT, "/devices/1/journal/live")
        self.addCleanup(feed.close)
        first = self.emulator.get("/devices/1/journal?limit=1")["last"] + 1
        lines = [f"%slabel,0,{n % 64 + 1},Burst{n}" for n in range(10000)]
        self.burst(lines)
        events = []
        while len(events) < 2 * len(lines):
            events += events_of(feed.message(60))
        self.assertNotIn("skipped", json.dumps(events))
        self.assertEqual([e["seq"] for e in events], list(range(first, first + 2 * len(lines))))
        self.assertEqual([e["text"] for e in events if e["kind"] == "line"], lines)

    def growth(self, lines):
        """How much the program's resident memory grew over a burst."""
        before = resident_bytes(self.emulator.process.pid)
        self.assertTrue(self.burst(lines).wait(120))
        return resident_bytes(self.emulator.process.pid) - before

    def test_client_that_does_not_read_is_bounded_and_told_what_it_missed(self):
        # 10 000 lines of 8 KiB: about 160 MiB of events for a reader that does not read.
        # The program's own growth over such a burst is measured first, without the reader.
        lines = [f"%slabel,0,1,{n:05d}" + "x" * 8192 for n in range(10000)]
        self.growth(lines)
        alone = self.growth(lines)
        feed = WebSocketReader(ADDRESS, API_PORT, "/devices/1/journal/live", receive_buffer=4096)
        self.addCleanup(feed.close)
        first = self.emulator.get("/devices/1/journal?limit=1")["last"] + 1
        self.assertLess(self.growth(lines) - alone, 48 * MiB)

        received, skipped = [], None
        while skipped is None:  # the count comes without any further traffic
            for event in events_of(feed.message(30)):
                if "skipped" in event:
                    skipped = event["skipped"]
                else:
                    received.append(event["seq"])
        self.assertGreater(skipped, 0)
        self.assertEqual(len(received) + skipped, 2 * len(lines))
        self.assertEqual(received, list(range(first, first + len(received))))
        # The feed goes on with the next event.
        self.controller.send("%slabel,0,2,After")
        after = events_of(feed.message(10))
        self.assertEqual(after[0]["seq"], first + 2 * len(lines))


class DeviceListFeedTest(unittest.TestCase):
    def test_client_that_does_not_read_is_bounded_and_gets_the_newest_list(self):
        # Long names make every list about 2 MiB, so a few changes fill the bound.
        emulator = start(self, "--devices", "20", "--name", "N" * 100000)
        controller = emulator.controller()
        self.addCleanup(controller.close)
        feed = WebSocketReader(ADDRESS, API_PORT, "/devices/live", receive_buffer=4096)
        self.addCleanup(feed.close)
        before = resident_bytes(emulator.process.pid)
        for n in range(40):  # each exchange changes the list; the feed sends at most every 250 ms
            controller.exchange(f"%slabel,0,1,L{n}")
            time.sleep(0.3)
        grown = resident_bytes(emulator.process.pid) - before
        self.assertLess(grown, 64 * MiB)

        newest = emulator.get("/devices")
        lists = 0
        while True:
            lists += 1
            self.assertLess(lists, 40, "a list was queued for every change")
            if json.loads(feed.message(30)) == newest:
                break


class SmallAnswerTest(unittest.TestCase):
    def test_small_answers_keep_the_connection_and_pipelining(self):
        emulator = start(self)
        client = socket.create_connection((ADDRESS, API_PORT), timeout=10)
        self.addCleanup(client.close)
        paths = ["/devices/1/state/texts", "/devices/1/journal/export?kind=open", "/devices/1"]
        client.sendall(b"".join(f"GET {p} HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode() for p in paths))
        answers = client.makefile("rb")
        for path in paths:
            with self.subTest(path=path):
                self.assertIn(b" 200 ", answers.readline())
                headers = {}
                for line in iter(answers.readline, b"\r\n"):
                    name, _, value = line.decode().partition(":")
                    headers[name.strip().lower()] = value.strip()
                self.assertNotIn("transfer-encoding", headers)
                answers.read(int(headers["content-length"]))
        self.assertEqual(emulator.get("/devices/1")["number"], 1)


class LargeAnswerTest(unittest.TestCase):
    def setUp(self):
        self.emulator = start(self)
        controller = self.emulator.controller()
        self.addCleanup(controller.close)
        done = threading.Event()
        lines = [f"%slabel,0,1,{n:05d}" + "y" * 2048 for n in range(10000)]
        threading.Thread(target=drain, args=(controller.sock, len(lines), done), daemon=True).start()
        controller.send(*lines)
        self.assertTrue(done.wait(120))
        self.events = self.emulator.get("/devices/1/journal/count")["count"]

    def test_export_is_whole_for_a_client_that_reads(self):
        status, body = self.emulator.request("GET", "/devices/1/journal/export")
        self.assertEqual(status, 200)
        seqs = [json.loads(line)["seq"] for line in body.splitlines()]
        self.assertEqual(len(seqs), self.events)
        self.assertEqual(seqs, sorted(seqs))

    def test_unread_exports_hold_bounded_memory_and_others_are_served(self):
        before = resident_bytes(self.emulator.process.pid)
        # 50 exports of about 45 MiB each, pipelined on one connection nobody reads.
        greedy = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(greedy.close)
        greedy.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        greedy.connect((ADDRESS, API_PORT))
        greedy.sendall(f"GET /devices/1/journal/export HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode() * 50)
        for _ in range(20):  # a probe beside it is answered, again and again
            self.assertEqual(self.emulator.get("/devices/1")["number"], 1)
            self.assertEqual(self.emulator.get("/devices/1/journal/count")["count"], self.events)
        self.assertLess(resident_bytes(self.emulator.process.pid) - before, 64 * MiB)


def chunked_body(raw):
    """The body of a chunked HTTP answer."""
    body = b""
    while True:
        size_line, _, raw = raw.partition(b"\r\n")
        size = int(size_line, 16)
        if size == 0:
            return body
        body += raw[:size]
        raw = raw[size + 2:]


class LargeStateTest(unittest.TestCase):
    """A state with logs of many rows, read slowly while the logs change."""

    ROWS = 40000

    def setUp(self):
        self.emulator = start(self, "--journal-size", "100")
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(sender.close)
        sender.bind((ADDRESS, 0))
        self.sender = sender
        self.datagrams(self.ROWS)

    def rxlb_total(self):
        return self.emulator.get("/devices/1/state/logs?log_limit=0")["rxlb"]["total"]

    def datagrams(self, count):
        """Adds count rows at the bottom of the rxlb log, a few datagrams at a time
        (one lost to a full receive buffer is sent again)."""
        goal = self.rxlb_total() + count
        for _ in range(4 * count // 100 + 10):
            total = self.rxlb_total()
            if total >= goal:
                break
            for n in range(min(100, goal - total)):
                self.sender.sendto(f"row {total + n:06d} ".encode() + b"z" * 100, (ADDRESS, 10004))
            deadline = time.monotonic() + 5
            while self.rxlb_total() < min(goal, total + 100) and time.monotonic() < deadline:
                time.sleep(0.005)
        self.assertEqual(self.rxlb_total(), goal)

    def test_slow_reader_gets_the_rows_as_they_were_while_logs_grow_at_both_ends(self):
        path = "/devices/1/state/logs?log_limit=all"
        before = self.emulator.get(path)
        self.assertEqual(len(before["rxlb"]["rows"]), before["rxlb"]["total"])
        slow = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(slow.close)
        slow.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        slow.connect((ADDRESS, API_PORT))
        slow.settimeout(30)
        slow.sendall(f"GET {path} HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode())
        raw = slow.recv(4096)
        # Meanwhile rows come at the bottom (datagrams) and at the top (connections).
        self.datagrams(300)
        for _ in range(3):
            self.emulator.controller().close()
        self.assertEqual(self.emulator.get("/devices/1")["number"], 1)
        while True:
            chunk = slow.recv(1 << 16)
            if not chunk:
                break
            raw += chunk
        head, _, body = raw.partition(b"\r\n\r\n")
        self.assertIn(b"Transfer-Encoding: chunked", head)
        self.assertEqual(json.loads(chunked_body(body)), before)


class ShutdownTest(unittest.TestCase):
    def test_signal_with_clients_of_both_feeds_exits_0_closing_each(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                emulator = Emulator(PROGRAM, ADDRESS, API_PORT)
                controller = emulator.controller()
                clients = [WebSocketReader(ADDRESS, API_PORT, path)
                           for path in ("/devices/1/journal/live", "/devices/live") * 3]
                for client in clients:
                    client.sock.settimeout(5)
                controller.exchange("%slabel,0,1,Bye")
                emulator.process.send_signal(sig)
                self.assertEqual(emulator.process.wait(30), 0, emulator.errors[-5:])
                for client in clients:
                    _, opcode, payload = client.frame(10)
                    while opcode != CLOSE:
                        _, opcode, payload = client.frame(10)
                    self.assertEqual(int.from_bytes(payload[:2], "big"), GOING_AWAY)
                    client.close()
                controller.close()
                emulator.stop()


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
