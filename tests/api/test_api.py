"""The control API driven over HTTP against the real program, headless on its
own loopback addresses: every endpoint's success and errors, a controller
exchange checked through state and journal, and each fault kind as the
controller sees it.

Usage: python3 test_api.py PATH-TO-EMULATOR
"""

import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Controller, Emulator, WebSocketReader, expected_ack  # noqa: E402

PROGRAM = None
ADDRESS = "127.0.31.1"
OTHER = "127.0.31.2"
API_PORT = 18031
METER_SINK = ("127.0.31.9", 10006)


def cell(grid, row, column):
    return grid["rows"][row][column]


def input_grid(state, module):
    return state["routing"]["modules"][module]["inputs"]


def without_live_parts(state):
    """The parts of a state a snapshot carries."""
    return {k: v for k, v in state.items() if k not in ("device", "connections")}


class ApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator(PROGRAM, ADDRESS, API_PORT,
                                ["--seed", "7", "--meter-to", "%s:%d" % METER_SINK])

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()

    def setUp(self):
        api = self.emulator
        self.assertEqual(api.request("DELETE", "/devices/1/faults")[0], 200)
        self.assertEqual(api.request("POST", "/devices/1/reset", {"drop_connections": True})[0], 200)
        self.assertEqual(api.request("DELETE", "/devices/1/journal")[0], 200)
        self.controller = api.controller()
        self.addCleanup(self.controller.close)

    def last_seq(self):
        return self.emulator.get("/devices/1/journal?limit=1&since=0")["last"]

    def count(self, query):
        return self.emulator.get("/devices/1/journal/count?" + query)["count"]

    # ---- endpoints -------------------------------------------------------

    def test_every_endpoint_answers(self):
        api = self.emulator
        cases = [
            ("GET", "/", None, 200, lambda d: "GET /devices" in d["endpoints"]),
            ("GET", "/devices", None, 200,
             lambda d: d["devices"][0]["endpoints"]["control"] == f"{ADDRESS}:10003"),
            ("GET", "/devices/1", None, 200, lambda d: d["serial"] == "K41-00039"),
            ("GET", f"/devices/{ADDRESS}", None, 200, lambda d: d["number"] == 1),
            ("GET", "/devices/1/state", None, 200, lambda d: len(d["routing"]["modules"]) == 14),
            ("GET", "/devices/1/state/texts", None, 200, lambda d: "alive" in d),
            ("GET", "/devices/1/state/connections", None, 200, lambda d: len(d) == 1),
            ("POST", "/devices/1/reset", {}, 200, lambda d: d["reset"] is True),
            ("POST", "/devices/1/lines", {"lines": ["%slabel,0,1,Api", "%sgain,1,977,0,0,0"]}, 200,
             lambda d: d == {"lines": 2, "acks": [":slabel,0,0,1,Api", ":sgain,1,1,977,0,0,0"]}),
            ("GET", "/devices/1/journal", None, 200, lambda d: "events" in d),
            ("GET", "/devices/1/journal/count", None, 200, lambda d: "count" in d),
            ("GET", "/devices/1/journal/export", None, 200, lambda d: isinstance(d, str)),
            ("GET", "/devices/1/faults", None, 200, lambda d: d["faults"] == []),
            ("POST", "/devices/1/faults", {"kind": "status-1", "count": 1}, 201,
             lambda d: isinstance(d["id"], int)),
            ("DELETE", "/devices/1/faults", None, 200, lambda d: d["cleared"]),
            ("PUT", "/devices/1/meters/1/level", {"level": "-12.5"}, 200,
             lambda d: d["level"] == "-12.5"),
            ("GET", "/devices/1/meters/2/level", None, 200, lambda d: d["level"] == "-12.5"),
            ("GET", "/devices/1/snapshot", None, 200, lambda d: d["snapshot"] == 1),
            ("DELETE", "/devices/1/journal", None, 200, lambda d: d["cleared"]),
        ]
        for method, path, body, status, check in cases:
            with self.subTest(method=method, path=path):
                got, data = api.request(method, path, body)
                self.assertEqual(got, status, data)
                self.assertTrue(check(data), data)

    def test_errors_answer_4xx_and_change_nothing(self):
        api = self.emulator
        api.request("POST", "/devices/1/lines", {"lines": ["%slabel,0,3,Before"]})
        before = api.get("/devices/1/snapshot")
        cases = [
            ("GET", "/nothing", None, None, 404),
            ("GET", "/devices/2/state", None, None, 404),
            ("GET", "/devices/1/state/nothing", None, None, 404),
            ("DELETE", "/devices/1/state", None, None, 405),
            ("PUT", "/devices/1/reset", None, None, 405),
            ("POST", "/devices/1/faults", None, '{"kind": ', 400),
            ("POST", "/devices/1/faults", None, "[1]", 400),
            ("POST", "/devices/1/faults", {"kind": "melt"}, None, 400),
            ("POST", "/devices/1/faults", {"kind": "delay-ack", "ms": -5}, None, 400),
            ("POST", "/devices/1/faults", {"kind": "drop-ack", "count": 0}, None, 400),
            ("POST", "/devices/1/faults", {"kind": "no-discovery", "word": "x"}, None, 400),
            ("POST", "/devices/1/faults", {"kind": "drop-ack", "cuont": 2}, None, 400),
            ("DELETE", "/devices/1/faults/99", None, None, 404),
            ("GET", "/devices/1/journal?direction=sideways", None, None, 400),
            ("GET", "/devices/1/journal?limit=0", None, None, 400),
            ("GET", "/devices/1/journal/count?since=-1", None, None, 400),
            ("GET", "/devices/1/journal?colour=red", None, None, 400),
            ("PUT", "/devices/1/meters/3/level", {"level": "0"}, None, 404),
            ("PUT", "/devices/1/meters/1/level", {"level": 5}, None, 400),
            ("PUT", "/devices/1/meters/1/level", {"generator": {"kind": "sine", "rate_hz": 0}},
             None, 400),
            ("PUT", "/devices/1/snapshot", {"routing": {"modules": []}}, None, 400),
            ("PUT", "/devices/1/snapshot", {"logs": {"lb1": {"rows": [1]}}}, None, 400),
            ("POST", "/devices/1/lines", {"lines": "%slabel,0,3,After"}, None, 400),
        ]
        for method, path, body, raw, status in cases:
            with self.subTest(method=method, path=path, body=body or raw):
                got, data = api.request(method, path, body, raw=raw)
                self.assertEqual(got, status, data)
                self.assertIsInstance(data, dict)
                self.assertEqual(list(data), ["error"])
        self.assertEqual(without_live_parts(api.get("/devices/1/snapshot")),
                         without_live_parts(before))
        self.assertEqual(api.get("/devices/1/faults")["faults"], [])

    # ---- a controller exchange ------------------------------------------

    def test_exchange_shows_in_state_and_journal(self):
        api = self.emulator
        since = self.last_seq()
        for line in ("%sgain,0,70,-3.5,0,0", "%sgain,0,5,-1,0,0", "%slabel,0,70,Kick"):
            self.assertEqual(self.controller.exchange(line), expected_ack(line))
        state = api.get("/devices/1/state")
        mdl2 = input_grid(state, 1)
        self.assertEqual(mdl2["rows"][0][6], "70")
        self.assertEqual(cell(mdl2, 2, 6), "-3.5")
        self.assertEqual(cell(mdl2, 1, 6), "Kick")
        self.assertIn(6, {column for _, column in mdl2["bold"]})
        self.assertIn(6, {column for _, column in mdl2["underline"]})
        self.assertEqual(state["logs"]["rxlb"]["rows"][0], "%slabel,0,70,Kick")
        self.assertEqual(state["connections"][0]["lines_in"], 3)

        self.assertEqual(self.count(f"since={since}&word=%25SGAIN&direction=in"), 2)
        self.assertEqual(self.count(f"since={since}&kind=ack"), 3)
        connection = state["connections"][0]["number"]
        events = api.get(f"/devices/1/journal?since={since}&connection={connection}")["events"]
        self.assertEqual([(e["kind"], e["text"]) for e in events if e["kind"] != "open"], [
            ("line", "%sgain,0,70,-3.5,0,0"), ("ack", expected_ack("%sgain,0,70,-3.5,0,0") + "\r"),
            ("line", "%sgain,0,5,-1,0,0"), ("ack", expected_ack("%sgain,0,5,-1,0,0") + "\r"),
            ("line", "%slabel,0,70,Kick"), ("ack", expected_ack("%slabel,0,70,Kick") + "\r")])
        seqs = [e["seq"] for e in events]
        self.assertEqual(seqs, sorted(seqs))
        times = [e["t_us"] for e in events]
        self.assertEqual(times, sorted(times))
        status, exported = api.request("GET", f"/devices/1/journal/export?since={since}&kind=line")
        self.assertEqual([json.loads(l)["word"] for l in exported.splitlines()],
                         ["%sgain", "%sgain", "%slabel"])

    def test_lines_are_framed_as_the_control_port_frames_them(self):
        api = self.emulator
        status, data = api.request("POST", "/devices/1/lines",
                                   {"lines": ["%slabel,0,6,X\r%slabel,0,7,Y", " %slabel,0,8,Z\n"]})
        self.assertEqual((status, data["lines"]), (200, 3))
        self.assertEqual(data["acks"], [":slabel,0,0,6,X", ":slabel,0,0,7,Y", ":slabel,0,0,8,Z"])
        mdl1 = input_grid(api.get("/devices/1/state"), 0)
        self.assertEqual([cell(mdl1, 1, c) for c in (6, 7, 8)], ["X", "Y", "Z"])
        texts = [e["text"] for e in api.get("/devices/1/journal?kind=line")["events"]]
        self.assertEqual(texts[-3:], ["%slabel,0,6,X", "%slabel,0,7,Y", "%slabel,0,8,Z"])

    def test_reset_keeps_the_connection_unless_asked(self):
        api = self.emulator
        self.controller.exchange("%slabel,0,9,Gone")
        api.request("POST", "/devices/1/reset")
        self.assertEqual(cell(input_grid(api.get("/devices/1/state"), 0), 5, 1), "")
        self.assertEqual(self.controller.exchange("%slabel,0,9,Again"), expected_ack("%slabel,0,9,Again"))
        api.request("POST", "/devices/1/reset", {"drop_connections": True})
        with self.assertRaises((ConnectionAbortedError, ConnectionResetError)):
            self.controller.ack(3)

    # ---- faults, as the controller sees them -----------------------------

    def add_fault(self, **fault):
        status, data = self.emulator.request("POST", "/devices/1/faults", fault)
        self.assertEqual(status, 201, data)
        return data["id"]

    def fired(self, fault_id):
        faults = self.emulator.get("/devices/1/faults")["faults"]
        return next(f["fired"] for f in faults if f["id"] == fault_id)

    def test_delay_ack_delays_that_line_only(self):
        fault = self.add_fault(kind="delay-ack", ms=400, word="%SLABEL", count=1)
        started = time.monotonic()
        self.assertEqual(self.controller.exchange("%slabel,0,1,Slow"), expected_ack("%slabel,0,1,Slow"))
        self.assertGreaterEqual(time.monotonic() - started, 0.39)
        self.assertEqual(self.controller.exchange("%sgain,0,1,0,0,0"), expected_ack("%sgain,0,1,0,0,0"))
        self.assertEqual(self.fired(fault), 1)

    def test_drop_ack_applies_the_line_without_answer(self):
        self.add_fault(kind="drop-ack", count=1)
        self.assertIsNone(self.controller.exchange("%slabel,0,2,Quiet", seconds=0.6))
        self.assertEqual(self.controller.exchange("%slabel,0,2,Loud"), expected_ack("%slabel,0,2,Loud"))
        rxlb = self.emulator.get("/devices/1/state/logs")["rxlb"]["rows"]
        self.assertEqual(rxlb[:2], ["%slabel,0,2,Loud", "%slabel,0,2,Quiet"])

    def test_status_1_garble_and_split_change_the_acknowledgement(self):
        line = "%sgain,0,3,-6,0,0"
        self.add_fault(kind="status-1", count=1)
        self.assertEqual(self.controller.exchange(line), expected_ack(line, status=1))
        self.add_fault(kind="garble-ack", count=1, seed=3)
        garbled = self.controller.exchange(line)
        self.assertEqual(len(garbled), len(expected_ack(line)))
        self.assertNotEqual(garbled, expected_ack(line))
        split = self.add_fault(kind="split-ack", count=1)
        self.assertEqual(self.controller.exchange(line), expected_ack(line))
        self.assertEqual(self.fired(split), 1)
        self.assertEqual(self.controller.exchange(line), expected_ack(line))

    def test_close_and_reset_after_lines(self):
        for kind, error in (("close-after", ConnectionAbortedError),
                            ("reset-after", ConnectionResetError)):
            with self.subTest(kind=kind):
                controller = Controller(ADDRESS)
                self.addCleanup(controller.close)
                fault = self.add_fault(kind=kind, after=2, count=1)
                self.assertEqual(controller.exchange("%slabel,0,4,A"), expected_ack("%slabel,0,4,A"))
                self.assertEqual(controller.exchange("%slabel,0,4,B"), expected_ack("%slabel,0,4,B"))
                with self.assertRaises(error):
                    controller.ack(3)
                self.assertEqual(self.fired(fault), 1)

    def test_ignore_lines_acknowledges_without_applying(self):
        self.add_fault(kind="ignore-lines", word="%slabel")
        self.assertEqual(self.controller.exchange("%slabel,0,6,Ghost"), expected_ack("%slabel,0,6,Ghost"))
        self.assertEqual(self.controller.exchange("%sgain,0,6,-2,0,0"), expected_ack("%sgain,0,6,-2,0,0"))
        mdl1 = input_grid(self.emulator.get("/devices/1/state"), 0)
        self.assertEqual((cell(mdl1, 1, 6), cell(mdl1, 2, 6)), ("", "-2"))
        self.assertEqual(self.count("word=%25slabel&kind=line"), 1)

    def test_no_discovery(self):
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(probe.close)
        probe.bind(("127.0.31.8", 10004))  # the reply goes to the sender's address, port 10004
        probe.settimeout(0.7)

        def answered():
            probe.sendto(b"?edev", (ADDRESS, 10002))
            try:
                return probe.recvfrom(2048)[0].startswith(b":edev")
            except socket.timeout:
                return False

        fault = self.add_fault(kind="no-discovery", count=1)
        self.assertFalse(answered())
        self.assertTrue(answered())
        self.assertEqual(self.fired(fault), 1)

    def meter_sink(self):
        sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(sink.close)
        sink.bind(METER_SINK)
        sink.sendto(b"hello", (ADDRESS, 10004))  # teaches the meter address
        self.assertEqual(self.controller.exchange("%sppmenable,1,1"), expected_ack("%sppmenable,1,1"))
        return sink

    def next_datagram(self, sink, seconds):
        sink.settimeout(seconds)
        try:
            return sink.recvfrom(64)[0]
        except socket.timeout:
            return None

    def test_drop_meter(self):
        sink = self.meter_sink()
        self.assertIsNotNone(self.next_datagram(sink, 1))
        fault = self.add_fault(kind="drop-meter", duration_ms=700)
        time.sleep(0.05)
        while self.next_datagram(sink, 0.01):
            pass
        self.assertIsNone(self.next_datagram(sink, 0.5))
        self.assertIsNotNone(self.next_datagram(sink, 1.5))
        self.assertGreaterEqual(self.fired(fault), 2)

    def drain(self, sink):
        while self.next_datagram(sink, 0.01):
            pass

    def arrival(self, sink, level, arrived):
        """Seconds from setting a level until a datagram passes arrived()."""
        self.drain(sink)
        self.emulator.request("PUT", "/devices/1/meters/1/level", {"level": level})
        started = time.monotonic()
        while time.monotonic() - started < 3:
            datagram = self.next_datagram(sink, 1)
            if datagram is not None and arrived(datagram):
                return time.monotonic() - started, datagram
        self.fail("the level never arrived")

    def test_delay_meter(self):
        sink = self.meter_sink()
        self.emulator.request("PUT", "/devices/1/meters/1/level", {"level": "-40"})
        time.sleep(0.45)
        self.drain(sink)
        at_40 = self.next_datagram(sink, 1)
        seconds, _ = self.arrival(sink, "-20", lambda d: d != at_40)
        self.assertLess(seconds, 0.6)
        self.add_fault(kind="delay-meter", ms=900)
        seconds, _ = self.arrival(sink, "-40", lambda d: d == at_40)
        self.assertGreater(seconds, 0.85)

    def test_each_fault_kind_takes_its_own_fields(self):
        api = self.emulator
        cases = [
            ({"kind": "delay-ack"}, "delay-ack needs ms"),
            ({"kind": "delay-meter", "jitter_ms": 5}, "delay-meter needs ms"),
            ({"kind": "reboot", "count": 2}, "count does not apply to reboot"),
            ({"kind": "reboot", "ms": 100}, "ms does not apply to reboot"),
            ({"kind": "drop-ack", "after": 2}, "after does not apply to drop-ack"),
            ({"kind": "drop-ack", "seed": 2}, "seed does not apply to drop-ack"),
            ({"kind": "drop-meter", "word": "%sgain"}, "word does not apply to drop-meter"),
            ({"kind": "delay-ack", "ms": 600001}, "ms must be a whole number 0..600000"),
            ({"kind": "delay-ack", "ms": 5, "jitter_ms": -1}, "jitter_ms must be a whole number 0..600000"),
            ({"kind": "drop-ack", "count": 0}, "count must be a whole number 1..2147483647"),
            ({"kind": "close-after", "after": 0}, "after must be a whole number 1..2147483647"),
            ({"kind": "drop-ack", "duration_ms": 0}, "duration_ms must be a whole number 1..86400000"),
            ({"kind": "drop-ack", "connection": -2}, "connection must be a whole number -1..2147483647"),
        ]
        for body, message in cases:
            with self.subTest(body=body):
                status, data = api.request("POST", "/devices/1/faults", body)
                self.assertEqual((status, data), (400, {"error": message}))
        self.assertEqual(api.get("/devices/1/faults")["faults"], [])

    def test_faults_show_the_fields_of_their_kind_with_defaults(self):
        self.add_fault(kind="delay-ack", ms=5, seed=9)
        self.add_fault(kind="close-after", word="%sgain")
        self.add_fault(kind="drop-meter", count=3)
        shown = [{k: v for k, v in f.items() if k not in ("id", "fired", "active")}
                 for f in self.emulator.get("/devices/1/faults")["faults"]]
        self.assertEqual(shown, [
            {"kind": "delay-ack", "ms": 5, "jitter_ms": 0, "count": None, "duration_ms": None,
             "word": None, "connection": None, "seed": 9},
            {"kind": "close-after", "count": None, "after": 1, "duration_ms": None,
             "word": "%sgain", "connection": None},
            {"kind": "drop-meter", "count": 3, "duration_ms": None},
        ])

    def test_reboot_drops_everything_for_a_while(self):
        self.controller.exchange("%slabel,0,7,Before")
        self.add_fault(kind="reboot")
        self.assertEqual([(f["kind"], f["duration_ms"]) for f in self.emulator.get("/devices/1/faults")["faults"]],
                         [("reboot", 1000)])
        with self.assertRaises((ConnectionAbortedError, ConnectionResetError)):
            self.controller.ack(3)
        with self.assertRaises(ConnectionRefusedError):
            Controller(ADDRESS)
        deadline = time.monotonic() + 5
        while True:
            try:
                back = Controller(ADDRESS)
                break
            except ConnectionRefusedError:
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
        self.addCleanup(back.close)
        self.assertEqual(back.exchange("%sgain,0,7,0,0,0"), expected_ack("%sgain,0,7,0,0,0"))
        self.assertEqual(cell(input_grid(self.emulator.get("/devices/1/state"), 0), 1, 7), "")

    # ---- the reply path: what each fault does to the lines after it -------

    def journal_events(self, since, query=""):
        return self.emulator.get(f"/devices/1/journal?since={since}{query}")["events"]

    def wait_for_event(self, since, query, seconds=5):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            events = self.journal_events(since, query)
            if events:
                return events[0]
            time.sleep(0.02)
        self.fail(f"no journal event {query}")

    def test_close_after_serves_no_later_line(self):
        since = self.last_seq()
        self.add_fault(kind="delay-ack", ms=400)
        self.add_fault(kind="close-after", word="%slabel", count=1)
        self.controller.send("%slabel,0,2,Last")
        time.sleep(0.1)  # the next line comes while the first one's acknowledgement waits
        self.controller.send("%sgain,0,2,-7,0,0", "%slabel,0,3,Never")
        self.assertEqual(self.controller.ack(3), expected_ack("%slabel,0,2,Last"))
        with self.assertRaises(ConnectionAbortedError):
            self.controller.ack(3)
        mdl1 = input_grid(self.emulator.get("/devices/1/state"), 0)
        self.assertEqual((cell(mdl1, 1, 2), cell(mdl1, 2, 2), cell(mdl1, 1, 3)), ("Last", "", ""))
        self.assertEqual([e["text"] for e in self.journal_events(since, "&kind=line")],
                         ["%slabel,0,2,Last"])
        self.assertEqual(len(self.journal_events(since, "&kind=ack")), 1)

    def test_delay_holds_the_reply_with_its_acknowledgement(self):
        since = self.last_seq()
        self.add_fault(kind="delay-ack", ms=300, word="?gppmid")
        self.controller.send("?gppmid")
        self.assertEqual(self.controller.ack(3), ":gppmid,0,1")
        self.assertEqual(self.controller.ack(3), ":gppmid,0,")
        events = self.journal_events(since, "&connection=%d" % self.connection_number())
        kinds = [e["kind"] for e in events if e["kind"] in ("line", "reply", "ack")]
        self.assertEqual(kinds, ["line", "reply", "ack"])
        line, reply, ack = (next(e for e in events if e["kind"] == k) for k in ("line", "reply", "ack"))
        self.assertGreaterEqual(reply["t_us"] - line["t_us"], 300000)
        self.assertEqual(reply["faults"], ["delay-ack"])
        self.assertLessEqual(ack["t_us"] - reply["t_us"], 1000)

    def connection_number(self):
        return self.emulator.get("/devices/1/state/connections")[-1]["number"]

    def test_half_close_keeps_the_last_reply(self):
        for delay in (0, 200):
            with self.subTest(delay=delay):
                if delay:
                    self.add_fault(kind="delay-ack", ms=delay)
                controller = Controller(ADDRESS)
                self.addCleanup(controller.close)
                controller.sock.sendall(b"%slabel,0,9,Tail\r?gppmid")  # the last line has no CR
                controller.sock.shutdown(socket.SHUT_WR)
                self.assertEqual(controller.ack(3), expected_ack("%slabel,0,9,Tail"))
                self.assertEqual(controller.ack(3), ":gppmid,0,1")
                self.assertEqual(controller.ack(3), ":gppmid,0,")
                with self.assertRaises(ConnectionAbortedError):
                    controller.ack(3)

    def test_journal_times_outgoing_bytes_when_they_leave(self):
        since = self.last_seq()
        self.add_fault(kind="delay-ack", ms=300)
        sent = time.monotonic()
        self.assertEqual(self.controller.exchange("%slabel,0,4,Late"), expected_ack("%slabel,0,4,Late"))
        on_wire_us = (time.monotonic() - sent) * 1e6
        line, ack = (self.journal_events(since, f"&kind={k}")[0] for k in ("line", "ack"))
        journalled_us = ack["t_us"] - line["t_us"]
        self.assertGreaterEqual(journalled_us, 300000)
        # Recorded as the bytes left, not when they were queued: the wire
        # (which adds its own latency) saw them no earlier.
        self.assertLessEqual(journalled_us, on_wire_us + 5000)

    def test_dropped_and_garbled_acknowledgements_are_journalled_as_sent(self):
        since = self.last_seq()
        drop = self.add_fault(kind="drop-ack", count=1)
        self.assertIsNone(self.controller.exchange("%slabel,0,5,Gone", seconds=0.3))
        self.add_fault(kind="garble-ack", count=1, seed=3)
        garbled = self.controller.exchange("%slabel,0,5,Odd")
        acks = self.journal_events(since, "&kind=ack")
        self.assertEqual([(a["text"], a.get("sent", True), a["faults"]) for a in acks], [
            (expected_ack("%slabel,0,5,Gone") + "\r", False, ["drop-ack"]),
            (garbled + "\r", True, ["garble-ack"])])
        fault = self.journal_events(since, "&kind=fault")[0]
        self.assertEqual((fault["fault_id"], fault["fault"], fault["text"]),
                         (drop, "drop-ack", "%slabel,0,5,Gone"))

    def test_reboot_is_journalled_down_and_up(self):
        since = self.last_seq()
        fault = self.add_fault(kind="reboot", duration_ms=300)
        events = self.journal_events(since, "&kind=fault")
        self.assertEqual((events[0]["fault_id"], events[0]["fault"]), (fault, "reboot"))
        self.assertEqual(self.journal_events(since, "&kind=down")[0]["text"], "reboot")
        up = self.wait_for_event(since, "&kind=up")
        down = self.journal_events(since, "&kind=down")[0]
        self.assertGreaterEqual(up["t_us"] - down["t_us"], 299000)
        self.assertTrue(self.emulator.get("/devices/1")["open"])

    # ---- meter levels, snapshots, live feeds -----------------------------

    def test_meter_level_by_text_and_generator(self):
        api = self.emulator
        api.request("PUT", "/devices/1/meters/1/level", {"level": "-7.5"})
        self.assertEqual(api.get("/devices/1/state/meters")["level"], "-7.5")
        api.request("PUT", "/devices/1/meters/1/level",
                    {"generator": {"kind": "clip", "base": -30, "peak": -1, "every_ms": 10000,
                                   "burst_ms": 10000, "rate_hz": 20}})
        meters = api.get("/devices/1/state/meters")
        self.assertEqual((meters["level"], meters["generator"]["kind"]), ("-1", "clip"))
        api.request("PUT", "/devices/1/meters/1/level",
                    {"generator": {"kind": "ramp", "from": -60, "to": 0, "period_ms": 400,
                                   "rate_hz": 50}})
        seen = set()
        deadline = time.monotonic() + 2
        while len(seen) < 3 and time.monotonic() < deadline:
            seen.add(api.get("/devices/1/meters/1/level")["level"])
            time.sleep(0.03)
        self.assertGreaterEqual(len(seen), 3)
        api.request("PUT", "/devices/1/meters/1/level", {"generator": None})
        self.assertIsNone(api.get("/devices/1/meters/1/level")["generator"])

    def test_snapshot_round_trip_and_start_state(self):
        api = self.emulator
        lines = ["%sgain,0,70,-3.5,0,0", "%slabel,0,600,Madi One", "%scross,3,70",
                 "%ssumcross,12,70,4,-6.0,0,1", "%sadinpmode,1,2,1", "%sppmcreate,x,y,2,4",
                 "%sppmchn,2,3,ch"]
        for line in lines:
            self.assertEqual(self.controller.exchange(line), expected_ack(line))
        saved = api.get("/devices/1/snapshot")
        api.request("POST", "/devices/1/reset")
        self.assertNotEqual(without_live_parts(api.get("/devices/1/snapshot")), without_live_parts(saved))
        self.assertEqual(api.request("PUT", "/devices/1/snapshot", saved)[0], 200)
        self.assertEqual(without_live_parts(api.get("/devices/1/snapshot")), without_live_parts(saved))

        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as plant:
            json.dump(saved, plant)
        self.addCleanup(os.unlink, plant.name)
        other = Emulator(PROGRAM, OTHER, API_PORT, ["--state", plant.name])
        try:
            loaded = without_live_parts(other.get("/devices/1/snapshot"))
            self.assertEqual(loaded["routing"], saved["routing"])
            self.assertEqual(loaded["amps"], saved["amps"])
            self.assertEqual(loaded["meters"]["meters"], saved["meters"]["meters"])
        finally:
            other.stop()

    def test_bad_snapshots_name_the_first_wrong_field_and_change_nothing(self):
        api = self.emulator
        api.request("PUT", "/devices/1/meters/1/level", {"level": "-12"})
        self.controller.exchange("%slabel,0,2,Kept")
        saved = api.get("/devices/1/snapshot")

        def changed(change):
            snapshot = json.loads(json.dumps(saved))
            change(snapshot)
            return snapshot

        def set_in(*path_and_value):
            *path, value = path_and_value

            def change(snapshot):
                target = snapshot
                for step in path[:-1]:
                    target = target[step]
                target[path[-1]] = value
            return change

        cases = [
            ({}, "snapshot"),
            ({k: v for k, v in saved.items() if k != "snapshot"}, "snapshot"),
            (changed(set_in("snapshot", 2)), "snapshot"),
            (changed(set_in("routing", "mixer", "columns", 3)), "routing.mixer.columns"),
            (changed(set_in("routing", "mixer", "columns", 99999999)), "routing.mixer.columns"),
            (changed(set_in("routing", "mixer", "columns", "x")), "routing.mixer.columns"),
            (changed(set_in("colour", "red")), "colour"),
            (changed(set_in("routing", "modules", 0, "extra", 1)), "routing.modules[0].extra"),
            (changed(set_in("routing", "modules", 3, "index", 4)), "routing.modules[3].index"),
            (changed(set_in("meters", "slider", 1e300)), "meters.slider"),
            (changed(set_in("meters", "slider", 2.5)), "meters.slider"),
            (changed(set_in("texts", "alive", 5)), "texts.alive"),
            (changed(set_in("logs", "lb1", "total", -1)), "logs.lb1.total"),
            (changed(set_in("logs", "rxlb", "rows", [7])), "logs.rxlb.rows[0]"),
        ]
        for body, field in cases:
            with self.subTest(field=field):
                status, data = api.request("PUT", "/devices/1/snapshot", body)
                self.assertEqual(status, 400, data)
                self.assertTrue(data["error"].startswith(field + ":"), data)
                self.assertEqual(without_live_parts(api.get("/devices/1/snapshot")),
                                 without_live_parts(saved))

    def test_loading_a_snapshot_stops_the_level_generator(self):
        api = self.emulator
        api.request("PUT", "/devices/1/meters/1/level", {"level": "-33"})
        saved = api.get("/devices/1/snapshot")
        api.request("PUT", "/devices/1/meters/1/level",
                    {"generator": {"kind": "constant", "value": -5, "rate_hz": 50}})
        self.assertEqual(api.request("PUT", "/devices/1/snapshot", saved)[0], 200)
        level = api.get("/devices/1/meters/1/level")
        self.assertIsNone(level["generator"])
        self.assertEqual(level["level"], "-33")

    def test_live_journal_and_device_list(self):
        journal = WebSocketReader(ADDRESS, API_PORT, "/devices/1/journal/live")
        self.addCleanup(journal.close)
        devices = WebSocketReader(ADDRESS, API_PORT, "/devices/live")
        self.addCleanup(devices.close)
        first = json.loads(devices.message())
        self.controller.exchange("%slabel,0,8,Live")
        events = []
        while len(events) < 2:
            events += [json.loads(line) for line in journal.message().split("\n")]
        self.assertEqual([(e["kind"], e["word"]) for e in events], [("line", "%slabel"), ("ack", ":slabel")])
        changed = json.loads(devices.message(2))
        self.assertGreater(changed["devices"][0]["lines_in"], first["devices"][0]["lines_in"])


class StartTest(unittest.TestCase):
    """Options checked at start and the token."""

    def run_program(self, *args):
        import subprocess
        return subprocess.run([PROGRAM, "--headless", "--bind", OTHER, *args],
                              capture_output=True, timeout=20)

    def test_bad_api_options_exit_2_naming_the_option(self):
        for args in (["--api", "0.0.0.0:18032"], ["--api", "127.0.31.2"], ["--journal-size", "x"],
                     ["--state", "/nonexistent/plant.json"]):
            with self.subTest(args=args):
                done = self.run_program(*args)
                self.assertEqual(done.returncode, 2)
                self.assertTrue(done.stderr.decode().startswith(f"orvik-emulator: {args[0]}: "),
                                done.stderr)

    def test_token_guards_requests_and_live_feeds(self):
        emulator = Emulator(PROGRAM, OTHER, API_PORT, ["--api-token", "s3cret"])
        try:
            for headers, status in (({}, 401), ({"Authorization": "Bearer wrong"}, 401),
                                    ({"Authorization": "Bearer s3cret"}, 200)):
                with self.subTest(headers=headers):
                    self.assertEqual(emulator.request("GET", "/devices", headers=headers)[0], status)
            # The console's page is public, so a browser can load it and then ask for the token.
            self.assertEqual(emulator.request("GET", "/", headers={"Accept": "text/html"})[0], 200)
            self.assertEqual(emulator.request("GET", "/", headers={"Accept": "application/json"})[0], 401)
            with self.assertRaisesRegex(ConnectionAbortedError, " 401 "):
                WebSocketReader(OTHER, API_PORT, "/devices/live")
            for path, headers in (("/devices/live", {"Authorization": "Bearer s3cret"}),
                                  ("/devices/live?token=s3cret", {})):
                allowed = WebSocketReader(OTHER, API_PORT, path, headers)
                self.assertIn("devices", json.loads(allowed.message()))
                allowed.close()
        finally:
            emulator.stop()

    def test_several_devices_by_number_and_address(self):
        emulator = Emulator(PROGRAM, "127.0.31.3", API_PORT, ["--devices", "2"])
        try:
            devices = emulator.get("/devices")["devices"]
            self.assertEqual([(d["number"], d["address"]) for d in devices],
                             [(1, "127.0.31.3"), (2, "127.0.31.4")])
            controller = Controller("127.0.31.4")
            controller.exchange("%slabel,0,1,Second")
            controller.close()
            second = emulator.get("/devices/127.0.31.4/state/routing")
            self.assertEqual(cell(second["modules"][0]["inputs"], 1, 1), "Second")
            self.assertEqual(cell(emulator.get("/devices/1/state/routing")["modules"][0]["inputs"], 1, 1), "")
            self.assertEqual(emulator.get("/devices/1/journal/count?kind=line")["count"], 0)
            self.assertEqual(emulator.get("/devices/2/journal/count?kind=line")["count"], 1)
        finally:
            emulator.stop()

    def test_without_a_journal_every_journal_endpoint_answers_409(self):
        with tempfile.TemporaryDirectory() as folder:
            for extra in ([], ["--journal-out", os.path.join(folder, "journal.jsonl")]):
                with self.subTest(extra=extra):
                    emulator = Emulator(PROGRAM, OTHER, API_PORT, ["--journal-size", "0", *extra])
                    try:
                        for method, path in (("GET", "/devices/1/journal"),
                                             ("GET", "/devices/1/journal/count"),
                                             ("GET", "/devices/1/journal/export"),
                                             ("DELETE", "/devices/1/journal")):
                            status, data = emulator.request(method, path)
                            self.assertEqual((status, list(data)), (409, ["error"]), (method, path))
                        with self.assertRaisesRegex(ConnectionAbortedError, " 409 "):
                            WebSocketReader(OTHER, API_PORT, "/devices/1/journal/live")
                        devices = WebSocketReader(OTHER, API_PORT, "/devices/live")
                        self.assertIn("devices", json.loads(devices.message()))
                        devices.close()
                    finally:
                        emulator.stop()

    def test_log_options_bound_the_logs_and_the_state_counts_what_went(self):
        emulator = Emulator(PROGRAM, OTHER, API_PORT, ["--log-rows", "5", "--log-bytes", "1K"])
        try:
            controller = emulator.controller()
            for i in range(12):
                line = f"%ssystemdelay,{i}"
                self.assertEqual(controller.exchange(line), expected_ack(line))
            rxlb = emulator.get("/devices/1/state/logs")["rxlb"]
            # 12 lines after "Socket 1 connected": the 5 newest stay, whole.
            self.assertEqual(rxlb["rows"], [f"%ssystemdelay,{i}" for i in range(11, 6, -1)])
            self.assertEqual((rxlb["total"], rxlb["dropped"]), (5, 8))

            sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sender.bind(("127.0.0.1", 0))
            sender.sendto(b"x" * 2000, (OTHER, 10002))
            sender.close()
            shortened = "x" * 256 + " [shortened from 2000 bytes]"
            deadline = time.monotonic() + 5
            while emulator.get("/devices/1/state/logs")["rxlb"]["rows"][-1] != shortened:
                self.assertLess(time.monotonic(), deadline, "the datagram's row never came")
                time.sleep(0.05)

            long_lines = [f"%slabel,0,{i},{'L' * 600}" for i in (1, 2)]
            for line in long_lines:
                self.assertEqual(controller.exchange(line), expected_ack(line))
            rxlb = emulator.get("/devices/1/state/logs")["rxlb"]
            # Past 1 KiB of text the second long line leaves room for nothing older.
            self.assertEqual(rxlb["rows"], [long_lines[1]])
            self.assertEqual(rxlb["dropped"], 15)

            # The meters window's log has the same bounds.
            meter_lines = ["%sppmcreate,0,0,1,4"] + [f"%sppmchn,1,1,{i}" for i in range(1, 9)]
            for line in meter_lines:
                self.assertEqual(controller.exchange(line), expected_ack(line))
            controller.close()
            log = emulator.get("/devices/1/state/meters")["log"]
            self.assertEqual(log["total"], 5)
            self.assertEqual(log["rows"][0], "Addchan,1,1,8")
            self.assertGreater(log["dropped"], 0)
            self.assertEqual(emulator.get("/devices/1/state/logs")["lb1"]["dropped"], 0)
        finally:
            emulator.stop()

    def test_journal_out_streams_json_lines(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "journal.jsonl")
            emulator = Emulator(PROGRAM, OTHER, API_PORT, ["--journal-out", path])
            try:
                controller = emulator.controller()
                controller.exchange("%slabel,0,1,Out")
                controller.close()
                deadline = time.monotonic() + 3
                words = []
                while "%slabel" not in words and time.monotonic() < deadline:
                    time.sleep(0.1)
                    with open(path) as stream:
                        events = [json.loads(line) for line in stream if line.strip()]
                    words = [e.get("word") for e in events]
                self.assertIn("%slabel", words)
                self.assertTrue(all(e["device"] == 1 for e in events))
            finally:
                emulator.stop()

    def test_times_count_from_program_start(self):
        emulator = Emulator(PROGRAM, OTHER, API_PORT)
        try:
            time.sleep(1.0)  # nothing happens for a while after the start
            controller = emulator.controller()
            controller.exchange("%slabel,0,1,Late")
            controller.close()
            opened = emulator.get("/devices/1/journal?kind=open")["events"][0]
            self.assertGreaterEqual(opened["t_us"], 1000000)
            self.assertEqual(emulator.get("/devices/1")["last_activity_us"] > 1000000, True)
        finally:
            emulator.stop()

    def test_journal_keeps_to_its_byte_bound(self):
        emulator = Emulator(PROGRAM, OTHER, API_PORT, ["--journal-bytes", "4M"])
        try:
            controller = emulator.controller()
            big = "%slabel,0,1," + "x" * ((1 << 20) - 100)  # a line just under the framing limit
            for _ in range(12):
                controller.sock.sendall(big.encode() + b"\r")
                self.assertEqual(controller.ack(10), expected_ack(big))
            journal = emulator.get("/devices/1/journal?kind=line")
            self.assertLessEqual(journal["bytes"], 4 << 20)
            self.assertGreater(journal["dropped"], 0)
            self.assertTrue(all(e["text"] == big for e in journal["events"]))
            self.assertEqual(journal["last"], 1 + 12 * 2)  # open, then a line and an ack each
            self.assertEqual(controller.exchange("%slabel,0,2,Small"), expected_ack("%slabel,0,2,Small"))
            controller.close()
        finally:
            emulator.stop()

    def test_a_reader_that_goes_away_is_told_once_and_the_device_serves_on(self):
        # An output that fails from the start (/dev/full) is refused before the
        # devices start; one whose reader leaves later is given up when a write fails.
        args = [PROGRAM, "--headless", "--bind", OTHER, "--api", f"{OTHER}:{API_PORT}",
                "--journal-out", "-"]
        process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertIn(b" ready: ", process.stdout.readline())
            process.stdout.close()
            controller = Controller(OTHER)
            for i in range(300):
                line = "%slabel,0,1,L" + str(i)
                self.assertEqual(controller.exchange(line), expected_ack(line))
            time.sleep(0.3)  # the output is written a little later
            self.assertEqual(controller.exchange("%sgain,0,1,0"), expected_ack("%sgain,0,1,0"))
            controller.close()
            self.assertIsNone(process.poll())
            process.terminate()
            self.assertEqual(process.wait(10), 0)
            errors = [l for l in process.stderr.read().decode().splitlines() if "--journal-out" in l]
            self.assertEqual(len(errors), 1, errors)
            self.assertIn("Broken pipe", errors[0])
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(10)
            process.stderr.close()

    def test_a_stalled_journal_reader_holds_up_nothing(self):
        args = [PROGRAM, "--headless", "--bind", OTHER, "--api", f"{OTHER}:{API_PORT}",
                "--journal-out", "-"]
        process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertIn(b" ready: ", process.stdout.readline())
            # Nobody reads the output now: far more than its buffer and the pipe hold.
            flood = Controller(OTHER)
            line = "%slabel,0,1," + "s" * 500
            for _ in range(20):
                flood.send(*[line] * 1000)
                for _ in range(1000):
                    self.assertEqual(flood.ack(10), expected_ack(line))
            probe = Controller(OTHER)
            self.assertEqual(probe.exchange("%sgain,0,1,0"), expected_ack("%sgain,0,1,0"))
            # The reader comes back: the output goes on and says how much it left out.
            skipped = []
            deadline = time.monotonic() + 20
            while not skipped and time.monotonic() < deadline:
                probe.exchange("%sgain,0,1,0")
                for raw in iter(lambda: process.stdout.readline() if select.select(
                        [process.stdout], [], [], 0.2)[0] else b"", b""):
                    if raw.startswith(b'{"skipped":'):
                        skipped.append(json.loads(raw)["skipped"])
                        break
            self.assertTrue(skipped and skipped[0] > 0)
            for controller in (flood, probe):
                controller.close()
        finally:
            process.kill()
            process.wait(10)
            for stream in (process.stdout, process.stderr):
                stream.close()

    def test_a_device_that_cannot_come_back_says_so(self):
        emulator = Emulator(PROGRAM, OTHER, API_PORT)
        blocker = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            status, _ = emulator.request("POST", "/devices/1/faults", {"kind": "reboot", "duration_ms": 500})
            self.assertEqual(status, 201)
            blocker.bind((OTHER, 10003))  # takes the control port while the device is away
            blocker.listen()
            deadline = time.monotonic() + 5
            down = []
            while len(down) < 2 and time.monotonic() < deadline:
                time.sleep(0.05)
                down = emulator.get("/devices/1/journal?kind=down")["events"]
            self.assertEqual(down[0]["text"], "reboot")
            self.assertTrue(down[1]["text"].startswith("reopen failed: control tcp"), down[1])
            device = emulator.get("/devices/1")
            self.assertFalse(device["open"])
            self.assertIn("control tcp", device["open_failure"])
            self.assertEqual(emulator.get("/devices/1/journal/count?kind=up")["count"], 0)
            deadline = time.monotonic() + 3
            while not any("stays down" in e for e in emulator.errors) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(any("device 1 stays down after a reboot" in e for e in emulator.errors))
        finally:
            blocker.close()
            emulator.stop()

    def test_long_idle_timeouts_are_served(self):
        for seconds, ok in (("3000000", True), ("31536000", True), ("31536001", False)):
            with self.subTest(seconds=seconds):
                if not ok:
                    result = subprocess.run([PROGRAM, "--headless", "--bind", OTHER,
                                             "--idle-timeout", seconds],
                                            capture_output=True, timeout=20)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(b"--idle-timeout", result.stderr)
                    continue
                emulator = Emulator(PROGRAM, OTHER, API_PORT, ["--idle-timeout", seconds])
                try:
                    controller = emulator.controller()
                    self.assertEqual(controller.exchange("%slabel,0,1,I"), expected_ack("%slabel,0,1,I"))
                    controller.close()
                    self.assertIsNone(emulator.process.poll())
                finally:
                    emulator.stop()


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
