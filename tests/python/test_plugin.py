"""The pytest plugin's fixtures, in pytest runs of their own (pytester), also under
pytest-xdist."""

import os
import sys

import pytest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "python"))
PLUGIN = ["-p", "no:orvik_emulator", "-p", "orvik_emulator.plugin", "-p", "no:cacheprovider"]


@pytest.fixture
def inner(pytester, monkeypatch, program):
    """A pytester whose runs import this source tree's package and use the program under test."""
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([SOURCE, *sys.path]))
    monkeypatch.setenv("ORVIK_EMULATOR", program)
    return pytester


def test_the_fixtures_give_each_test_a_reset_device_of_one_process(inner):
    inner.makepyfile("""
        seen = []

        def test_first(orvik, orvik_device):
            with orvik_device.connect() as control:
                assert control.send("%sgain,0,70,-3.5,0,0").ok
            assert orvik_device.count(word="%sgain", direction="in") == 1
            seen.append((orvik.pid, orvik_device.address))

        def test_second(orvik, orvik_device):
            orvik_device.lines("%slabel,0,3,Kick")
            seen.append((orvik.pid, orvik_device.address))

        def test_third(orvik, orvik_device):
            assert orvik_device.count() == 0
            assert "-3.5" not in str(orvik_device.state("routing"))
            seen.append((orvik.pid, orvik_device.address))
            assert len({pid for pid, _ in seen}) == 1
            assert len({address for _, address in seen}) == 3
    """)
    result = inner.runpytest_subprocess(*PLUGIN, "--orvik-devices", "3")
    result.assert_outcomes(passed=3)


def test_the_settings_reach_the_emulator(inner):
    inner.makeini("""
        [pytest]
        orvik_devices = 2
        orvik_arguments = --name Bench-Rig
    """)
    inner.makepyfile("""
        def test_settings(orvik):
            assert len(orvik.devices) == 2
            assert orvik.devices[1].discover().name == "Bench-Rig"
    """)
    inner.runpytest_subprocess(*PLUGIN).assert_outcomes(passed=1)


def test_a_program_that_cannot_start_fails_the_tests_with_its_message(inner):
    inner.makepyfile("""
        def test_needs_the_emulator(orvik):
            pass
    """)
    result = inner.runpytest_subprocess(*PLUGIN, "--orvik-program", str(inner.path / "nothing"))
    result.assert_outcomes(errors=1)
    result.stdout.fnmatch_lines(["*no emulator program at*nothing*"])


def test_a_test_needing_an_endpoint_the_emulator_lacks_is_skipped_with_its_name(inner):
    inner.makepyfile("""
        from orvik_emulator import EndpointMissing

        def test_newer_endpoint(orvik_device):
            raise EndpointMissing(404, "no such path", "GET", "/devices/1/newer")

        def test_other_failures_still_fail(orvik_device):
            orvik_device.state("no-such-area")
    """)
    result = inner.runpytest_subprocess(*PLUGIN, "-rs")
    result.assert_outcomes(skipped=1, failed=1)
    result.stdout.fnmatch_lines(["*this emulator lacks GET /devices/1/newer*"])


def test_two_xdist_workers_setting_the_same_channel_each_see_their_own(inner, tmp_path):
    rendezvous = tmp_path / "rendezvous"
    rendezvous.mkdir()
    inner.makepyfile(f"""
        import os
        import time

        RENDEZVOUS = {str(rendezvous)!r}

        def meet(name):
            # Both workers have set their gain before either reads it back.
            open(os.path.join(RENDEZVOUS, name), "w").close()
            deadline = time.monotonic() + 60
            while len(os.listdir(RENDEZVOUS)) < 2 and time.monotonic() < deadline:
                time.sleep(0.02)
            assert len(os.listdir(RENDEZVOUS)) == 2

        def test_set_gain(orvik, orvik_device):
            worker = os.environ["PYTEST_XDIST_WORKER"]
            gain = {{"gw0": "-3.5", "gw1": "-12"}}[worker]
            with orvik_device.connect() as control:
                assert control.send(f"%sgain,0,70,{{gain}},0,0").ok
            meet(f"{{worker}} {{orvik.pid}} {{orvik_device.address}}")
            routing = orvik_device.state("routing")
            gains = routing["modules"][1]["inputs"]["rows"][2]
            assert gains[6] == gain
            assert orvik_device.count(word="%sgain", direction="in") == 1
    """)
    # "each": both workers run the same test at the same time.
    result = inner.runpytest_subprocess(*PLUGIN, "-n", "2", "--dist", "each")
    result.assert_outcomes(passed=2)
    workers = [name.split() for name in os.listdir(rendezvous)]
    assert {worker for worker, _, _ in workers} == {"gw0", "gw1"}
    assert len({pid for _, pid, _ in workers}) == 2
    assert len({address for _, _, address in workers}) == 2
