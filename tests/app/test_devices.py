"""The program as a controller's test harness uses it: devices, start-up contract,
half-closing and careless peers. Loopback only: every address is 127.0.60.x."""

import json
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/test/src/orvik-emulator"
NO_DISPLAY = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


class Emulator:
    """A headless emulator that is ready when its ready lines have appeared."""

    def __init__(self, *options, devices=1, env=None):
        self.process = subprocess.Popen([PROGRAM, "--headless", *options], stdout=subprocess.PIPE, bufsize=0,
                                        stderr=subprocess.PIPE, env=env or NO_DISPLAY)
        self.ready = [self.read_line(20) for _ in range(devices)]

    def read_line(self, seconds):
        deadline = time.monotonic() + seconds
        line = b""
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([self.process.stdout], [], [], 0.2)[0]:
                byte = self.process.stdout.read(1)
                if not byte:
                    break
                line += byte
        return line.decode()

    def rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            return next(int(line.split()[1]) for line in status if line.startswith("VmRSS"))

    def stop(self):
        self.process.terminate()
        try:
            return self.process.wait(20)
        finally:
            self.process.stdout.close()
            self.process_errors = self.process.stderr.read()
            self.process.stderr.close()


def connect(address, timeout=5):
    return socket.create_connection((address, 10003), timeout=timeout)


def read_to_end(sock, seconds=10):
    sock.settimeout(seconds)
    data = b""
    while chunk := sock.recv(65536):
        data += chunk
    return data


def receive_exactly(sock, size, seconds=10):
    sock.settimeout(seconds)
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


class StartUp(unittest.TestCase):
    def test_ready_line_names_every_endpoint(self):
        emulator = Emulator("--bind", "127.0.60.1")
        try:
            self.assertEqual(emulator.ready, ["orvik-emulator: device 1 ready: discovery udp 127.0.60.1:10002, "
                                              "control tcp 127.0.60.1:10003, meters udp 127.0.60.1:10004\n"])
        finally:
            self.assertEqual(emulator.stop(), 0)

    def test_headless_needs_no_platform_plugin(self):
        # A window or any other widget would need the platform, which does not exist.
        env = dict(NO_DISPLAY, QT_QPA_PLATFORM="no-such-platform")
        emulator = Emulator("--bind", "127.0.60.2", env=env)
        try:
            self.assertIn("device 1 ready", emulator.ready[0])
            with connect("127.0.60.2") as controller:
                controller.sendall(b"%slabel,0,1,Kick\r")
                self.assertEqual(receive_exactly(controller, 19), b":slabel,0,0,1,Kick\r")
        finally:
            self.assertEqual(emulator.stop(), 0)

    def test_quiet_prints_nothing(self):
        process = subprocess.Popen([PROGRAM, "--headless", "--quiet", "--bind", "127.0.60.3"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=NO_DISPLAY)
        try:
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                try:
                    connect("127.0.60.3", timeout=0.5).close()
                    break
                except OSError:
                    time.sleep(0.1)
        finally:
            process.terminate()
            out, _ = process.communicate(timeout=20)
        self.assertEqual(out, b"")

    def test_bind_failure_exits_3_with_one_line(self):
        first = Emulator("--bind", "127.0.60.4")
        try:
            second = subprocess.run([PROGRAM, "--headless", "--bind", "127.0.60.4"], env=NO_DISPLAY,
                                    capture_output=True, timeout=20, check=False)
            self.assertEqual(second.returncode, 3)
            self.assertEqual(second.stdout, b"")
            lines = second.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], r"^orvik-emulator: device 1: discovery udp 127\.0\.60\.4:10002: ")
        finally:
            first.stop()

    def test_option_errors_exit_2_with_one_line(self):
        cases = [
            ["--no-such-option"],
            ["stray"],
            ["--devices", "0", "--bind", "127.0.60.5"],
            ["--devices", "3"],
            ["--devices", "many", "--bind", "127.0.60.5"],
            ["--name", "it's"],
            ["--serial", "K41,1"],
            ["--meter-to", "127.0.0.1"],
            ["--idle-timeout", "-1"],
            ["--log-rows", "0"],
            ["--log-rows", "lots"],
            ["--log-bytes", "0"],
            ["--log-bytes", "12X"],
            ["--log-bytes", "2048G"],
            ["--bind", "nowhere"],
        ]
        for options in cases:
            with self.subTest(options=options):
                run = subprocess.run([PROGRAM, "--headless", *options], env=NO_DISPLAY,
                                     capture_output=True, timeout=20, check=False)
                self.assertEqual(run.returncode, 2)
                self.assertTrue(run.stderr.startswith(b"orvik-emulator: "), run.stderr)
                self.assertNotIn(b"/", run.stderr.splitlines()[0])


    def test_options_that_would_do_nothing_or_the_wrong_thing_exit_2_saying_why(self):
        with tempfile.TemporaryDirectory() as folder:
            def state_file(name, content):
                path = os.path.join(folder, name)
                with open(path, "w") as stream:
                    stream.write(content)
                return path

            empty = state_file("empty.json", "{}")
            device_list = state_file("list.json", json.dumps({"devices": [{"number": 1}]}))
            future = state_file("future.json", json.dumps({"snapshot": 2, "texts": None}))
            cases = [
                (["--bind", "127.0.60.5", "--bind", "127.0.60.6"], "--bind: given more than once"),
                (["--bind", "::1"], "--bind: '::1' is not an IPv4 address"),
                (["--api", "localhost:8080"], '--api: "localhost" is not an IP address'),
                (["--api", "127.0.60.5"], "--api: expected ADDRESS:PORT"),
                (["--api-token", "s3cret"], "--api-token: protects the API; give --api ADDRESS:PORT too"),
                (["--journal-size", "10"], "--journal-size: sizes the API's journal; give --api"),
                (["--seed", "7"], "--seed: seeds the API's faults; give --api"),
                (["--state", empty], f"--state: {empty} holds no device state"),
                (["--state", device_list], f'--state: {device_list} is not a snapshot: unknown part "devices"'),
                (["--state", future], f"--state: {future}: unknown snapshot version"),
                (["--bind", "127.0.60.5", "--journal-out", "/dev/full"],
                 "--journal-out: cannot write /dev/full: No space left on device"),
                (["--bind", "127.0.60.5", "--journal-out", os.path.join(folder, "none", "j.jsonl")],
                 "--journal-out: cannot write " + os.path.join(folder, "none", "j.jsonl") +
                 ": No such file or directory"),
            ]
            for options, said in cases:
                with self.subTest(options=options):
                    run = subprocess.run([PROGRAM, "--headless", *options], env=NO_DISPLAY,
                                         capture_output=True, timeout=20, check=False)
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertEqual(run.stdout, b"")
                    self.assertTrue(run.stderr.decode().startswith("orvik-emulator: " + said), run.stderr)

    def test_api_on_a_free_port_is_named_by_its_ready_line(self):
        emulator = Emulator("--bind", "127.0.60.7", "--api", "127.0.60.7:0", devices=2)
        try:
            self.assertIn("device 1 ready", emulator.ready[0])
            found = re.fullmatch(r"orvik-emulator: api ready: (http://127\.0\.60\.7:(\d+)/) "
                                 r"\(web console at the same address\)\n", emulator.ready[1])
            self.assertTrue(found, emulator.ready[1])
            self.assertNotEqual(found.group(2), "0")
            with urllib.request.urlopen(found.group(1) + "devices/1", timeout=10) as response:
                self.assertEqual(json.load(response)["number"], 1)
        finally:
            self.assertEqual(emulator.stop(), 0)

    def test_broadcast_meter_destination_is_said_once_on_standard_error(self):
        for options, said in ((["--devices", "2"], 1), (["--devices", "2", "--meter-to", "127.0.0.1:10006"], 0)):
            with self.subTest(options=options):
                emulator = Emulator("--bind", "127.0.60.30", *options, devices=2)
                try:
                    self.assertIn("device 2 ready", emulator.ready[1])
                finally:
                    self.assertEqual(emulator.stop(), 0)
                errors = emulator.process_errors.decode().splitlines()
                notices = [line for line in errors if "meter stream goes to 192.168.0.255:10002" in line]
                self.assertEqual(len(notices), said, errors)


class SeveralDevices(unittest.TestCase):
    def test_each_device_has_its_address_serial_and_state(self):
        emulator = Emulator("--devices", "3", "--bind", "127.0.60.10", "--name", "Rack-A",
                            "--serial", "K41-00099", devices=3)
        try:
            self.assertEqual([line.split(":")[1].strip() for line in emulator.ready],
                             ["device 1 ready", "device 2 ready", "device 3 ready"])
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
                udp.bind(("127.0.60.9", 10004))
                udp.settimeout(5)
                for index, serial in enumerate(["K41-00099", "K41-00100", "K41-00101"]):
                    address = f"127.0.60.{10 + index}"
                    udp.sendto(b"?edev", (address, 10002))
                    reply, sender = udp.recvfrom(200)
                    self.assertEqual(sender, (address, 10002))
                    self.assertEqual(reply, f":edev,0,1,33,'Rack-A','K41',0,'{serial}'\r".encode())
            for address in ["127.0.60.10", "127.0.60.12"]:
                with connect(address) as controller:
                    controller.sendall(b"?aliverequest\r")
                    self.assertEqual(receive_exactly(controller, 17), b":aliverequest,0,\r")
        finally:
            self.assertEqual(emulator.stop(), 0)


class Peers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator("--bind", "127.0.60.20", "--idle-timeout", "2")

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()

    def test_same_machine_controller_is_discovered(self):
        # The controller's reply socket is on the discovery reply port of its own address.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.bind(("127.0.60.21", 10004))
            udp.settimeout(5)
            udp.sendto(b"?edev", ("127.0.60.20", 10002))
            reply, _ = udp.recvfrom(200)
        self.assertEqual(reply, b":edev,0,1,33,'QZ-Test','K41',0,'K41-00039'\r")

    def test_half_closing_peers_get_every_acknowledgement(self):
        for round_ in range(40):
            tail = round_ % 2 == 1
            lines = [f"%sgain,0,{round_ + 1},-{round_}.5,0,0".encode(), b"?aliverequest", b"%scross,3,7"]
            sent = b"\r".join(lines) + (b"" if tail else b"\r")
            expected = (b":sgain,0,0," + f"{round_ + 1},-{round_}.5,0,0".encode() + b"\r"
                        b":aliverequest,0,\r:scross,0,3,7\r")
            with self.subTest(round=round_, unterminated_last_line=tail):
                with connect("127.0.60.20") as controller:
                    controller.sendall(sent)
                    controller.shutdown(socket.SHUT_WR)
                    self.assertEqual(read_to_end(controller), expected)

    def test_silent_connection_is_closed_after_the_idle_timeout(self):
        with connect("127.0.60.20") as controller:
            started = time.monotonic()
            self.assertEqual(read_to_end(controller, seconds=10), b"")
            self.assertGreaterEqual(time.monotonic() - started, 1.5)

    def test_peer_that_never_reads_holds_bounded_memory(self):
        before = self.emulator.rss_kib()
        block = b"?aliverequest\r" * 4096
        with connect("127.0.60.20") as hog:
            hog.setblocking(False)
            sent = 0
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline and sent < 300 * 2 ** 20:
                try:
                    sent += hog.send(block[sent % len(block):])
                except BlockingIOError:
                    time.sleep(0.01)
            grown_kib = self.emulator.rss_kib() - before
            started = time.monotonic()
            with connect("127.0.60.20") as other:
                other.sendall(b"%ssystemdelay,1\r")
                self.assertEqual(receive_exactly(other, 18), b":ssystemdelay,0,1\r")
            answered_ms = (time.monotonic() - started) * 1000
            # The hog's replies wait in the kernel and at most 1 MiB in the emulator.
            self.assertLess(grown_kib, 64 * 1024, f"grew {grown_kib} KiB after {sent} bytes")
            self.assertLess(answered_ms, 2000)
            # Nothing was lost: everything the emulator read is acknowledged, in order.
            hog.setblocking(True)
            hog.shutdown(socket.SHUT_WR)
            acks = read_to_end(hog, seconds=60).split(b"\r")
            self.assertEqual(acks.pop(), b"")
            # The flood may end inside a line: that last part is a line of its own.
            last = acks.pop()
            self.assertTrue(last.endswith(b",0,") and b"?aliverequest".startswith(b"?" + last[1:-3]), last)
            self.assertEqual(acks.count(b":aliverequest,0,"), len(acks))
            # A flood that ends on a line end leaves a whole line last, whose
            # acknowledgement reads like that of the line cut before its return.
            whole = {14} if last == b":aliverequest,0," else set()
            self.assertIn(sent - len(acks) * 14, {len(last) - 3} | whole)


if __name__ == "__main__":
    unittest.main()
