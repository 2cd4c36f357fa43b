"""The real emulator with its API, a headless Chromium and a TCP controller, on loopback."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, '/usr/lib/python3/dist-packages')  # Debian's selenium, whatever python runs us

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'


def wait_until(what, condition, timeout=10.0, step=0.02):
    """Polls condition until it gives a true value; bounded in time."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out after {timeout} s waiting for {what}')
        time.sleep(step)


class Emulator:
    """orvik-emulator headless with --api, stopped with SIGTERM."""

    def __init__(self, program, first_address, devices, api_address, api_port, extra=()):
        self.api = f'http://{api_address}:{api_port}'
        self.first_address = first_address
        arguments = [program, '--headless', '--quiet', '--bind', first_address, '--devices', str(devices),
                     '--meter-to', f'{api_address}:10006', '--api', f'{api_address}:{api_port}', *extra]
        self.process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            wait_until('the API to answer', self._answers, timeout=30, step=0.1)
        except AssertionError:
            self.stop()
            raise

    def _answers(self):
        if self.process.poll() is not None:
            raise AssertionError(f'emulator exited: {self.process.stderr.read().decode(errors="replace")}')
        try:
            with urllib.request.urlopen(f'{self.api}/devices', timeout=2) as response:
                return response.status == 200
        except OSError as error:
            return getattr(error, 'code', None) == 401  # up, and asking for a token

    def address(self, number):
        parts = self.first_address.split('.')
        return '.'.join(parts[:3] + [str(int(parts[3]) + number - 1)])

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f'{self.api}{path}', data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        with urllib.request.urlopen(req, timeout=10) as response:
            return json.loads(response.read() or b'null')

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stderr.close()


class Controller:
    """One TCP control connection; lines go out with CR, acknowledgements come back."""

    def __init__(self, address, port=10003):
        self.sock = socket.create_connection((address, port), timeout=5)
        self.buffer = b''

    def send(self, line):
        self.sock.sendall(line.encode('utf-8') + b'\r')

    def ack(self):
        while b'\r' not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError('connection closed')
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b'\r')
        return line.decode('utf-8', errors='replace')

    def exchange(self, line):
        self.send(line)
        return self.ack()

    def close(self):
        self.sock.close()


class Browser:
    """Headless Chromium driven by chromedriver, with a fresh profile."""

    def __init__(self, width=1400, height=900, flags=()):
        self.profile = tempfile.mkdtemp(prefix='orvik-console-')
        self.downloads = os.path.join(self.profile, 'downloads')
        os.mkdir(self.downloads)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync',
                     '--disable-dev-shm-usage', f'--user-data-dir={self.profile}', f'--window-size={width},{height}',
                     *flags):
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.resize(width, height)
        self.driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': self.downloads})

    def resize(self, width, height):
        # Headless windows have a minimum width; the emulated viewport has none.
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                    {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open(self, url):
        self.driver.get(url)

    def errors(self):
        return [entry['message'] for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE']

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
