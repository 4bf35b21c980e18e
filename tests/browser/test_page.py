#!/usr/bin/python3
"""The game's web page in headless chromium, held against the game run natively over the
same keys (tests/browser/script_run.cpp): the pictures pixel for pixel, the saved files
byte for byte. The checks run in order on one browser profile, as one person would use
the page: later ones build on the saves of earlier ones.

    test_page.py SITE_FOLDER SCRIPT_RUN [CHECK ...] [--screenshot PNG]

Named checks run alone, in the order given, after start_screen (which opens the page);
with none named, all of them run. Prints a line a check and 'N passed, N failed';
exits non-zero when any failed."""
import base64
import hashlib
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
from devtools import Failure  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMPLATE = os.path.join(SOURCE, 'data', 'ZIRVAN2.IND')
SERVE = os.path.join(SOURCE, 'web', 'serve.py')
HOSTILE = os.path.join(SOURCE, 'tests', 'fuzz', 'corpus', 'broken_bad_number.ind')
# The code page's upper half, for reading the native reports.
CP437 = bytes(range(128, 256)).decode('cp437')


def write_png(path, rgb):
    rows = b''.join(b'\0' + rgb[y * 1920:(y + 1) * 1920] for y in range(480))
    chunk = lambda kind, data: (struct.pack('>I', len(data)) + kind + data +
                                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 640, 480, 8, 2, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def window_taps(size, picture_size):
    """How the window lays a picture side of picture_size pixels on size screen pixels:
    for each screen pixel, the picture pixel it shows and the weight out of 256 of the
    next one mixed in (none at a whole factor)."""
    factor = -(-size // picture_size)  # the next whole factor
    ratio = factor * picture_size / size
    last = factor * picture_size - 1
    taps = []
    for i in range(size):
        u = min(max((i + 0.5) * ratio - 0.5, 0.0), float(last))
        below = min(int(u), last)
        above = min(below + 1, last)
        weight = min(int((u - below) * 256 + 0.5), 256) if above // factor != below // factor else 0
        taps.append((below // factor, weight))
    return taps


def scaled_as_window(rgb, width, height):
    """The 640x480 RGB picture on width x height screen pixels as the window shows it:
    blown up by the next whole factor and brought down with linear filtering."""
    columns = window_taps(width, 640)
    across = {}  # picture rows mixed across, each channel times 256

    def mixed_row(y):
        if y not in across:
            line = rgb[y * 1920:(y + 1) * 1920]
            across[y] = [line[3 * c + k] * (256 - w) + line[3 * min(c + 1, 639) + k] * w
                         for c, w in columns for k in range(3)]
        return across[y]
    rows = {}
    for tap in window_taps(height, 480):
        if tap not in rows:
            y, w = tap
            rows[tap] = bytes((t * (256 - w) + b * w + 32768) >> 16
                              for t, b in zip(mixed_row(y), mixed_row(min(y + 1, 479))))
    return b''.join(rows[tap] for tap in window_taps(height, 480))


# Screens the page is tried on: a phone upright and on its side, a desktop screen at
# one and two device pixels a page pixel. Width, height, device pixels, touch, and the
# whole factor the picture takes (None: it fills the space between whole factors).
SCREENS = [
    (390, 844, 3, True, None),
    (844, 390, 3, True, None),
    (1280, 800, 1, False, None),
    (1280, 800, 2, False, 3),
]
# The on-screen keys a game needs: the digits of the moves, the counts of players and
# a hop, Enter, the menu's letters, and the page's own buttons.
NEEDED_KEYS = ['[data-touche="%d"]' % ord(c) for c in '012345679\rNSCU?Q'] + \
    ['#telecharger', '#importer', '#plein-ecran']


def slow_compile(milliseconds):
    """A script for a new document: the program's code compiled that much later."""
    return ("for (const name of ['compileStreaming', 'instantiateStreaming']) {"
            " const compile = WebAssembly[name];"
            " WebAssembly[name] = (...given) =>"
            "  new Promise((later) => setTimeout(later, %d)).then(() => compile(...given)); }" % milliseconds)


# Where the page draws the game's first picture before the program runs: the
# benchmark's window, wider and taller ones between whole factors and at a whole
# factor, and one of 1.5 device pixels a pixel (width, height, device pixels a pixel).
EARLY_SIZES = [(1000, 760, 1), (1280, 900, 1), (1650, 1100, 1), (900, 700, 1.5)]
# Takes the canvas as the page drew it (window[name]), and from web/page.js on, the
# canvas right after the program's first picture (window.afterFirst).
TAKE_CANVAS = """(() => {
    const take = () => { const c = document.getElementById('ecran');
                         return { width: c.width, height: c.height,
                                  data: c.getContext('2d').getImageData(0, 0, c.width, c.height).data }; };
    window.%s = take();
    const watch = () => {
        if (!Module.zirvanelPage) return setTimeout(watch, 1);
        const paint = Module.zirvanelPage.paint;
        Module.zirvanelPage.paint = function () {
            paint.apply(this, arguments);
            if (!window.afterFirst) window.afterFirst = take();
        };
    };
    watch();
    return !Module.calledRun;
})()"""
# The bytes that differ between the two canvases, or why they cannot be compared.
CANVAS_DIFFERENCE = """(() => {
    const a = window.early, b = window.afterFirst;
    if (!b) return 'no picture of the program';
    if (a.width !== b.width || a.height !== b.height)
        return a.width + 'x' + a.height + ' then ' + b.width + 'x' + b.height;
    let differ = 0;
    for (let i = 0; i < a.data.length; ++i) if (a.data[i] !== b.data[i]) ++differ;
    return differ;
})()"""
EARLY_SHOWN = "performance.getEntriesByName('zirvanel-first-frame').length > 0"


class Native:
    """The game on the scripted backend, in folders of its own."""

    def __init__(self, tool, scratch):
        self.tool = tool
        self.scratch = scratch
        self.runs = 0
        plan = os.popen('%s plan' % tool).read().split('\n')
        self.keys = dict(line.split(' ', 1) for line in plan if line)
        if set(self.keys) != {'step', 'hop', 'tapstep', 'clickstep', 'taphop'}:
            raise Failure('the native planner gave no moves')

    def folder(self, *extra):
        """A new folder holding the template and the given (name, bytes) files."""
        self.runs += 1
        path = os.path.join(self.scratch, 'native-%d' % self.runs)
        os.mkdir(path)
        shutil.copy(TEMPLATE, path)
        for name, data in extra:
            open(os.path.join(path, name), 'wb').write(data)
        return path

    def run(self, folder, keys, ahead=False):
        key_file = os.path.join(self.scratch, 'keys')
        open(key_file, 'wb').write(keys.encode('cp437'))
        out = os.path.join(self.scratch, 'out')
        log = os.path.join(self.scratch, 'native.log')  # what the game writes to standard error
        if os.system('%s run %s %s %s %s 2>>%s' % (self.tool, folder, key_file, out, 'ahead' if ahead else '', log)) != 0:
            raise Failure('the native run failed')
        state = dict(line.split(' ', 1) for line in open(out + '.txt').read().split('\n') if line)
        return open(out + '.rgb', 'rb').read(), state


class Checks:
    def __init__(self, site, tool, screenshot):
        self.scratch = tempfile.mkdtemp(prefix='zirvanel-browser-')
        self.failures = os.path.join(self.scratch, 'failures')
        self.native = Native(tool, self.scratch)
        self.site = site
        self.screenshot = screenshot
        self.server, self.address = devtools.serve(site)
        try:
            self.browser = devtools.Browser()
        except BaseException:
            self.server.shutdown()
            shutil.rmtree(self.scratch, ignore_errors=True)
            raise
        self.saved = None  # the bytes of the native game's save

    def close(self):
        self.browser.close()
        self.server.shutdown()
        if not os.path.isdir(self.failures):
            shutil.rmtree(self.scratch, ignore_errors=True)

    def same_picture(self, expected, what):
        got = self.browser.picture()
        if got == expected:
            return
        os.makedirs(self.failures, exist_ok=True)
        stem = os.path.join(self.failures, what.replace(' ', '_'))
        write_png(stem + '-page.png', got)
        write_png(stem + '-native.png', expected)
        keep = os.environ.get('ZIRVANEL_BROWSER_FAILURES')
        if keep:
            shutil.copytree(self.failures, keep, dirs_exist_ok=True)
        wrong = sum(1 for i in range(0, len(got), 3) if got[i:i + 3] != expected[i:i + 3])
        raise Failure('%s: %d pixels differ from the native game (pictures: %s-*.png)' % (what, wrong, stem))

    def same(self, got, expected, what):
        if got != expected:
            raise Failure('%s: %r, expected %r' % (what, got, expected))

    # ---- The checks.
    def start_screen(self):
        """The start screen and the help screen, pixel for pixel as the native game."""
        self.browser.open(self.address)
        start, _ = self.native.run(self.native.folder(), '')
        self.same_picture(start, 'start screen')
        self.browser.type('?')
        help_screen, _ = self.native.run(self.native.folder(), '?')
        self.same_picture(help_screen, 'help screen')

    def three_players(self):
        """Three players, accented names, a step (NumLock on), a hop (NumLock off), an undo."""
        names = 'N3\rZoé\rÉric\rLuc\rx'
        self.browser.type(names)
        self.browser.keypad(self.native.keys['step'], numlock=True)
        self.browser.keypad(self.native.keys['hop'], numlock=False)
        keys = names + self.native.keys['step'] + self.native.keys['hop']
        hopped, after_hop = self.native.run(self.native.folder(), keys)
        self.same(after_hop['current'], '3', 'the player after the hop')
        self.same_picture(hopped, 'after the hop')
        if self.screenshot:
            shot = self.browser.send('Page.captureScreenshot', format='png')
            open(self.screenshot, 'wb').write(base64.b64decode(shot['data']))
        self.browser.type('u')
        undone, state = self.native.run(self.native.folder(), keys + 'u')
        self.same(state['players'], '3', 'the number of players')
        self.same(bytes.fromhex(state['name1']), 'Zoé'.encode('cp437'), 'the first name')
        self.same(bytes.fromhex(state['name2']), 'Éric'.encode('cp437'), 'the second name')
        self.same(state['current'], '2', 'the player after the undo')
        _, stepped = self.native.run(self.native.folder(), names + self.native.keys['step'])
        self.same(state['holes'], stepped['holes'], 'the board after the undo')
        self.same_picture(undone, 'after the undo')
        self.game_keys = keys + 'u'

    def save_reload_load(self):
        """A save, the browser killed at once and started again, then a reload of the page:
        each time the game loaded back with the same board."""
        self.browser.type('s')
        self.browser.type('partie.ind\r')
        folder = self.native.folder()
        saved_picture, _ = self.native.run(folder, self.game_keys + 'spartie.ind\r')
        self.same_picture(saved_picture, 'after the save')
        self.saved = open(os.path.join(folder, 'PARTIE.IND'), 'rb').read()
        loaded, state = self.native.run(self.native.folder(('PARTIE.IND', self.saved)), 'cpartie.ind\r')
        _, before = self.native.run(self.native.folder(), self.game_keys)
        self.same(state['holes'], before['holes'], 'the board loaded back natively')
        self.browser.crash_and_restart()
        self.browser.open(self.address)
        self.browser.type('cpartie.ind\r')
        self.same_picture(loaded, 'the game loaded after a browser restart')
        self.browser.reload()
        self.browser.type('cpartie.ind\r')
        self.same_picture(loaded, 'the game loaded after a reload')

    def download(self):
        """Télécharger gives the saved game's very bytes, and those of REPRISE.IND, the
        game kept at the last undo: the same as the save made right after it."""
        self.browser.click('#telecharger')
        self.browser.wait_for("document.getElementById('fichiers').open", 'the list of saved games')
        names = self.browser.evaluate("Array.from(document.querySelectorAll('#liste-parties a'), a => a.download)")
        self.same(names, ['PARTIE.IND', 'REPRISE.IND'], 'the saved games offered')
        for i, name in enumerate(names):
            self.browser.click('#liste-parties li:nth-child(%d) a' % (i + 1))
            target = os.path.join(self.browser.downloads, name)
            deadline = time.time() + 20
            while not os.path.exists(target) and time.time() < deadline:
                time.sleep(0.05)
            if not os.path.exists(target):
                raise Failure('the download of %s did not arrive' % name)
            time.sleep(0.2)
            self.same(open(target, 'rb').read(), self.saved, 'the downloaded ' + name)
        self.browser.click('#fermer')

    def hostile_import(self):
        """A broken file imported under a saved game's name: stored beside it, refused as the
        native game refuses it (its report), and the earlier save intact."""
        upload = os.path.join(self.scratch, 'PARTIE.IND')
        hostile = open(HOSTILE, 'rb').read()
        open(upload, 'wb').write(hostile)
        node = self.browser.send('DOM.getDocument')['root']['nodeId']
        node = self.browser.send('DOM.querySelector', nodeId=node, selector='#importer-fichier')['nodeId']
        self.browser.send('DOM.setFileInputFiles', nodeId=node, files=[upload])
        self.browser.wait_for("document.getElementById('message').textContent.includes('PARTIE-2.IND')",
                              'the import to be stored under a new name')
        self.browser.reload()  # back to the start menu
        self.browser.type('c')
        self.browser.type('partie-2.ind\r')
        folder = self.native.folder(('PARTIE.IND', self.saved), ('PARTIE-2.IND', hostile))
        refused, state = self.native.run(folder, 'cpartie-2.ind\r')
        if state['ended'] == 'yes':
            report = bytes.fromhex(state['report']).decode('cp437')
            if not report:
                raise Failure('the native game ended without a report')
            self.browser.wait_for("!document.getElementById('fin').hidden", 'the end of the program on the page')
            self.same(self.browser.evaluate("document.getElementById('fin-rapport').textContent"), report,
                      'the report on the page')
            self.browser.click('#recommencer')
            time.sleep(0.2)
            self.browser.wait_for("performance.getEntriesByName('zirvanel-first-frame').length > 0",
                                  'the page started again')
            self.browser.wait_idle()
            after, _ = self.native.run(self.native.folder(), '')
        else:
            self.same_picture(refused, 'the refusal of the broken file')
            self.browser.type('exit\r')
            after, _ = self.native.run(folder, 'cpartie-2.ind\rexit\r')
        kept = self.browser.evaluate("Array.from(FS.readFile('/parties/PARTIE.IND'))")
        self.same(bytes(kept), self.saved, 'the earlier save after the import')
        self.same_picture(after, 'the start screen after the refusal')

    def closing_screen(self):
        """A good file imported and loaded, its last move, the victory, and the closing
        screen drawing its lines with the page alive, until a key brings the start back."""
        b = self.browser
        folder = self.native.folder()
        ending = os.popen('%s ending %s' % (self.native.tool, folder)).read().strip()
        if not ending:
            raise Failure('the native game wrote no nearly finished game')
        game = open(os.path.join(folder, 'FIN.IND'), 'rb').read()
        upload = os.path.join(self.scratch, 'fin.ind')
        open(upload, 'wb').write(game)
        node = b.send('DOM.getDocument')['root']['nodeId']
        node = b.send('DOM.querySelector', nodeId=node, selector='#importer-fichier')['nodeId']
        b.send('DOM.setFileInputFiles', nodeId=node, files=[upload])
        b.wait_for("document.getElementById('message').textContent.includes('FIN.IND')", 'the import')
        keys = 'cfin.ind\r' + ending
        b.type('cfin.ind\r')
        b.keypad(ending)
        victory, _ = self.native.run(self.native.folder(('FIN.IND', game)), keys)
        self.same_picture(victory, 'the victory')
        b.press_letter('x')
        # The lines go on while the page keeps painting frames and answering.
        frames = b.evaluate("new Promise(done => { let n = 0; const count = () => { ++n; requestAnimationFrame(count); };"
                            " requestAnimationFrame(count); setTimeout(() => done(n), 500); })")
        first = b.picture()
        time.sleep(0.2)
        if frames < 2 or b.picture() == first or first == victory:
            raise Failure('the closing screen does not draw while the page lives (%d frames)' % frames)
        b.press_letter('y')
        b.wait_idle()
        start, _ = self.native.run(self.native.folder(('FIN.IND', game)), keys + 'xy')
        self.same_picture(start, 'the start screen after the closing screen')

    def saved_games_list(self):
        """The list of saved games reached by Tab and Enter; while it is open the keys are
        its own, Escape and a click beside it close it, and a save is deleted once the
        question is answered yes, for good."""
        b = self.browser
        start, _ = self.native.run(self.native.folder(), '')
        is_open = "document.getElementById('fichiers').open"
        for _ in range(40):
            if b.evaluate("document.activeElement.id") == 'telecharger':
                break
            b.press('Tab', 'Tab', 9)
        b.press('Enter', 'Enter', 13, '\r')
        b.wait_for(is_open, 'the list opened by the keyboard')
        b.type('q')  # the game's quit, behind the list
        b.press('Escape', 'Escape', 27)
        b.wait_for('!' + is_open, 'Escape to close the list')
        self.same(b.evaluate("document.getElementById('fin').hidden"), True, 'the game after a key typed in the list')
        self.same_picture(start, 'the start screen after the list')

        b.click('#telecharger')
        b.wait_for(is_open, 'the list')
        b.click_point(3, 3)
        b.wait_for('!' + is_open, 'a click beside the list to close it')

        names = "Array.from(document.querySelectorAll('#liste-parties a'), a => a.download)"
        b.click('#telecharger')
        b.wait_for(is_open, 'the list')
        before = b.evaluate(names)
        if 'PARTIE-2.IND' not in before:
            raise Failure('the imported file is not in the list: %r' % before)
        item = "#liste-parties li:nth-child(%d) " % (before.index('PARTIE-2.IND') + 1)
        b.click(item + '.supprimer')
        b.click(item + '.non')
        self.same(b.evaluate(names), before, 'the list after a deletion answered no')
        b.click(item + '.supprimer')
        b.click(item + '.oui')
        kept = [name for name in before if name != 'PARTIE-2.IND']
        b.wait_for("%s.length === %d" % (names, len(kept)), 'the deleted save to leave the list')
        self.same(b.evaluate(names), kept, 'the list after the deletion')
        b.press('Escape', 'Escape', 27)
        b.reload()
        self.same(b.evaluate("FS.readdir('/parties').filter(n => n.endsWith('.IND')).sort()"),
                  sorted(kept + ['ZIRVAN2.IND']), 'the saved games after a reload')
        self.same(bytes(b.evaluate("Array.from(FS.readFile('/parties/PARTIE.IND'))")), self.saved,
                  'the save kept beside the deleted one')

    def french_keyboard(self):
        """On a French keyboard, the top row's keys without Shift: digits in the count and
        the moves, their own characters (é) in a name."""
        b = self.browser
        b.reload()
        b.type('N')
        b.french_top_row('2')
        b.type('\r')
        b.french_top_row('2')  # é, in the first name, in the text field
        b.type('Zo\r')
        # The second name typed on the page itself, the text field left (a click on the
        # picture leaves it so).
        b.evaluate("document.activeElement.blur()")
        b.type('B')
        b.french_top_row('2')
        b.type('\rx')
        b.french_top_row(self.native.keys['tapstep'])
        played, state = self.native.run(self.native.folder(), 'N2\réZo\rBé\rx' + self.native.keys['tapstep'])
        self.same(bytes.fromhex(state['name2']), 'Bé'.encode('cp437'), 'the second name natively')
        self.same(state['current'], '2', 'the player after the move')
        self.same_picture(played, 'the move on the top row')

    def keypad_taps(self):
        """On a phone held upright: the picture takes the width, the keypad sits below it,
        and a game is set up with the text field and played by taps."""
        b = self.browser
        b.send('Emulation.setDeviceMetricsOverride', width=390, height=844, deviceScaleFactor=3, mobile=True)
        b.send('Emulation.setTouchEmulationEnabled', enabled=True, maxTouchPoints=5)
        b.reload()
        layout = b.evaluate("""(() => {
            const c = document.getElementById('ecran').getBoundingClientRect();
            const p = document.getElementById('pave').getBoundingClientRect();
            return {width: c.width, bottom: c.bottom, pad: p.top, field: !document.getElementById('saisie').hidden};
        })()""")
        if not (layout['width'] > 380 and layout['pad'] >= layout['bottom'] and not layout['field']):
            raise Failure('the phone layout is wrong: %r' % layout)
        b.tap('[data-touche="78"]')  # N
        b.tap('[data-touche="50"]')  # 2 players
        b.tap('[data-touche="13"]')
        self.same(b.evaluate("document.activeElement === document.getElementById('texte')"), True,
                  'the text field, with the focus, once the game asks for a name')
        for line in ('Ana', 'Bob'):
            b.send('Input.insertText', text=line)
            b.tap('[data-touche="13"]')
        self.same(b.evaluate("[document.activeElement === document.getElementById('texte'),"
                             " document.getElementById('saisie').hidden]"), [False, True],
                  'the text field, focused and shown, after the names')
        b.tap('[data-touche="13"]')  # any key starts the game
        for digit in self.native.keys['tapstep']:
            b.tap('[data-touche="%d"]' % ord(digit))
        played, state = self.native.run(self.native.folder(), 'N2\rAna\rBob\r\r' + self.native.keys['tapstep'])
        self.same(state['current'], '2', 'the player after the tapped move')
        self.same_picture(played, 'the move played by taps')
        b.send('Emulation.clearDeviceMetricsOverride')
        b.send('Emulation.setTouchEmulationEnabled', enabled=False)

    def canvas_clicks(self):
        """A step played by mouse clicks on the picture, a hop by taps and a long press."""
        b = self.browser
        b.reload()
        b.evaluate("document.getElementById('ecran').addEventListener('contextmenu',"
                   " (e) => { window.menuKept = e.defaultPrevented; }), true")
        setup = 'N2\rAna\rBob\r\r'
        b.type(setup)
        fx, fy, tx, ty = (int(n) for n in self.native.keys['clickstep'].split())
        for x, y in ((fx, fy), (fx, fy), (tx, ty), (tx, ty)):
            b.click_picture(x, y)
        b.click_picture(630, 470, button='right')  # on no hole: nothing
        played, state = self.native.run(self.native.folder(), setup + self.native.keys['tapstep'])
        self.same(state['current'], '2', 'the player after the clicked move')
        self.same_picture(played, 'the move played by clicks')
        self.same(b.evaluate('window.menuKept'), True, "the browser's menu kept off the picture")

        # On a phone the picture is scaled by no whole factor.
        b.send('Emulation.setDeviceMetricsOverride', width=390, height=844, deviceScaleFactor=3, mobile=True)
        b.send('Emulation.setTouchEmulationEnabled', enabled=True, maxTouchPoints=5)
        b.reload()
        b.type(setup)
        hop = self.native.keys['taphop'].split()
        fx, fy, tx, ty = (int(n) for n in hop[:4])
        b.tap_picture(fx, fy)
        b.tap_picture(fx, fy)
        b.tap_picture(tx, ty, hold=0.8)
        played, state = self.native.run(self.native.folder(), setup + hop[4])
        _, walked_state = self.native.run(self.native.folder(), setup + hop[4].replace('0', ''))
        if walked_state['holes'] == state['holes']:
            raise Failure('the planned hop moves no piece')
        self.same_picture(played, 'the hop played by taps')
        b.send('Emulation.clearDeviceMetricsOverride')
        b.send('Emulation.setTouchEmulationEnabled', enabled=False)

    def screens(self):
        """On phones upright and on their side and on desktop screens: every key a game
        needs inside the screen and large enough for a finger, the picture as wide as an
        upright phone, on whole device pixels and drawn as the window draws it: even
        blocks at a whole factor, else blocks blended only where they meet."""
        b = self.browser
        start, _ = self.native.run(self.native.folder(), '')
        measure = """(() => {
            const box = (e) => { if (!e) return [0, 0, 0, 0];
                                 const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
            const keys = %s.map((s) => [s, box(document.querySelector(s))]);
            if (!document.getElementById('saisie').hidden) keys.push(['#texte', box(document.getElementById('texte'))]);
            const c = document.getElementById('ecran');
            return {keys: keys, view: [innerWidth, innerHeight], ratio: devicePixelRatio,
                    canvas: [c.width, c.height], shown: box(c)};
        })()""" % json.dumps(NEEDED_KEYS)
        try:
            for width, height, ratio, touch, whole in SCREENS:
                what = 'at %dx%d, %d device pixels a pixel' % (width, height, ratio)
                b.send('Emulation.setDeviceMetricsOverride', width=width, height=height, deviceScaleFactor=ratio,
                       mobile=touch)
                b.send('Emulation.setTouchEmulationEnabled', enabled=touch, maxTouchPoints=5)
                b.reload()
                page = b.evaluate(measure)
                # The keys again with the text field the game shows for a name.
                b.type('N2\r')
                asking = b.evaluate(measure)
                b.reload()
                if len(page['keys']) != len(NEEDED_KEYS) or len(asking['keys']) != len(NEEDED_KEYS) + 1:
                    raise Failure('%s: the text field shown while the game asks for no text, or not while it asks' %
                                  what)
                outside = [key for key, (left, top, right, bottom) in page['keys'] + asking['keys']
                           if left < 0 or top < 0 or right > width or bottom > height or
                           right - left < 44 or bottom - top < 44]
                if outside:
                    raise Failure('%s: keys missing, outside the screen or smaller than 44 pixels: %s' % (what, outside))
                across, down = page['canvas']
                left, top, right, bottom = (round(v * ratio, 2) for v in page['shown'])
                if (abs(right - left - across) > 0.1 or abs(bottom - top - down) > 0.1 or
                        abs(left - round(left)) > 0.1 or abs(top - round(top)) > 0.1):
                    raise Failure('%s: the canvas (%dx%d) is not on whole device pixels: %r' %
                                  (what, across, down, page['shown']))
                if whole and (across, down) != (640 * whole, 480 * whole):
                    raise Failure('%s: the picture is %dx%d, not at %d times' % (what, across, down, whole))
                if width < height and abs(across - width * ratio) > 1:
                    raise Failure('%s: the picture is %d device pixels wide on a phone of %d' %
                                  (what, across, width * ratio))
                shown = b.canvas_pixels("document.getElementById('ecran')")
                expected = scaled_as_window(start, across, down)
                if shown != expected:
                    wrong = sum(1 for i in range(0, len(shown), 3) if shown[i:i + 3] != expected[i:i + 3])
                    raise Failure('%s: %d of the canvas pixels differ from the window\'s picture' % (what, wrong))
        finally:
            b.send('Emulation.clearDeviceMetricsOverride')
            b.send('Emulation.setTouchEmulationEnabled', enabled=False)

    def reprise_reload(self):
        """A move, the page reloaded at once, then C and REPRISE.IND: the game as it stood,
        the file byte for byte the one a save would have written."""
        b = self.browser
        b.reload()
        setup = 'N2\rAna\rBob\r\r'
        b.type(setup)
        b.keypad(self.native.keys['tapstep'])
        b.reload()
        kept = bytes(b.evaluate("Array.from(FS.readFile('/parties/REPRISE.IND'))"))
        folder = self.native.folder()
        self.native.run(folder, setup + self.native.keys['tapstep'] + 'snow.ind\r')
        self.same(kept, open(os.path.join(folder, 'NOW.IND'), 'rb').read(), 'REPRISE.IND after the reload')
        b.type('creprise.ind\r')
        resumed, state = self.native.run(self.native.folder(('REPRISE.IND', kept)), 'creprise.ind\r')
        self.same(state['current'], '2', 'the player of the resumed game')
        self.same_picture(resumed, 'the game resumed after a reload')

    def two_tabs(self):
        """Two tabs at once: each keeps its own game (REPRISE.IND, REPRISE2.IND), neither
        puts back or removes the other's files, and one loads the other's kept game."""
        a = self.browser
        a.reload()
        b = a.new_tab()
        try:
            b.open(self.address)
            self.same([a.evaluate('Module.zirvanelKeptNumber'), b.evaluate('Module.zirvanelKeptNumber')], [1, 2],
                      'the kept games\' numbers of the two tabs')
            step = self.native.keys['tapstep']
            setup_a, setup_b = 'N2\rAna\rBob\r\r', 'N2\rCyd\rDan\r\r'
            a.send('Page.bringToFront')
            a.type(setup_a)
            b.send('Page.bringToFront')
            b.type(setup_b)
            # Each writes its game while its copy of the folder lacks the other's latest.
            a.send('Page.bringToFront')
            a.keypad(step)
            b.send('Page.bringToFront')
            b.keypad(step)
            a.send('Page.bringToFront')
            a.type('u')
            game_a, game_b = self.native.folder(), self.native.folder()
            self.native.run(game_a, setup_a + step + 'u' + 'snow.ind\r')
            self.native.run(game_b, setup_b + step + 'snow.ind\r')
            kept_a = open(os.path.join(game_a, 'NOW.IND'), 'rb').read()
            kept_b = open(os.path.join(game_b, 'NOW.IND'), 'rb').read()
            # B's file dialog finds the game A keeps, and loads it.
            b.send('Page.bringToFront')
            b.type('c')
            b.wait_for("FS.analyzePath('/parties/REPRISE.IND').exists && "
                       "Array.from(FS.readFile('/parties/REPRISE.IND')).join() === '%s'" %
                       ','.join(str(byte) for byte in kept_a), "the other tab's game in the file dialog")
            b.type('reprise.ind\r')
            # Natively under another name: the native game's own move keeps its game in REPRISE.IND.
            loaded, _ = self.native.run(self.native.folder(('A.IND', kept_a)), setup_b + step + 'ca.ind\r')
            # The loaded game reaches the picture once the page has painted it.
            deadline = time.time() + 20
            while b.picture() != loaded and time.time() < deadline:
                time.sleep(0.05)
            self.browser = b
            try:
                self.same_picture(loaded, "the other tab's game loaded")
            finally:
                self.browser = a
            b.reload()  # the folder read back from the storage
            stored = lambda name: bytes(b.evaluate("Array.from(FS.readFile('/parties/%s'))" % name))
            self.same(stored('REPRISE.IND'), kept_a, 'the game kept by the first tab')
            self.same(stored('REPRISE2.IND'), kept_b, 'the game kept by the second tab')
        finally:
            b.close_tab()
            a.send('Page.bringToFront')

    def quiet_start(self):
        """The page starts without an exception thrown before the program's first picture,
        not even one caught at once: the browser works out where each was thrown, which
        for a script compiled from its cache means reading the whole script again."""
        b = self.browser.new_tab()
        shown = "typeof performance !== 'undefined' && performance.getEntriesByName('zirvanel-program-frame').length > 0"
        thrown, looks, asked = [], {}, None
        try:
            b.send('Debugger.enable')
            b.send('Debugger.setPauseOnExceptions', state='all')
            b.post('Page.navigate', url=self.address)
            deadline = time.time() + 20
            while True:
                if time.time() > deadline:
                    raise Failure('no first frame while exceptions were watched')
                if asked is None:
                    asked = b.post('Runtime.evaluate', expression=shown)
                message = json.loads(b.socket.recv())
                if message.get('method') == 'Debugger.paused':
                    # Held where it was thrown: whether the picture was shown by then.
                    frames = message['params']['callFrames']
                    look = b.post('Debugger.evaluateOnCallFrame', callFrameId=frames[0]['callFrameId'], expression=shown)
                    looks[look] = ' < '.join(frame['functionName'] or '?' for frame in frames[:6])
                elif message.get('id') in looks:
                    if message.get('result', {}).get('result', {}).get('value') is not True:
                        thrown.append(looks[message['id']])
                    del looks[message['id']]
                    b.post('Debugger.resume')
                elif message.get('id') == asked:
                    if message.get('result', {}).get('result', {}).get('value') is True:
                        break
                    asked = None
                    time.sleep(0.01)
            b.send('Debugger.setPauseOnExceptions', state='none')
            b.send('Debugger.disable')
            b.wait_idle()
        finally:
            b.close_tab()
            self.browser.send('Page.bringToFront')
        self.same(thrown, [], 'the exceptions thrown before the first picture')

    def slow_code(self):
        """The program's code compiled long after the storage has answered: the saved games
        are read back all the same, the template whole, and a new game starts."""
        a = self.browser
        sync = "new Promise((done) => FS.syncfs(false, () => done(true)))"
        a.evaluate("FS.writeFile('/parties/LENT.IND', FS.readFile('/parties/ZIRVAN2.IND')), " + sync)
        b = a.new_tab()
        try:
            b.send('Page.addScriptToEvaluateOnNewDocument', source=slow_compile(500))
            b.open(self.address)
            self.same(b.evaluate("document.getElementById('message').textContent"), '', 'the status line')
            self.same(bytes(b.evaluate("Array.from(FS.readFile('/parties/ZIRVAN2.IND'))")), open(TEMPLATE, 'rb').read(),
                      'the template read back')
            if 'LENT.IND' not in b.evaluate("FS.readdir('/parties')"):
                raise Failure('the saved game of the other tab was not read back')
            b.send('Page.bringToFront')
            b.type('N2\rAna\rBob\r\r')
            self.browser, tab = b, self.browser
            try:
                started, _ = self.native.run(self.native.folder(), 'N2\rAna\rBob\r\r')
                self.same_picture(started, 'the new game with the code compiled late')
            finally:
                self.browser = tab
        finally:
            b.close_tab()
            a.send('Page.bringToFront')
            a.evaluate("FS.unlink('/parties/LENT.IND'), " + sync)

    def early_picture(self):
        """The page draws the game's first picture before the program runs, and the
        program's own first picture then changes no pixel of the canvas, at any size;
        keys typed meanwhile reach the game, all of them and in order; a page opened
        with an online game's link waits for the program."""
        a = self.browser
        start, _ = self.native.run(self.native.folder(), '')
        scales = set()
        for width, height, ratio in EARLY_SIZES:
            what = 'at %dx%d, %g device pixels a pixel' % (width, height, ratio)
            b = a.new_tab()
            try:
                b.send('Emulation.setDeviceMetricsOverride', width=width, height=height, deviceScaleFactor=ratio,
                       mobile=False)
                b.send('Page.addScriptToEvaluateOnNewDocument', source=slow_compile(1500))
                b.send('Page.navigate', url=self.address)
                b.wait_for(EARLY_SHOWN, 'the first picture ' + what)
                if not b.evaluate(TAKE_CANVAS % 'early'):
                    raise Failure('the program ran before the first picture was drawn ' + what)
                self.same(b.canvas_pixels('Module.zirvanelStart.screen.source') == start, True,
                          'the first picture drawn before the program ' + what)
                scales.add(b.evaluate("Module.zirvanelStart.screen.view().whole") > 0)
                b.wait_idle()
                self.same(b.evaluate(CANVAS_DIFFERENCE), 0, 'the canvas\'s bytes the program changed ' + what)
            finally:
                b.close_tab()
                a.send('Page.bringToFront')
        self.same(scales, {False, True}, 'the sizes at a whole factor and between')

        b = a.new_tab()
        try:
            b.send('Page.addScriptToEvaluateOnNewDocument', source=slow_compile(1500))
            b.send('Page.navigate', url=self.address)
            b.wait_for(EARLY_SHOWN, 'the first picture')
            b.send('Page.bringToFront')
            b.type('N2\rAna\rBob\r\r', wait=False)
            if b.evaluate("Module.calledRun === true"):
                raise Failure('the program ran before the keys were typed')
            b.wait_idle()
            self.browser, tab = b, self.browser
            try:
                # As the native game takes the same keys typed ahead of its first wait
                # (which is not as it takes them one a wait).
                started, _ = self.native.run(self.native.folder(), 'N2\rAna\rBob\r\r', ahead=True)
                self.same_picture(started, 'the keys typed before the program ran')
            finally:
                self.browser = tab
        finally:
            b.close_tab()
            a.send('Page.bringToFront')

        b = a.new_tab()
        try:
            b.send('Page.addScriptToEvaluateOnNewDocument', source=slow_compile(1500))
            b.send('Page.navigate', url=self.address + '#partie=AAAAAAAA')
            b.wait_for("document.readyState === 'complete'", 'the page with a link')
            self.same(b.evaluate("[%s, Module.calledRun === true, Module.zirvanelStart.screen.firstPicture === null]"
                                 % EARLY_SHOWN), [False, False, True], 'a first picture before the program, with a link')
        finally:
            b.close_tab()
            a.send('Page.bringToFront')

    def kept_game_unwritable(self):
        """A kept game that cannot be written (a folder in its place) is said on the status
        line beside the picture, and the game goes on as the native one does."""
        b = self.browser
        b.reload()
        b.evaluate("(() => { const kept = '/parties/REPRISE.IND';"
                   " if (FS.analyzePath(kept).exists) FS.unlink(kept); FS.mkdir(kept); return true; })()")
        setup = 'N2\rAna\rBob\r\r'
        b.type(setup)
        b.keypad(self.native.keys['tapstep'])
        said = b.evaluate("document.getElementById('message').textContent")
        if 'REPRISE.IND' not in said:
            raise Failure('the status line says %r' % said)
        played, _ = self.native.run(self.native.folder(), setup + self.native.keys['tapstep'])
        self.same_picture(played, 'the move whose game could not be kept')
        b.evaluate("new Promise(done => { FS.rmdir('/parties/REPRISE.IND'); FS.syncfs(false, () => done(true)); })")

    def computer_move(self):
        """A game against *1: its reply shown step by step while the page keeps answering,
        ending on the very board the native game's computer leaves."""
        b = self.browser
        b.reload()
        b.type('N2\rAna\r')
        b.press('*', 'NumpadMultiply', 106, '*', location=3)
        b.type('1\r\r')
        step = self.native.keys['tapstep']
        expected, state = self.native.run(self.native.folder(), 'N2\rAna\r*1\r\r' + step)
        self.same(state['current'], '1', 'the player on turn after the computer natively')
        _, after_ana = self.native.run(self.native.folder(), 'N2\rAna\rBob\r\r' + step)
        b.keypad(step)
        # Each look at the picture is a script the page must answer meanwhile.
        seen = []
        deadline = time.time() + 30
        while time.time() < deadline:
            got = b.picture()
            if not seen or got != seen[-1]:
                seen.append(got)
            if got == expected:
                break
            time.sleep(0.02)
        self.same_picture(expected, 'the board after the computer\'s reply')
        if len(seen) < 3:
            raise Failure('the computer\'s reply came at once: %d pictures seen' % len(seen))
        if after_ana['holes'] == state['holes']:
            raise Failure('the computer moved no piece natively')

    def end_of_program(self):
        """Q ends the program: the page says so, with nothing left to press but the button
        that starts it again, and starts again on request."""
        b = self.browser
        b.reload()
        b.type('q')
        b.wait_for("!document.getElementById('fin').hidden", 'the end of the program on the page')
        self.same(b.evaluate("document.getElementById('fin-texte').textContent"), 'Le jeu est terminé.',
                  'the closing words')
        self.same(b.evaluate("document.getElementById('jeu').hidden"), True, 'the picture hidden at the end')
        shown = b.evaluate("Array.from(document.querySelectorAll('button, input, a, canvas'))"
                           ".filter((e) => e.getClientRects().length > 0).map((e) => e.id || e.textContent)")
        self.same(shown, ['recommencer'], 'what can be pressed at the end')
        b.click('#recommencer')
        time.sleep(0.2)
        b.wait_for("performance.getEntriesByName('zirvanel-first-frame').length > 0", 'the page started again')
        b.wait_idle()
        start, _ = self.native.run(self.native.folder(), '')
        self.same_picture(start, 'the start screen after starting again')

    def downloads(self, origin, expected):
        """What the page and its workers had from the network since the last look, once each
        expected path has come and a while after for anything more: the count of downloads
        by path (requests whose bytes came over the network, not from a worker), the paths
        asked for by the page's own text and the paths answered with no-store."""
        deadline = time.time() + 20
        while time.time() < deadline:
            counts, by_page, unkept = self.network_so_far(origin)
            if set(expected) <= set(counts):
                break
            time.sleep(0.05)
        time.sleep(0.3)
        counts, by_page, unkept = self.network_so_far(origin)
        self.browser.events = []
        return counts, by_page, unkept

    def network_so_far(self, origin):
        self.browser.evaluate('0')  # the events that came meanwhile
        counts, by_page, unkept, paths = {}, set(), set(), {}
        for event in self.browser.events:
            params = event['params']
            request = (event.get('sessionId'), params.get('requestId'))
            if event['method'] == 'Network.requestWillBeSent' and params['request']['url'].startswith(origin):
                paths[request] = params['request']['url'][len(origin) - 1:]
                if params['initiator']['type'] == 'parser':
                    by_page.add(paths[request])
            elif event['method'] == 'Network.responseReceived' and request in paths:
                headers = {name.lower(): value for name, value in params['response']['headers'].items()}
                if headers.get('cache-control') == 'no-store':
                    unkept.add(paths[request])
            elif event['method'] == 'Network.loadingFinished' and request in paths and params['encodedDataLength'] > 0:
                counts[paths[request]] = counts.get(paths[request], 0) + 1
        return counts, by_page, unkept

    def first_visit(self):
        """From a host that lets the browser keep nothing: the first visit asks for each file
        of the page once, the program's code from the page's head, and the worker asks for
        none; a later visit asks the network for the page and the code once more through
        the worker, which writes no copy of a file it holds already and answers before a
        copy is written, and takes the script, named by its version, from its copy."""
        b = self.browser
        served = []
        server, address = devtools.serve(self.site, served)
        try:
            b.events = []
            b.watch_network()
            b.open(address)
            b.wait_for("navigator.serviceWorker.controller !== null", 'the service worker')
            files = {'/': 1, '/' + script_file(self.site): 1, '/index.wasm': 1, '/service-worker.js': 1}
            counts, by_page, unkept = self.downloads(address, files)
            self.same(counts, files, 'the first visit\'s downloads')
            self.same(sorted(served), sorted(files), 'the first visit\'s requests to the host')
            self.same(unkept, set(counts), 'the files the host lets the browser keep')
            self.same(by_page, {'/index.wasm'}, 'the files asked for by the page\'s own text')
            # Once the worker runs, a request may race the network against it, and the
            # protocol does not always say which of the two had the bytes: the host does.
            del served[:]
            b.open(address)
            time.sleep(0.3)
            self.same(sorted(served), ['/', '/index.wasm'], 'the next visit\'s requests to the host')
            if not b.workers:
                raise Failure('no service worker was watched')
            # The copies kept are those of the files served: the next visit writes none.
            for worker in b.workers:
                b.send('Runtime.evaluate', worker, expression='self.writes = 0; const put = Cache.prototype.put; '
                       'Cache.prototype.put = function () { ++self.writes; return put.apply(this, arguments); }')
            b.open(address)
            time.sleep(0.3)
            writes = [b.send('Runtime.evaluate', worker, expression='self.writes')['result'].get('value')
                      for worker in b.workers]
            self.same(writes, [0], 'the copies the worker wrote on a visit to the same page')
            # A worker that waited for its copies to be written would never answer now.
            for worker in b.workers:
                b.send('Runtime.evaluate', worker, expression='caches.open = () => new Promise(() => {})')
            before = b.evaluate('performance.timeOrigin')
            b.post('Page.navigate', url=address)
            b.wait_for("performance.timeOrigin !== %r && performance.getEntriesByName('zirvanel-first-frame').length > 0"
                       % before, 'the page from a worker that cannot write its copies')
            b.wait_idle()
        finally:
            b.watch_network(False)
            server.shutdown()
            server.server_close()

    def new_version(self):
        """A new version of the page on the same host: its next visit runs the new script,
        which the worker asks the network for once, and keeps in place of the old one; the
        visit after that asks the host for the page and the code only."""
        b = self.browser
        folder = tempfile.mkdtemp(prefix='zirvanel-page-')
        served = []
        for name in os.listdir(self.site):
            shutil.copy(os.path.join(self.site, name), folder)
        server, address = devtools.serve(folder, served)
        try:
            b.open(address)
            b.wait_for("navigator.serviceWorker.controller !== null", 'the service worker')
            b.open(address)
            old = script_file(folder)
            # The same program with one more line: another version, named anew in the page.
            script = open(os.path.join(folder, 'index.js'), 'rb').read() + b'\nModule.zirvanelNewScript = true;\n'
            open(os.path.join(folder, 'index.js'), 'wb').write(script)
            version = hashlib.sha256(script).hexdigest()[:16]
            page = open(os.path.join(folder, 'index.html')).read()
            open(os.path.join(folder, 'index.html'), 'w').write(page.replace(old, 'index.js?v=' + version))
            new = script_file(folder)
            del served[:]
            b.open(address)
            self.same(b.evaluate('Module.zirvanelNewScript === true'), True, 'the new script run by the page')
            self.same(sorted(served), sorted(['/', '/' + new, '/index.wasm']), 'the requests of the new version\'s visit')
            kept = b.evaluate("caches.open('zirvanel-page').then(c => c.keys())"
                              ".then(keys => keys.map(k => new URL(k.url).pathname + new URL(k.url).search)"
                              ".filter(p => p.startsWith('/index.js')))")
            self.same(kept, ['/' + new], 'the scripts kept by the worker')
            del served[:]
            b.open(address)
            self.same(sorted(served), ['/', '/index.wasm'], 'the requests of the visit after it')
        finally:
            server.shutdown()
            server.server_close()
            shutil.rmtree(folder, ignore_errors=True)

    def without_server(self):
        """Opened once, the page plays on with its server gone; opened as a file, it says
        how to serve it and starts no game."""
        b = self.browser
        server, address = devtools.serve(self.site)
        try:
            b.open(address)
            b.wait_for("navigator.serviceWorker.controller !== null", 'the service worker')
        finally:
            server.shutdown()
            server.server_close()
        b.open(address)
        start, _ = self.native.run(self.native.folder(), '')
        self.same_picture(start, 'the start screen without the server')
        b.send('Page.navigate', url='file://' + os.path.join(os.path.abspath(self.site), 'index.html'))
        b.wait_for("document.readyState === 'complete' && !document.getElementById('servir').hidden",
                   'the words for a page opened as a file')
        words = b.evaluate("document.getElementById('servir').textContent")
        if 'serve.sh' not in words:
            raise Failure('the page opened as a file does not say how to serve it: %r' % words)
        self.same(b.evaluate("document.getElementById('jeu').hidden && document.getElementById('fin').hidden"),
                  True, 'the game and its end hidden in a page opened as a file')

    def busy_port(self):
        """web/serve.py on a port already taken serves on a free one and says so in one line."""
        taken = socket.socket()
        taken.bind(('127.0.0.1', 0))
        taken.listen()
        port = taken.getsockname()[1]
        server = subprocess.Popen(['/usr/bin/python3', SERVE, self.site, str(port)], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        try:
            line = server.stdout.readline().strip()
            words = re.fullmatch(r'Zirvanel in the browser: open (http://127\.0\.0\.1:(\d+)/) \(port %d is taken; '
                                 r'Ctrl\+C stops the server\)' % port, line)
            if not words:
                raise Failure('serve.py on a taken port says %r' % line)
            page = urllib.request.urlopen(words.group(1) + 'index.html', timeout=20).read()
            if b'<canvas id="ecran"' not in page:
                raise Failure('serve.py does not serve the page')
        finally:
            server.terminate()
            _, errors = server.communicate(timeout=20)
            taken.close()
        if 'Traceback' in errors:
            raise Failure('serve.py failed: %r' % errors[-300:])


def script_file(site):
    """The page's script as the page names it, index.js?v=<its version>."""
    found = re.search(r'index\.js\?v=[0-9a-f]+', open(os.path.join(site, 'index.html')).read())
    if not found:
        raise Failure('the page names no script')
    return found.group(0)


def main():
    args = sys.argv[1:]
    screenshot = None
    if '--screenshot' in args:
        i = args.index('--screenshot')
        screenshot = args[i + 1]
        del args[i:i + 2]
    if len(args) < 2:
        print(__doc__)
        return 2
    site, tool, named = args[0], args[1], args[2:]
    order = ['start_screen', 'three_players', 'save_reload_load', 'download', 'hostile_import',
             'closing_screen', 'saved_games_list', 'french_keyboard', 'keypad_taps', 'canvas_clicks', 'screens',
             'reprise_reload', 'two_tabs', 'quiet_start', 'slow_code', 'early_picture', 'kept_game_unwritable', 'computer_move', 'end_of_program', 'first_visit',
             'new_version', 'without_server', 'busy_port']
    unknown = [name for name in named if name not in order]
    if unknown:
        print('no check named %s; the checks: %s' % (', '.join(unknown), ' '.join(order)))
        return 2
    if named:
        order = ([] if named[0] == 'start_screen' else ['start_screen']) + named
    for name in ('index.html', 'index.js', 'index.wasm', 'service-worker.js'):
        if not os.path.isfile(os.path.join(site, name)):
            print('FAILED: the page has no %s: build it with web/build.sh' % name)
            return 1
    try:
        checks = Checks(site, tool, screenshot)
    except Failure as error:
        print('FAILED: %s' % error)
        print('0 passed, 1 failed')
        return 1
    passed = failed = 0
    try:
        for name in order:
            started = time.time()
            try:
                getattr(checks, name)()
                passed += 1
                print('ok      %-18s %s (%.1f s)' % (name, getattr(Checks, name).__doc__.split('\n')[0],
                                                    time.time() - started), flush=True)
            except Exception as error:
                failed += 1
                print('FAILED  %-18s %s' % (name, error), flush=True)
                if not isinstance(error, Failure):
                    traceback.print_exc()
    finally:
        checks.close()
    print('%d passed, %d failed' % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
