#!/usr/bin/python3
"""The computer's time per move at level 5, natively and as WebAssembly (the page's
code, run under node), over the same positions: positions of games of two, three,
four and six players, each answered after "newgame", so both do the very same work.
Prints a row each and whether both gave the same moves.

    engine_speed.py NATIVE_ENGINE WASM_ENGINE_JS TEMPLATE"""
import random
import statistics
import subprocess
import sys
import time


def start(command):
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)


def ask(engine, line):
    engine.stdin.write(line + '\n')
    engine.stdin.flush()
    return engine.stdout.readline().strip()


def template_pieces(path):
    """The branch of each hole's piece in the template, 0 for none."""
    lines = open(path, 'rb').read().split(b'\r\n')
    return [max(int(line.split()[8]), 0) for line in lines[6:6 + 121]]


def positions_of_play(engine, pieces):
    """Every seventh position of a few games played by the engine at levels 2 and 3."""
    chosen = []
    rnd = random.Random(3)
    for players in (2, 3, 4, 6):
        for _ in range(3):
            board = list(pieces)
            ask(engine, 'newgame')
            current = 1
            for move in range(400):
                line = 'position %d %d %s' % (players, current, ' '.join(map(str, board)))
                if ask(engine, line) != 'ok':
                    break
                if move % 7 == 3:
                    chosen.append(line)
                answer = ask(engine, 'go %d' % rnd.choice([2, 3]))
                if answer.startswith('move'):
                    holes = [int(h) for h in answer.split()[1:]]
                    board[holes[-1] - 1], board[holes[0] - 1] = board[holes[0] - 1], 0
                # The next player who may still move: the engine refuses the others.
                for _ in range(players):
                    current = current % players + 1
                    if ask(engine, 'position %d %d %s' % (players, current, ' '.join(map(str, board)))) == 'ok':
                        break
                else:
                    break
    return chosen


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    native, wasm, template = sys.argv[1:]
    engine = start([native])
    positions = positions_of_play(engine, template_pieces(template))
    engine.stdin.close()
    answers = {}
    print('| engine | positions | ms median | ms p90 | ms p99 | ms max |')
    print('|---|---:|---:|---:|---:|---:|')
    for name, command in (('native', [native]), ('WebAssembly (node)', ['node', wasm])):
        engine = start(command)
        times, said = [], []
        for line in positions:
            ask(engine, 'newgame')
            ask(engine, line)
            begun = time.perf_counter()
            said.append(ask(engine, 'go 5'))
            times.append((time.perf_counter() - begun) * 1000)
        engine.stdin.close()
        answers[name] = said
        times.sort()
        print('| %s | %d | %.1f | %.1f | %.1f | %.1f |' % (name, len(times), statistics.median(times),
                                                        times[int(len(times) * 0.9)],
                                                        times[int(len(times) * 0.99)], times[-1]))
    same = len(set(tuple(a) for a in answers.values())) == 1
    print('\nThe same moves natively and as WebAssembly: %s' % ('yes' if same else 'NO'))
    return 0 if same else 1


if __name__ == '__main__':
    sys.exit(main())
