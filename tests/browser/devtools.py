"""The page in a real browser: Debian's chromium, headless, driven over the DevTools
protocol, with the page's folder served on the loopback address. Shared by the
browser tests and the page's benchmarks."""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

CHROMIUM = '/usr/bin/chromium'
WIDTH, HEIGHT = 640, 480


class Failure(Exception):
    pass


def start_xvfb(screen, *more):
    """A private X server of its own, without a screen: Xvfb with the screen given (such as
    '1024x768x24'), on the first free display, told back through a pipe. Returns (process,
    display name), or (None, None) when it gave no display."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', screen, '-nolisten', 'tcp', *more],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b''
    while not number.endswith(b'\n'):
        chunk = os.read(read, 16)
        if not chunk:
            os.close(read)
            xvfb.kill()
            xvfb.wait()
            return None, None
        number += chunk
    os.close(read)
    return xvfb, ':' + number.decode().strip()


def serve(folder, requests=None):
    """Serves the folder on 127.0.0.1 on a free port; returns (server, address). The path of
    each request answered is added to the list requests, when one is given."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    server.requests = requests
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d/' % server.server_address[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, '.wasm': 'application/wasm'}

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.server.requests is not None:
            self.server.requests.append(self.path)
        super().do_GET()

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')
        super().end_headers()


# Key events as a keyboard gives them: (key, code, windows key code, text).
NUMPAD_NUMLOCK_OFF = {'7': 'Home', '8': 'ArrowUp', '9': 'PageUp', '4': 'ArrowLeft', '5': 'Clear',
                      '6': 'ArrowRight', '1': 'End', '2': 'ArrowDown', '3': 'PageDown', '0': 'Insert'}
NAV_CODES = {'Home': 36, 'ArrowUp': 38, 'PageUp': 33, 'ArrowLeft': 37, 'Clear': 12, 'ArrowRight': 39,
             'End': 35, 'ArrowDown': 40, 'PageDown': 34, 'Insert': 45}
# Characters of a French keyboard that are no letter of their own key.
AZERTY = {'é': ('Digit2', 50), 'è': ('Digit7', 55), 'à': ('Digit0', 48), 'ç': ('Digit9', 57),
          'É': ('Digit2', 50), '.': ('Comma', 188), '-': ('Digit6', 54), ' ': ('Space', 32), '?': ('KeyM', 77)}


# The top row of a French keyboard without Shift: the character of each digit's key.
FRENCH_TOP_ROW = {'1': '&', '2': 'é', '3': '"', '4': "'", '5': '(', '6': '-', '7': 'è', '8': '_', '9': 'ç',
                  '0': 'à'}


class Browser:
    def __init__(self, width=1000, height=760):
        if not os.access(CHROMIUM, os.X_OK):
            raise Failure('chromium is missing: install Debian\'s chromium package')
        self.profile = tempfile.mkdtemp(prefix='zirvanel-chromium-')
        self.downloads = os.path.join(self.profile, 'downloads')
        os.mkdir(self.downloads)
        self.size = (width, height)
        self.launch()

    def launch(self):
        flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--user-data-dir=' + self.profile,
                 '--remote-debugging-port=0', '--window-size=%d,%d' % self.size,
                 '--hide-scrollbars', '--mute-audio']
        if os.geteuid() == 0:
            flags.append('--no-sandbox')
        port_file = os.path.join(self.profile, 'DevToolsActivePort')
        if os.path.exists(port_file):
            os.remove(port_file)
        # Chromium's folder for its singleton socket goes in the profile too, so that none
        # is left in the system's temporary folder once the profile is removed.
        self.process = subprocess.Popen([CHROMIUM] + flags + ['about:blank'], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        env=dict(os.environ, TMPDIR=self.profile))
        deadline = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().count('\n') >= 1):
            if self.process.poll() is not None or time.time() > deadline:
                self.close()
                raise Failure('chromium did not start')
            time.sleep(0.05)
        self.port = int(open(port_file).read().split('\n')[0])
        self.next_id = 0
        self.events = []
        self.watching = False
        self.workers = []
        targets = json.load(urllib.request.urlopen('http://127.0.0.1:%d/json/list' % self.port))
        page = [t for t in targets if t['type'] == 'page'][0]
        self.socket = websocket.create_connection(page['webSocketDebuggerUrl'], timeout=60,
                                                  suppress_origin=True)
        self.send('Page.enable')
        self.send('Runtime.enable')
        self.send('Browser.setDownloadBehavior', behavior='allow', downloadPath=self.downloads,
                  eventsEnabled=True)

    def new_tab(self):
        """Another tab of the same browser, driven like this one; close it with close_tab."""
        request = urllib.request.Request('http://127.0.0.1:%d/json/new?about:blank' % self.port, method='PUT')
        target = json.load(urllib.request.urlopen(request))
        tab = object.__new__(Browser)
        tab.__dict__.update(self.__dict__)
        tab.target = target['id']
        tab.next_id = 0
        tab.events = []
        tab.socket = websocket.create_connection(target['webSocketDebuggerUrl'], timeout=60, suppress_origin=True)
        tab.send('Page.enable')
        tab.send('Runtime.enable')
        return tab

    def close_tab(self):
        self.socket.close()
        urllib.request.urlopen('http://127.0.0.1:%d/json/close/%s' % (self.port, self.target)).read()

    def crash_and_restart(self):
        """Kills the browser outright, as a power cut would, and starts it again on the
        same profile."""
        self.socket.close()
        self.process.kill()
        self.process.wait()
        self.launch()

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def post(self, method, session=None, **params):
        """Sends a command, to the page or to a target attached to it, without waiting for
        its answer; returns its id."""
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session is not None:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        return self.next_id

    def send(self, method, session=None, **params):
        mine = self.post(method, session, **params)
        while True:
            message = json.loads(self.socket.recv())
            if message.get('id') == mine:
                if 'error' in message:
                    raise Failure('%s: %s' % (method, message['error']))
                return message.get('result', {})
            if 'method' in message:
                self.events.append(message)
                if message['method'] == 'Target.attachedToTarget' and self.watching:
                    # A worker of the page, held at its start until its requests are watched.
                    attached = message['params']['sessionId']
                    self.workers.append(attached)
                    self.post('Network.enable', attached)
                    self.post('Runtime.runIfWaitingForDebugger', attached)
                if message['method'] == 'Target.detachedFromTarget' and message['params']['sessionId'] in self.workers:
                    self.workers.remove(message['params']['sessionId'])

    def watch_network(self, on=True):
        """From now on (or no longer) every request of the page and of its workers, the
        service worker among them from its first line, is kept in events as the
        protocol's Network events, each with the sessionId of its worker."""
        self.watching = on
        self.workers = []
        if on:
            self.send('Network.enable')
            self.send('Target.setAutoAttach', autoAttach=True, waitForDebuggerOnStart=True, flatten=True)
        else:
            self.send('Target.setAutoAttach', autoAttach=False, waitForDebuggerOnStart=False, flatten=True)
            self.send('Network.disable')

    def evaluate(self, expression):
        result = self.send('Runtime.evaluate', expression=expression, awaitPromise=True, returnByValue=True)
        if 'exceptionDetails' in result:
            raise Failure('page script failed: %s' % json.dumps(result['exceptionDetails'])[:500])
        return result['result'].get('value')

    def wait_for(self, expression, what, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.02)
        raise Failure('timed out waiting for ' + what)

    # ---- The game's page.
    def open(self, address):
        self.send('Page.navigate', url=address)
        self.wait_for("typeof performance !== 'undefined' && "
                      "performance.getEntriesByName('zirvanel-first-frame').length > 0", 'the first frame')
        self.wait_idle()

    def reload(self):
        self.send('Page.reload', ignoreCache=True)
        time.sleep(0.2)
        self.wait_for("performance.getEntriesByName('zirvanel-first-frame').length > 0 && "
                      "document.readyState === 'complete'", 'the first frame after the reload')
        self.wait_idle()

    def wait_idle(self):
        """Until the game waits for a key, or the page shows the program's end."""
        self.wait_for("typeof Module !== 'undefined' && (typeof Module.zirvanelWake === 'function' || "
                      "!document.getElementById('fin').hidden)", 'the game to wait for a key')

    def key_event(self, kind, key, code, vk, text=None, location=0, modifiers=0):
        params = dict(type=kind, key=key, code=code, windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk,
                      location=location, modifiers=modifiers)
        if text is not None:
            params.update(text=text, unmodifiedText=text)
        self.send('Input.dispatchKeyEvent', **params)

    def press(self, key, code, vk, text=None, location=0, modifiers=0, wait=True):
        self.key_event('keyDown' if text else 'rawKeyDown', key, code, vk, text, location, modifiers)
        self.key_event('keyUp', key, code, vk, None, location, modifiers)
        if wait:
            self.wait_idle()

    def press_letter(self, c):
        """A letter key, without waiting for the game: for a game that keeps drawing."""
        self.press(c, 'Key' + c.upper(), ord(c.upper()), c, wait=False)

    def type(self, text, wait=True):
        """Types characters on the main part of the keyboard, Enter as '\\r'; each key
        waits for the game to wait again, unless told not to."""
        for c in text:
            if c == '\r':
                self.press('Enter', 'Enter', 13, '\r', wait=wait)
            elif c.isascii() and c.isalpha():
                self.press(c, 'Key' + c.upper(), ord(c.upper()), c, modifiers=8 if c.isupper() else 0, wait=wait)
            elif c.isdigit():
                self.press(c, 'Digit' + c, ord(c), c, modifiers=8, wait=wait)
            elif c in AZERTY:
                code, vk = AZERTY[c]
                self.press(c, code, vk, c, wait=wait)
            else:
                raise Failure('no key for %r' % c)

    def french_top_row(self, digits):
        """Presses the top row's keys of the digits on a French keyboard, without Shift:
        each types its own character."""
        for d in digits:
            self.press(FRENCH_TOP_ROW[d], 'Digit' + d, ord(d), FRENCH_TOP_ROW[d])

    def keypad(self, digits, numlock=True):
        """Presses keys of the numeric keypad, with NumLock on or off."""
        for d in digits:
            if numlock:
                self.press(d, 'Numpad' + d, 96 + int(d), d, location=3)
            else:
                name = NUMPAD_NUMLOCK_OFF[d]
                self.press(name, 'Numpad' + d, NAV_CODES[name], None, location=3)

    def picture(self):
        """The game's 640x480 picture as the page was given it, RGB."""
        return self.canvas_pixels('Module.zirvanelPage.picture')

    def canvas_pixels(self, canvas):
        """The RGB pixels of a canvas of the page (a script expression), row by row."""
        data = self.evaluate("""(() => {
            const canvas = %s;
            const all = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            const rgb = new Uint8Array(all.length / 4 * 3);
            for (let i = 0, o = 0; i < all.length; i += 4, o += 3) {
                rgb[o] = all[i]; rgb[o + 1] = all[i + 1]; rgb[o + 2] = all[i + 2];
            }
            let s = '';
            for (let i = 0; i < rgb.length; i += 32768) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));
            return btoa(s);
        })()""" % canvas)
        return base64.b64decode(data)

    def click(self, selector):
        """A click on the element, as a mouse does."""
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        self.click_point(box[0], box[1])

    def click_point(self, x, y, button='left'):
        """A mouse click at the page's point x, y."""
        for kind in ('mousePressed', 'mouseReleased'):
            self.send('Input.dispatchMouseEvent', type=kind, x=x, y=y, button=button, clickCount=1)

    def tap(self, selector):
        """A tap of a finger on the element."""
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        self.send('Input.dispatchTouchEvent', type='touchStart', touchPoints=[{'x': box[0], 'y': box[1]}])
        self.send('Input.dispatchTouchEvent', type='touchEnd', touchPoints=[])
        self.wait_idle()

    def picture_point(self, x, y):
        """Where the picture's pixel x, y lies on the page, at its centre."""
        return self.evaluate("(() => { const r = document.getElementById('ecran').getBoundingClientRect();"
                             " return [r.x + (%d + 0.5) * r.width / 640, r.y + (%d + 0.5) * r.height / 480]; })()"
                             % (x, y))

    def click_picture(self, x, y, button='left'):
        """A mouse click on the picture's pixel x, y."""
        at = self.picture_point(x, y)
        self.click_point(at[0], at[1], button)
        self.wait_idle()

    def tap_picture(self, x, y, hold=0.0):
        """A finger on the picture's pixel x, y, lifted after hold seconds."""
        at = self.picture_point(x, y)
        self.send('Input.dispatchTouchEvent', type='touchStart', touchPoints=[{'x': at[0], 'y': at[1]}])
        time.sleep(hold)
        self.send('Input.dispatchTouchEvent', type='touchEnd', touchPoints=[])
        self.wait_idle()
