#!/usr/bin/env python3
"""Long games that a simple bot plays from fourfall-headless's screenshots.

The bot runs the session so far, reads the well from the last screenshot,
picks a column and rotation for the falling piece, appends the keys and runs
again, until the game ends. The finished key script is what the identity
comparison runs on every build.

    bot.py --seed 3 --pieces 200 /path/to/fourfall-headless     # plays, prints the script's figures

Standard library only (zlib for the PNGs).
"""
import argparse
import os
import random
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sessions  # noqa: E402

# ---------------------------------------------------------------- the screen

WELL_RIGHT = 430  # no pixel right of the well is needed
WELL_BOTTOM = 452


def _swar_add(a, b, m7, m8):
    """Bytewise a + b mod 256 of two big-endian byte strings held as integers."""
    return ((a & m7) + (b & m7)) ^ ((a ^ b) & m8)


def read_png(path, width=None, height=None):
    """The rows of an 8-bit RGB PNG (as fourfall-headless writes it), each as bytes,
    cut to `width` pixels and `height` rows."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, w, h = 8, [], 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 2 or interlace != 0:
                raise ValueError("%s: not 8-bit RGB" % path)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + n
    raw = zlib.decompress(b"".join(idat))
    stride = 3 * w
    n = 3 * min(width or w, w)
    m7 = int.from_bytes(b"\x7f" * n, "big")
    m8 = int.from_bytes(b"\x80" * n, "big")
    prev = bytes(n)
    rows = []
    for y in range(min(height or h, h)):
        base = y * (stride + 1)
        filt = raw[base]
        line = raw[base + 1:base + 1 + n]
        if filt == 0:
            cur = line
        elif filt == 2:  # up
            cur = _swar_add(int.from_bytes(line, "big"), int.from_bytes(prev, "big"), m7, m8).to_bytes(n, "big")
        elif filt == 1:  # sub: a running sum over each colour, by doubling
            s, k = int.from_bytes(line, "big"), 3
            while k < n:
                s = _swar_add(s, s >> (8 * k), m7, m8)
                k *= 2
            cur = s.to_bytes(n, "big")
        elif filt == 3:  # average
            c = bytearray(line)
            for j in range(n):
                left = c[j - 3] if j >= 3 else 0
                c[j] = (c[j] + ((left + prev[j]) >> 1)) & 255
            cur = bytes(c)
        else:  # Paeth
            c = bytearray(line)
            for j in range(3):
                c[j] = (c[j] + prev[j]) & 255
            for j in range(3, n):
                a, b, cc = c[j - 3], prev[j], prev[j - 3]
                if a == b == cc:
                    pred = a
                else:
                    p = a + b - cc
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - cc)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else cc)
                c[j] = (c[j] + pred) & 255
            cur = bytes(c)
        rows.append(cur)
        prev = cur
    return rows


def _lit(rows, x, y):
    return rows[y][3 * x:3 * x + 3] != b"\0\0\0"


def read_well(rows):
    """(grid, over): grid[r][c] for rows 1..20 and columns 1..10 (True: filled), and
    whether the final score box stands over the well."""
    # The box covers the gaps between the columns, which nothing else draws on.
    over = all(_lit(rows, x, y) for x, y in ((239, 105), (259, 115), (319, 125), (379, 135), (399, 110)))
    grid = [[False] * 11 for _ in range(21)]
    for r in range(1, 21):
        y0 = 50 + 20 * (r - 1)
        for c in range(1, 11):
            x0 = 220 + 20 * (c - 1)
            # The outline of a block is never black, whatever its fill.
            edges = ((x0, y0 + 8), (x0 + 16, y0 + 8), (x0 + 8, y0), (x0 + 8, y0 + 16))
            grid[r][c] = any(_lit(rows, x, y) for x, y in edges)
    return grid, over


# ---------------------------------------------------------------- the game's rules

# [kind - 1][rotation - 1]: the rows of the piece's 4 x 4 window, left to right.
_SHAPES = [
    ["0110 0011", "0001 0011 0010", "0110 0011", "0001 0011 0010"],
    ["0011 0110", "0010 0011 0001", "0011 0110", "0010 0011 0001"],
    ["0110 0110"] * 4,
    ["0111 0010", "0010 0011 0010", "0010 0111", "0010 0110 0010"],
    ["0111 0001", "0011 0010 0010", "0100 0111", "0010 0010 0110"],
    ["0111 0100", "0010 0010 0011", "0001 0111", "0110 0010 0010"],
    ["1111", "0010 0010 0010 0010", "1111", "0010 0010 0010 0010"],
]
CELLS = [[[(c, r) for r, row in enumerate(shape.split()) for c, ch in enumerate(row) if ch == "1"]
          for shape in kind] for kind in _SHAPES]


def cells(kind, rot):
    return CELLS[kind - 1][rot - 1]


def empty_board():
    """board[y][x], y 0..21 (21 the floor), x 0..11 (0 and 11 outside the well)."""
    b = [[False] * 12 for _ in range(22)]
    b[21] = [True] * 12
    return b


def collides(board, x, y):
    if y > 21:
        return True
    return 1 <= x <= 10 and y >= 1 and board[y][x]


def fits(board, kind, rot, px, py):
    return not any(collides(board, px + c, py + r) for c, r in cells(kind, rot))


def inside(kind, rot, px):
    return all(1 <= px + c <= 10 for c, _ in cells(kind, rot))


def resting(board, kind, rot, px, py):
    return any(1 <= px + c <= 10 and 0 <= py + r <= 20 and board[py + r + 1][px + c] for c, r in cells(kind, rot))


def propose(board, state, new):
    """The pass's test of a proposal: (state after it, landed)."""
    kind, rot, px, py = state
    nk, nr, nx, ny = new
    free = fits(board, nk, nr, nx, ny)
    if free and inside(nk, nr, nx):
        return new, False
    if free or not resting(board, kind, rot, px, py):
        return state, False
    return state, True


def lock(board, kind, rot, px, py):
    """The board after the piece locks and full rows go; the rows removed."""
    b = [row[:] for row in board]
    for c, r in cells(kind, rot):
        if 1 <= px + c <= 10 and 1 <= py + r <= 21:
            b[py + r][px + c] = True
    kept = [row for row in b[1:21] if not all(row[1:11])]
    lines = 20 - len(kept)
    return [[False] * 12] * (lines + 1) + kept + [b[21]], lines


def evaluate(board, lines):
    heights, holes = [], 0
    for x in range(1, 11):
        h, seen = 0, False
        for y in range(1, 21):
            if board[y][x]:
                if not seen:
                    h, seen = 21 - y, True
            elif seen:
                holes += 1
        heights.append(h)
    bump = sum(abs(heights[i] - heights[i + 1]) for i in range(9))
    return -0.51 * sum(heights) + 0.76 * lines - 0.36 * holes - 0.18 * bump


def plan(board, kind, py, r, eps):
    """The keys for the piece of `kind` entering at (3, py): (keys, board after, rows dropped, lines)."""
    options = []
    for change in (0, 1) if r.random() < 0.05 else (0,):
        for turns in range(4):
            for dx in range(-5, 6):
                state, keys, landed = (kind, 1, 3, py), [], False
                moves = (["L"] if change else []) + ["8"] * turns + (["7"] if dx < 0 else ["9"]) * abs(dx)
                for k in moves:
                    k0, r0, x0, y0 = state
                    if k == "L":
                        new = (1, 1, x0, y0) if k0 == 7 else (k0 + 1, r0, x0, y0)
                    elif k == "8":
                        new = (k0, r0 % 4 + 1, x0, y0)
                    else:
                        new = (k0, r0, x0 + (1 if k == "9" else -1), y0)
                    state, landed = propose(board, state, new)
                    keys.append(k)
                    if landed:
                        break
                k0, r0, x0, y0 = state
                start = y0
                if not landed:
                    while fits(board, k0, r0, x0, y0 + 1):
                        y0 += 1
                after, lines = lock(board, k0, r0, x0, y0)
                options.append((evaluate(after, lines), keys, after, y0 - start, lines, landed))
    if r.random() < eps:
        choice = r.choice(options)
    else:
        best = max(o[0] for o in options)
        choice = r.choice([o for o in options if o[0] >= best - 1e-9])
    _, keys, after, rows, lines, landed = choice
    return keys + ([] if landed else ["Space"]), after, rows, lines


def find_piece(grid, predicted):
    """The entering piece on the screen (kind, row of its window) nearest the predicted board,
    and the board without it; None when no piece stands where pieces enter."""
    best = None
    for kind in range(1, 8):
        for py in range(1, 5):
            spots = [(3 + c, py + r) for c, r in cells(kind, 1)]
            if not all(1 <= y <= 20 and grid[y][x] for x, y in spots):
                continue
            board = empty_board()
            for y in range(1, 21):
                for x in range(1, 11):
                    board[y][x] = grid[y][x] and (x, y) not in spots
            miss = sum(board[y][x] != predicted[y][x] for y in range(1, 21) for x in range(1, 11))
            key = (miss, py)
            if best is None or key < best[0]:
                best = (key, kind, py, board)
    if best is None:
        return None
    return best[1], best[2], best[3], best[0][0]


# ---------------------------------------------------------------- the bot's session


def prefix_and_gen(seed, features):
    """The session's options and files, and the menu keys up to the game's Enter."""
    r = random.Random("bot %d" % seed)
    args, env, folder, files = sessions.common_args(r, features, playable=True)
    kind, data, pts = sessions.make_table(r)
    if folder in ("new", "a/b/c"):
        kind, data, pts = "none", None, []
    elif folder != ".":
        for part in sessions._parents(folder):
            files.append(["dir", part, 0o755])
    if kind == "odd":
        kind, data, pts = "few", *sessions.random_records(r, 5)
    files += sessions.table_files(r, kind, data, folder)
    gen = sessions.Gen(r, features, sessions.table_model(kind, pts))
    for _ in range(r.choice([0, 1, 2, 4])):
        gen.menu_action()
    level = r.randint(1, 9)
    gen.level = level
    gen.key(str(level))
    if r.random() < 0.5:
        gen.key(*[r.choice("+-")] * r.randint(1, 24))
    if r.random() < 0.3:
        gen.key("S")
    gen.key("Enter")
    args += ["--shot", "last.png", "--sound-log", "sound.log"]
    session = {"seed": seed, "kind": "bot", "table": kind, "args": args, "env": env,
               "files": sessions._dedupe(files)}
    return r, gen, session


class Runner:
    """Runs a session's script with one build in a scratch folder of its own."""

    def __init__(self, argv, session, scratch):
        self.argv, self.session, self.scratch = argv, session, scratch
        self.runs = 0

    def run(self, tokens, timeout=600):
        folder = os.path.join(self.scratch, "run")
        if os.path.exists(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        s = dict(self.session, script=sessions._wrap(tokens))
        args, env = sessions.lay_down(s, folder)
        self.runs += 1
        subprocess.run(self.argv + args, cwd=folder, env=sessions.child_env(env), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout, preexec_fn=lambda: os.umask(0o022))
        return folder


def play(seed, argv, features, pieces=None, scratch=None, shot_every=10):
    """Plays the bot game of `seed` with the build `argv`; the session to compare and its figures."""
    r, gen, session = prefix_and_gen(seed, features)
    target = pieces if pieces is not None else r.randint(150, 600)
    eps = r.choice([0.0, 0.0, 0.01, 0.03, 0.08])
    own = scratch is None
    scratch = scratch or tempfile.mkdtemp(prefix="fourfall-bot-")
    try:
        runner = Runner(argv, session, scratch)
        prefix = list(gen.tokens)
        played, final = [], []
        predicted = empty_board()
        wait, retries, landed, over, check = 40, 0, 0, False, None
        while landed < target:
            folder = runner.run(prefix + played + ["wait:%d" % wait, "shot:bot.png", "0"])
            png = os.path.join(folder, "bot.png")
            if not os.path.exists(png):
                break
            rows = read_png(png, WELL_RIGHT, WELL_BOTTOM)
            grid, over = read_well(rows)
            if over:
                with open(png, "rb") as f:
                    check = ("g%04d.png" % landed, f.read())
                break
            found = find_piece(grid, predicted)
            if found is None:
                # The last piece may still be falling: look again a little later.
                retries += 1
                if retries > 4:
                    break
                wait += 60
                continue
            retries = 0
            if landed % shot_every == 0:
                with open(png, "rb") as f:
                    check = ("g%04d.png" % landed, f.read())
            kind, py, board, _ = found
            keys = []
            for _ in range(r.choice([0] * 12 + [1, 2])):
                keys.append(r.choice(["1", "S", "x", "6", "Tab", "Up", "5"]))
            moves, predicted, rows_dropped, lines = plan(board, kind, py, r, eps)
            for k in moves:
                if r.random() < 0.03:
                    keys.append("0")  # the prefix: the next key counts in its place
                keys.append(k)
                if r.random() < 0.04:
                    keys.append("wait:%d" % r.randint(0, 30))
            shot = ["shot:g%04d.png" % landed] if landed % shot_every == 0 else []
            played += ["wait:%d" % wait] + keys
            final += ["wait:%d" % wait] + shot + keys
            landed += 1
            # The drop takes 5 ms a row; rows removed with the sound on add their tones.
            wait = 5 * (rows_dropped + 2) + 15 + 20 * lines + 10
        final += ["wait:%d" % wait, "shot:g%04d.png" % landed]
        if not over:
            # The bot stops here; the game plays on without keys until it ends.
            final.append("wait:%d" % int(sessions.row_ms(1) * 320))
        gen.tokens.extend(final)
        gen.last_score = 10 * landed + 7
        gen.after_game()
        if not gen.ended:
            for _ in range(r.choice([0, 1, 3])):
                gen.menu_action()
                if gen.ended:
                    break
        if not gen.ended:
            gen.finish()
        session["script"] = sessions._wrap(gen.tokens)
        # The finished script, with its shots, must show what the bot saw.
        folder = runner.run(gen.tokens)
        faithful = True
        if check is not None:
            with open(os.path.join(folder, check[0]), "rb") as f:
                faithful = f.read() == check[1]
        figures = {"pieces": landed, "over": over, "runs": runner.runs, "target": target,
                   "faithful": faithful}
        return session, figures
    finally:
        if own:
            shutil.rmtree(scratch, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--pieces", type=int, default=None, help="pieces the bot plays at most")
    p.add_argument("--features", default="all")
    p.add_argument("--script", action="store_true", help="print the finished script")
    p.add_argument("--lay", metavar="DIR",
                   help="make the finished session's folder DIR and print how to run it")
    p.add_argument("command", nargs=argparse.REMAINDER, help="the build: fourfall-headless and its options")
    a = p.parse_args()
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(143))  # the scratch folder goes too
    argv = [os.path.abspath(a.command[0]) if "/" in a.command[0] else a.command[0]] + a.command[1:]
    session, figures = play(a.seed, argv, sessions.parse_features(a.features), a.pieces)
    print(figures)
    if a.script:
        print(session["script"])
    if a.lay:
        os.makedirs(a.lay)
        args, env = sessions.lay_down(session, os.path.abspath(a.lay))
        print("cd %s && env -u XDG_DATA_HOME %s %s %s" % (
            shlex.quote(a.lay), " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in env.items()),
            " ".join(shlex.quote(x) for x in argv), " ".join(shlex.quote(x) for x in args)))


if __name__ == "__main__":
    main()
