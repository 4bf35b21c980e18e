#!/usr/bin/python3
"""The package's nginx configuration in front of the real zirvanel-server: Debian's nginx
started as an ordinary user on free loopback ports with packaging/nginx/zirvanel.conf
(its certificate a self-signed one made by openssl, its paths and ports put in), the
server behind it with --trusted-proxy 127.0.0.1. Over HTTPS the page's files are served
and plain HTTP is sent on to HTTPS; over the WebSocket through TLS two players, each on
an address of his own (127.0.0.2 and 127.0.0.3), play a few moves seen by both, then
leave, and the computer plays their seats to the end of the game, which a watcher
follows. The server's limits count the address nginx names: each player's own, not
nginx's, and not one a client writes in a header of its own. The window (the program
zirvanel beside SERVER, under a private Xvfb) opened with an https invitation refuses
the self-signed certificate and says so, then, told of its authority by
ZIRVANEL_CA_FILE, joins its seat over TLS on one connection, which the other player
sees connected once. Then packaging/nginx/zirvanel-nodes.conf in front of three nodes
on one PostgreSQL (a cluster of the test's own, made by Debian's initdb) and one Redis
(when the server has --redis): a player against the computer on the node nginx gives
him, that node killed, his client connects again through nginx to a live node, finds
every move he was told of and plays on (his move sent again while the game is refused
with a word to try again, as another node takes it over); new connections meanwhile
each reach a live node.

    test_nginx.py SERVER

Needs nginx, openssl, Xvfb, python3-websocket, postgresql and redis-server. Prints a line a check and
'N passed, N failed'; exits non-zero when any failed or one of them is missing."""

import glob
import json
import os
import pwd
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The window's X server is started as the browser checks start theirs.
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'browser'))
from devtools import start_xvfb  # noqa: E402
CONFIGURATION = os.path.join(SOURCE, 'packaging', 'nginx', 'zirvanel.conf')
NODES_CONFIGURATION = os.path.join(SOURCE, 'packaging', 'nginx', 'zirvanel-nodes.conf')
NODE_LINES = ['server 127.0.0.1:%d max_fails=1 fail_timeout=10s;' % port for port in (8081, 8082, 8083)]
TEMPLATE = os.path.join(SOURCE, 'data', 'ZIRVAN2.IND')
NGINX = shutil.which('nginx') or '/usr/sbin/nginx'
# The branches of each of two players.
OWNER = {1: 1, 2: 1, 3: 1, 4: 2, 5: 2, 6: 2}
# How long any one wait may last before the check fails; nothing is timed.
PATIENCE = 300


class Failure(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def neighbours_of_holes():
    """Each hole's six neighbours (0 for none), as the new game's template has them."""
    lines = open(TEMPLATE, encoding='cp437').read().split('\n')[6:6 + 121]
    return {hole: [int(n) for n in line.split()][2:8] for hole, line in enumerate(lines, 1)}


def step_of(board, neighbours, player, taken):
    """A step of one of the player's pieces to an empty neighbour, toward the middle of
    the board, none taken before (so that no position comes back)."""
    for hole in sorted(range(1, 122), key=lambda h: -abs(61 - h)):
        if OWNER.get(board[hole - 1]) != player:
            continue
        for to in neighbours[hole]:
            if to > 0 and board[to - 1] == -1 and (hole, to) not in taken and (to, hole) not in taken:
                return hole, to
    raise Failure('no step for player %d' % player)


def substitute(text, old, new, count=1):
    """The configuration with a line of it changed for the test; the line must be there
    as often as said, so that the test follows the configuration as it is."""
    found = text.count(old)
    if found != count:
        raise Failure('%r is %d times in zirvanel.conf, not %d' % (old, found, count))
    return text.replace(old, new)


class PostgresCluster:
    """A PostgreSQL cluster of the test's own, as the server's tests make theirs: Debian's
    initdb in a temporary folder, pg_ctl on a free loopback port (no socket file), run as
    the postgres user (nobody without one) when the test runs as root."""

    def __init__(self):
        found = sorted(glob.glob('/usr/lib/postgresql/*/bin/pg_ctl'), key=lambda p: int(p.split('/')[4]))
        if not found:
            raise Failure('no PostgreSQL programs in /usr/lib/postgresql/*/bin: install Debian\'s postgresql')
        self.bin = os.path.dirname(found[-1])
        self.folder = tempfile.mkdtemp(prefix='zirvanel-nginx-postgres-')
        self.owner = []
        if os.geteuid() == 0:
            try:
                user = pwd.getpwnam('postgres')
            except KeyError:
                user = pwd.getpwnam('nobody')
            os.chown(self.folder, user.pw_uid, user.pw_gid)
            self.owner = ['setpriv', '--reuid=%d' % user.pw_uid, '--regid=%d' % user.pw_gid, '--init-groups', '--']
        self.data = os.path.join(self.folder, 'data')
        self.run('initdb', '-D', self.data, '-A', 'trust', '-U', 'zirvanel', '-N', '--no-instructions', '-E', 'UTF8',
                 '--locale=C')
        self.port = free_port()
        self.run('pg_ctl', '-D', self.data, '-l', os.path.join(self.folder, 'server.log'), '-w', '-t', '60', '-o',
                 "-p %d -k '' -c listen_addresses=127.0.0.1 -c fsync=off" % self.port, 'start')

    def run(self, program, *words):
        done = subprocess.run(self.owner + [os.path.join(self.bin, program)] + list(words), cwd=self.folder,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure('%s failed: %s' % (program, (done.stdout + done.stderr).strip()[-2000:]))

    def address(self):
        return 'postgresql://zirvanel@127.0.0.1:%d/postgres' % self.port

    def close(self):
        try:
            self.run('pg_ctl', '-D', self.data, '-m', 'immediate', '-w', 'stop')
        except Failure:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)


def established_ports():
    """The local ports of the loopback's established TCP connections (IPv4)."""
    ports = []
    with open('/proc/net/tcp') as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[3] == '01':
                ports.append(int(fields[1].split(':')[1], 16))
    return ports


class Checks:
    def __init__(self, server):
        self.server = server
        self.scratch = tempfile.mkdtemp(prefix='zirvanel-nginx-')
        os.chmod(self.scratch, 0o755)
        self.nginx = self.node = self.xvfb = None
        self.window = os.path.join(os.path.dirname(server), 'zirvanel')
        self.windows = []
        self.passed = self.failed = 0
        self.sockets = []
        self.nodes = []
        self.cluster = self.redis = None

    def close(self):
        for ws in self.sockets:
            try:
                ws.close()
            except Exception:
                pass
        for process in self.windows + [self.xvfb, self.nginx, self.node] + self.nodes + [self.redis]:
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.cluster:
            self.cluster.close()
        if self.failed:
            print('the configuration, logs and database are kept in %s' % self.scratch)
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def check(self, name, test):
        try:
            test()
            print('PASS %s' % name)
            self.passed += 1
        except Exception as e:
            print('FAIL %s: %s' % (name, e))
            if not isinstance(e, Failure):
                traceback.print_exc()
            self.failed += 1

    # ---- Setting up ------------------------------------------------------------

    def start(self):
        """The certificate, the page, the server and nginx."""
        self.certificate = os.path.join(self.scratch, 'cert.pem')
        key = os.path.join(self.scratch, 'key.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj',
                        '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key,
                        '-out', self.certificate], check=True, capture_output=True)
        self.site = os.path.join(self.scratch, 'site')
        os.mkdir(self.site)
        self.page = b'<!doctype html><title>Zirvanel</title>\n'
        with open(os.path.join(self.site, 'index.html'), 'wb') as out:
            out.write(self.page)
        with open(os.path.join(self.site, 'index.wasm'), 'wb') as out:
            out.write(b'\0asm\1\0\0\0')
        with open(os.path.join(self.site, '.hidden'), 'wb') as out:
            out.write(b'not to be served')

        database = os.path.join(self.scratch, 'database')
        os.mkdir(database)
        self.node = subprocess.Popen([self.server, '--port', '0', '--db', os.path.join(database, 'games.db'),
                                      '--trusted-proxy', '127.0.0.1', '--connections-per-address', '1',
                                      '--games-per-hour', '1', '--away-seconds', '1'],
                                     stdout=subprocess.PIPE, text=True)
        line = self.node.stdout.readline()
        found = re.search(r'http://127\.0\.0\.1:(\d+)/', line)
        if not found:
            raise Failure('the server said: %r' % line)
        node_port = int(found.group(1))

        self.database = database
        self.start_nginx(CONFIGURATION, {'server 127.0.0.1:8080;': 'server 127.0.0.1:%d;' % node_port},
                         skip=[database])

    def start_nginx(self, configuration, nodes, skip=()):
        """nginx on free loopback ports with the configuration given, its nodes' lines
        replaced as told, its certificate the test's."""
        self.https, self.http = free_port(), free_port()
        key = os.path.join(self.scratch, 'key.pem')
        text = open(configuration).read()
        text = substitute(text, 'listen 80;', 'listen 127.0.0.1:%d;' % self.http)
        text = substitute(text, 'listen [::]:80;', '')
        text = substitute(text, 'listen 443 ssl http2;', 'listen 127.0.0.1:%d ssl http2;' % self.https)
        text = substitute(text, 'listen [::]:443 ssl http2;', '')
        text = substitute(text, '/etc/letsencrypt/live/zirvanel.example.org/fullchain.pem', self.certificate)
        text = substitute(text, '/etc/letsencrypt/live/zirvanel.example.org/privkey.pem', key)
        text = substitute(text, 'root /var/www/zirvanel;', 'root %s;' % self.site)
        for old, new in nodes.items():
            text = substitute(text, old, new)
        with open(os.path.join(self.scratch, 'zirvanel.conf'), 'w') as out:
            out.write(text)
        # Debian's own nginx.conf, with all that needs root replaced by the test's folder.
        with open(os.path.join(self.scratch, 'nginx.conf'), 'w') as out:
            out.write('''daemon off;
worker_processes 1;
pid %(t)s/nginx.pid;
error_log %(t)s/error.log info;
events { worker_connections 64; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log %(t)s/access.log;
    client_body_temp_path %(t)s/body;
    proxy_temp_path %(t)s/proxy;
    fastcgi_temp_path %(t)s/fastcgi;
    uwsgi_temp_path %(t)s/uwsgi;
    scgi_temp_path %(t)s/scgi;
    include %(t)s/zirvanel.conf;
}
''' % {'t': self.scratch})
        command = [NGINX, '-p', self.scratch, '-c', os.path.join(self.scratch, 'nginx.conf'),
                   '-e', os.path.join(self.scratch, 'error.log')]
        if os.geteuid() == 0:
            # nginx runs as an ordinary user, as an operator's test of it would: the
            # test's folder is that user's, but for the server's database.
            for folder, _, files in os.walk(self.scratch):
                if any(folder.startswith(kept) for kept in skip):
                    continue
                os.chown(folder, 65534, 65534)
                for name in files:
                    os.chown(os.path.join(folder, name), 65534, 65534)
            command = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups', '--'] + command
        test = subprocess.run(command + ['-t'], capture_output=True, text=True)
        if test.returncode != 0:
            raise Failure('nginx -t refused the configuration: %s' % test.stderr.strip())
        self.nginx = subprocess.Popen(command)
        until = time.monotonic() + PATIENCE
        while True:
            try:
                socket.create_connection(('127.0.0.1', self.https), 1).close()
                break
            except OSError:
                if self.nginx.poll() is not None or time.monotonic() > until:
                    raise Failure('nginx did not start: %s' % open(os.path.join(self.scratch, 'error.log')).read())
                time.sleep(0.1)
        self.tls = ssl.create_default_context(cafile=self.certificate)

    # ---- The page ----------------------------------------------------------------

    def get(self, url):
        request = urllib.request.Request(url)
        opener = urllib.request.build_opener(urllib.request.HTTPSHandler(context=self.tls),
                                             NoRedirect())
        try:
            with opener.open(request, timeout=PATIENCE) as answer:
                return answer.status, answer.headers, answer.read()
        except urllib.error.HTTPError as e:
            return e.code, e.headers, e.read()

    def page_over_https(self):
        status, headers, body = self.get('https://127.0.0.1:%d/' % self.https)
        if (status, body) != (200, self.page) or not headers['Content-Type'].startswith('text/html'):
            raise Failure('/ answered %d %s %r' % (status, headers['Content-Type'], body))
        if 'max-age' not in (headers['Strict-Transport-Security'] or ''):
            raise Failure('no Strict-Transport-Security on the page')
        status, headers, _ = self.get('https://127.0.0.1:%d/index.wasm' % self.https)
        if (status, headers['Content-Type']) != (200, 'application/wasm'):
            raise Failure('/index.wasm answered %d %s' % (status, headers['Content-Type']))
        status, _, _ = self.get('https://127.0.0.1:%d/.hidden' % self.https)
        if status != 404:
            raise Failure('a hidden file answered %d' % status)
        status, headers, _ = self.get('http://127.0.0.1:%d/index.html?v=1' % self.http)
        if status != 301 or headers['Location'] != 'https://127.0.0.1/index.html?v=1':
            raise Failure('plain HTTP answered %d, to %s' % (status, headers['Location']))

    # ---- The WebSocket -------------------------------------------------------------

    def connect(self, address, header=None):
        """A WebSocket through nginx over TLS, from the loopback address given."""
        import websocket
        raw = socket.create_connection(('127.0.0.1', self.https), PATIENCE, source_address=(address, 0))
        sock = self.tls.wrap_socket(raw, server_hostname='127.0.0.1')
        ws = websocket.create_connection('wss://127.0.0.1:%d/ws' % self.https, socket=sock, timeout=PATIENCE,
                                         header=[header] if header else [])
        self.sockets.append(ws)
        return ws

    def refused_connection(self, address, header=None):
        """The status nginx answers a WebSocket the server refuses with."""
        import websocket
        try:
            self.connect(address, header)
        except websocket.WebSocketBadStatusException as e:
            return e.status_code
        return 101

    @staticmethod
    def send(ws, **message):
        ws.send(json.dumps(message))

    @staticmethod
    def receive(ws, kind):
        """The next message of the kind, those about the seats passed over."""
        while True:
            message = json.loads(ws.recv())
            if message['type'] == kind:
                return message
            if message['type'] != 'seats':
                raise Failure('a %s came where a %s was awaited: %s' % (message['type'], kind, message))

    def create_and_join(self):
        self.ann = self.connect('127.0.0.2')
        self.bob = self.connect('127.0.0.3')
        self.send(self.ann, type='create', players=2, names=['Ann', 'Bob'])
        self.created = self.receive(self.ann, 'created')
        for ws, token in ((self.ann, self.created['tokens'][0]), (self.bob, self.created['tokens'][1])):
            self.send(ws, type='join', game=self.created['game'], token=token)
            self.state = self.receive(ws, 'state')

    def limits_count_each_player(self):
        # Each player holds his one connection: a second from his address is refused,
        # one from another address is let in whatever header it brings.
        status = self.refused_connection('127.0.0.2')
        if status != 429:
            raise Failure('a second connection from 127.0.0.2 got %d, not 429' % status)
        self.watcher = self.connect('127.0.0.4', 'X-Forwarded-For: 127.0.0.2')
        # Ann has made the one game an hour of her address; Bob may make his.
        self.send(self.ann, type='create', players=2, names=['Cy', 'Di'])
        refused = self.receive(self.ann, 'refused')
        if refused['why'] != 'too many new games from this address, try again later':
            raise Failure('Ann\'s second game: %s' % refused)
        self.send(self.bob, type='create', players=2, names=['Cy', 'Di'])
        self.second = self.receive(self.bob, 'created')

    # ---- The window ----------------------------------------------------------------

    def start_window(self, extra_environment, host='127.0.0.1'):
        """The window opened with the https invitation to Cy's seat of Bob's game."""
        if not hasattr(self, 'display'):
            self.xvfb, display = start_xvfb('800x600x24')
            if not self.xvfb:
                raise Failure('Xvfb gave no display')
            self.display = display
            self.play = os.path.join(self.scratch, 'play')
            os.mkdir(self.play)
            shutil.copy(TEMPLATE, self.play)
        link = 'https://%s:%d/#partie=%s&jeton=%s' % (host, self.https, self.second['game'],
                                                       self.second['tokens'][0])
        env = dict(os.environ, DISPLAY=self.display, HOME=self.play, **extra_environment)
        for name in ('WAYLAND_DISPLAY', 'SDL_VIDEODRIVER', 'ZIRVANEL_CA_FILE'):
            if name not in extra_environment:
                env.pop(name, None)
        self.window_output = os.path.join(self.play, 'output-%d' % len(self.windows))
        window = subprocess.Popen([self.window, link], cwd=self.play, env=env, stdout=open(self.window_output, 'w'),
                                  stderr=subprocess.STDOUT)
        self.windows.append(window)
        return window

    def window_said(self, words):
        """Waits for the window to say the words; False when it ends without them."""
        until = time.monotonic() + PATIENCE
        while time.monotonic() < until:
            if words in open(self.window_output, encoding='utf-8').read():
                return True
            if self.windows[-1].poll() is not None:
                return words in open(self.window_output, encoding='utf-8').read()
            time.sleep(0.05)
        return False

    def window_refuses_the_certificate(self):
        # Of an authority the window does not know; of one it knows, for another name.
        for environment, host, why in (({}, '127.0.0.1', 'self-signed'),
                                       ({'ZIRVANEL_CA_FILE': self.certificate}, 'localhost', 'hostname mismatch')):
            self.start_window(environment, host)
            if not self.window_said('est refusé'):
                raise Failure('the window said: %r' % open(self.window_output, encoding='utf-8').read())
            said = open(self.window_output, encoding='utf-8').read()
            if why not in said or 'Cy : ici' in said:
                raise Failure('the window opened %s with %s said: %r' % (host, environment, said))
            self.windows[-1].terminate()
            self.windows[-1].wait(PATIENCE)

    def window_joins_over_tls(self):
        # Di's player, on an address of his own, follows Cy's seat from before the
        # window opens until it is at its seat.
        di = self.connect('127.0.0.5')
        self.send(di, type='join', game=self.second['game'], token=self.second['tokens'][1])
        state = self.receive(di, 'state')
        seen = [state['seats'][0]['connected']]
        self.start_window({'ZIRVANEL_CA_FILE': self.certificate})
        if not self.window_said('Cy : ici'):
            raise Failure('the window did not join: %r' % open(self.window_output, encoding='utf-8').read())
        # Anything Di's connection is told after this answer came after the join.
        di.send('not json')
        while True:
            message = json.loads(di.recv())
            if message['type'] == 'error':
                break
            if message['type'] == 'seats':
                seen.append(message['seats'][0]['connected'])
        changes = [now for before, now in zip(seen, seen[1:]) if now != before]
        if changes != [True]:
            raise Failure('Di saw Cy\'s seat connected as %s' % seen)

    def moves_seen_by_both(self):
        neighbours = neighbours_of_holes()
        board, version, turn = list(self.state['board']), self.state['version'], self.state['turn']
        taken = set()
        for _ in range(4):
            hole, to = step_of(board, neighbours, turn, taken)
            taken.add((hole, to))
            mover = self.ann if turn == 1 else self.bob
            self.send(mover, type='move', version=version, holes=[hole, to])
            for ws in (self.ann, self.bob):
                moved = self.receive(ws, 'moved')
                if (moved['version'], moved['player'], moved['holes']) != (version + 1, turn, [hole, to]):
                    raise Failure('player %d\'s move %s was told as %s' % (turn, [hole, to], moved))
            board[to - 1], board[hole - 1] = board[hole - 1], -1
            version, turn = moved['version'], moved['turn']
        self.version = version

    def computer_ends_the_game(self):
        self.send(self.watcher, type='watch', game=self.created['game'], key=self.created['watch'])
        state = self.receive(self.watcher, 'state')
        if state['version'] != self.version:
            raise Failure('the watcher sees version %d, not %d' % (state['version'], self.version))
        self.ann.close()
        self.bob.close()
        while True:
            moved = self.receive(self.watcher, 'moved')
            if moved['version'] != state['version'] + 1:
                raise Failure('version %d came after %d' % (moved['version'], state['version']))
            state['version'] = moved['version']
            if moved['turn'] == 0:
                break
        self.send(self.watcher, type='watch', game=self.created['game'], key=self.created['watch'])
        end = self.receive(self.watcher, 'state')
        if end['turn'] != 0 or end['winner'] not in (1, 2) or end['version'] != state['version']:
            raise Failure('the game ended as %s' % end)
        print('  the game ended at version %d, won by %s' % (end['version'], end['names'][end['winner'] - 1]))

    # ---- Several nodes ----------------------------------------------------------------

    def start_nodes(self):
        """A PostgreSQL cluster, Redis when the server has --redis, three nodes on them and
        nginx in front of them with the nodes' configuration."""
        self.nginx.terminate()
        self.nginx.wait(PATIENCE)
        self.cluster = PostgresCluster()
        options = ['--db', self.cluster.address(), '--trusted-proxy', '127.0.0.1', '--away-seconds', '1']
        usage = subprocess.run([self.server, '--help'], capture_output=True, text=True).stdout
        if '--redis' in usage:
            redis_port = free_port()
            self.redis = subprocess.Popen(['redis-server', '--port', str(redis_port), '--bind', '127.0.0.1', '--save', '',
                                           '--appendonly', 'no', '--dir', self.cluster.folder],
                                          stdout=subprocess.DEVNULL)
            until = time.monotonic() + PATIENCE
            while True:
                try:
                    socket.create_connection(('127.0.0.1', redis_port), 1).close()
                    break
                except OSError:
                    if self.redis.poll() is not None or time.monotonic() > until:
                        raise Failure('redis-server did not start')
                    time.sleep(0.1)
            options += ['--redis', 'redis://127.0.0.1:%d' % redis_port]
        self.node_ports = []
        for _ in NODE_LINES:
            node = subprocess.Popen([self.server, '--port', '0'] + options, stdout=subprocess.PIPE, text=True)
            self.nodes.append(node)
            line = node.stdout.readline()
            found = re.search(r'http://127\.0\.0\.1:(\d+)/', line)
            if not found:
                raise Failure('a node said: %r' % line)
            self.node_ports.append(int(found.group(1)))
        self.start_nginx(NODES_CONFIGURATION, {old: old.replace(':%d ' % (8081 + i), ':%d ' % port)
                                               for i, (old, port) in enumerate(zip(NODE_LINES, self.node_ports))},
                         skip=[self.database])

    def node_of(self, count=1):
        """The index of the one node that holds the test's WebSockets (count of them)."""
        until = time.monotonic() + PATIENCE
        while True:
            held = [established_ports().count(port) for port in self.node_ports]
            if sorted(held)[-1] == count and sum(held) == count:
                return held.index(count)
            if time.monotonic() > until:
                raise Failure('the nodes hold %s of the test\'s connections, not %d on one' % (held, count))
            time.sleep(0.05)

    def play_a_round(self, ws, game):
        """A move of the player (seat 1) and the computer's answer, both told to him."""
        neighbours = neighbours_of_holes()
        hole, to = step_of(game['board'], neighbours, 1, game['taken'])
        game['taken'].add((hole, to))
        # While another node takes the game over, the move is refused with a word to
        # try again, as a client does.
        until = time.monotonic() + PATIENCE
        while True:
            self.send(ws, type='move', version=game['version'], holes=[hole, to])
            answer = json.loads(ws.recv())
            while answer['type'] == 'seats':
                answer = json.loads(ws.recv())
            if answer['type'] != 'refused' or 'try again' not in answer['why'] or time.monotonic() > until:
                break
            time.sleep(0.2)
        for player in (1, 2):
            moved = answer if player == 1 else self.receive(ws, 'moved')
            if moved['type'] != 'moved':
                raise Failure('a %s came where a moved was awaited: %s' % (moved['type'], moved))
            if (moved['version'], moved['player']) != (game['version'] + 1, player):
                raise Failure('after version %d came %s' % (game['version'], moved))
            board = game['board']
            board[moved['holes'][-1] - 1], board[moved['holes'][0] - 1] = board[moved['holes'][0] - 1], -1
            game['version'] = moved['version']

    def game_goes_on_from_another_node(self):
        # A player against the computer, through nginx, on whichever node it gives him.
        ann = self.connect('127.0.0.2')
        self.send(ann, type='create', players=2, names=['Ann', '*2'])
        created = self.receive(ann, 'created')
        self.send(ann, type='join', game=created['game'], token=created['tokens'][0])
        state = self.receive(ann, 'state')
        game = {'board': list(state['board']), 'version': state['version'], 'taken': set()}
        for _ in range(3):
            self.play_a_round(ann, game)
        reached = self.node_of()
        self.nodes[reached].kill()
        self.nodes[reached].wait()
        # His connection ends with the node; the next one, through nginx, reaches a live
        # node, which has the game with every move he was told of, and plays on.
        import websocket
        try:
            while True:
                ann.recv()
        except (websocket.WebSocketConnectionClosedException, ConnectionError, OSError):
            pass
        ann = self.connect('127.0.0.2')
        self.send(ann, type='join', game=created['game'], token=created['tokens'][0])
        state = self.receive(ann, 'state')
        if (state['version'], state['board']) != (game['version'], game['board']):
            raise Failure('back at version %d, not %d, or on another board' % (state['version'], game['version']))
        if self.node_of() == reached:
            raise Failure('the connection came to the node killed')
        for _ in range(3):
            self.play_a_round(ann, game)
        # New connections meanwhile: each reaches a live node.
        others = [self.connect('127.0.0.%d' % (3 + i)) for i in range(4)]
        for ws in others:
            ws.send('not json')
            self.receive(ws, 'error')
        print('  node %d of 3 killed at version %d; the game went on to version %d' %
              (reached + 1, state['version'], game['version']))

    def run(self):
        for name, test in [('nginx and the server behind it started', self.start),
                           ('the page over HTTPS, plain HTTP sent on to it', self.page_over_https),
                           ('two players on addresses of their own create and join a game over TLS',
                            self.create_and_join),
                           ('the limits count each player\'s address, not nginx\'s or a forged one',
                            self.limits_count_each_player),
                           ('the window refuses the certificate it cannot trust, and says so',
                            self.window_refuses_the_certificate),
                           ('the window joins an https invitation over TLS, its seat connected once',
                            self.window_joins_over_tls),
                           ('moves each way, seen by both', self.moves_seen_by_both),
                           ('both gone, the computer plays their seats to the end, a watcher sees it',
                            self.computer_ends_the_game),
                           ('three nodes on one PostgreSQL behind nginx with the nodes\' configuration',
                            self.start_nodes),
                           ('the node a player is on killed, he connects again through nginx and plays on',
                            self.game_goes_on_from_another_node)]:
            self.check(name, test)
            if self.failed:
                break  # each check builds on the one before


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    missing = [tool for tool in ('openssl', 'setpriv', 'Xvfb') if not shutil.which(tool)]
    if not os.access(NGINX, os.X_OK):
        missing.append('nginx')
    try:
        import websocket  # noqa: F401
    except ImportError:
        missing.append('python3-websocket')
    if missing:
        print('FAIL: not installed: %s' % ', '.join(missing))
        return 1
    checks = Checks(os.path.abspath(sys.argv[1]))
    try:
        checks.run()
    finally:
        checks.close()
    print('%d passed, %d failed' % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == '__main__':
    sys.exit(main())
