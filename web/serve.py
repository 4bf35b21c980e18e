#!/usr/bin/python3
"""Serves the page's folder on the loopback address, from the port asked for or, when
that one is taken, the next free one, and says in one line where to open it:

    serve.py SITE_FOLDER PORT"""
import functools
import http.server
import sys

# How many ports after the one asked for are tried before any free one.
TRIES = 20


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, '.wasm': 'application/wasm'}


def open_server(folder, port):
    """The server on the port or the first free one after it (any free one at last)."""
    handler = functools.partial(Handler, directory=folder)
    for candidate in list(range(port, min(port + TRIES, 65536))) + [0]:
        try:
            return http.server.ThreadingHTTPServer(('127.0.0.1', candidate), handler)
        except OSError:
            continue
    return None


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit() or not 0 < int(sys.argv[2]) < 65536:
        print(__doc__, file=sys.stderr)
        return 2
    folder, port = sys.argv[1], int(sys.argv[2])
    server = open_server(folder, port)
    if server is None:
        print('No port of the loopback address is free to serve the page on', file=sys.stderr)
        return 1
    taken = server.server_address[1]
    busy = '' if taken == port else 'port %d is taken; ' % port
    print('Zirvanel in the browser: open http://127.0.0.1:%d/ (%sCtrl+C stops the server)' % (taken, busy), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
