"""The controller's protocol mistakes as the emulator diagnoses them, each
made from a real controller socket: counted per connection at
GET /devices/{n}/diagnostics, the first of each code journalled as a
`diagnostic` event, and the device serving on as before.

Usage: python3 test_diagnostics.py PATH-TO-EMULATOR
"""

import os
import socket
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Emulator, expected_ack  # noqa: E402

PROGRAM = None
ADDRESS = "127.0.47.1"
API_PORT = 18047
GOOD = "%slabel,0,1,Diag"
FAILING = "%sgain,1,977,0,0,0"  # a channel without tables: status 1


def peer_of(sock):
    address, port = sock.getsockname()[:2]
    return f"{address}:{port}"


def wait_for(probe, seconds=20):
    """Bounded polling: probe's first true answer, or a failure."""
    deadline = time.monotonic() + seconds
    while True:
        answer = probe()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(0.02)


class Diagnostics(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator(PROGRAM, ADDRESS, API_PORT)

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()

    def codes_of(self, sock):
        for entry in self.emulator.get("/devices/1/diagnostics")["connections"]:
            if entry["peer"] == peer_of(sock):
                return entry["codes"]
        return {}

    def expect(self, sock, code, count=1):
        """The code's count for the connection and its journalled first occurrence."""
        codes = wait_for(lambda: (c := self.codes_of(sock)).get(code, {}).get("count", 0) >= count
                         and c)
        self.assertTrue(codes, f"no {code} for {peer_of(sock)}")
        self.assertEqual(codes[code]["count"], count)
        events = self.emulator.get("/devices/1/journal?kind=diagnostic")["events"]
        first = [e for e in events if e["seq"] == codes[code]["first_seq"]]
        self.assertEqual(len(first), 1)
        self.assertEqual((first[0]["code"], first[0]["peer"]), (code, peer_of(sock)))
        self.assertTrue(first[0]["text"])
        return codes

    def test_a_well_behaved_controller_has_no_diagnostics(self):
        controller = self.emulator.controller()
        self.assertEqual(controller.exchange(GOOD), expected_ack(GOOD))
        self.assertEqual(self.codes_of(controller.sock), {})
        controller.close()

    def test_line_mistakes_are_counted_per_code_and_journalled_once(self):
        cases = [  # code, bytes sent, acknowledgements to wait for, count
            ("lf-only", GOOD.encode() + b"\n" + GOOD.encode() + b"\n\r", 1, 2),
            ("failed-line", (FAILING + "\r" + FAILING + "\r").encode(), 2, 2),
            ("unknown-word", b"%nosuchword,1\r", 1, 1),
            ("no-cr", GOOD.encode(), 1, 1),  # completed by the quiet time
        ]
        for code, data, acks, count in cases:
            with self.subTest(code=code):
                controller = self.emulator.controller()
                controller.sock.sendall(data)
                for _ in range(acks):
                    self.assertIsNotNone(controller.ack(10))
                codes = self.expect(controller.sock, code, count)
                self.assertEqual(controller.exchange(GOOD), expected_ack(GOOD))
                if code == "failed-line":
                    self.assertEqual(set(codes), {"failed-line"})
                controller.close()

    def test_a_failed_line_names_its_reason(self):
        controller = self.emulator.controller()
        self.assertEqual(controller.exchange(FAILING), expected_ack(FAILING, status=1))
        codes = self.expect(controller.sock, "failed-line")
        events = self.emulator.get("/devices/1/journal?kind=diagnostic")["events"]
        text = [e["text"] for e in events if e["seq"] == codes["failed-line"]["first_seq"]][0]
        self.assertTrue(text.startswith("status 1: "), text)
        controller.close()

    def test_an_over_long_line(self):
        controller = self.emulator.controller()
        controller.sock.sendall(b"x" * (1 << 20))
        self.assertIsNotNone(controller.ack(60))
        self.expect(controller.sock, "long-line")
        controller.close()

    def test_a_controller_that_does_not_read_its_acknowledgements(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.connect((ADDRESS, 10003))
        line = (GOOD + "\r").encode() * 4096
        stop = threading.Event()

        def flood():
            sock.setblocking(False)
            for _ in range(20000):  # bounded: far more than the device holds
                if stop.is_set():
                    return
                try:
                    sock.send(line)
                except BlockingIOError:
                    time.sleep(0.005)
                except OSError:
                    return

        sender = threading.Thread(target=flood, daemon=True)
        sender.start()
        try:
            self.expect(sock, "not-reading")
        finally:
            stop.set()
            sender.join(30)
            sock.close()
        controller = self.emulator.controller()
        self.assertEqual(controller.exchange(GOOD), expected_ack(GOOD))
        controller.close()

    def test_discovery_from_a_port_the_reply_cannot_reach(self):
        # From port 10004 the reply arrives, and nothing is diagnosed.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.bind(("127.0.0.1", 10004))
            udp.settimeout(10)
            udp.sendto(b"?edev", (ADDRESS, 10002))
            self.assertTrue(udp.recvfrom(2048)[0])
        self.assertEqual(self.emulator.get("/devices/1/diagnostics")["device"]["codes"], {})
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.bind((ADDRESS, 0))
            udp.sendto(b"?edev", (ADDRESS, 10002))
            peer = peer_of(udp)

            def device_codes():
                device = self.emulator.get("/devices/1/diagnostics")["device"]
                return device["peer"] == peer and device["codes"].get("discovery-port")

            self.assertTrue(wait_for(device_codes))
        events = self.emulator.get("/devices/1/journal?kind=diagnostic")["events"]
        self.assertIn(("discovery-port", peer), [(e["code"], e.get("peer")) for e in events])
        self.assertNotIn("connection", [e for e in events if e["code"] == "discovery-port"][0])


class IdleTimeout(unittest.TestCase):
    def test_a_connection_closed_by_the_idle_timeout(self):
        emulator = Emulator(PROGRAM, ADDRESS, API_PORT, ["--idle-timeout", "1"])
        try:
            controller = emulator.controller()
            peer = peer_of(controller.sock)
            controller.sock.settimeout(30)
            self.assertEqual(controller.sock.recv(16), b"")  # closed by the device
            entries = emulator.get("/devices/1/diagnostics")["connections"]
            codes = [e["codes"] for e in entries if e["peer"] == peer]
            self.assertEqual(codes[0]["idle-closed"]["count"], 1)
            controller.close()
        finally:
            emulator.stop()


class WaitingConnection(unittest.TestCase):
    def test_an_eleventh_connection_kept_waiting(self):
        emulator = Emulator(PROGRAM, ADDRESS, API_PORT)
        controllers = []
        try:
            for _ in range(10):
                controllers.append(emulator.controller())
                self.assertEqual(controllers[-1].exchange(GOOD), expected_ack(GOOD))
            eleventh = emulator.controller()  # in the backlog, not served

            def device_codes():
                return emulator.get("/devices/1/diagnostics")["device"]["codes"]

            codes = wait_for(lambda: device_codes().get("waiting-connection"))
            self.assertEqual(codes["count"], 1)
            controllers.pop(0).close()
            self.assertEqual(eleventh.exchange(GOOD, 20), expected_ack(GOOD))
            eleventh.close()
            events = emulator.get("/devices/1/journal?kind=diagnostic")["events"]
            self.assertEqual([e["code"] for e in events], ["waiting-connection"])
        finally:
            for controller in controllers:
                controller.close()
            emulator.stop()


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
