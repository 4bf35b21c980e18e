#!/usr/bin/python3
"""An online game in two headless chromium pages on the real zirvanel-server: the
server on a free loopback port with a fresh database, serving the built page. Ann's
page creates a game of Ann and @Bob (the QR codes of its links read back by zbarimg),
Bob's page (a browser of its own) opens Bob's invitation link, a third one the link to
watch; they play moves each way, and each page shows the other's (the same picture on
every page); U takes back Ann's own move, and only hers; a reload of either
page comes back to its seat and the game goes on, and so it does after the server is
killed and started again; the server's database holds the moves played; the page
lists the games it has seats in, whose turn it is in each, and opens one with a
click. First, the page served without the server refuses an @ name.

    test_online.py SITE_FOLDER SERVER

Prints a line a check and 'N passed, N failed'; exits non-zero when any failed."""
import json
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
from devtools import Failure  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMPLATE = os.path.join(SOURCE, 'data', 'ZIRVAN2.IND')
# The keypad key of each neighbour slot: up-right, up-left, right, left, down-right,
# down-left.
SLOT_KEYS = '976431'
# The branches of each of two players.
OWNER = {1: 1, 2: 1, 3: 1, 4: 2, 5: 2, 6: 2}


def write_png(path, rgb, width, height):
    rows = b''.join(b'\0' + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    chunk = lambda kind, data: (struct.pack('>I', len(data)) + kind + data +
                                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


class Board:
    """The template's board as the test follows it: each hole's neighbours and piece."""

    def __init__(self):
        lines = open(TEMPLATE, encoding='cp437').read().split('\n')[6:6 + 121]
        self.places = {}
        self.neighbours = {}
        self.occupant = {}
        for hole, line in enumerate(lines, 1):
            numbers = [int(n) for n in line.split()]
            self.places[hole] = numbers[0:2]
            self.neighbours[hole] = numbers[2:8]
            self.occupant[hole] = numbers[8]

    def step_of(self, player, taken):
        """A step of one of the player's pieces to an empty neighbour, toward the middle
        of the board, none taken before (so that no position comes back)."""
        for hole in sorted(self.occupant, key=lambda h: -abs(61 - h)):
            if OWNER.get(self.occupant[hole]) != player:
                continue
            for to in self.neighbours[hole]:
                if to > 0 and self.occupant[to] == -1 and (hole, to) not in taken and (to, hole) not in taken:
                    return hole, to
        raise Failure('no step for player %d' % player)

    def way(self, start, goal):
        """The cursor keys from one hole to another, by a shortest way."""
        seen = {start: ''}
        queue = [start]
        while queue:
            hole = queue.pop(0)
            if hole == goal:
                return seen[hole]
            for slot, to in enumerate(self.neighbours[hole]):
                if to > 0 and to not in seen:
                    seen[to] = seen[hole] + SLOT_KEYS[slot]
                    queue.append(to)
        raise Failure('no way from %d to %d' % (start, goal))

    def move(self, hole, to):
        self.occupant[to] = self.occupant[hole]
        self.occupant[hole] = -1


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def launch_server(program, site, port, database, away_seconds, log):
    """The server on the port with the site and the database, once it listens."""
    server = subprocess.Popen([program, '--port', str(port), '--site', site, '--db', database,
                               '--away-seconds', str(away_seconds)], stdout=log, stderr=log)
    deadline = time.time() + 20
    while 'open http' not in open(log.name).read():
        if server.poll() is not None or time.time() > deadline:
            server.kill()
            raise Failure('the server did not start: ' + open(log.name).read())
        time.sleep(0.05)
    return server


class Checks:
    def __init__(self, site, server):
        self.scratch = tempfile.mkdtemp(prefix='zirvanel-online-')
        self.database = os.path.join(self.scratch, 'games.db')
        self.port = free_port()
        self.server_program = server
        self.site = site
        self.address = 'http://127.0.0.1:%d/' % self.port
        self.starts = 0
        self.server = self.away_server = None
        self.browsers = []
        try:
            self.start_server()
            self.ann, self.bob, self.watcher = (self.open_browser() for _ in range(3))
        except BaseException:
            self.close()  # neither the server nor a browser outlives a failed start
            raise
        self.pages = [self.ann, self.bob]
        self.board = Board()
        self.taken = set()
        self.cursor = {'ann': 1, 'bob': 1, 'watcher': 1}
        self.played = []
        self.passed = self.failed = 0

    def start_server(self):
        self.starts += 1
        self.log = open(os.path.join(self.scratch, 'server-%d.log' % self.starts), 'w')
        self.server = launch_server(self.server_program, self.site, self.port, self.database, 3600, self.log)

    def open_browser(self):
        browser = devtools.Browser()
        self.browsers.append(browser)
        return browser

    def close(self):
        for browser in self.browsers:
            browser.close()
        if self.server:
            self.server.terminate()
            self.server.wait(10)
            self.log.close()
        if self.away_server:
            self.away_server.kill()
            self.away_server.wait(10)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def check(self, name, test):
        try:
            test()
            self.passed += 1
            print('ok     ' + name)
        except Exception as error:  # noqa: BLE001 - every failure is reported and counted
            self.failed += 1
            print('FAILED ' + name + ': ' + str(error))
            if not isinstance(error, Failure):
                traceback.print_exc()

    # ---- Helpers.
    def status(self, page):
        return page.evaluate("document.getElementById('etat-en-ligne').textContent")

    def wait_status(self, page, pattern, what):
        page.wait_for("/%s/.test(document.getElementById('etat-en-ligne').textContent)" % pattern, what)

    def play_step(self, who, page, player):
        """A step of the player's, typed on his page, and the other page showing it."""
        hole, to = self.board.step_of(player, self.taken)
        self.taken.add((hole, to))
        before = page.picture()
        page.keypad(self.board.way(self.cursor[who], hole) + '5' + self.board.way(hole, to) + '5')
        self.board.move(hole, to)
        self.played.append((player, hole, to))
        for name in self.cursor:
            self.cursor[name] = to
        self.same_pictures('the move %d-%d' % (hole, to))
        if self.ann.picture() == before:
            raise Failure('the move %d-%d changed nothing on the picture' % (hole, to))

    def same_pictures(self, what):
        """Until both pages show the same picture (the other's move shown hop by hop)."""
        deadline = time.time() + 20
        while time.time() < deadline:
            pictures = [page.picture() for page in self.pages]
            if all(picture == pictures[0] for picture in pictures):
                return
            time.sleep(0.1)
        raise Failure('the pages do not show the same picture after ' + what)

    def read_qr(self, page, selector):
        """The text of a QR code drawn on a canvas of the page, read by zbarimg."""
        size = page.evaluate("(() => { const c = document.querySelector(%s); return [c.width, c.height]; })()"
                             % json.dumps(selector))
        rgb = page.canvas_pixels('document.querySelector(%s)' % json.dumps(selector))
        path = os.path.join(self.scratch, 'qr.png')
        write_png(path, rgb, size[0], size[1])
        read = subprocess.run(['zbarimg', '--raw', '-q', path], capture_output=True, text=True)
        return read.stdout.strip()

    # ---- The checks, in order.
    def no_server(self):
        """The page served without the game's server: an @ name is refused, said so, and
        asked again; the game goes on as a game of people at one keyboard."""
        static, address = devtools.serve(self.site)
        try:
            a = self.ann
            a.open(address)
            a.type('N2\r')
            a.type('Ann\r')
            a.press('@', 'Digit2', 50, '@', modifiers=8)
            a.type('Bob\r')
            a.wait_for("/serveur/.test(document.getElementById('message').textContent)", 'the word that there is no server')
            a.type('Bob\r\r')
            if a.evaluate("document.querySelectorAll('.invitation').length") != 0:
                raise Failure('a game without online seats shows invitations')
            if not a.evaluate("document.getElementById('en-ligne').hidden"):
                raise Failure('a game without online seats shows the online panel')
        finally:
            static.shutdown()

    def create(self):
        a = self.ann
        a.open(self.address)
        a.type('N2\r')
        a.type('Ann\r')
        a.press('@', 'Digit2', 50, '@', modifiers=8)
        a.type('Bob\r')
        a.wait_for("document.querySelectorAll('.invitation a').length === 2", 'the invitation links')
        self.invitation = a.evaluate("document.querySelector('.invitation a').href")
        if not re.search(r'#partie=[0-9a-f]{32}&jeton=[0-9a-f]{32}$', self.invitation):
            raise Failure('not an invitation link: ' + self.invitation)
        watch = self.watch = a.evaluate("document.querySelectorAll('.invitation a')[1].href")
        if not re.search(r'#partie=[0-9a-f]{32}&regarder=[0-9a-f]{32}$', watch):
            raise Failure('not a link to watch: ' + watch)
        a.type('\r')  # the branches shown, a key starts the game
        self.wait_status(a, 'Au tour de Ann', 'Ann on turn beside the picture')
        for index, url in enumerate([self.invitation, watch]):
            read = self.read_qr(a, '.invitation:nth-of-type(%d) canvas.qr' % (index + 1))
            if read != url:
                raise Failure('the QR code reads %r, not the link %r' % (read, url))

    def join(self):
        b = self.bob
        b.open(self.invitation)
        self.wait_status(b, '@Bob : ici', 'Bob at his seat')
        self.wait_status(self.ann, '@Bob : connecté', 'Ann told that Bob is connected')
        self.same_pictures('the join')

    def watch_the_game(self):
        w = self.watcher
        w.open(self.watch)
        self.wait_status(w, 'Au tour de Ann', 'the game beside the watcher\'s picture')
        if 'ici' in self.status(w):
            raise Failure('the watcher holds a seat: ' + self.status(w))
        self.pages.append(w)
        self.same_pictures('the watcher came')

    def moves_each_way(self):
        for _ in range(2):
            self.play_step('ann', self.ann, 1)
            self.wait_status(self.bob, 'Au tour de @Bob', 'Bob on turn')
            self.play_step('bob', self.bob, 2)
            self.wait_status(self.ann, 'Au tour de Ann', 'Ann on turn again')

    def hole_centre(self, picture, hole):
        """The RGB of the middle of a hole in a picture, where its piece is drawn."""
        x, y = self.board.places[hole]
        at = ((y + 8) * 640 + x + 7) * 3
        return picture[at:at + 3]

    def undo_own_move(self):
        """U on Bob's page after Ann's move is refused there; on Ann's page it takes her
        move back on every page, through the server."""
        a, b = self.ann, self.bob
        before = a.picture()
        self.play_step('ann', a, 1)
        player, hole, to = self.played[-1]
        if self.hole_centre(a.picture(), hole) == self.hole_centre(before, hole):
            raise Failure('the move %d-%d left its hole as it was' % (hole, to))
        b.type('u')
        b.wait_for("/Seul votre dernier coup/.test(document.getElementById('message').textContent)",
                   "Bob's U refused")
        a.type('u')
        self.wait_status(a, 'Au tour de Ann', 'Ann on turn again after her U')
        self.board.move(to, hole)
        self.same_pictures('the take-back')
        after = a.picture()
        for spot in (hole, to):
            if self.hole_centre(after, spot) != self.hole_centre(before, spot):
                raise Failure('hole %d is not as before the move %d-%d after U' % (spot, hole, to))

    def reload_comes_back(self):
        b = self.bob
        b.reload()
        self.wait_status(b, '@Bob : ici', 'Bob back at his seat')
        self.cursor['bob'] = 1  # a fresh page's cursor
        self.play_step('ann', self.ann, 1)
        self.play_step('bob', b, 2)
        # The creator's page too, from the seats it keeps.
        a = self.ann
        if not re.search(r'#partie=[0-9a-f]{32}$', a.evaluate('location.href')):
            raise Failure("the creator's address does not name the game: " + a.evaluate('location.href'))
        a.reload()
        self.wait_status(a, 'Ann : ici', 'Ann back at her seat')
        self.cursor['ann'] = 1  # the cursor rings differ until the next move
        self.play_step('ann', a, 1)
        self.play_step('bob', b, 2)

    def server_killed(self):
        """The server killed outright and started again: both pages take their seats
        again by themselves, and the game goes on."""
        self.server.kill()
        self.server.wait()
        self.log.close()
        for page in (self.ann, self.bob):
            page.wait_for("/perdue/.test(document.getElementById('message').textContent)", 'the word of the lost server')
        self.start_server()
        for page in (self.ann, self.bob):
            page.wait_for("/reprise\\./.test(document.getElementById('message').textContent)",
                          'the word of the server found again')
        self.play_step('ann', self.ann, 1)
        self.play_step('bob', self.bob, 2)

    def database_holds_the_moves(self):
        with sqlite3.connect('file:%s?mode=ro' % self.database, uri=True) as db:
            rows = db.execute('SELECT player, holes FROM changes WHERE kind = 1 ORDER BY version').fetchall()
        stored = [(player, *[int(h) for h in holes.split()]) for player, holes in rows]
        if stored != self.played:
            raise Failure('the database holds %s, the pages played %s' % (stored, self.played))

    def two_seats_here(self):
        """N leaves the game on this page only; a new game with two seats played here
        and a friend's between them: a reload comes back to both seats."""
        a = self.ann
        a.type('N3\r')
        a.type('Ann\r')
        a.press('@', 'Digit2', 50, '@', modifiers=8)
        a.type('Bob\rCarl\r')
        a.wait_for("document.querySelectorAll('.invitation a').length === 2", 'the new game\'s links')
        a.type('\r')
        self.wait_status(a, 'Carl : ici', 'Carl played here')
        a.reload()
        self.wait_status(a, 'Ann : ici\\n@Bob : non connect\u00e9\\nCarl : ici', 'both seats back after the reload')

    def games_listed(self, page):
        """The page's list of its online games: each game with its line."""
        return page.evaluate("Array.from(document.querySelectorAll('#liste-en-ligne li'))"
                             ".map(item => [item.dataset.partie, item.textContent])")

    def wait_list(self, page, expected, what):
        """Until the page lists exactly the games, each line with its words."""
        deadline = time.time() + 20
        while time.time() < deadline:
            listed = dict(self.games_listed(page))
            if sorted(listed) == sorted(expected) and all(words in listed[g] for g, words in expected.items()):
                return
            time.sleep(0.05)
        raise Failure('%s: the list is %r, not %r' % (what, self.games_listed(page), expected))

    def open_from_list(self, page, game):
        """A click on the game in the page's list, and the page that opens it."""
        page.evaluate("window.beforeTheClick = true")
        selector = '#liste-en-ligne li[data-partie="%s"] button' % game
        page.evaluate("document.querySelector(%s).scrollIntoView()" % json.dumps(selector))
        page.click(selector)
        page.wait_for("!window.beforeTheClick && performance.getEntriesByName('zirvanel-first-frame').length > 0 && "
                      "location.hash === '#partie=%s'" % game, 'the page of the game clicked')
        page.wait_idle()

    def list_of_games(self):
        """The page lists the online games it has seats in, with whose turn it is as the
        server tells it; a click on one opens it; a game the server does not know leaves
        the list and the page's storage."""
        a = self.ann
        first = re.search(r'#partie=([0-9a-f]{32})', self.invitation).group(1)
        second = re.search(r'#partie=([0-9a-f]{32})$', a.evaluate('location.href')).group(1)
        self.wait_list(a, {first: 'Ann, @Bob \u2013 au tour de Ann', second: '(ici)'}, 'in the second game')
        self.wait_list(self.bob, {first: 'Ann, @Bob \u2013 au tour de Ann (ici)'}, "on Bob's page")
        unknown = os.urandom(16).hex()
        a.evaluate("""new Promise(done => { const open = indexedDB.open('zirvanel-en-ligne', 1);
            open.onsuccess = () => { const t = open.result.transaction('sieges', 'readwrite');
                t.objectStore('sieges').put({game: '%s', tokens: ['%s']});
                t.oncomplete = () => { open.result.close(); done(true); }; }; })""" % (unknown, os.urandom(16).hex()))
        self.open_from_list(a, first)
        self.wait_status(a, 'Au tour de Ann', 'the first game open again')
        self.wait_list(a, {first: '(ici)', second: 'Ann, @Bob, Carl \u2013 au tour de Ann'}, 'back in the first game')
        kept = a.evaluate("""new Promise(done => { const open = indexedDB.open('zirvanel-en-ligne', 1);
            open.onsuccess = () => { const all = open.result.transaction('sieges').objectStore('sieges').getAllKeys();
                all.onsuccess = () => { open.result.close(); done(all.result); }; }; })""")
        if sorted(kept) != sorted([first, second]):
            raise Failure('the page keeps the seats of %r, not of the two games' % kept)
        # A move here: the game's line follows it, and the server tells it to the list
        # once the other game is open.
        self.cursor['ann'] = 1
        self.play_step('ann', a, 1)
        self.wait_list(a, {first: 'au tour de @Bob', second: 'au tour de Ann'}, 'after the move')
        self.open_from_list(a, second)
        self.wait_status(a, 'Carl : ici', 'the second game open again')
        self.wait_list(a, {first: 'Ann, @Bob \u2013 au tour de @Bob', second: '(ici)'}, 'back in the second game')

    def away_seat(self):
        """On a server whose players count as away after 2 s: Bob's page closed on his
        turn, the computer plays for him and everybody is told; his link opened again
        gives him his seat back, and he plays on from it."""
        port = free_port()
        database = os.path.join(self.scratch, 'away.db')
        log = open(os.path.join(self.scratch, 'away-server.log'), 'w')
        self.away_server = launch_server(self.server_program, self.site, port, database, 2, log)
        a, b = self.ann, self.bob.new_tab()
        self.board, self.taken, self.played = Board(), set(), []
        self.pages = [a, b]
        self.cursor = {'ann': 1, 'bob': 1}
        a.open('http://127.0.0.1:%d/' % port)
        a.type('N2\r')
        a.type('Ann\r')
        a.press('@', 'Digit2', 50, '@', modifiers=8)
        a.type('Bob\r')
        a.wait_for("document.querySelectorAll('.invitation a').length === 2", 'the invitation links')
        invitation = a.evaluate("document.querySelector('.invitation a').href")
        a.type('\r')
        b.open(invitation)
        self.wait_status(b, '@Bob : ici', 'Bob at his seat')
        self.wait_status(a, '@Bob : connect\u00e9', 'Ann told that Bob is connected')
        self.play_step('ann', a, 1)
        b.close_tab()
        self.wait_status(a, "@Bob : absent, l'ordinateur joue pour lui", 'Ann told that Bob is away')
        self.wait_status(a, 'Au tour de Ann', "the computer's move for Bob")
        with sqlite3.connect('file:%s?mode=ro' % database, uri=True) as db:
            player, holes = db.execute('SELECT player, holes FROM changes ORDER BY version DESC LIMIT 1').fetchone()
        holes = [int(h) for h in holes.split()]
        if player != 2:
            raise Failure("the last move kept is player %d's, not Bob's" % player)
        self.board.move(holes[0], holes[-1])
        self.cursor['ann'] = holes[-1]  # where the move shown left the cursor
        b = self.bob.new_tab()
        self.pages = [a, b]
        b.open(invitation)
        self.wait_status(b, '@Bob : ici', 'Bob back at his seat')
        self.wait_status(a, '@Bob : connect\u00e9', 'Ann told that Bob is back')
        self.cursor['bob'] = 1  # a fresh page's cursor: the rings differ until the next move
        self.play_step('ann', a, 1)
        self.wait_status(b, 'Au tour de @Bob', 'Bob on turn again')
        self.play_step('bob', b, 2)
        self.wait_status(a, 'Au tour de Ann', "Ann on turn after Bob's own move")
        b.close_tab()

    def run(self):
        for name, test in [('without the server an @ name is refused and asked again', self.no_server),
                           ('a game of Ann and @Bob created, with its links and their QR codes', self.create),
                           ('Bob joins by his link', self.join),
                           ('the link to watch shows the game', self.watch_the_game),
                           ('moves each way, seen on every page', self.moves_each_way),
                           ('U takes back only one\'s own last move, on every page', self.undo_own_move),
                           ('a reload comes back to the seat, and the game goes on', self.reload_comes_back),
                           ('the server killed and started again, the pages come back', self.server_killed),
                           ('the database holds the moves', self.database_holds_the_moves),
                           ('two seats played here come back after a reload', self.two_seats_here),
                           ('the list of the games, a click opens one', self.list_of_games),
                           ('a seat away on its turn is played by the computer until its player is back',
                            self.away_seat)]:
            self.check(name, test)
            if self.failed:
                break  # each check builds on the one before


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    try:
        checks = Checks(sys.argv[1], sys.argv[2])
    except Failure as error:
        print('FAILED: ' + str(error))
        print('0 passed, 1 failed')
        return 1
    try:
        checks.run()
    finally:
        checks.close()
    print('%d passed, %d failed' % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == '__main__':
    sys.exit(main())
