"""A page of another origin in headless Chromium against the API: it can
neither change a device nor read a feed. The page comes from a second
loopback address; a rebound name is played by Chromium's host resolver.

Usage: python3 test_cross_origin.py PATH-TO-EMULATOR
"""

import functools
import http.server
import os
import sys
import threading
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'console'))
from console_fixture import Browser, Controller, Emulator, wait_until  # noqa: E402

PROGRAM = None
FIRST = '127.0.35.1'
API_ADDRESS = '127.0.35.100'
API_PORT = 18035
PAGE_ADDRESS = '127.0.35.9'


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class CrossOriginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator(PROGRAM, FIRST, 1, API_ADDRESS, API_PORT)
        handler = functools.partial(QuietHandler, directory=os.path.join(HERE, 'cross_origin'))
        cls.pages = http.server.ThreadingHTTPServer((PAGE_ADDRESS, 0), handler)
        threading.Thread(target=cls.pages.serve_forever, daemon=True).start()
        cls.browser = Browser(flags=[f'--host-resolver-rules=MAP rebound.example {API_ADDRESS}'])

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.pages.shutdown()
        cls.pages.server_close()
        cls.emulator.stop()

    def fingerprint(self):
        api = self.emulator
        return (api.request('GET', '/devices/1/snapshot'), api.request('GET', '/devices/1/faults'),
                api.request('GET', '/devices/1/journal?limit=100000')['events'],
                api.request('GET', '/devices/1/meters/1/level'),
                api.request('GET', '/devices')['devices'][0]['open'])

    def test_a_page_of_another_origin_changes_and_reads_nothing(self):
        controller = Controller(FIRST)
        self.addCleanup(controller.close)
        controller.exchange('%slabel,0,1,Mine')
        before = self.fingerprint()
        page = f'http://{PAGE_ADDRESS}:{self.pages.server_address[1]}/attack.html'
        self.browser.open(f'{page}?api=http://{API_ADDRESS}:{API_PORT}')
        results = wait_until('the page to finish its attempts',
                             lambda: self.browser.js('return window.results ?? null'), timeout=120)
        self.assertEqual(len(results['fetches']), 32)
        for attempt in results['fetches']:
            with self.subTest(**{k: attempt[k] for k in ('method', 'path', 'type', 'mode')}):
                # A fetch either fails or gets 403 or an opaque answer with nothing in it.
                self.assertNotIn(attempt.get('status'), range(200, 300))
                self.assertNotIn('devices', attempt.get('text', ''))
                self.assertNotIn('routing', attempt.get('text', ''))
        for socket in results['sockets']:
            with self.subTest(path=socket['path']):
                self.assertFalse(socket['opened'])
                self.assertEqual(socket['messages'], [])
        self.assertEqual(self.fingerprint(), before)
        # No fault came in: the controller is still acknowledged on the same connection.
        self.assertEqual(controller.exchange('%sgain,0,1,0,0,0'), ':sgain,0,0,1,0,0,0')

    def test_a_rebound_name_gets_no_console_and_no_data(self):
        for path in ('/', '/devices', '/console/index.html'):
            with self.subTest(path=path):
                self.browser.open(f'http://rebound.example:{API_PORT}{path}')
                text = self.browser.js('return document.body.innerText')
                self.assertIn('does not answer to the host', text)
                self.assertNotIn('K41-00039', text)

    def test_the_console_of_the_same_origin_still_works(self):
        self.browser.open(f'http://{API_ADDRESS}:{API_PORT}/')
        wait_until('the console to list the device', lambda: self.browser.js(
            "return document.body.innerText.includes('K41-00039')"))


if __name__ == '__main__':
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
