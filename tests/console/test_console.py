"""The web console in a real browser against the real emulator, checked as a user sees it."""

import argparse
import json
import os
import sys
import time
import unittest

from console_fixture import Browser, Controller, Emulator, wait_until

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

PROGRAM = None
FIRST = '127.0.44.1'
API_ADDRESS = '127.0.44.100'
API_PORT = 8744

VISIBLE_JOURNAL_TEXTS = """
return [...document.querySelectorAll('#journal-list .jrow:not([hidden]) .c-text')].map((e) => e.textContent);
"""


class ConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator(PROGRAM, FIRST, 3, API_ADDRESS, API_PORT)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.emulator.stop()

    def setUp(self):
        self.controllers = []

    def tearDown(self):
        for controller in self.controllers:
            controller.close()
        errors = [e for e in self.browser.errors() if 'favicon' not in e]
        self.assertEqual(errors, [], 'the page logged errors')

    def controller(self, device):
        controller = Controller(self.emulator.address(device))
        self.controllers.append(controller)
        return controller

    def go(self, fragment):
        self.browser.open(f'{self.emulator.api}/#{fragment}')

    def wait_live(self):
        wait_until('the live badge', lambda: self.browser.js(
            "return document.querySelector('.live-badge')?.dataset.status === 'live'"))

    def cell_texts(self, table_id):
        return self.browser.js(
            "return [...document.querySelectorAll(`#${arguments[0]} td`)].map((td) => td.textContent);", table_id)

    def test_device_list_shows_every_device_and_filters(self):
        self.go('/devices')
        self.wait_live()
        addresses = [self.emulator.address(n) for n in (1, 2, 3)]

        def rows():
            return self.browser.js("""
                return [...document.querySelectorAll('#devices tbody tr')].filter((tr) => !tr.hidden)
                    .map((tr) => [...tr.cells].map((td) => td.textContent));""")

        shown = wait_until('three devices', lambda: (r := rows()) and len(r) == 3 and r)
        self.assertEqual([row[1] for row in shown], addresses)
        self.assertEqual([row[0] for row in shown], ['1', '2', '3'])

        box = self.browser.driver.find_element(By.ID, 'device-filter')
        box.send_keys(addresses[1])
        wait_until('the filter to leave device 2', lambda: [r[1] for r in rows()] == [addresses[1]])
        box.clear()
        box.send_keys('x')
        wait_until('the filter to hide every device', lambda: rows() == [])
        box.clear()
        box.send_keys(' ')
        wait_until('every device back', lambda: len(rows()) == 3)

        controller = self.controller(3)
        controller.exchange('%sgain,0,1,-1,0,0')
        wait_until('the line count of device 3 to follow live',
                   lambda: any(r[0] == '3' and r[5] == '1' for r in rows()))

    def test_controller_line_appears_in_the_journal_within_a_second(self):
        controller = self.controller(1)
        self.go('/devices/1/journal')
        self.wait_live()
        line = f'%slabel,0,3,journal {time.monotonic_ns()}'
        start = time.monotonic()
        controller.send(line)
        wait_until('the line in the journal', lambda: line in self.browser.js(VISIBLE_JOURNAL_TEXTS), timeout=5)
        elapsed = time.monotonic() - start
        print(f'line shown in the journal {elapsed * 1000:.0f} ms after it was sent', file=sys.stderr)
        self.assertLess(elapsed, 1.0)
        acknowledgement = controller.ack()
        self.assertIn(acknowledgement + '\\r', self.browser.js(VISIBLE_JOURNAL_TEXTS))

        word = self.browser.driver.find_element(By.ID, 'journal-word')
        word.send_keys('%SLABEL')
        wait_until('only label lines', lambda: (texts := self.browser.js(VISIBLE_JOURNAL_TEXTS))
                   and all(t.startswith('%slabel') for t in texts))
        word.clear()
        word.send_keys(' ')

    def test_journal_catches_up_on_what_came_while_another_tab_was_shown(self):
        controller = self.controller(1)
        before = f'%slabel,0,4,before {time.monotonic_ns()}'
        controller.exchange(before)
        self.go('/devices/1/journal')
        wait_until('the earlier line', lambda: before in self.browser.js(VISIBLE_JOURNAL_TEXTS))
        self.go('/devices/1/state/logs')
        away = f'%slabel,0,4,away {time.monotonic_ns()}'
        controller.exchange(away)
        self.go('/devices/1/journal')
        wait_until('both lines, in order', lambda: (texts := self.browser.js(VISIBLE_JOURNAL_TEXTS))
                   and before in texts and away in texts and texts.index(before) < texts.index(away))
        back = f'%slabel,0,4,back {time.monotonic_ns()}'
        controller.exchange(back)
        wait_until('a line pushed live again', lambda: back in self.browser.js(VISIBLE_JOURNAL_TEXTS))

    def test_connections_area_lists_the_controllers_mistakes(self):
        controller = self.controller(1)
        controller.exchange('%nosuchword,1')
        self.go('/devices/1/state/connections')
        wait_until('the unknown word in the diagnostics table',
                   lambda: 'unknown-word' in self.cell_texts('diagnostics'))

    def test_fault_added_on_the_page_changes_what_the_controller_receives(self):
        controller = self.controller(1)
        self.assertEqual(controller.exchange('%sgain,0,70,-3.5,0,0'), ':sgain,0,0,70,-3.5,0,0')
        self.go('/devices/1/faults')
        driver = self.browser.driver
        wait_until('the fault form', lambda: driver.find_elements(By.ID, 'fault-kind'))
        Select(driver.find_element(By.ID, 'fault-kind')).select_by_value('status-1')
        driver.find_element(By.ID, 'fault-word').send_keys('%sgain')
        driver.find_element(By.ID, 'fault-count').send_keys('1')
        driver.find_element(By.ID, 'fault-add').click()
        wait_until('the fault in the list', lambda: 'status-1' in self.cell_texts('faults'))

        self.assertEqual(controller.exchange('%slabel,0,1,untouched'), ':slabel,0,0,1,untouched')
        self.assertEqual(controller.exchange('%sgain,0,70,-3.5,0,0'), ':sgain,1,0,70,-3.5,0,0')
        self.assertEqual(controller.exchange('%sgain,0,70,-3.5,0,0'), ':sgain,0,0,70,-3.5,0,0')
        wait_until('the fault to show it fired once', lambda: self.browser.js(
            "return document.querySelector('#faults td.fired')?.textContent === '1'"))

        driver.find_element(By.ID, 'fault-clear-all').click()
        wait_until('no fault left', lambda: 'status-1' not in self.cell_texts('faults'))
        self.assertEqual(self.emulator.request('GET', '/devices/1/faults'), {'faults': []})

    def test_state_shows_a_label_the_controller_set_and_reset_clears_it(self):
        controller = self.controller(2)
        self.assertTrue(controller.exchange('%slabel,1,70,Lead Vocal').startswith(':slabel,0,'))
        self.go('/devices/2/state/modules')
        driver = self.browser.driver
        wait_until('the module buttons', lambda: driver.find_elements(By.CSS_SELECTOR, '[data-module="1"]'))
        driver.find_element(By.CSS_SELECTOR, '[data-module="1"]').click()
        wait_until('the label in the outputs of Mdl 2', lambda: 'Lead Vocal' in self.cell_texts('grid-outputs'))

        controller.exchange('%slabel,1,71,Backing')
        wait_until('a later label without reloading', lambda: 'Backing' in self.cell_texts('grid-outputs'))

        # A reset asks first; cancelling keeps everything.
        driver.find_element(By.ID, 'device-reset').click()
        wait_until('the reset question', lambda: driver.find_elements(By.ID, 'reset-cancel'))
        driver.find_element(By.ID, 'reset-cancel').click()
        wait_until('the question gone', lambda: not driver.find_elements(By.ID, 'reset-dialog'))
        outputs = self.emulator.request('GET', '/devices/2/state/routing')['modules'][1]['outputs']['rows']
        self.assertIn('Lead Vocal', [text for row in outputs for text in row])

        driver.find_element(By.ID, 'device-reset').click()
        wait_until('the reset question', lambda: driver.find_elements(By.ID, 'reset-confirm'))
        driver.find_element(By.ID, 'reset-confirm').click()
        wait_until('the labels gone after reset', lambda: 'Lead Vocal' not in self.cell_texts('grid-outputs'))

    def test_state_follows_a_controller_line_without_polling(self):
        driver = self.browser.driver
        self.go('/devices/2/state/mixer')
        wait_until('the mixer read', lambda: self.browser.js("return document.querySelector('#state-stamp').textContent"))
        # Every request the page makes from now on, with its answer's status.
        self.browser.js("""
            window.requestsSeen = [];
            const plainFetch = window.fetch;
            window.fetch = (path, init) => {
                const seen = { path: String(path), status: null };
                window.requestsSeen.push(seen);
                return plainFetch(path, init).then((response) => { seen.status = response.status; return response; });
            };
            window.location.hash = '#/devices/2/state/modules';""")
        wait_until('the module buttons', lambda: driver.find_elements(By.CSS_SELECTOR, '[data-module="1"]'))
        driver.find_element(By.CSS_SELECTOR, '[data-module="1"]').click()
        wait_until('the wait for the journal', lambda: self.browser.js(
            "return window.requestsSeen.some((r) => r.path.includes('/journal/wait?'))"))

        def state_reads():
            return self.browser.js("return window.requestsSeen.filter((r) => r.path.includes('/state/')).length")

        # Nothing happens: not a read every half second, at most the slow fallback one.
        before = state_reads()
        time.sleep(2)
        self.assertLessEqual(state_reads() - before, 1)

        label = f'Wait {time.monotonic_ns() % 10000}'
        self.controller(2).exchange(f'%slabel,1,72,{label}')
        wait_until('the label in the outputs of Mdl 2', lambda: label in self.cell_texts('grid-outputs'))
        seen = self.browser.js("return window.requestsSeen")
        answered = [i for i, r in enumerate(seen) if '/journal/wait?' in r['path'] and r['status'] == 200]
        self.assertTrue(answered, 'a wait answered by the line')
        self.assertTrue(any('/state/routing' in r['path'] for r in seen[answered[0]:]), 'the state read after it')

    def test_lines_sent_from_the_page_show_their_acknowledgements(self):
        self.go('/devices/3/send')
        driver = self.browser.driver
        wait_until('the send form', lambda: driver.find_elements(By.ID, 'send-lines'))
        box = driver.find_element(By.ID, 'send-lines')
        box.send_keys('%slabel,0,5,From the page\n%sgain,1,977,0,0,0')
        driver.find_element(By.ID, 'send-button').click()

        def rows():
            return self.browser.js("""
                return [...document.querySelectorAll('#send-acks tr')].map((tr) =>
                    [...tr.cells].map((td) => td.textContent).concat(tr.className));""")

        shown = wait_until('both acknowledgements', lambda: (r := rows()) and len(r) == 2 and r)
        self.assertEqual(shown, [['%sgain,1,977,0,0,0', ':sgain,1,1,977,0,0,0', 'failed', 'failed'],
                                 ['%slabel,0,5,From the page', ':slabel,0,0,5,From the page', 'ok', '']])
        self.assertEqual(box.get_attribute('value'), '')
        inputs = self.emulator.request('GET', '/devices/3/state/routing')['modules'][0]['inputs']['rows']
        self.assertEqual(inputs[1][5], 'From the page')
        journal = self.emulator.request('GET', '/devices/3/journal?connection=-1&kind=line')['events']
        self.assertIn('%slabel,0,5,From the page', [event.get('text') for event in journal])

    def test_channel_search_finds_a_channel_by_name_or_number(self):
        controller = self.controller(2)
        controller.exchange('%slabel,0,70,Snare Top')
        self.go('/devices/2/state/modules')
        driver = self.browser.driver
        wait_until('the search box', lambda: driver.find_elements(By.ID, 'channel-search'))
        found_cells = "return [...document.querySelectorAll('#grid-inputs td.found')].map((td) => td.textContent);"
        module_shown = "return document.querySelector('.area.modules .segments .seg.on')?.textContent;"
        for query, expected in (('snare t', ['70', 'Snare Top']), ('130', ['130', '']), ('7', ['7', ''])):
            with self.subTest(query=query):
                box = driver.find_element(By.ID, 'channel-search')
                box.clear()
                box.send_keys(query)
                wait_until('the channel marked', lambda: self.browser.js(found_cells)[:2] == expected)
                module = {'70': 'Mdl 2', '130': 'Mdl 3', '7': 'Mdl 1'}[expected[0]]
                self.assertEqual(self.browser.js(module_shown), module)
        box.clear()
        box.send_keys('no channel has this name')
        wait_until('nothing found', lambda: 'no such channel' in self.browser.js(
            "return document.getElementById('channel-results').textContent;"))

    def test_a_meter_without_a_level_shows_no_number(self):
        self.emulator.request('POST', '/devices/3/reset', {})
        self.go('/devices/3/state/meters')
        values = "return [...document.querySelectorAll('.meter-bar .value')].map((e) => e.textContent);"
        wait_until('both meters drawn', lambda: self.browser.js(values) == ['no level', 'no level'])
        self.emulator.request('PUT', '/devices/3/meters/1/level', {'level': '-12.5'})
        wait_until('the level shown', lambda: self.browser.js(values) == ['-12.5 dB', '-12.5 dB'])

    def test_snapshot_download_and_upload_bring_a_label_back(self):
        controller = self.controller(2)
        controller.exchange('%slabel,0,9,From snapshot')
        self.go('/devices/2/state/modules')
        driver = self.browser.driver
        wait_until('the label', lambda: 'From snapshot' in self.cell_texts('grid-inputs'))
        driver.find_element(By.ID, 'snapshot-download').click()
        path = os.path.join(self.browser.downloads, 'device-2-snapshot.json')
        wait_until('the snapshot file', lambda: os.path.exists(path) and os.path.getsize(path) > 0)
        with open(path, encoding='utf-8') as file:
            self.assertEqual(json.load(file)['snapshot'], 1)

        self.emulator.request('POST', '/devices/2/reset', {})
        wait_until('the label gone', lambda: 'From snapshot' not in self.cell_texts('grid-inputs'))
        driver.find_element(By.ID, 'snapshot-file').send_keys(path)
        wait_until('the label back from the snapshot', lambda: 'From snapshot' in self.cell_texts('grid-inputs'))

    def test_controller_markup_is_shown_as_text_and_runs_nothing(self):
        label = '<script>window.ranScript = 1</script><img src=x onerror="window.ranImage = 1">'
        controller = self.controller(3)
        controller.exchange(f'%slabel,0,2,{label}')
        for fragment, shows in (
                ('/devices/3/state/modules', lambda: label in self.cell_texts('grid-inputs')),
                ('/devices/3/state/logs', lambda: self.browser.js(
                    "return document.getElementById('log-rxlb')?.textContent ?? ''").find(label) >= 0),
                ('/devices/3/journal', lambda: any(label in t for t in self.browser.js(VISIBLE_JOURNAL_TEXTS)))):
            self.go(fragment)
            wait_until(f'the label as text on {fragment}', shows)
            time.sleep(0.3)  # give a wrongly inserted image the time to fail and fire
            ran = self.browser.js("""
                return {script: window.ranScript ?? null, image: window.ranImage ?? null,
                        elements: document.querySelectorAll('#main img, #main script').length};""")
            self.assertEqual(ran, {'script': None, 'image': None, 'elements': 0}, fragment)


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument('--emulator', required=True)
    arguments, rest = parser.parse_known_args()
    PROGRAM = arguments.emulator
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == '__main__':
    main()
