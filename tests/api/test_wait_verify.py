"""Controller tests without sleeps, against the real program: waiting for the
journal, verifying it with near misses, the reset in one call, the channel and
mixer views, the journal filters, the metrics (checked by promtool) and the
OpenAPI document against the server's own routes.

Usage: python3 test_wait_verify.py PATH-TO-EMULATOR [PATH-TO-OPENAPI-JSON]
"""

import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Controller, Emulator  # noqa: E402

PROGRAM = None
OPENAPI = None
ADDRESS = "127.0.36.1"
SECOND = "127.0.36.2"
API_PORT = 18036
METER_SINK = "127.0.36.9:10006"


def query(path, **params):
    return path + "?" + urllib.parse.urlencode(params)


class ParkedRequest:
    """An HTTP request sent now whose answer is read later (a parked wait)."""

    def __init__(self, path, seconds=20):
        self.connection = http.client.HTTPConnection(ADDRESS, API_PORT, timeout=seconds)
        self.connection.request("GET", path)

    def answer(self):
        try:
            response = self.connection.getresponse()
            return response.status, json.loads(response.read().decode("utf-8"))
        finally:
            self.connection.close()


class WaitVerifyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator(PROGRAM, ADDRESS, API_PORT,
                                ["--devices", "2", "--seed", "3", "--meter-to", METER_SINK])

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()

    def setUp(self):
        status, answer = self.api("POST", "/devices/1/reset", {"scope": "all"})
        self.assertEqual(status, 200, answer)
        self.since = answer["since"]
        self.controller = self.emulator.controller()
        self.addCleanup(self.controller.close)

    def api(self, method, path, body=None):
        return self.emulator.request(method, path, body)

    def get(self, path, **params):
        return self.emulator.get(query(path, **params) if params else path)

    def verify(self, *expectations, in_order=False):
        body = {"expectations": list(expectations)}
        if in_order:
            body["in_order"] = True
        status, answer = self.api("POST", "/devices/1/verify", body)
        self.assertEqual(status, 200, answer)
        return answer

    def exchange(self, *lines):
        for line in lines:
            self.assertIsNotNone(self.controller.exchange(line), line)

    # ---- wait ------------------------------------------------------------

    def test_a_parked_wait_answers_with_the_events_the_controller_sends(self):
        waiting = ParkedRequest(query("/devices/1/journal/wait", word="%sgain", direction="in",
                                      count=2, since=self.since, timeout_ms=15000))
        self.controller.send("%slabel,0,1,A", "%sgain,0,70,-3.5,0,0", "%sgain,0,71,-1,0,0")
        status, found = waiting.answer()
        self.assertEqual(status, 200, found)
        self.assertEqual([e["text"] for e in found["events"]],
                         ["%sgain,0,70,-3.5,0,0", "%sgain,0,71,-1,0,0"])
        self.assertGreaterEqual(found["last"], found["events"][-1]["seq"])

    def test_a_wait_whose_events_are_there_answers_at_once(self):
        self.exchange("%sgain,0,70,-3.5,0,0")
        found = self.get("/devices/1/journal/wait", kind="ack", since=self.since, timeout_ms=0)
        self.assertEqual([e["word"] for e in found["events"]], [":sgain"])

    def test_a_wait_runs_out_of_time_with_what_it_saw(self):
        self.exchange("%sgain,0,70,-3.5,0,0")
        status, answer = self.api("GET", query("/devices/1/journal/wait", word="%sgain",
                                               count=2, since=self.since, timeout_ms=50))
        self.assertEqual(status, 408, answer)
        self.assertEqual(answer["seen"], 1)
        self.assertEqual(answer["last"], self.get("/devices/1/journal", limit=1)["last"])

    def test_many_waits_are_answered_by_one_line(self):
        waits = [ParkedRequest(query("/devices/1/journal/wait", word="%ssystemdelay",
                                     since=self.since, timeout_ms=15000)) for _ in range(50)]
        self.exchange("%ssystemdelay,5")
        answers = [w.answer() for w in waits]
        self.assertEqual({status for status, _ in answers}, {200})
        self.assertEqual({a["events"][0]["text"] for _, a in answers}, {"%ssystemdelay,5"})

    def test_a_wait_whose_client_left_is_dropped(self):
        gone = ParkedRequest(query("/devices/1/journal/wait", word="%sgain", since=self.since,
                                   timeout_ms=15000))
        gone.connection.close()
        waiting = ParkedRequest(query("/devices/1/journal/wait", word="%sgain", since=self.since,
                                      timeout_ms=15000))
        self.exchange("%sgain,0,70,-3.5,0,0")
        self.assertEqual(waiting.answer()[0], 200)

    def test_wait_refuses_bad_requests(self):
        for params, status in (({"count": 0}, 400), ({"timeout_ms": 60001}, 400),
                               ({"colour": "red"}, 400), ({"kind": "melt"}, 400)):
            with self.subTest(params=params):
                got, answer = self.api("GET", query("/devices/1/journal/wait", **params))
                self.assertEqual(got, status, answer)
        self.assertEqual(self.api("POST", "/devices/1/journal/wait")[0], 405)
        self.assertEqual(self.api("GET", "/devices/9/journal/wait")[0], 404)

    # ---- verify ----------------------------------------------------------

    def test_verify_passes_exact_counts_ranges_and_sequences(self):
        self.exchange("%sgain,0,70,-3.5,0,0", "%slabel,0,70,Kick", "%sgain,0,71,-1,0,0")
        self.assertEqual(self.verify({"word": "%sgain", "direction": "in", "count": 2},
                                     {"word": "%slabel", "count": {"min": 1, "max": 3}},
                                     {"word": "%scross", "count": 0}), {"ok": True})
        self.assertEqual(self.verify({"word": "%sgain", "direction": "in"},
                                     {"word": "%slabel", "direction": "in"}, in_order=True),
                         {"ok": True})

    def test_a_failed_count_names_the_near_misses(self):
        self.exchange("%slabel,0,70,Kick", "%sgain,0,71,-1,0,0", "%sgain,1,70,-3.5,0,0")
        answer = self.verify({"kind": "line", "text": "%sgain,0,70,-3.5", "count": 1})
        self.assertFalse(answer["ok"])
        failure, = answer["failures"]
        self.assertEqual((failure["expectation"], failure["counted"], failure["count"]), (0, 0, 1))
        self.assertEqual(failure["filters"], {"kind": "line", "text": "%sgain,0,70,-3.5"})
        misses = [(m["text"], m["same_word"]) for m in failure["near_misses"]]
        self.assertEqual(misses, [("%sgain,1,70,-3.5,0,0", True), ("%sgain,0,71,-1,0,0", True),
                                  ("%slabel,0,70,Kick", False)])
        self.assertTrue(all(isinstance(m["seq"], int) for m in failure["near_misses"]))

    def test_a_range_failure_counts_what_came(self):
        self.exchange("%ssystemdelay,1", "%ssystemdelay,2", "%ssystemdelay,3")
        failure, = self.verify({"word": "%ssystemdelay", "direction": "in",
                                "count": {"max": 2}})["failures"]
        self.assertEqual(failure["counted"], 3)

    def test_a_sequence_out_of_order_names_the_diverging_line(self):
        self.exchange("%slabel,0,70,Kick", "%sgain,0,70,-3.5,0,0")
        answer = self.verify({"word": "%sgain", "direction": "in"},
                             {"word": "%slabel", "direction": "in"}, in_order=True)
        failure, = answer["failures"]
        self.assertEqual(failure["expectation"], 1)
        self.assertEqual(failure["diverging"]["text"], "%slabel,0,70,Kick")

    def test_verify_refuses_bad_expectations(self):
        for body in ({}, {"expectations": []}, {"expectations": [{"colour": "red"}]},
                     {"expectations": [{"count": {"min": 3, "max": 1}}]},
                     {"expectations": [{"word": "%sgain"}], "in_order": "yes"}):
            with self.subTest(body=body):
                self.assertEqual(self.api("POST", "/devices/1/verify", body)[0], 400)

    # ---- filters ---------------------------------------------------------

    def test_the_journal_filters(self):
        self.exchange("%sgain,0,70,-3.5,0,0", "&sgain,1,5,0,0,0", "%slabel,0,3,Kick",
                      "%slabel,0,1009,X")
        cases = [
            ({"word": "&sgain", "form": "any", "direction": "in"},
             ["%sgain,0,70,-3.5,0,0", "&sgain,1,5,0,0,0"]),
            ({"word": "&sgain", "direction": "in"}, ["&sgain,1,5,0,0,0"]),
            ({"kind": "ack", "status": 1}, [":slabel,1,0,1009,X\r"]),
            ({"kind": "line", "text": "KICK"}, ["%slabel,0,3,Kick"]),
            ({"kind": "line", "match": r"^%slabel,0,\d+,K"}, ["%slabel,0,3,Kick"]),
            ({"kind": "line", "match": "(a+)+$"}, []),
        ]
        for filters, texts in cases:
            with self.subTest(filters=filters):
                for endpoint in ("journal", "journal/export", "journal/count"):
                    answer = self.get(f"/devices/1/{endpoint}", since=self.since, **filters)
                    if endpoint == "journal":
                        self.assertEqual([e["text"] for e in answer["events"]], texts)
                    elif endpoint == "journal/count":
                        self.assertEqual(answer["count"], len(texts))
                    else:
                        self.assertEqual([json.loads(line)["text"]
                                          for line in answer.splitlines()], texts)

    def test_the_peer_filter_finds_a_controllers_own_connection(self):
        other = Controller(ADDRESS)
        self.addCleanup(other.close)
        other.exchange("%ssystemdelay,1")
        self.exchange("%ssystemdelay,2")
        peer = "%s:%d" % self.controller.sock.getsockname()
        found = self.get("/devices/1/journal", peer=peer, since=self.since)["events"]
        self.assertEqual([e["kind"] for e in found], ["open", "line", "ack"])
        self.assertEqual(found[1]["text"], "%ssystemdelay,2")

    def test_bad_filters_are_refused(self):
        for params in ({"match": "(("}, {"status": "x"}, {"form": "any"}, {"form": "some",
                                                                           "word": "%sgain"}):
            with self.subTest(params=params):
                self.assertEqual(self.api("GET", query("/devices/1/journal", **params))[0], 400)

    # ---- reset -----------------------------------------------------------

    def test_reset_all_puts_everything_back_in_one_call(self):
        self.exchange("%slabel,0,3,Kick", "%sgain,0,70,-3.5,0,0")
        self.assertEqual(self.api("POST", "/devices/1/faults", {"kind": "drop-ack"})[0], 201)
        self.assertEqual(self.api("PUT", "/devices/1/meters/1/level",
                                  {"generator": {"kind": "constant", "value": -20}})[0], 200)
        status, answer = self.api("POST", "/devices/1/reset", {"scope": "all"})
        self.assertEqual(status, 200, answer)
        self.assertEqual(self.get("/devices/1/journal/count", since=answer["since"])["count"], 0)
        self.assertEqual(self.get("/devices/1/journal")["events"], [])
        self.assertEqual(self.get("/devices/1/faults")["faults"], [])
        self.assertIsNone(self.get("/devices/1/meters/1/level")["generator"])
        self.assertEqual(self.get("/devices/1/channels/70")["input"]["gain"], "")
        self.assertEqual(self.get("/devices/1")["connections"], 0)
        with self.assertRaises(ConnectionResetError):  # the connections are reset
            self.controller.sock.recv(100)
        fresh = Controller(ADDRESS)
        self.addCleanup(fresh.close)
        self.assertEqual(fresh.exchange("%ssystemdelay,1"), ":ssystemdelay,0,1")
        self.assertEqual(self.get("/devices/1/journal", since=answer["since"])["events"][0]["kind"],
                         "open")

    def test_reset_every_device_answers_each_sequence_number(self):
        second = Controller(SECOND)
        self.addCleanup(second.close)
        second.exchange("%slabel,0,3,Kick")
        self.exchange("%slabel,0,3,Kick")
        status, answer = self.api("POST", "/reset", {})
        self.assertEqual(status, 200, answer)
        self.assertEqual([d["number"] for d in answer["devices"]], [1, 2])
        for device in (1, 2):
            self.assertEqual(self.get(f"/devices/{device}/channels/3")["input"]["name"], "")
            self.assertEqual(self.get(f"/devices/{device}/journal/count")["count"], 0)

    def test_reset_refuses_an_unknown_scope(self):
        for body in ({"scope": "some"}, {"scope": "all", "drop_connections": False}):
            with self.subTest(body=body):
                self.assertEqual(self.api("POST", "/devices/1/reset", body)[0], 400)

    # ---- views -----------------------------------------------------------

    def test_the_channel_view_of_a_controllers_gain_and_crosspoint(self):
        self.exchange("%slabel,0,3,Kick", "%sgain,0,70,-3.5,0,0", "%sgain,1,70,-1,0,1",
                      "%scross,70,3")
        view = self.get("/devices/1/channels/70")
        self.assertEqual((view["channel"], view["module"]), (70, {"index": 1, "name": "Mdl 2"}))
        self.assertEqual(view["input"], {"row": 0, "column": 6, "name": "", "gain": "-3.5",
                                         "bold": ["name"],
                                         "underline": ["chan", "name", "gain"]})
        self.assertEqual(view["output"], {"row": 0, "column": 6, "name": "", "gain": "-1",
                                          "source": "3", "source_name": "Kick",
                                          "bold": [], "underline": []})

    def test_channels_are_addressed_as_the_device_does(self):
        cases = [(1, 0, 1, 0, 0), (9, 0, 1, 4, 6), (513, 8, 1, 0, 0), (700, 11, 4, 20, 30),
                 (976, 13, 8, 28, 42)]
        for channel, module, column, input_row, output_row in cases:
            with self.subTest(channel=channel):
                view = self.get(f"/devices/1/channels/{channel}")
                self.assertEqual(view["module"]["index"], module)
                self.assertEqual((view["input"]["column"], view["input"]["row"],
                                  view["output"]["row"]), (column, input_row, output_row))
        for channel in ("0", "977", "x"):
            self.assertEqual(self.api("GET", f"/devices/1/channels/{channel}")[0], 404)

    def test_the_mixer_view_of_a_sum(self):
        self.exchange("%slabel,0,12,Vox", "%ssumcross,3,12,1,-6.0,1,0")
        view = self.get("/devices/1/mixer/1")
        self.assertEqual((view["sum"], view["channel"], view["name"]), (1, 977, "Sum Left"))
        self.assertEqual(len(view["slots"]), 16)
        self.assertEqual(view["slots"][0], {"slot": 1, "column": 2, "key": "3:12", "link": "3",
                                            "input": "12", "gain": "-6.0 Ph",
                                            "source_name": "Vox", "marked": True})
        self.assertEqual(view["slots"][1]["key"], "")
        self.assertEqual(self.api("GET", "/devices/1/mixer/33")[0], 404)

    # ---- diagnostics -----------------------------------------------------

    def test_a_reset_of_everything_starts_the_diagnostics_over(self):
        # Each code is shown from its own test file; here only that one call
        # isolates a test from the mistakes of the one before.
        self.controller.sock.sendall(b"%ssystemdelay,1\n%ssystemdelay,2\r")
        self.assertIsNotNone(self.controller.ack())
        self.exchange("%nothing,1")
        found = self.get("/devices/1/diagnostics")["connections"]
        self.assertEqual(len(found), 1)
        self.assertEqual(set(found[0]["codes"]), {"lf-only", "unknown-word"})
        self.api("POST", "/devices/1/reset", {"scope": "all"})
        self.assertEqual(self.get("/devices/1/diagnostics"),
                         {"connections": [], "device": {"peer": "", "codes": {}}})

    # ---- metrics ---------------------------------------------------------

    def test_the_metrics_pass_promtool_and_count_the_traffic(self):
        self.assertEqual(self.api("POST", "/devices/1/faults",
                                  {"kind": "status-1", "word": "%slabel", "count": 1})[0], 201)
        self.exchange("%slabel,0,1,A", "%ssystemdelay,1")
        promtool = os.environ.get("ORVIK_PROMTOOL") or shutil.which("promtool")
        self.assertTrue(promtool, "promtool is missing (Debian package prometheus)")
        for params in ({}, {"per_device": "false"}):
            with self.subTest(params=params):
                status, text = self.api("GET", query("/metrics", **params) if params else "/metrics")
                self.assertEqual(status, 200)
                check = subprocess.run([promtool, "check", "metrics"], input=text.encode(),
                                       capture_output=True, timeout=60)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        samples = dict(line.rsplit(" ", 1) for line in self.api("GET", "/metrics")[1].splitlines()
                       if line and not line.startswith("#"))
        self.assertGreaterEqual(int(samples['orvik_acknowledgements_total{device="1",status="1"}']), 1)
        self.assertGreaterEqual(int(samples['orvik_faults_fired_total{device="1",kind="status-1"}']), 1)
        self.assertGreaterEqual(int(samples['orvik_acknowledgement_seconds_count{device="1"}']), 2)
        self.assertIn('orvik_lines_received_total{device="2"}', samples)

    def test_acknowledgements_past_the_waiting_bound_are_left_out_not_shifted(self):
        # 4096 held lines fill a connection's waiting list; 10 more, 0.3 s
        # later, push the 10 oldest out. Each timed acknowledgement must be
        # timed from its own line: all of them waited at least 0.6 s.
        def histogram():
            samples = dict(line.rsplit(" ", 1) for line in self.api("GET", "/metrics")[1].splitlines()
                           if line.startswith("orvik_acknowledgement_seconds_"))
            return (int(samples['orvik_acknowledgement_seconds_bucket{device="1",le="0.5"}']),
                    int(samples['orvik_acknowledgement_seconds_count{device="1"}']))
        status, fault = self.api("POST", "/devices/1/faults",
                                 {"kind": "delay-ack", "word": "?aliverequest", "ms": 600})
        self.assertEqual(status, 201, fault)
        self.addCleanup(self.api, "DELETE", f"/devices/1/faults/{fault['id']}")
        quick, timed = histogram()
        self.controller.send(*["?aliverequest"] * 4096)
        time.sleep(0.3)
        self.controller.send(*["?aliverequest"] * 10)
        for _ in range(4106):
            self.assertIsNotNone(self.controller.ack(10))
        self.assertEqual(histogram(), (quick, timed + 4096))

    # ---- the API's own description ---------------------------------------

    PLACES = {"{n}": "2", "{area}": "texts", "{ch}": "70", "{sum}": "1", "{id}": "99",
              "{m}": "1", "{file}": "index.html"}

    def assertServed(self, method, path):
        """A route takes the path and the method: neither "no such path" nor 405."""
        for place, value in self.PLACES.items():
            path = path.replace(place, value)
        if path.endswith("/wait"):
            path += "?timeout_ms=0"
        status, answer = self.api(method, path)
        self.assertNotEqual(status, 405, answer)
        self.assertFalse(status == 404 and "no such path" in str(answer), answer)

    def test_the_openapi_document_and_the_routes_agree(self):
        served = self.get("/openapi.json")
        with open(OPENAPI, encoding="utf-8") as stream:
            self.assertEqual(served, json.load(stream))
        self.assertTrue(served["openapi"].startswith("3.1"))
        for reference in re.findall(r'"\$ref": "#/([^"]+)"', json.dumps(served)):
            target = served
            for part in reference.split("/"):
                self.assertIn(part, target, reference)
                target = target[part]
        operations = [o for item in served["paths"].values() for o in item.values()]
        self.assertEqual(len({o["operationId"] for o in operations}), len(operations))
        self.assertTrue(all(o["responses"] for o in operations))
        documented = set()
        for path, operations in served["paths"].items():
            for method, operation in operations.items():
                websocket = operation.get("x-websocket", False)
                documented.add(f"{'WebSocket' if websocket else method.upper()} {path}")
                with self.subTest(method=method, path=path):
                    self.assertServed("GET" if websocket else method.upper(), path)
        routes = set()
        for endpoint in self.get("/")["endpoints"]:
            methods, path = endpoint.split(" /", 1)
            for method in methods.split(", "):
                routes.add(f"{method} /{path}")
        self.assertEqual(routes - documented, set(), "served but not documented")
        self.assertEqual(documented - routes, set(), "documented but not served")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        OPENAPI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
