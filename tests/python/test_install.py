"""Installation: pip without network from the source folder, CMake's install for Debian's
python3, and the Debian package unpacked. Each imports the installed copy in a fresh
interpreter and finds the pytest plugin through its entry point."""

import glob
import os
import shutil
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "python")
DEBIAN_PYTHON = "/usr/bin/python3"
CHECK = """
import importlib.metadata, os, sys
import orvik_emulator
assert orvik_emulator.__file__.startswith(sys.argv[1]), orvik_emulator.__file__
assert os.path.exists(os.path.join(os.path.dirname(orvik_emulator.__file__), "py.typed"))
plugins = [e.value for e in importlib.metadata.entry_points(group="pytest11")]
assert "orvik_emulator.plugin" in plugins, plugins
print(importlib.metadata.version("orvik-emulator"))
"""


@pytest.fixture(scope="module")
def build_dir():
    path = os.environ.get("ORVIK_BUILD_DIR")
    if not path:
        pytest.skip("set ORVIK_BUILD_DIR to a configured build folder to test its install")
    return path


def run(*command, **keywords):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=600,
                          **keywords)


def installed_version(site):
    """Imports the package from SITE alone and answers its distribution's version."""
    return run(DEBIAN_PYTHON, "-I", "-c", f"import sys; sys.path.insert(0, {site!r})\n" + CHECK,
               site).stdout.strip()


def source_version():
    with open(os.path.join(SOURCE, "pyproject.toml"), encoding="utf-8") as pyproject:
        return next(line.split('"')[1] for line in pyproject if line.startswith("version = "))


def test_the_package_and_the_program_share_the_version():
    import orvik_emulator
    assert orvik_emulator.__version__ == source_version()
    if os.environ.get("ORVIK_VERSION"):
        assert source_version() == os.environ["ORVIK_VERSION"]


def test_pip_installs_without_network(tmp_path):
    copy = tmp_path / "python"
    shutil.copytree(SOURCE, copy, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    target = tmp_path / "site"
    run(DEBIAN_PYTHON, "-m", "pip", "install", "--no-build-isolation", "--no-deps", "--no-index",
        "--disable-pip-version-check", "--target", str(target), str(copy))
    assert installed_version(str(target)) == source_version()


def test_cmake_installs_for_debians_python(build_dir, tmp_path):
    run("cmake", "--install", build_dir, "--component", "python", "--prefix", "/usr",
        env={**os.environ, "DESTDIR": str(tmp_path)})
    site = str(tmp_path / "usr" / "lib" / "python3" / "dist-packages")
    assert installed_version(site) == source_version()


def test_the_debian_package_brings_a_module_that_starts_its_program(build_dir, tmp_path):
    run("cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", str(tmp_path))
    root = tmp_path / "root"
    for package in ("python3-orvik-emulator_*_all.deb", "orvik-emulator-headless_*.deb"):
        (deb,) = glob.glob(str(tmp_path / package))
        run("dpkg-deb", "-x", deb, str(root))
    site = str(root / "usr" / "lib" / "python3" / "dist-packages")
    assert installed_version(site) == source_version()
    program = str(root / "usr" / "bin" / "orvik-emulator-headless")
    script = ("import sys\nfrom orvik_emulator import Emulator\n"
              "with Emulator(devices=1, program=sys.argv[1]) as emulator:\n"
              "    print(emulator.devices[0].discover().name)\n")
    output = run(DEBIAN_PYTHON, "-I", "-c", f"import sys; sys.path.insert(0, {site!r})\n" + script,
                 program).stdout
    assert output.strip() == "QZ-Test"
