#!/usr/bin/python3
"""The web page's figures, measured in headless chromium on this machine and printed as
rows of the README's benchmark table:
  - what the page weighs on the wire, each file compressed with gzip -9;
  - navigation to the first frame on the canvas, over fresh loads, in turns with a bare
    page that paints one 640x480 picture on a canvas from a script of its own, served
    the same way;
  - a key press to the canvas painted with its effect, and to the next frame;
  - processor time of the page's renderer while the game waits for a key, against
    the same browser showing an empty page.

    web_page.py SITE_FOLDER"""
import gzip
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'tests', 'browser'))
import devtools  # noqa: E402

LOADS = 10
PRESSES = 200
IDLE_SECONDS = 10
TICKS = os.sysconf('SC_CLK_TCK')


def row(figure, measured, target='', result=''):
    print('| %s | %s | %s | %s |' % (figure, measured, target, result), flush=True)


def verdict(ok):
    return 'pass' if ok else 'FAIL'


def weight(site):
    sizes = {}
    for name in ('index.html', 'index.js', 'index.wasm', 'service-worker.js'):
        data = open(os.path.join(site, name), 'rb').read()
        sizes[name] = (len(data), len(gzip.compress(data, 9)))
    total = sum(z for _, z in sizes.values())
    detail = ', '.join('%s %.1f' % (n, z / 1024) for n, (_, z) in sizes.items())
    row('Page transfer size, gzip -9', '%.1f KB (%s; %.1f KB uncompressed)' %
        (total / 1024, detail, sum(s for s, _ in sizes.values()) / 1024), '≤ 150 KB', verdict(total <= 150 * 1024))


# The least a page can do to show a picture: a canvas and a script in the page that
# paints a whole 640x480 picture on it, marked as the game marks its first frame.
BARE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Canvas</title></head>
<body style="margin: 0; background: #000">
<canvas id="ecran" width="640" height="480"></canvas>
<script>
  const context = document.getElementById('ecran').getContext('2d', { alpha: false });
  const picture = new ImageData(640, 480);
  new Uint32Array(picture.data.buffer).fill(0xFFAA0000);
  context.putImageData(picture, 0, 0);
  performance.mark('zirvanel-first-frame');
</script>
</body></html>
"""


def first_frame(browser, address, wait):
    """Milliseconds from a navigation to the page's first frame."""
    browser.send('Page.navigate', url='about:blank')
    time.sleep(0.2)
    wait(address)
    return browser.evaluate("performance.getEntriesByName('zirvanel-first-frame')[0].startTime")


def first_frames(browser, address):
    bare_folder = tempfile.mkdtemp(prefix='zirvanel-bare-page-')
    open(os.path.join(bare_folder, 'index.html'), 'w').write(BARE_PAGE)
    bare_server, bare_address = devtools.serve(bare_folder)

    def bare_open(where):
        browser.send('Page.navigate', url=where)
        browser.wait_for("performance.getEntriesByName('zirvanel-first-frame').length > 0", 'the bare page')
    times, bare = [], []
    try:
        # Each page first in one round and second in the next, so that neither always
        # follows the other: a load runs slower after one of the other page.
        for i in range(LOADS):
            if i % 2 == 0:
                times.append(first_frame(browser, address, browser.open))
            bare.append(first_frame(browser, bare_address, bare_open))
            if i % 2 == 1:
                times.append(first_frame(browser, address, browser.open))
    finally:
        bare_server.shutdown()
        bare_server.server_close()
        shutil.rmtree(bare_folder, ignore_errors=True)
    median, bare_median = statistics.median(times), statistics.median(bare)
    row('Navigation to first frame in the page, median of %d loads' % LOADS,
        '%.1f ms (fastest %.1f, slowest %.1f)' % (median, min(times), max(times)), '≤ 300 ms', verdict(median <= 300))
    row('The same beside a bare canvas page served the same way, in turns, median of %d loads each' % LOADS,
        '%.2f× (the bare page: %.1f ms, fastest %.1f, slowest %.1f)' %
        (median / bare_median, bare_median, min(bare), max(bare)), '≤ 2×', verdict(median <= 2 * bare_median))
    # The page's loads of odd rounds come right after the bare page's, those of even
    # rounds after its own (the first, after nothing, left out): the browser still has
    # the page's compiled script from the load before only in the second kind.
    after_bare, after_page = times[1::2], times[2::2]
    row('The page right after the bare page / right after itself, median of %d / %d loads' %
        (len(after_bare), len(after_page)),
        '%.1f ms / %.1f ms' % (statistics.median(after_bare), statistics.median(after_page)), '', '')


def key_to_frame(browser):
    browser.evaluate("""(() => {
        window.benchKey = 0; window.benchPainted = []; window.benchFramed = [];
        window.addEventListener('keydown', e => { window.benchKey = e.timeStamp; }, true);
        const paint = Module.zirvanelPage.paint;
        Module.zirvanelPage.paint = function () {
            paint.apply(this, arguments);
            const key = window.benchKey;
            if (!key) return;
            window.benchKey = 0;
            window.benchPainted.push(performance.now() - key);
            requestAnimationFrame(() => window.benchFramed.push(performance.now() - key));
        };
    })()""")
    browser.type('N2\rAna\rBob\rx')
    time.sleep(0.1)  # the last frame of the setting up lands before the count starts
    browser.evaluate('window.benchPainted = []; window.benchFramed = []')
    for i in range(PRESSES):
        browser.keypad('3' if i % 2 == 0 else '7')  # hole 1 to hole 3 and back
    time.sleep(0.1)
    painted = browser.evaluate('window.benchPainted')
    framed = browser.evaluate('window.benchFramed')
    p50 = statistics.median(painted)
    f50 = statistics.median(framed)
    row('Key press to canvas painted in the page, median of %d presses' % len(painted),
        '%.2f ms (worst %.2f ms)' % (p50, max(painted)), '', '')
    row('Key press to the next frame of the page, median of %d presses' % len(framed),
        '%.2f ms (worst %.2f ms)' % (f50, max(framed)), '< 16.7 ms (one 60 Hz frame)', verdict(f50 < 16.7))


def renderer_ticks(browser):
    """Clock ticks used so far by the renderer processes of the browser."""
    total = 0
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            command = open('/proc/%s/cmdline' % pid, 'rb').read()
            if b'--type=renderer' not in command or browser.profile.encode() not in command:
                continue
            fields = open('/proc/%s/stat' % pid).read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            continue
    return total


def idle_cpu(browser, address):
    def measure():
        start, began = renderer_ticks(browser), time.time()
        time.sleep(IDLE_SECONDS)
        ticks = renderer_ticks(browser) - start
        return ticks / TICKS / (time.time() - began) * 100, ticks
    browser.send('Page.navigate', url='about:blank')
    time.sleep(1)
    blank, blank_ticks = measure()
    browser.open(address)
    time.sleep(1)
    waiting, ticks = measure()
    row('CPU of the page while the game waits for a key (start menu), %d s' % IDLE_SECONDS,
        '%.2f %% of a core (%d clock ticks; an empty page: %.2f %%, %d ticks)' % (waiting, ticks, blank, blank_ticks),
        '≤ 0.5 % of a core', verdict(waiting <= 0.5))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    site = sys.argv[1]
    server, address = devtools.serve(site)
    browser = devtools.Browser()
    try:
        weight(site)
        first_frames(browser, address)
        idle_cpu(browser, address)
        browser.open(address)
        key_to_frame(browser)
    finally:
        browser.close()
        server.shutdown()
    return 0


if __name__ == '__main__':
    sys.exit(main())
