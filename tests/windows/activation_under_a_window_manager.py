"""Which window gets the keyboard, with a real X server (Xvfb) and a window manager (openbox):
a window that a controller's command opens leaves the focus where the user has it; the
"Mic Amps" button brings its window back from the task bar and gives it the focus.
Loopback only: the device is on 127.0.19.1, the meters go to 127.0.19.2."""

import os
import socket
import subprocess
import sys
import time
import unittest

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/test/src/orvik-emulator"
ADDRESS = "127.0.19.1"
DESIGN_HEIGHT = 609  # the main window's area below its menu bar
MIC_AMPS_BUTTON = (279 + 46, 230 + 11)  # the middle of the button, in that area


def wait_for(what, condition, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def output(*command, env):
    run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=20, check=False)
    return run.stdout.strip() if run.returncode == 0 else ""


class ActivationTest(unittest.TestCase):
    def setUp(self):
        self.processes = []
        read, write = os.pipe()
        self.start("Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                   pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        self.env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update(DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb")
        self.start("openbox")
        wait_for("the window manager", lambda: "window id" in output("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                                      env=self.env))
        emulator = self.start(PROGRAM, "--bind", ADDRESS, "--meter-to", "127.0.19.2:10006", stdout=subprocess.PIPE)
        self.assertIn("device 1 ready", emulator.stdout.readline().decode())
        self.main = wait_for("the main window", lambda: self.window("Orvik Emulator 2"))
        wait_for("the main window to have the focus", lambda: self.active() == "Orvik Emulator 2")

    def tearDown(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait(20)
            if process.stdout:
                process.stdout.close()

    def start(self, *command, stdout=subprocess.DEVNULL, pass_fds=()):
        process = subprocess.Popen(command, env=getattr(self, "env", None), stdout=stdout,
                                   stderr=subprocess.DEVNULL, pass_fds=pass_fds)
        self.processes.append(process)
        return process

    def window(self, name):
        found = output("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", env=self.env)
        return found.splitlines()[0] if found else None

    def active(self):
        return output("xdotool", "getactivewindow", "getwindowname", env=self.env)

    def state(self, window):
        return output("xprop", "-id", window, "WM_STATE", env=self.env)

    def test_a_command_opens_its_window_without_taking_the_focus(self):
        with socket.create_connection((ADDRESS, 10003), timeout=10) as controller:
            controller.sendall(b"?gppmid\r%sadinpmode,1,1,0\r")
            expected = b":gppmid,0,1\r:gppmid,0,\r:sadinpmode,0,1,1,0\r"
            received = b""
            while len(received) < len(expected):
                received += controller.recv(100)
            self.assertEqual(received, expected)
        # Once mapped, the window manager has decided which window has the focus.
        for title in ("Mic/Line Amps", "Untitled"):
            window = wait_for(title, lambda title=title: self.window(title))
            wait_for(f"{title} shown", lambda window=window: "Normal" in self.state(window))
        self.assertEqual(self.active(), "Orvik Emulator 2")

    def test_the_button_brings_back_a_minimised_window_with_the_focus(self):
        height = int(output("xdotool", "getwindowgeometry", "--shell", self.main, env=self.env)
                     .split("HEIGHT=")[1].split()[0])
        x, y = MIC_AMPS_BUTTON[0], MIC_AMPS_BUTTON[1] + height - DESIGN_HEIGHT

        def press_mic_amps():
            output("xdotool", "windowactivate", "--sync", self.main, env=self.env)
            output("xdotool", "mousemove", "--window", self.main, str(x), str(y), "click", "1", env=self.env)

        press_mic_amps()
        amps = wait_for("the Mic/Line Amps window", lambda: self.window("Mic/Line Amps"))
        wait_for("it to have the focus", lambda: self.active() == "Mic/Line Amps")
        output("xdotool", "windowminimize", "--sync", amps, env=self.env)
        wait_for("it minimised", lambda: "Iconic" in self.state(amps))

        press_mic_amps()
        wait_for("it back", lambda: "Normal" in self.state(amps))
        wait_for("it to have the focus again", lambda: self.active() == "Mic/Line Amps")


if __name__ == "__main__":
    unittest.main()
