#!/usr/bin/env python3
"""Checks the Debian packages, orvik-emulator (the desktop program),
orvik-emulator-headless and python3-orvik-emulator (the Python package):
lintian finds no error, the control fields, the files, the man page, that the
headless package needs no widget, GUI, X or GL library, and that each unpacked
program runs and answers discovery on loopback.

Usage:
  check_package.py --debs FOLDER VERSION EMULATOR_ADDRESS CONTROLLER_ADDRESS
  check_package.py --cpack BUILD_DIR VERSION EMULATOR_ADDRESS CONTROLLER_ADDRESS

With --cpack the packages are first made from BUILD_DIR into a temporary folder.
Lintian's warnings are printed; only its errors fail the check.
"""

import glob
import gzip
import os
import re
import shutil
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
DOCS = ["copyright", "changelog.gz", "README.md", "protocol.md", "api.md", "scaling.md",
        "examples/controller_test.py"]
DESKTOP_FILES = [
    "usr/share/applications/orvik-emulator.desktop",
    "usr/share/icons/hicolor/scalable/apps/orvik-emulator.svg",
    *[f"usr/share/icons/hicolor/{s}x{s}/apps/orvik-emulator.png" for s in ICON_SIZES],
]
PACKAGES = {
    "orvik-emulator": DESKTOP_FILES,
    "orvik-emulator-headless": [],
}
PYTHON_PACKAGE = "python3-orvik-emulator"
PYTHON_FILES = [
    "usr/lib/python3/dist-packages/orvik_emulator/__init__.py",
    "usr/lib/python3/dist-packages/orvik_emulator/py.typed",
    "usr/share/doc/python3-orvik-emulator/copyright",
    "usr/share/doc/python3-orvik-emulator/changelog.gz",
]
# Packages and shared objects of the widget, GUI, X and GL layers.
GUI_PACKAGE = re.compile(r"^(libqt6(gui|widgets|opengl|openglwidgets|xcbqpa|waylandclient)|"
                         r"libx(11|cb|ext|render|kb|i\d|au|dmcp|fixes|randr|cursor|inerama|shmfence)|"
                         r"libgl(\d|x|vnd|api)|libegl|libopengl|libgles|libwayland|libdrm|libvulkan|"
                         r"libfontconfig|libfreetype)")
GUI_LIBRARY = re.compile(r"^(libQt6(Gui|Widgets|OpenGL|XcbQpa|WaylandClient)|libX|libxcb|libGL|libEGL|"
                         r"libOpenGL|libGLES|libwayland|libdrm|libvulkan|libfontconfig|libfreetype)")
# What the man page must say, and what it must no longer say.
MAN_PAGE_SAYS = [
    r"orvik-emulator-headless",
    r"--journal-out names it",
    r"snapshot of --state",
    r"could not listen on the address of --api",
    r"orvik-emulator-headless --bind 127\.0\.0\.2 --api 127\.0\.0\.1:8080",
    r"--devices 100 --bind 127\.0\.1\.1",
    r"SEE ALSO .*api\.md.*examples/controller_test\.py",
]
MAN_PAGE_NEVER_SAYS = [r"writes no file", r"Emulates a networked audio routing device"]


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True, timeout=300)


def make_packages(build_dir, into):
    run("cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", into)
    return into


def find_packages(folder):
    found = {}
    for deb in glob.glob(os.path.join(folder, "*.deb")):
        found[run("dpkg-deb", "--field", deb, "Package").stdout.strip()] = deb
    if set(found) != {*PACKAGES, PYTHON_PACKAGE}:
        raise AssertionError(f"packages {sorted(found)}, expected {sorted({*PACKAGES, PYTHON_PACKAGE})}")
    return found


def build_time_packages():
    """Every package scripts/install.sh installs: build tools, -dev packages, test tools."""
    with open(INSTALL_SCRIPT, encoding="utf-8") as script:
        lists = re.findall(r"^\w+=\(\n(.*?)^\)", script.read(), re.M | re.S)
    return {name for body in lists for name in body.split() if not name.startswith("#")}


def depends_names(depends):
    return {re.split(r"[ (]", alternative.strip())[0]
            for entry in depends.split(",") for alternative in entry.split("|")}


def check_lintian(deb):
    if not shutil.which("lintian"):
        return ["lintian is missing (scripts/install.sh --test installs it)"]
    output = run("lintian", "--allow-root", "--no-tag-display-limit", deb, check=False).stdout
    for line in output.splitlines():
        if line.startswith("W:"):
            print(f"lintian {line}")
    return [f"lintian {line}" for line in output.splitlines() if line.startswith("E:")]


def check_control(package, deb, version):
    field = lambda name: run("dpkg-deb", "--field", deb, name).stdout.strip()  # noqa: E731
    problems = []
    if field("Version") != version:
        problems.append(f"{package}: version {field('Version')!r}, expected {version!r}")
    if len(field("Description").splitlines()) < 2:
        problems.append(f"{package}: no long description")
    if "@localhost" in field("Maintainer"):
        problems.append(f"{package}: maintainer at localhost")
    depends = depends_names(field("Depends"))
    if not any(name.startswith("libqt6") for name in depends):
        problems.append(f"{package}: Depends {sorted(depends)} lacks the Qt libraries (shlibdeps off?)")
    forbidden = {n for n in depends if n.endswith("-dev")} | (depends & build_time_packages())
    if forbidden:
        problems.append(f"{package}: build-time packages among Depends: {sorted(forbidden)}")
    return problems, depends


def dependency_closure(names):
    """Every package that installing NAMES brings in (recommendations left out)."""
    listed = run("apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests", "--no-conflicts",
                 "--no-breaks", "--no-replaces", "--no-enhances", *sorted(names), check=False)
    if listed.returncode != 0:
        raise AssertionError(f"apt-cache cannot resolve {sorted(names)} (no package lists? apt-get update): "
                             f"{listed.stderr.strip()}")
    return {line.strip("<>") for line in listed.stdout.splitlines() if line and not line.startswith(" ")}


def check_headless_needs_no_gui(depends, program):
    problems = [f"orvik-emulator-headless depends on {name}" for name in sorted(depends)
                if GUI_PACKAGE.match(name)]
    problems += [f"installing orvik-emulator-headless brings in {name}"
                 for name in sorted(dependency_closure(depends)) if GUI_PACKAGE.match(name)]
    linked = run("ldd", program).stdout.split()
    problems += [f"orvik-emulator-headless links {name}" for name in linked if GUI_LIBRARY.match(name)]
    return problems


def png_size(path):
    with open(path, "rb") as image:
        head = image.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_files(package, root):
    required = [f"usr/bin/{package}", f"usr/share/man/man1/{package}.1.gz",
                *[f"usr/share/doc/{package}/{doc}" for doc in DOCS], *PACKAGES[package]]
    problems = [f"{package}: missing {name}" for name in required
                if not os.path.isfile(os.path.join(root, name))]
    for size in ICON_SIZES if PACKAGES[package] else ():
        path = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/orvik-emulator.png")
        if os.path.isfile(path) and png_size(path) != (size, size):
            problems.append(f"{path} is not a {size} px PNG: {png_size(path)}")
    if not os.access(os.path.join(root, f"usr/bin/{package}"), os.X_OK):
        problems.append(f"{package}: the program is not executable")
    return problems


def check_man_page(package, root):
    with gzip.open(os.path.join(root, f"usr/share/man/man1/{package}.1.gz"), "rb") as page:
        source = page.read()
    with tempfile.NamedTemporaryFile(suffix=".1") as plain:
        plain.write(source)
        plain.flush()
        text = subprocess.run(["man", "-l", plain.name], capture_output=True, text=True, timeout=60,
                              env={**os.environ, "MANWIDTH": "400"}).stdout
    text = re.sub(r"[\u2010\u2011]", "-", re.sub(r"\s+", " ", text))
    problems = [f"{package}: the man page lacks /{pattern}/" for pattern in MAN_PAGE_SAYS
                if not re.search(pattern, text)]
    problems += [f"{package}: the man page still says /{pattern}/" for pattern in MAN_PAGE_NEVER_SAYS
                 if re.search(pattern, text)]
    return problems


def check_program(program, version, address, controller):
    printed = run(program, "--version").stdout.strip()
    if printed != f"orvik-emulator {version}":
        return [f"{program} --version printed {printed!r}"]
    replies = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    replies.bind((controller, 10004))
    with replies, Emulator(program, address):
        reply, sender = discover(address, replies)
    problems = []
    if reply != DISCOVERY_REPLY:
        problems.append(f"{program}: discovery reply {reply!r}")
    if sender != (address, 10002):
        problems.append(f"{program}: discovery reply came from {sender}")
    return problems


def check_package(package, deb, folder, version, address, controller):
    root = os.path.join(folder, package)
    run("dpkg-deb", "-x", deb, root)
    problems, depends = check_control(package, deb, version)
    problems += check_lintian(deb) + check_files(package, root)
    if problems:
        return problems
    program = os.path.join(root, f"usr/bin/{package}")
    problems += check_man_page(package, root)
    if package == "orvik-emulator-headless":
        problems += check_headless_needs_no_gui(depends, program)
    return problems + check_program(program, version, address, controller)


def check_python_package(deb, folder):
    root = os.path.join(folder, PYTHON_PACKAGE)
    run("dpkg-deb", "-x", deb, root)
    field = lambda name: run("dpkg-deb", "--field", deb, name).stdout.strip()  # noqa: E731
    problems = check_lintian(deb)
    problems += [f"{PYTHON_PACKAGE}: missing {name}" for name in PYTHON_FILES
                 if not os.path.isfile(os.path.join(root, name))]
    if field("Architecture") != "all":
        problems.append(f"{PYTHON_PACKAGE}: architecture {field('Architecture')!r}, expected 'all'")
    if "python3" not in depends_names(field("Depends")):
        problems.append(f"{PYTHON_PACKAGE}: Depends {field('Depends')!r} lacks python3")
    entry_points = glob.glob(os.path.join(root, "usr/lib/python3/dist-packages/*.dist-info/entry_points.txt"))
    if not entry_points or "[pytest11]" not in open(entry_points[0], encoding="utf-8").read():
        problems.append(f"{PYTHON_PACKAGE}: no pytest11 entry point")
    return problems


def main():
    mode, source, version, address, controller = sys.argv[1:6]
    with tempfile.TemporaryDirectory(prefix="orvik-package-") as folder:
        debs = find_packages(make_packages(source, os.path.join(folder, "debs")) if mode == "--cpack"
                             else source)
        problems = []
        problems += check_python_package(debs.pop(PYTHON_PACKAGE), folder)
        for package, deb in sorted(debs.items()):
            problems += check_package(package, deb, folder, version, address, controller)
    for problem in problems:
        print(f"FAIL: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
