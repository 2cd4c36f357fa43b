"""The launcher: start and stop, the ready lines, and start failures with the program's own
message and exit code."""

import os
import socket
import stat

import pytest

from orvik_emulator import Emulator, EmulatorStartError, ProgramNotFound, find_program
from orvik_emulator import launcher


def test_starts_devices_on_loopback_and_stops_with_status_0(program):
    emulator = Emulator(devices=3, program=program)
    with emulator:
        addresses = [device.address for device in emulator.devices]
        assert [device.number for device in emulator.devices] == [1, 2, 3]
        assert len(set(addresses)) == 3
        assert all(address.startswith("127.") for address in addresses)
        assert [d["address"] for d in emulator.api.devices()] == addresses
        with emulator.devices[2].connect() as control:
            assert control.send("?aliverequest").ok
        assert emulator.running()
    assert emulator.returncode == 0
    assert not emulator.running()


def test_meter_stream_goes_to_loopback_from_the_start(program):
    with Emulator(devices=1, program=program) as emulator:
        destination = emulator.command[emulator.command.index("--meter-to") + 1]
        assert destination.startswith("127.")


def test_without_api_the_devices_still_serve(program):
    with Emulator(devices=2, api=False, program=program) as emulator:
        assert "--api" not in emulator.command
        assert emulator.api is None
        assert emulator.devices[1].discover().status == 0
        with pytest.raises(RuntimeError, match="without its API"):
            emulator.devices[0].state()


def test_a_busy_address_is_retried_when_the_launcher_picked_it(program, monkeypatch):
    busy = "127.77.7.1"
    with socket.socket() as holder:
        holder.bind((busy, 10003))
        holder.listen()
        picks = iter([busy, "127.77.8.1"])
        monkeypatch.setattr(launcher, "random_device_base", lambda devices: next(picks))
        with Emulator(devices=1, program=program) as emulator:
            assert emulator.devices[0].address == "127.77.8.1"


def test_a_busy_given_address_fails_with_the_programs_message_and_code(program):
    busy = "127.77.9.1"
    with socket.socket() as holder:
        holder.bind((busy, 10003))
        holder.listen()
        with pytest.raises(EmulatorStartError) as failure:
            Emulator(devices=1, program=program, bind=busy).start()
    assert failure.value.returncode == 3
    assert busy in failure.value.stderr
    assert "exit code 3" in str(failure.value) and busy in str(failure.value)


@pytest.mark.parametrize("arguments, message", [
    (["--no-such-option"], "no-such-option"),
    (["--idle-timeout", "soon"], "--idle-timeout"),
])
def test_a_bad_option_fails_with_the_programs_message_and_code(program, arguments, message):
    with pytest.raises(EmulatorStartError) as failure:
        Emulator(devices=1, program=program, arguments=arguments).start()
    assert failure.value.returncode == 2
    assert message in failure.value.stderr
    assert message in str(failure.value)


def test_a_missing_program_is_named(tmp_path):
    with pytest.raises(ProgramNotFound, match="no-such-emulator"):
        Emulator(program=str(tmp_path / "no-such-emulator"))


def test_a_program_that_cannot_run_fails_to_start(tmp_path):
    script = tmp_path / "broken-emulator"
    script.write_text("#!/bin/sh\necho 'broken-emulator: cannot start' >&2\nexit 5\n")
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    with pytest.raises(EmulatorStartError) as failure:
        Emulator(program=str(script)).start()
    assert failure.value.returncode == 5
    assert "cannot start" in str(failure.value)


def test_the_program_comes_from_the_environment_then_installed_then_path(program, monkeypatch,
                                                                         tmp_path):
    monkeypatch.setenv("ORVIK_EMULATOR", program)
    assert find_program() == os.path.abspath(program)
    assert find_program(program) == os.path.abspath(program)
    monkeypatch.delenv("ORVIK_EMULATOR")
    monkeypatch.setattr(launcher, "INSTALLED_PROGRAMS", ())
    on_path = tmp_path / "orvik-emulator"
    on_path.symlink_to(os.path.abspath(program))
    monkeypatch.setenv("PATH", str(tmp_path))
    assert find_program() == str(on_path)
    monkeypatch.setenv("PATH", str(tmp_path / "empty"))
    with pytest.raises(ProgramNotFound):
        find_program()


def test_the_api_address_comes_from_the_program_or_a_port_picked_here(program):
    with Emulator(devices=1, program=program) as emulator:
        assert emulator.api_url.startswith("http://127.0.0.1:")
        assert emulator.api.get("/")["devices"] == 1
        if emulator.api_port_fallback:
            assert not any("api ready:" in line for line in emulator.output_lines)
        else:
            assert any("api ready:" in line for line in emulator.output_lines)


FAKE_PROGRAM = """#!/bin/sh
# Prints the ready lines a program of this kind prints, then waits for SIGTERM.
trap 'kill $!; exit 0' TERM
for argument in "$@"; do
  [ "$previous" = --bind ] && address="$argument"
  previous="$argument"
done
echo "orvik-emulator: device 1 ready: discovery udp $address:10002, control tcp $address:10003, meters udp $address:10004"
{api_line}
sleep 60 &
wait
"""


@pytest.mark.parametrize("api_line, fallback", [
    ('echo "orvik-emulator: api ready: http://127.0.0.1:45678/ (web console at the same address)"',
     False),
    ("", True),
])
def test_the_api_address_is_read_from_its_ready_line_or_picked_here(tmp_path, api_line, fallback):
    program = tmp_path / "fake-emulator"
    program.write_text(FAKE_PROGRAM.replace("{api_line}", api_line))
    program.chmod(program.stat().st_mode | stat.S_IXUSR)
    with Emulator(devices=1, program=str(program)) as emulator:
        assert emulator.api_port_fallback is fallback
        api_argument = emulator.command[emulator.command.index("--api") + 1]
        if fallback:
            assert emulator.api_url == f"http://{api_argument}/"
            assert not api_argument.endswith(":0")
        else:
            assert emulator.api_url == "http://127.0.0.1:45678/"
            assert api_argument == "127.0.0.1:0"
        assert emulator.devices[0].address == emulator.command[emulator.command.index("--bind") + 1]
    assert emulator.returncode == 0


def test_standard_output_is_drained_so_a_chatty_program_never_stalls(program):
    # Each line journals two events on standard output: far more than a pipe holds.
    with Emulator(devices=1, program=program, arguments=["--journal-out", "-"]) as emulator:
        with emulator.devices[0].connect() as control:
            for batch in range(20):
                replies = control.send_all([f"%slabel,0,{n + 1},batch {batch}" for n in range(100)])
                assert all(reply.ok for reply in replies)
        assert emulator.devices[0].count(kind="line") == 2000
