"""What the API lets in: only its own origin (Host and Origin, WebSocket
upgrades too), JSON bodies, bounded requests, and HTTP as clients expect it.
Raw requests over sockets, as curl or a hostile page would send them.

Usage: python3 test_requests.py PATH-TO-EMULATOR
"""

import json
import os
import sys
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Emulator, WebSocketReader, raw_exchange  # noqa: E402

PROGRAM = None
ADDRESS = "127.0.34.1"
API_PORT = 18034
OWN = f"{ADDRESS}:{API_PORT}"

# Every method of every endpoint that changes something, with a body that would work.
CHANGES = [
    ("POST", "/devices/1/reset", {}),
    ("POST", "/devices/1/lines", {"lines": ["%slabel,0,1,Evil"]}),
    ("POST", "/devices/1/faults", {"kind": "drop-ack"}),
    ("DELETE", "/devices/1/faults", None),
    ("DELETE", "/devices/1/faults/1", None),
    ("DELETE", "/devices/1/journal", None),
    ("PUT", "/devices/1/meters/1/level", {"level": "-66"}),
    ("PUT", "/devices/1/snapshot", {"snapshot": 1}),
]
READS = ["/", "/devices", "/devices/1", "/devices/1/state", "/devices/1/journal",
         "/devices/1/journal/count", "/devices/1/journal/export", "/devices/1/faults",
         "/devices/1/meters/1/level", "/devices/1/snapshot", "/console/index.html"]


def request_bytes(method, path, body=None, headers=None, host=OWN):
    payload = b"" if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
    fields = {"Host": host, **(headers or {})}
    if payload:
        fields.setdefault("Content-Type", "application/json")
        fields.setdefault("Content-Length", str(len(payload)))
    head = "".join(f"{k}: {v}\r\n" for k, v in fields.items() if v is not None)
    return f"{method} {path} HTTP/1.1\r\n{head}\r\n".encode() + payload


class RequestsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator(PROGRAM, ADDRESS, API_PORT, ["--api-host", "Emu.Test"])

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()

    def send(self, method, path, body=None, headers=None, host=OWN):
        return raw_exchange(ADDRESS, API_PORT, request_bytes(method, path, body, headers, host))

    def fingerprint(self):
        api = self.emulator
        return (api.get("/devices/1/snapshot"), api.get("/devices/1/faults"),
                api.get("/devices/1/journal/count?kind=line"),
                api.get("/devices/1/meters/1/level"))

    def setUp(self):
        api = self.emulator
        api.request("POST", "/devices/1/lines", {"lines": ["%slabel,0,1,Mine"]})
        api.request("POST", "/devices/1/faults", {"kind": "status-1", "count": 5})

    def tearDown(self):
        self.emulator.request("DELETE", "/devices/1/faults")

    # ---- the origin rule ---------------------------------------------------

    def test_other_origins_and_hosts_change_nothing(self):
        before = self.fingerprint()
        strangers = [({"Origin": "http://evil.example:9000"}, OWN),
                     ({"Origin": "null"}, OWN),
                     ({"Origin": f"https://{OWN}"}, OWN),
                     ({"Origin": f"http://{ADDRESS}:9"}, OWN),
                     ({}, f"evil.example:{API_PORT}"),
                     ({}, f"{ADDRESS}:9"),
                     ({}, None)]
        for method, path, body in CHANGES:
            for headers, host in strangers:
                with self.subTest(method=method, path=path, headers=headers, host=host):
                    status, _, data = self.send(method, path, body, headers, host)
                    self.assertEqual(status, 403, data)
                    self.assertIn("error", json.loads(data))
        self.assertEqual(self.fingerprint(), before)

    def test_other_origins_read_nothing(self):
        for path in READS:
            for headers, host in (({"Origin": "http://evil.example"}, OWN),
                                  ({}, f"evil.example:{API_PORT}")):
                with self.subTest(path=path, headers=headers, host=host):
                    status, answer_headers, data = self.send("GET", path, None, headers, host)
                    self.assertEqual(status, 403)
                    self.assertNotIn(b"devices", data)
                    self.assertNotIn("access-control-allow-origin", answer_headers)

    def test_own_origin_and_names_are_served(self):
        for headers, host in (({}, OWN),
                              ({"Origin": f"http://{OWN}"}, OWN),
                              ({}, f"localhost:{API_PORT}"),
                              ({"Origin": f"http://localhost:{API_PORT}"}, f"localhost:{API_PORT}"),
                              ({}, f"emu.test:{API_PORT}"),
                              ({"Origin": f"http://EMU.test:{API_PORT}"}, f"Emu.Test:{API_PORT}")):
            with self.subTest(headers=headers, host=host):
                status, answer_headers, _ = self.send("GET", "/devices/1", None, headers, host)
                self.assertEqual(status, 200)
                self.assertNotIn("access-control-allow-origin", answer_headers)
                status, _, data = self.send("PUT", "/devices/1/meters/1/level", {"level": "-3"},
                                            headers, host)
                self.assertEqual(status, 200, data)

    def test_bodies_must_be_json(self):
        before = self.fingerprint()
        for method, path, body in CHANGES:
            if body is None:
                continue
            for kind in ("text/plain", "application/x-www-form-urlencoded", "multipart/form-data",
                         None):
                with self.subTest(method=method, path=path, kind=kind):
                    status, _, data = self.send(method, path, body, {"Content-Type": kind})
                    self.assertEqual(status, 415, data)
        self.assertEqual(self.fingerprint(), before)
        status, _, _ = self.send("POST", "/devices/1/reset", {},
                                 {"Content-Type": "Application/JSON; charset=utf-8"})
        self.assertEqual(status, 200)

    def test_websocket_upgrades_follow_the_origin_rule(self):
        for path in ("/devices/live", "/devices/1/journal/live"):
            for headers in ({"Origin": "http://evil.example"}, {"Origin": "null"},
                            {"Host": f"evil.example:{API_PORT}"}):
                with self.subTest(path=path, headers=headers):
                    with self.assertRaisesRegex(ConnectionAbortedError, " 403 "):
                        WebSocketReader(ADDRESS, API_PORT, path, headers)
            for headers in ({}, {"Origin": f"http://{OWN}"}):
                with self.subTest(path=path, headers=headers):
                    feed = WebSocketReader(ADDRESS, API_PORT, path, headers)
                    feed.close()

    def test_a_refused_upgrade_gets_its_error_and_nothing_after(self):
        import socket
        for path, status in (("/devices/9/journal/live", 404), ("/devices/live?colour=red", 400)):
            with self.subTest(path=path):
                sock = socket.create_connection((ADDRESS, API_PORT), timeout=5)
                self.addCleanup(sock.close)
                sock.sendall(request_bytes("GET", path, headers={
                    "Upgrade": "websocket", "Connection": "Upgrade",
                    "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version": "13"}))
                received = b""
                while chunk := sock.recv(65536):  # the API closes the connection
                    received += chunk
                head, _, body = received.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(f"HTTP/1.1 {status} ".encode()), received)
                self.assertEqual(list(json.loads(body)), ["error"])

    def test_websocket_handshake_carries_no_cors_header(self):
        for origin in (None, f"http://{OWN}"):
            with self.subTest(origin=origin):
                status, headers, _ = raw_exchange(ADDRESS, API_PORT, request_bytes(
                    "GET", "/devices/live", headers={
                        "Upgrade": "websocket", "Connection": "Upgrade",
                        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
                        "Sec-WebSocket-Version": "13", "Origin": origin}), seconds=1)
                self.assertEqual(status, 101)
                self.assertFalse([h for h in headers if h.startswith("access-control-")], headers)

    # ---- bounded requests --------------------------------------------------

    def test_oversized_requests_are_refused_before_reading(self):
        big = 2 << 20
        cases = [
            ("body", request_bytes("POST", "/devices/1/lines",
                                   headers={"Content-Length": str(big),
                                            "Content-Type": "application/json"}), 413),
            ("body sent", request_bytes("POST", "/devices/1/lines",
                                        b'{"lines": ["' + b"x" * big + b'"]}'), 413),
            ("snapshot body", request_bytes("PUT", "/devices/1/snapshot",
                                            headers={"Content-Length": str(64 << 20),
                                                     "Content-Type": "application/json"}), 413),
            ("request line", request_bytes("GET", "/devices/" + "1" * 9000), 414),
            ("header size", request_bytes("GET", "/devices", headers={"X-Big": "y" * 70000}), 431),
            ("header count", request_bytes("GET", "/devices",
                                           headers={f"X-{i}": "y" for i in range(150)}), 431),
            ("two lengths", b"POST /devices/1/reset HTTP/1.1\r\nHost: " + OWN.encode() +
             b"\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
             b"Content-Length: 2\r\n\r\n{}", 400),
            ("bad length", request_bytes("POST", "/devices/1/reset", {},
                                         {"Content-Length": "-2"}), 400),
            ("chunked", request_bytes("POST", "/devices/1/reset",
                                      headers={"Transfer-Encoding": "chunked",
                                               "Content-Type": "application/json"}) +
             b"2\r\n{}\r\n0\r\n\r\n", 501),
            ("two hosts", request_bytes("GET", "/devices", headers={"X": "1"}) [:-2] +
             b"Host: " + OWN.encode() + b"\r\n\r\n", 400),
            ("odd expectation", request_bytes("POST", "/devices/1/reset", {},
                                              {"Expect": "gold"}), 417),
        ]
        before = self.fingerprint()
        for name, data, status in cases:
            with self.subTest(name):
                got, _, body = raw_exchange(ADDRESS, API_PORT, data)
                self.assertEqual(got, status, body[:200])
                self.assertLess(len(body), 200)
        self.assertEqual(self.fingerprint(), before)

    def test_a_large_snapshot_body_is_read(self):
        # Above the general limit, yet read and checked as a snapshot.
        snapshot = {"snapshot": 1, "logs": {"lb1": {"rows": ["r" * 100] * 20000}}}
        status, _, data = self.send("PUT", "/devices/1/snapshot", snapshot)
        self.assertEqual(status, 200, data[:200])
        self.assertEqual(self.emulator.get("/devices/1/state/logs?log_limit=0")["lb1"]["total"], 20000)

    def test_expect_100_continue_is_answered_before_the_body(self):
        import socket
        sock = socket.create_connection((ADDRESS, API_PORT), timeout=5)
        self.addCleanup(sock.close)
        body = json.dumps({"lines": ["%slabel,0,2,Expected"]}).encode()
        sock.sendall(request_bytes("POST", "/devices/1/lines", headers={
            "Expect": "100-continue", "Content-Type": "application/json",
            "Content-Length": str(len(body))}))
        self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 100 Continue\r\n\r\n"))
        sock.sendall(body)
        self.assertTrue(sock.recv(1000).startswith(b"HTTP/1.1 200 "))

    def test_errors_quote_a_short_prefix_of_what_was_sent(self):
        long = "z" * 5000
        for path in (f"/{long}", f"/devices/{long}", f"/devices/1/state/{long}",
                     f"/devices/1/faults/{long}", f"/devices/1/meters/{long}/level",
                     f"/devices/1/journal?{long}=1", f"/console/{long}"):
            with self.subTest(path=path[:30]):
                status, _, data = self.send("GET", path)
                self.assertIn(status, (400, 404, 405))
                self.assertLess(len(data), 200)

    # ---- HTTP as clients expect it -----------------------------------------

    def test_405_names_the_allowed_methods(self):
        for method, path, allowed in (("PUT", "/devices/1/reset", "POST"),
                                      ("POST", "/devices", "GET, HEAD"),
                                      ("PUT", "/devices/1/faults", "GET, HEAD, POST, DELETE"),
                                      ("GET", "/devices/1/faults/1", "DELETE"),
                                      ("DELETE", "/devices/1/snapshot", "GET, HEAD, PUT")):
            with self.subTest(method=method, path=path):
                status, headers, _ = self.send(method, path)
                self.assertEqual(status, 405)
                self.assertEqual(headers["allow"], [allowed])

    def test_head_is_served_where_get_is(self):
        for path in ("/devices", "/devices/1/state", "/devices/1/faults"):
            with self.subTest(path=path):
                get_status, get_headers, get_body = self.send("GET", path)
                status, headers, body = self.send("HEAD", path)
                self.assertEqual((status, body), (200, b""))
                self.assertEqual(headers["content-length"], [str(len(get_body))])

    def test_unknown_query_parameters_are_refused_everywhere(self):
        for method, path in (("GET", "/devices?x=1"), ("GET", "/devices/1?x=1"),
                             ("GET", "/devices/1/faults?x=1"), ("GET", "/devices/1/snapshot?x=1"),
                             ("GET", "/devices/1/meters/1/level?x=1"), ("POST", "/devices/1/reset?x=1"),
                             ("DELETE", "/devices/1/journal?x=1"),
                             ("GET", "/devices/1/journal/count?limit=3"), ("GET", "/?x=1")):
            with self.subTest(method=method, path=path):
                status, _, data = self.send(method, path)
                self.assertEqual(status, 400, data)
                self.assertIn(b"unknown parameter", data)

    def test_an_unknown_path_is_404_whatever_its_parameters(self):
        status, _, data = self.send("GET", "/devices/1/journal/nothing?word=x")
        self.assertEqual(status, 404, data)

    def test_numbers_in_paths_read_alike(self):
        self.assertEqual(self.emulator.get("/devices/01")["number"], 1)
        self.assertEqual(self.emulator.get("/devices/1/meters/02/level")["meter"], 2)


class TokenTest(unittest.TestCase):
    def test_token_answers_say_bearer_and_the_scheme_ignores_case(self):
        emulator = Emulator(PROGRAM, "127.0.34.2", API_PORT, ["--api-token", "s3cret"])
        try:
            status, data = emulator.request("GET", "/devices")
            self.assertEqual(status, 401)
            connection_headers = raw_exchange("127.0.34.2", API_PORT,
                                              request_bytes("GET", "/devices", host=f"127.0.34.2:{API_PORT}"))[1]
            self.assertEqual(connection_headers["www-authenticate"], ["Bearer"])
            for scheme in ("Bearer", "bearer", "BEARER"):
                with self.subTest(scheme=scheme):
                    status, _ = emulator.request("GET", "/devices",
                                                 headers={"Authorization": f"{scheme} s3cret"})
                    self.assertEqual(status, 200)
        finally:
            emulator.stop()


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
