#!/usr/bin/env python3
"""Checks the Debian package: its control fields, its files, and that the
unpacked program runs and answers discovery on loopback.

Usage:
  check_package.py --deb PACKAGE.deb VERSION EMULATOR_ADDRESS CONTROLLER_ADDRESS
  check_package.py --cpack BUILD_DIR VERSION EMULATOR_ADDRESS CONTROLLER_ADDRESS

With --cpack the package is first made from BUILD_DIR into a temporary folder.
"""

import glob
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "docs"))
from emulator import Emulator, discover  # noqa: E402

INSTALL_SCRIPT = os.path.join(HERE, "..", "..", "scripts", "install.sh")
DISCOVERY_REPLY = b":edev,0,1,33,'QZ-Test','K41',0,'K41-00039'\r"
ICON_SIZES = (48, 256)
REQUIRED_FILES = [
    "usr/bin/orvik-emulator",
    "usr/share/applications/orvik-emulator.desktop",
    "usr/share/icons/hicolor/scalable/apps/orvik-emulator.svg",
    *[f"usr/share/icons/hicolor/{s}x{s}/apps/orvik-emulator.png" for s in ICON_SIZES],
    "usr/share/man/man1/orvik-emulator.1",
    "usr/share/doc/orvik-emulator/README.md",
    "usr/share/doc/orvik-emulator/protocol.md",
    "usr/share/doc/orvik-emulator/scaling.md",
]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=300).stdout


def make_package(build_dir, into):
    run("cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", into)
    packages = glob.glob(os.path.join(into, "*.deb"))
    if len(packages) != 1:
        raise AssertionError(f"cpack made {packages}, expected one .deb")
    return packages[0]


def build_time_packages():
    """Every package scripts/install.sh installs: build tools, -dev packages, test tools."""
    with open(INSTALL_SCRIPT, encoding="utf-8") as script:
        lists = re.findall(r"^\w+=\(\n(.*?)^\)", script.read(), re.M | re.S)
    return {name for body in lists for name in body.split()}


def depends_names(depends):
    return {re.split(r"[ (]", alternative.strip())[0]
            for entry in depends.split(",") for alternative in entry.split("|")}


def check_control(deb, version):
    field = lambda name: run("dpkg-deb", "--field", deb, name).strip()  # noqa: E731
    problems = []
    if field("Package") != "orvik-emulator":
        problems.append(f"package name {field('Package')!r}")
    if field("Version") != version:
        problems.append(f"version {field('Version')!r}, expected {version!r}")
    if len(field("Description").splitlines()) < 2:
        problems.append("no long description")
    depends = depends_names(field("Depends"))
    if not any(name.startswith("libqt6") for name in depends):
        problems.append(f"Depends {sorted(depends)} lacks the Qt libraries (shlibdeps off?)")
    forbidden = {n for n in depends if n.endswith("-dev")} | (depends & build_time_packages())
    if forbidden:
        problems.append(f"build-time packages among Depends: {sorted(forbidden)}")
    return problems


def png_size(path):
    with open(path, "rb") as image:
        head = image.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_files(root):
    problems = [f"missing {name}" for name in REQUIRED_FILES
                if not os.path.isfile(os.path.join(root, name))]
    for size in ICON_SIZES:
        path = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/orvik-emulator.png")
        if os.path.isfile(path) and png_size(path) != (size, size):
            problems.append(f"{path} is not a {size} px PNG: {png_size(path)}")
    if not os.access(os.path.join(root, "usr/bin/orvik-emulator"), os.X_OK):
        problems.append("the program is not executable")
    return problems


def check_program(program, version, address, controller):
    printed = run(program, "--version").strip()
    if printed != f"orvik-emulator {version}":
        return [f"--version printed {printed!r}"]
    replies = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    replies.bind((controller, 10004))
    with replies, Emulator(program, address):
        reply, sender = discover(address, replies)
    problems = []
    if reply != DISCOVERY_REPLY:
        problems.append(f"discovery reply {reply!r}")
    if sender != (address, 10002):
        problems.append(f"discovery reply came from {sender}")
    return problems


def main():
    mode, source, version, address, controller = sys.argv[1:6]
    with tempfile.TemporaryDirectory(prefix="orvik-package-") as folder:
        deb = make_package(source, folder) if mode == "--cpack" else source
        root = os.path.join(folder, "root")
        run("dpkg-deb", "-x", deb, root)
        problems = check_control(deb, version) + check_files(root)
        if not problems:
            problems = check_program(os.path.join(root, "usr/bin/orvik-emulator"), version,
                                     address, controller)
    for problem in problems:
        print(f"FAIL: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
