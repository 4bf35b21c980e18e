#!/usr/bin/python3
"""A whole online game between the real window and a headless chromium page, on the
real zirvanel-server: the server on a free loopback port with a fresh database,
serving the built page, the window under a private Xvfb. The window, started with
--server, creates a game of Ann and @Bob as a person types it; its links come on
standard output and the invitation onto the clipboard; Bob's page opens the
invitation. They play a whole two-player game (the moves of the real-window test's
planner, Ann's typed into the window, Bob's into the page), every move shown the
same in the window and the page; in the middle the window is killed outright and
started again with its link back, and it comes back to Ann's seat; later the server
is killed and started again, and the window comes back by itself. At the end the
window, the page and the server's database hold the same final board.

    test_window_online.py SITE_FOLDER BUILD_FOLDER

BUILD_FOLDER holds zirvanel, zirvanel-server and zirvanel_plan_game. Prints a line a
check and 'N passed, N failed'; exits non-zero when any failed."""
import os
import re
import shutil
import signal
import sqlite3
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
from devtools import Failure  # noqa: E402
import test_online  # noqa: E402
from test_online import Board, free_port  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMPLATE = os.path.join(SOURCE, 'data', 'ZIRVAN2.IND')
# The sixteen colours of the game's palette, as the window and the page show them.
PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
           (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
           (255, 85, 255), (255, 255, 85), (255, 255, 255)]
# The move after which the window is killed and started again: Ann's, Bob on turn;
# and the one after which the server is.
KILLED_AFTER = 21
SERVER_KILLED_AFTER = 40


def read_xwd(data):
    """The width, height and RGB pixels of an X window dump of a 24-bit screen."""
    fields = struct.unpack('>25I', data[:100])
    header, width, height = fields[0], fields[4], fields[5]
    byte_order, bits, line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    colours = fields[19]
    if bits != 32 or masks != (0xff0000, 0xff00, 0xff):
        raise Failure('an X window dump of %d bits a pixel, masks %s' % (bits, masks))
    pixels = data[header + 12 * colours:]
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = pixels[y * line:y * line + 4 * width]
        if byte_order == 0:  # least significant byte first: blue, green, red, pad
            rgb[y * width * 3 + 0:(y + 1) * width * 3:3] = row[2::4]
            rgb[y * width * 3 + 1:(y + 1) * width * 3:3] = row[1::4]
            rgb[y * width * 3 + 2:(y + 1) * width * 3:3] = row[0::4]
        else:
            rgb[y * width * 3 + 0:(y + 1) * width * 3:3] = row[1::4]
            rgb[y * width * 3 + 1:(y + 1) * width * 3:3] = row[2::4]
            rgb[y * width * 3 + 2:(y + 1) * width * 3:3] = row[3::4]
    return width, height, bytes(rgb)


class Window:
    """The real game in a window of the private X server, in a play folder of its own."""

    def __init__(self, program, folder, display):
        self.program = program
        self.folder = folder
        self.display = display
        self.process = None
        self.runs = 0

    def start(self, *arguments):
        self.runs += 1
        self.stdout = os.path.join(self.folder, 'stdout-%d' % self.runs)
        self.stderr = os.path.join(self.folder, 'stderr-%d' % self.runs)
        env = dict(os.environ, DISPLAY=self.display)
        for name in ('WAYLAND_DISPLAY', 'SDL_VIDEODRIVER'):
            env.pop(name, None)
        self.process = subprocess.Popen([self.program, *arguments], cwd=self.folder, env=env,
                                        stdout=open(self.stdout, 'w'), stderr=open(self.stderr, 'w'))
        deadline = time.time() + 30
        self.id = ''
        while not self.id:
            if self.process.poll() is not None or time.time() > deadline:
                raise Failure('the window did not appear: %s' % self.said())
            found = self.xdotool('search', '--onlyvisible', '--pid', str(self.process.pid), '--name', '^Zirvanel$',
                                 check=False)
            self.id = found.split('\n')[0].strip()
            time.sleep(0.1)

    def said(self):
        return open(self.stdout, encoding='utf-8').read() + open(self.stderr, encoding='utf-8').read()

    def lines(self):
        return open(self.stdout, encoding='utf-8').read().split('\n')

    def wait_line(self, pattern, what, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            for line in self.lines():
                found = re.search(pattern, line)
                if found:
                    return found
            time.sleep(0.05)
        raise Failure('the window never said %s: %s' % (what, self.said()))

    def xdotool(self, *arguments, check=True):
        run = subprocess.run(['xdotool', *arguments], env=dict(os.environ, DISPLAY=self.display, LC_ALL='C.UTF-8'),
                             capture_output=True, text=True)
        if check and run.returncode != 0:
            raise Failure('xdotool %s failed: %s' % (' '.join(arguments), run.stderr))
        return run.stdout

    def type(self, text, delay=60):
        self.xdotool('windowfocus', '--sync', self.id)
        self.xdotool('type', '--delay', str(delay), text)

    def key(self, name):
        self.xdotool('windowfocus', '--sync', self.id)
        self.xdotool('key', name)

    def type_move(self, keys):
        """A move's keys a little apart, as a quick typist's, a moment more after each
        choice or hop (a key that comes while the game is busy is dropped)."""
        for part in re.findall(r'[^05]*[05]|[^05]+$', keys):
            self.type(part, 40)
            time.sleep(0.15)

    def picture(self):
        """The game's 640x480 picture, RGB, out of the window (shown at a whole factor,
        centred)."""
        dump = subprocess.run(['xwd', '-id', self.id, '-silent'], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True)
        if dump.returncode != 0:
            raise Failure('xwd failed: ' + dump.stderr.decode())
        width, height, rgb = read_xwd(dump.stdout)
        scale = min(width // 640, height // 480)
        if scale < 1:
            raise Failure('a window of %dx%d is smaller than the picture' % (width, height))
        left, top = (width - 640 * scale) // 2, (height - 480 * scale) // 2
        out = bytearray()
        for y in range(480):
            row = rgb[((top + y * scale) * width + left) * 3:((top + y * scale) * width + left + 640 * scale) * 3]
            if scale == 1:
                out += row
            else:
                for x in range(640):
                    out += row[x * scale * 3:x * scale * 3 + 3]
        return bytes(out)

    def kill(self):
        self.process.kill()
        self.process.wait()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.kill()


class Checks:
    def __init__(self, site, build):
        self.scratch = tempfile.mkdtemp(prefix='zirvanel-window-online-')
        self.database = os.path.join(self.scratch, 'games.db')
        self.port = free_port()
        self.passed = self.failed = 0
        self.xvfb = self.server = self.window = self.bob = None
        self.site, self.build = site, build

    def set_up(self):
        """The plan, the display, the server, the window's play folder and Bob's browser."""
        site, build = self.site, self.build
        plan = subprocess.run([os.path.join(build, 'zirvanel_plan_game')], capture_output=True, text=True, check=True)
        lines = plan.stdout.split('\n')
        self.moves = int(lines[0].split()[3])
        self.winner = int(lines[0].split()[5])
        self.keys = [line[5:] for line in lines if line.startswith('KEYS ')]
        self.boards = [[int(n) for n in line.split()[1:]] for line in lines if line.startswith('BOARD ')]
        self.places = Board().places
        self.start_display()
        self.server_program = os.path.join(build, 'zirvanel-server')
        self.site = site
        self.starts = 0
        self.start_server()
        play = os.path.join(self.scratch, 'play')
        os.mkdir(play)
        shutil.copy(TEMPLATE, play)
        self.window = Window(os.path.abspath(os.path.join(build, "zirvanel")), play, self.display)
        self.bob = devtools.Browser()

    # The server started as the pages' online checks start it, and each check told as
    # they tell it.
    start_server = test_online.Checks.start_server
    check = test_online.Checks.check

    def start_display(self):
        for tool in ('Xvfb', 'xdotool', 'xwd', 'xclip'):
            if shutil.which(tool) is None:
                raise Failure('%s is missing: the window test needs it' % tool)
        self.xvfb, self.display = devtools.start_xvfb('1024x768x24', '-noreset')
        if not self.xvfb:
            raise Failure('Xvfb gave no display')

    def close(self):
        if self.window:
            self.window.stop()
        if self.bob:
            self.bob.close()
        if self.server:
            self.server.terminate()
            self.server.wait(10)
            self.log.close()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(10)
        if self.failed:
            print('kept for a look: ' + self.scratch)
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)

    # ---- Helpers.
    def pixel(self, picture, x, y):
        at = (y * 640 + x) * 3
        return tuple(picture[at:at + 3])

    def board_differences(self, picture, board):
        """The holes whose square does not show the board's piece (black when empty)."""
        wrong = []
        for hole in range(1, 122):
            x, y = self.places[hole]
            want = PALETTE[board[hole - 1]] if board[hole - 1] >= 1 else PALETTE[0]
            if self.pixel(picture, x + 7, y + 7) != want:
                wrong.append(hole)
        return wrong

    def same_board_everywhere(self, board, what):
        """Until the window and the page show the same picture, with the board's pieces."""
        deadline = time.time() + 30
        while time.time() < deadline:
            window = self.window.picture()
            if not self.board_differences(window, board) and window == self.bob.picture():
                return
            time.sleep(0.1)
        raise Failure('%s: the holes %s of the window are not as the board has them; the window and the page %s'
                      % (what, self.board_differences(window, board),
                         'show the same picture' if window == self.bob.picture() else 'differ'))

    def page_status(self, pattern, what):
        self.bob.wait_for("/%s/.test(document.getElementById('etat-en-ligne').textContent)" % pattern, what)

    def play(self, first, last):
        """The plan's moves first..last (from 1), each typed where its player sits."""
        for move in range(first, last + 1):
            keys = self.keys[move - 1]
            if move % 2 == 1:
                self.window.type_move(keys)
            else:
                self.bob.keypad(keys)
            self.same_board_everywhere(self.boards[move - 1], 'move %d (%s)' % (move, keys))

    # ---- The checks, in order.
    def create(self):
        w = self.window
        w.start('--server', '127.0.0.1:%d' % self.port)
        deadline = time.time() + 20
        while self.pixel(w.picture(), 100, 50) != PALETTE[7]:
            if time.time() > deadline:
                raise Failure('no start screen')
            time.sleep(0.1)
        w.type('n')
        deadline = time.time() + 20
        while self.pixel(w.picture(), 300, 358) != PALETTE[3]:
            if time.time() > deadline:
                raise Failure('no player dialog')
            time.sleep(0.1)
        w.type('2')
        w.key('Return')
        w.type('Ann')
        w.key('Return')
        w.type('@Bob')
        w.key('Return')
        self.invitation = w.wait_line(r'^Invitation pour @Bob : (http://\S+#partie=[0-9a-f]{32}&jeton=[0-9a-f]{32})$',
                                      "Bob's invitation").group(1)
        self.back = w.wait_line(r'^Pour revenir à la partie : (http://\S+#partie=[0-9a-f]{32})$', 'the link back').group(1)
        w.wait_line(r'^Pour regarder la partie : http://\S+#partie=[0-9a-f]{32}&regarder=[0-9a-f]{32}$',
                    'the link to watch')
        if not self.invitation.startswith('http://127.0.0.1:%d/#' % self.port):
            raise Failure('the invitation is not of the server: ' + self.invitation)
        copied = subprocess.run(['xclip', '-selection', 'clipboard', '-o'], env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True, timeout=10).stdout
        if copied != self.invitation:
            raise Failure('the clipboard holds %r, not the invitation' % copied)
        w.key('x')  # the branches shown, a key starts the game
        w.wait_line(r'^Au tour de Ann$', 'Ann on turn')
        w.wait_line(r'^@Bob : non connecté$', 'Bob not there yet')

    def join(self):
        self.bob.open(self.invitation)
        self.page_status('@Bob : ici', 'Bob at his seat')
        self.page_status('Ann : connecté', 'Ann in the window')
        self.window.wait_line(r'^@Bob : connecté$', 'that Bob has come')
        start = [int(line.split()[8]) for line in open(TEMPLATE, encoding='cp437').read().split('\n')[6:6 + 121]]
        self.same_board_everywhere(start, 'the start')

    def first_moves(self):
        self.play(1, KILLED_AFTER)
        self.window.wait_line(r'^Au tour de @Bob$', "Bob's turn")

    def killed_window_comes_back(self):
        w = self.window
        w.kill()
        self.page_status('Ann : non connecté', 'that Ann has gone')
        w.start(self.back)
        w.wait_line(r'^Ann : ici$', 'Ann back at her seat')
        self.page_status('Ann : connecté', 'that Ann is back')
        # The fresh window's cursor is on hole 1 until Bob's move takes it along.
        board = self.boards[KILLED_AFTER - 1]
        if self.board_differences(w.picture(), board):
            raise Failure('the window came back with another board')
        self.play(KILLED_AFTER + 1, KILLED_AFTER + 2)

    def server_killed(self):
        """The server killed outright and started again: the window tells the connection
        lost, opens it again by itself, and the game goes on."""
        self.play(KILLED_AFTER + 3, SERVER_KILLED_AFTER)
        self.server.kill()
        self.server.wait()
        self.log.close()
        self.wait_error('perdue', 'the word of the lost server')
        self.start_server()
        self.wait_error(r'reprise\.', 'the word of the server found again')
        self.bob.wait_for("/reprise\\./.test(document.getElementById('message').textContent)",
                          "the page's word of the server found again")
        self.play(SERVER_KILLED_AFTER + 1, SERVER_KILLED_AFTER + 2)

    def wait_error(self, pattern, what):
        deadline = time.time() + 20
        while not re.search(pattern, open(self.window.stderr, encoding='utf-8').read()):
            if time.time() > deadline:
                raise Failure('the window never said %s: %s' % (what, self.window.said()))
            time.sleep(0.05)

    def to_the_end(self):
        self.play(SERVER_KILLED_AFTER + 3, self.moves)
        names = {1: 'Ann', 2: '@Bob'}
        picture = self.window.picture()
        if picture != self.bob.picture():
            raise Failure('the window and the page end on different pictures')
        # "Victoire de " and the winner's name in white at (400, 50): its first pixels.
        white = sum(1 for x in range(400, 400 + 8 * (12 + len(names[self.winner])))
                    for y in range(50, 58) if self.pixel(picture, x, y) == PALETTE[15])
        if white < 50:
            raise Failure('no victory message in the window (%d white pixels)' % white)

    def database_holds_the_game(self):
        with sqlite3.connect('file:%s?mode=ro' % self.database, uri=True) as db:
            rows = db.execute('SELECT player, holes FROM changes WHERE kind = 1 ORDER BY version').fetchall()
        if len(rows) != self.moves:
            raise Failure('the database holds %d moves, the game had %d' % (len(rows), self.moves))
        board = [int(line.split()[8]) for line in open(TEMPLATE, encoding='cp437').read().split('\n')[6:6 + 121]]
        for index, (player, holes) in enumerate(rows):
            stops = [int(h) for h in holes.split()]
            if player != index % 2 + 1:
                raise Failure('move %d is by player %d' % (index + 1, player))
            board[stops[-1] - 1], board[stops[0] - 1] = board[stops[0] - 1], -1
            if board != self.boards[index]:
                raise Failure('move %d of the database (%s) leaves another board than the game' % (index + 1, holes))

    def seats_file(self):
        path = os.path.join(self.window.folder, 'SIEGES.TXT')
        mode = stat.S_IMODE(os.stat(path).st_mode)
        if mode != 0o600:
            raise Failure('SIEGES.TXT has mode %o' % mode)
        game = re.search(r'#partie=([0-9a-f]{32})', self.back).group(1)
        lines = open(path).read().split('\n')
        if not any(re.fullmatch(game + r' [0-9a-f]{32}', line) for line in lines):
            raise Failure('SIEGES.TXT does not keep the game: %r' % lines)
        if self.invitation.split('jeton=')[1] in open(path).read():
            raise Failure("SIEGES.TXT keeps Bob's token, a seat played elsewhere")
        said = open(self.window.stderr, encoding='utf-8').read().split('\n')
        if [line for line in said if line and 'perdue' not in line and 'reprise.' not in line]:
            raise Failure('the window wrote on standard error: %s' % said)

    def run(self):
        for name, test in [('the window creates a game of Ann and @Bob, its links on standard output and the '
                            'invitation on the clipboard', self.create),
                           ('Bob joins by the invitation in his page, and each is told of the other', self.join),
                           ('the first moves, each the same in the window and the page', self.first_moves),
                           ('the window killed and started again with its link back comes back to its seat',
                            self.killed_window_comes_back),
                           ('the server killed and started again, the window comes back to the game by itself',
                            self.server_killed),
                           ('the game played to its end, the same final picture in the window and the page',
                            self.to_the_end),
                           ('the database holds every move, to the same final board', self.database_holds_the_game),
                           ('the window keeps its own seat alone, for this user alone', self.seats_file)]:
            self.check(name, test)
            if self.failed:
                break  # each check builds on the one before


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    checks = Checks(sys.argv[1], sys.argv[2])
    try:
        try:
            checks.set_up()
        except Failure as error:
            checks.failed += 1
            print('FAILED setting up: %s' % error)
        else:
            checks.run()
    finally:
        checks.close()
    print('%d passed, %d failed' % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == '__main__':
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
