#!/usr/bin/env python3
"""The container image of scripts/image.sh, run without a container runtime:
`buildah run --isolation chroot` starts the image's own start script, on a
loopback address in the test's private network namespace, and the test does a
discovery exchange, API calls with and without the token, the image's health
check, and a clean stop. It also checks the image's configuration: a non-root
user, the declared ports, the health check.

Opt-in, since building the image takes a release build and a Debian mirror,
which the suite's private network namespace cannot reach: build it first with
scripts/image.sh and give the OCI archive it printed as ORVIK_IMAGE=PATH.
Without ORVIK_IMAGE, or without buildah, the test is skipped (exit 77).
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tarfile
import time
import urllib.error
import urllib.request

SKIP = 77
ADDRESS = "127.0.140.1"
CONTROLLER = "127.0.140.2"
API_PORT = 18140
TOKEN = "image-test-token"
HOSTNAME = "orvik-devices-3"  # pod 3 of a StatefulSet
SERIAL_BASE = "K41-00100"
SERIAL = "K41-00103"
USER_ID = "10001"
PORTS = {"10002/udp", "10003/tcp", "10004/udp", "8080/tcp"}
WAIT = 60.0


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=600).stdout


def image_archive():
    chosen = os.environ.get("ORVIK_IMAGE", "")
    if not chosen:
        skip("set ORVIK_IMAGE to the OCI archive that scripts/image.sh printed")
    if not shutil.which("buildah"):
        skip("buildah is missing (scripts/install.sh --image installs it)")
    return chosen


def docker_health_check(archive):
    """The health check of the Docker archive that scripts/image.sh writes beside the OCI one."""
    docker = archive.replace(".oci.tar", ".docker.tar")
    if docker == archive or not os.path.isfile(docker):
        return None
    with tarfile.open(docker) as tar:
        manifest = json.load(tar.extractfile("manifest.json"))
        config = json.load(tar.extractfile(manifest[0]["Config"]))
    return config["config"].get("Healthcheck", {}).get("Test")


def check_configuration(container, archive):
    config = json.loads(run("buildah", "inspect", "--type", "container", container))
    oci = config["OCIv1"]["config"]
    problems = []
    health = docker_health_check(archive)
    if health not in (None, ["CMD", "/usr/bin/orvik-health"]):
        problems.append(f"the Docker archive's health check is {health}")
    if oci.get("User", "").split(":")[0] in ("", "0", "root"):
        problems.append(f"the image runs as {oci.get('User')!r}")
    if set(oci.get("ExposedPorts", {})) != PORTS:
        problems.append(f"declared ports {sorted(oci.get('ExposedPorts', {}))}, expected {sorted(PORTS)}")
    if oci.get("Labels", {}).get("io.orvik-emulator.healthcheck") != "/usr/bin/orvik-health":
        problems.append("no health check named in the labels")
    return problems


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def emulator_of(buildah):
    for pid in descendants(buildah.pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if cmdline.read().split(b"\0")[0].endswith(b"orvik-emulator-headless"):
                    return pid
        except OSError:
            pass
    return None


def user_of(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(line.split()[1] for line in status if line.startswith("Uid:"))


def api(path, token):
    request = urllib.request.Request(f"http://{ADDRESS}:{API_PORT}{path}")
    if token:
        request.add_header("Authorization", f"Bearer {token}")
    try:
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as error:
        return error.code, b""


def discover():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as replies:
        replies.bind((CONTROLLER, 10004))
        replies.settimeout(5)
        replies.sendto(b"?edev", (ADDRESS, 10002))
        return replies.recvfrom(512)


def exercise(container):
    environment = [f"--env=ORVIK_API_TOKEN={TOKEN}", f"--env=ORVIK_API_PORT={API_PORT}"]
    started = time.monotonic()
    buildah = subprocess.Popen(["buildah", "run", "--isolation", "chroot", f"--hostname={HOSTNAME}",
                                f"--env=ORVIK_SERIAL_BASE={SERIAL_BASE}", *environment, container, "--",
                                "/usr/bin/orvik-device", "--bind", ADDRESS],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    problems = []
    try:
        ready = buildah.stdout.readline()
        print(f"start to ready in the image: {time.monotonic() - started:.2f} s: {ready.strip()}")
        if "device 1 ready" not in ready:
            return [f"no ready line: {ready!r} {buildah.stderr.read() if buildah.poll() is not None else ''}"]
        reply, sender = discover()
        if reply != f":edev,0,1,33,'QZ-Test','K41',0,'{SERIAL}'\r".encode() or sender != (ADDRESS, 10002):
            problems.append(f"discovery reply {reply!r} from {sender}")
        status, body = api("/devices", TOKEN)
        if status != 200 or json.loads(body)["devices"][0]["serial"] != SERIAL:
            problems.append(f"GET /devices answered {status} {body[:200]!r}")
        status, _ = api("/devices", None)
        if status != 401:
            problems.append(f"GET /devices without the token answered {status}")
        health = subprocess.run(["buildah", "run", "--isolation", "chroot", *environment, container, "--",
                                 "/usr/bin/orvik-health"], capture_output=True, timeout=60)
        if health.returncode != 0:
            problems.append(f"the health check failed: {health.stderr!r}")
        emulator = emulator_of(buildah)
        if emulator is None:
            return problems + ["no emulator process under buildah run"]
        if user_of(emulator) != USER_ID:
            problems.append(f"the emulator runs as user {user_of(emulator)}, expected {USER_ID}")
        os.kill(emulator, signal.SIGTERM)
        if buildah.wait(timeout=WAIT) != 0:
            problems.append(f"SIGTERM ended it with status {buildah.returncode}")
    finally:
        if buildah.poll() is None:
            buildah.kill()
            buildah.wait()
    return problems


def main():
    archive = image_archive()
    container = run("buildah", "from", "--quiet", f"oci-archive:{archive}").strip()
    try:
        problems = check_configuration(container, archive) + exercise(container)
    finally:
        # The image read from the archive stays under its name, as after `podman load`.
        subprocess.run(["buildah", "rm", container], capture_output=True, timeout=120)
    for problem in problems:
        print(f"FAIL: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
