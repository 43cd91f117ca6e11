#!/usr/bin/env python3
"""Seeded random whole sessions of fourfall-headless, for identity comparisons.

A session is everything one run needs: its options, the files laid down in
its folder before it starts (the score table, or what stands in its place),
and either a key script or a recording for --replay. The same seed and the
same features always give the same session.

    sessions.py --seed 17 --show                 # the session as text
    sessions.py --seed 17 --lay DIR              # its folder, and the options to run it with
    sessions.py --seed 17 --features none --show # for a build without --data-dir, Pause, --replay

Standard library only.
"""
import argparse
import json
import os
import random
import shlex
import sys

# What a build may lack: --data-dir and --xdg-data-dir, the Pause token, --replay.
FEATURES = ("data-dir", "pause", "replay")

SCORE_FILE = "fourfall.hsc"
SPEED_FACTOR = 3500  # near what the calibration gives on the virtual clock


def row_ms(level):
    """Virtual milliseconds between two gravity steps at a level (a pass is 50 us)."""
    level = max(1, min(9, level))
    return ((SPEED_FACTOR // 2) * (10 - level) + SPEED_FACTOR // 8) * 0.05


# ---------------------------------------------------------------- score tables


def record(name, points, date=b"2000 1 1", name_len=None, date_len=8, fill=0):
    """One 32-byte record: name length, 20 name bytes, points (int16 LE), date length, 8 date bytes."""
    name = bytes(name)[:20]
    body = name + bytes([fill]) * (20 - len(name))
    pts = points & 0xFFFF
    date = (bytes(date) + b" " * 8)[:8]
    return bytes([len(name) if name_len is None else name_len]) + body + \
        bytes([pts & 0xFF, pts >> 8, date_len]) + date


def random_date(r):
    kind = r.random()
    if kind < 0.8:
        y, m, d = r.randint(1980, 2099), r.randint(1, 12), r.randint(1, 28)
    elif kind < 0.9:
        y, m, d = r.randint(0, 9999), r.randint(1, 12), r.randint(1, 31)
    else:
        return bytes(r.randrange(256) for _ in range(8))
    return b"%4d%2d%2d" % (y, m, d)


def random_name(r, damaged=False):
    if damaged and r.random() < 0.5:
        return bytes(r.randrange(256) for _ in range(r.randint(0, 20)))
    letters = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 "
    return bytes(r.choice(letters) for _ in range(r.randint(0, 20)))


def random_points(r, low=False):
    if low:
        return r.randint(0, 6)
    kind = r.random()
    if kind < 0.6:
        return r.randint(1, 3000)
    if kind < 0.8:
        return r.randint(3000, 32767)
    if kind < 0.9:
        return r.choice([0, 1, 32767, -1, -32768, 7, 5])
    return r.randint(-32768, 32767)


def random_records(r, n, damaged=False, sort=True, low_last=False):
    pts = [random_points(r) for _ in range(n)]
    if sort and r.random() < 0.85:
        pts.sort(reverse=True)
    if low_last and pts:
        pts[-1] = random_points(r, low=True)
        if sort:
            pts.sort(reverse=True)
    out = b""
    for p in pts:
        if damaged and r.random() < 0.3:
            out += record(random_name(r, True), p, random_date(r),
                          name_len=r.choice([r.randint(21, 255), r.randint(0, 20)]),
                          date_len=r.choice([r.randint(9, 255), r.randint(0, 8)]),
                          fill=r.choice([0, 0, 32, 255]))
        else:
            out += record(random_name(r), p, random_date(r))
    return out, pts


def table_model(kind, pts):
    """What the script generator expects of the table: missing, usable (with its points), unusable, error."""
    if kind == "none":
        return {"state": "missing", "points": []}
    if kind in ("dir", "dangling", "link-dir"):
        return {"state": "unusable", "points": []}
    if kind == "odd":
        return {"state": "error", "points": []}
    # In the file's order: a table full to its twentieth record compares with that one.
    return {"state": "usable", "points": list(pts[:20])}


def make_table(r):
    """A score table to lay down: (kind, bytes or None, the points of its records)."""
    kind = r.choices(
        ["none", "few", "full", "over", "empty", "odd", "damaged", "dir", "dangling",
         "link", "link-dir", "mode", "leftover"],
        [22, 18, 12, 4, 4, 4, 6, 4, 4, 4, 2, 4, 4])[0]
    data, pts = None, []
    if kind in ("few", "link", "mode", "leftover"):
        data, pts = random_records(r, r.randint(1, 19))
    elif kind == "full":
        data, pts = random_records(r, 20, low_last=r.random() < 0.7)
    elif kind == "over":
        data, pts = random_records(r, r.randint(21, 40), low_last=r.random() < 0.5)
    elif kind == "empty":
        data = b""
    elif kind == "odd":
        data, pts = random_records(r, r.randint(0, 21))
        data += bytes(r.randrange(256) for _ in range(r.randint(1, 31)))
    elif kind == "damaged":
        data, pts = random_records(r, r.randint(1, 22), damaged=True, sort=r.random() < 0.5)
    return kind, data, pts


def table_files(r, kind, data, folder):
    """The folder entries that put a table of `kind` at folder/fourfall.hsc."""
    path = os.path.join(folder, SCORE_FILE) if folder != "." else SCORE_FILE
    files = []
    if kind in ("few", "full", "over", "empty", "odd", "damaged"):
        files.append(["file", path, data.hex(), 0o644])
    elif kind == "mode":
        # Root opens any of these; another user finds the last two unusable.
        files.append(["file", path, data.hex(), r.choice([0o600, 0o666, 0o400, 0o200, 0o000])])
    elif kind == "leftover":
        files.append(["file", path, data.hex(), 0o644])
        junk = bytes(r.randrange(256) for _ in range(r.randint(0, 70)))
        files.append(["file", path + ".new", junk.hex(), 0o644])
    elif kind == "link":
        files.append(["file", path + ".real", data.hex(), 0o644])
        files.append(["link", path, SCORE_FILE + ".real"])
    elif kind == "dir":
        files.append(["dir", path, 0o755])
        files.append(["file", os.path.join(path, "inside"), b"x".hex(), 0o644])
    elif kind == "dangling":
        files.append(["link", path, "nowhere/at/all"])
    elif kind == "link-dir":
        files.append(["dir", path + ".d", 0o755])
        files.append(["link", path, SCORE_FILE + ".d"])
    return files


# ---------------------------------------------------------------- key scripts

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
SCAN_NAMES = ["Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del"] + \
    ["F%d" % i for i in range(1, 13)]
# Characters that are no command in the menu or in a game.
NO_COMMAND = "xqzwertyuopadfghjkcvbnm#%&*()[]<>?/|=,.;'\"" + "QWRTUXZ"


class Gen:
    """Builds a key script while it guesses where the program stands."""

    def __init__(self, r, features, table, recording=False):
        self.r = r
        self.features = features
        self.table = table  # see table_model
        self.recording = recording  # no shots and no Pause in a recording
        self.tokens = []
        self.shots = 0
        self.level = 1
        self.last_score = 0  # a guess at the points of the last game
        self.ended = False  # the program has ended (or surely will, where the script stands)

    # -- tokens
    def key(self, *keys):
        self.tokens.extend(keys)

    def wait(self, ms):
        self.tokens.append("wait:%d" % max(0, int(ms)))

    def shot(self, p=1.0):
        if self.recording or self.r.random() >= p:
            return
        self.shots += 1
        self.tokens.append("shot:s%03d.png" % self.shots)

    def rwait(self, level=None):
        r = self.r
        kind = r.random()
        if kind < 0.25:
            return r.randint(0, 5)
        if kind < 0.55:
            return r.randint(5, 200)
        if kind < 0.75:
            return r.randint(200, 2000)
        if kind < 0.88:
            # Near a gravity step of the level, where a step and a key meet.
            step = row_ms(level or self.level)
            return int(step * r.randint(1, 4)) + r.randint(-2, 2)
        if kind < 0.96:
            return r.randint(2000, 20000)
        return r.randint(20000, 120000)

    def maybe_wait(self, p=0.5, level=None):
        if self.r.random() < p:
            self.wait(self.rwait(level))

    def pause(self):
        """Pause, some waits and shots that pass no time, and the key that ends it (swallowed)."""
        if self.recording or "pause" not in self.features:
            return
        self.key("Pause")
        for _ in range(self.r.randint(0, 3)):
            self.maybe_wait(0.7)
            self.shot(0.5)
        self.key(self.r.choice(["x", "Space", "7", "Esc", "Enter", "Up", "chr:200", "Y"]))

    def any_key(self):
        r = self.r
        kind = r.random()
        if kind < 0.4:
            return r.choice(LETTERS + "0123456789")
        if kind < 0.6:
            return r.choice(["Space", "Enter", "Tab", "Backspace", "Esc"])
        if kind < 0.8:
            return r.choice(SCAN_NAMES)
        if kind < 0.9:
            return "chr:%d" % r.randrange(256)
        return "scan:%d" % r.randrange(256)

    def harmless_key(self):
        """A key that does nothing in the menu."""
        r = self.r
        kind = r.random()
        if kind < 0.5:
            return r.choice(NO_COMMAND)
        if kind < 0.7:
            return r.choice(["Tab", "Backspace", "Space", "Up", "Down", "Left", "Right", "Home",
                             "End", "PgDn", "Ins", "F1", "F2", "F5", "F10", "F11", "F12"])
        if kind < 0.85:
            return "chr:%d" % r.choice([1, 2, 8, 9, 10, 31, 127, 128, 200, 255, 0])
        # Scan codes whose character is no menu command either.
        return "scan:%d" % r.choice([0, 1, 16, 28, 59, 71, 72, 80, 133, 134, 200, 255])

    # -- screens
    def menu_action(self):
        r = self.r
        kind = r.choices(["level", "style", "sound", "help", "table", "quitq", "none", "wait",
                          "shot", "pause"], [14, 10, 5, 6, 6, 5, 8, 6, 4, 2])[0]
        if kind == "level":
            d = r.randint(1, 9)
            self.level = d
            self.key(*r.choice([[str(d)], [str(d)], ["0", str(d)], ["0", "0", str(d)],
                                ["scan:%d" % (48 + d)]]))
        elif kind == "style":
            k = r.choice(["+", "-"])
            self.key(*[k] * r.choice([1, 1, 2, 5, 10, 16, 24, 30]))
        elif kind == "sound":
            self.key(*r.choice([["S"], ["s"], ["Del"], ["0", "S"]]))
        elif kind == "help":
            self.key(r.choice(["I", "i", "PgUp", "scan:73"]))
            self.maybe_wait(0.8)
            self.shot(0.4)
            self.maybe_wait(0.3)
            self.key(self.any_key() if r.random() < 0.5 else self.harmless_key())
        elif kind == "table":
            self.key(r.choice(["L", "l", "scan:76"]))
            self.table_shown(after_game=False)
        elif kind == "quitq":
            self.key("Esc")
            self.maybe_wait(0.5)
            self.shot(0.4)
            self.key(r.choice(["n", "N", "x", "0", "Space", "Enter", "1", "Up", "Del", "Tab",
                               "chr:200", "scan:21"]))
        elif kind == "none":
            for _ in range(r.randint(1, 4)):
                self.key(self.harmless_key())
        elif kind == "wait":
            self.wait(self.rwait())
        elif kind == "shot":
            self.shot()
        elif kind == "pause":
            self.pause()
        self.maybe_wait(0.4)
        self.shot(0.1)

    def table_shown(self, after_game):
        """What follows L in the menu, or the end of a game: the name, the table and their keys."""
        r, t = self.r, self.table
        score = self.last_score
        if t["state"] == "error":
            self.ended = True  # the table cannot be read: the run stops there
            return
        if t["state"] == "unusable":
            if r.random() < 0.3:
                self.key(self.harmless_key())
            return
        pts = t["points"]
        if t["state"] == "missing":
            if score <= 0:
                return
            earns = True
        elif after_game:
            earns = score > pts[19] if len(pts) >= 20 else score > 0
        else:
            earns = False
        if earns:
            self.name_entry()
            t["state"] = "usable"
            t["points"] = sorted(pts + [score], reverse=True)[:20]
        if not t["points"]:
            return
        self.maybe_wait(0.6)
        self.shot(0.6)
        self.maybe_wait(0.3)
        self.key(self.any_key() if r.random() < 0.3 else self.harmless_key())

    def name_entry(self):
        r = self.r
        self.shot(0.3)
        for _ in range(r.choice([0, 1, 3, 8, 12, 20, 25, 30, 40])):
            kind = r.random()
            if kind < 0.45:
                self.key(r.choice(LETTERS + "0123456789"))
            elif kind < 0.55:
                self.key("Space")
            elif kind < 0.65:
                self.key(*["Backspace"] * r.choice([1, 1, 2, 5, 25]))
            elif kind < 0.75:
                controls = list(range(1, 13)) + list(range(14, 32)) + [127, 128, 160, 200, 255, 0]
                self.key("chr:%d" % r.choice(controls))
            elif kind < 0.85:
                self.key(r.choice(SCAN_NAMES + ["scan:13", "scan:%d" % r.randrange(256)]))
            elif kind < 0.9:
                self.key(r.choice(["Esc", "Tab", "!", "-", "_", "."]))
            elif kind < 0.96:
                self.wait(self.rwait())
            else:
                self.shot()
                self.pause()
        self.shot(0.3)
        self.key(r.choice(["Enter"] * 5 + ["chr:13"]))

    def game(self):
        """Enter, the game's keys, and how it ends; False when the script leaves it running."""
        r = self.r
        self.key(*r.choice([["Enter"]] * 6 + [["chr:13"], ["0", "Enter"]]))
        level = self.level
        elapsed = 0.0
        landed = False
        dropping, since_drop = False, 0.0  # a held drop goes on until another key comes
        style = r.choice(["few", "busy", "drops", "idle", "long"])
        n = {"few": r.randint(0, 8), "busy": r.randint(10, 80), "drops": r.randint(10, 120),
             "idle": r.randint(0, 4), "long": r.randint(80, 300)}[style]
        for _ in range(n):
            kind = r.choices(["move", "drop", "wait", "level", "kind", "sound", "preview",
                              "zero", "none", "scan", "shot", "pause"],
                             [30, 10 if style != "drops" else 30, 14, 2, 3, 2, 3, 3, 4, 4, 3, 1])[0]
            before = len(self.tokens)
            if kind == "move":
                self.key(r.choice("7798844"))
            elif kind == "drop":
                self.key("Space")
                dropping, since_drop = True, 0.0
                if r.random() < 0.6:
                    w = r.choice([r.randint(0, 30), r.randint(50, 150), r.randint(100, 400)])
                    self.wait(w)
                    elapsed += w
                    since_drop += w
            elif kind == "wait":
                w = self.rwait(level)
                if style == "idle":
                    w = r.randint(1000, 40000)
                self.wait(w)
                elapsed += w
                since_drop += w
            elif kind == "level":
                self.key("6")
                level = min(9, level + 1)
            elif kind == "kind":
                self.key(r.choice("Ll"))
            elif kind == "sound":
                self.key(r.choice(["S", "s", "Del"]))
            elif kind == "preview":
                self.key("1")
            elif kind == "zero":
                after = r.choice(["7", "9", "8", "4", "Space", "1", "x", "L"]) if r.random() < 0.9 else "0"
                self.key("0", after)
            elif kind == "none":
                self.key(r.choice(NO_COMMAND + "2352"))
            elif kind == "scan":
                self.key(r.choice(SCAN_NAMES + ["scan:55", "scan:56", "scan:57", "scan:52",
                                                "scan:57", "scan:38", "scan:31", "scan:%d" % r.randrange(256)]))
            elif kind == "shot":
                self.shot()
            elif kind == "pause":
                self.pause()
            if dropping and since_drop > 110:
                landed = True  # 20 rows at 5 ms
            if kind not in ("drop", "wait", "shot") and len(self.tokens) > before:
                dropping = False
            if elapsed > 20 * row_ms(level):
                landed = True
        self.level = level
        end = r.choices(["esc", "natural", "open"], [45, 45, 10])[0]
        if end == "esc":
            self.maybe_wait(0.5, level)
            self.shot(0.5)
            self.key(*r.choice([["Esc"]] * 6 + [["0", "Esc"]]))
        elif end == "natural":
            # A game without keys ends by itself: at level 1 in about 90 s.
            self.wait(row_ms(level) * r.uniform(170, 420))
            landed = True
        else:
            return False
        # Points: a landed piece earns at least 7; long games far more.
        self.last_score = (7 + int(elapsed / 1000)) if landed else 0
        self.after_game()
        return True

    def after_game(self):
        r = self.r
        self.shot(0.6)
        self.maybe_wait(0.5)
        self.key(self.any_key())
        # Keys that come as the final score goes are read away; those that come in the
        # second after it wait for the name.
        kind = r.random()
        if kind < 0.2:
            for _ in range(r.randint(1, 3)):
                self.key(self.any_key())
            self.wait(r.randint(1000, 2500))
        elif kind < 0.35:
            self.wait(r.randint(1, 999))
        else:
            self.wait(r.choice([r.randint(1000, 1200), r.randint(1000, 4000)]))
        self.table_shown(after_game=True)

    def finish(self):
        r = self.r
        end = r.choices(["quit", "escesc", "open", "nokey"], [60, 10, 15, 15])[0]
        if end in ("quit", "nokey"):
            self.key("Esc")
            self.maybe_wait(0.4)
            self.shot(0.3)
            self.key(r.choice(["Y", "Y", "y"]))
        elif end == "escesc":
            self.key("Esc", "Esc")
        if end in ("quit", "escesc"):
            self.maybe_wait(0.6)
            self.shot(0.8)
            self.maybe_wait(0.3)
            self.key(self.any_key())
        self.ended = True

    def session(self):
        r = self.r
        if r.random() < 0.2:
            self.key(self.harmless_key())  # a key before the menu stands
        games = r.choice([0, 1, 1, 1, 2, 2, 3, 4])
        for _ in range(games):
            for _ in range(r.choice([0, 1, 2, 3, 6, 10])):
                self.menu_action()
                if self.ended:
                    return
            if not self.game():
                self.ended = True
                return
            if self.ended:
                return
        for _ in range(r.choice([0, 1, 3, 8])):
            self.menu_action()
            if self.ended:
                return
        self.finish()


# ---------------------------------------------------------------- sessions


def random_start(r, refused=True):
    kind = r.random()
    if not refused:
        kind *= 0.99
    if kind < 0.15:
        return None
    hh = r.randint(0, 99)
    if kind < 0.45:
        y, mo, d = r.randint(1980, 2099), r.randint(1, 12), r.randint(1, 28)
        h, mi, s = r.randint(0, 23), r.randint(0, 59), r.randint(0, 59)
    elif kind < 0.7:
        # Near midnight: the date changes while the session runs.
        y, mo, d = r.randint(1980, 2099), r.randint(1, 12), r.randint(1, 28)
        h, mi, s = 23, r.randint(50, 59), r.randint(0, 59)
    elif kind < 0.85:
        # A year's end, or a leap day's eve.
        y = r.choice([1999, 2000, 2023, 2099, 2100, 9999, 1980, r.randint(1980, 9999)])
        mo, d = r.choice([(12, 31), (2, 28), (2, 29) if y % 4 == 0 and (y % 100 or y % 400 == 0) else (2, 28)])
        h, mi, s = 23, r.randint(55, 59), r.randint(0, 59)
    elif kind < 0.99:
        # Odd seconds and hundredths: the calibration counts across a minute.
        y, mo, d = r.randint(1980, 9999), r.randint(1, 12), r.randint(1, 28)
        h, mi = r.randint(0, 23), r.randint(0, 59)
        s, hh = r.choice([59, 0, 1, 58, r.randint(0, 59)]), r.choice([0, 1, 50, 98, 99, r.randint(0, 99)])
    else:
        # Refused: exit 64 in every build.
        return r.choice(["2001-02-29 10:00:00.00", "1979-12-31 23:59:59.99", "2000-01-01 24:00:00.00",
                         "2000-13-01 00:00:00.00", "2000-01-01 12:00:00", "yesterday"])
    return "%04d-%02d-%02d %02d:%02d:%02d.%02d" % (y, mo, d, h, mi, s, hh)


def random_text_mode(r, refused=True):
    kind = r.random()
    if not refused:
        kind *= 0.99
    if kind < 0.3:
        return None
    if kind < 0.99:
        return str(r.choice([0, 1, 2, 3, 7, 4, 5, 6, 8, 255, 256, 257, 258, 259, 263, 260,
                             511, 512, 515, 1024, 65535, r.randint(0, 65535)]))
    return r.choice(["65536", "-1", "x"])


def common_args(r, features, playable=False):
    """Start, text mode, --max-ms, --no-display and the data folder: (args, env, folder, files).
    A playable session has none that is refused, cuts it short or fails the display."""
    args, env, files = [], {}, []
    start = random_start(r, not playable)
    if start is not None:
        args += ["--start", start]
    mode = random_text_mode(r, not playable)
    if mode is not None:
        args += ["--text-mode", mode]
    if r.random() < 0.08 and not playable:
        args += ["--max-ms", str(r.choice([r.randint(0, 3000), r.randint(3000, 400000)]))]
    if r.random() < 0.01 and not playable:
        args.append("--no-display")
    folder = "."
    if "data-dir" in features:
        kind = r.choices(["current", "data", "made", "deep", "file", "xdg", "xdg-home"],
                         [45, 25, 8, 4, 0 if playable else 2, 10, 6])[0]
        if kind == "data":
            folder = "data"
            files.append(["dir", "data", r.choice([0o755, 0o700])])
            args += ["--data-dir", "data"]
        elif kind == "made":
            folder = "new"
            args += ["--data-dir", "new"]
        elif kind == "deep":
            folder = "a/b/c"
            args += ["--data-dir", "a/b/c"]
        elif kind == "file":
            files.append(["file", "data", b"no folder".hex(), 0o644])
            args += ["--data-dir", "data"]
        elif kind == "xdg":
            folder = "xdg/fourfall"
            env["XDG_DATA_HOME"] = "{run}/xdg"
            args.append("--xdg-data-dir")
        elif kind == "xdg-home":
            # Not absolute: the home's .local/share/fourfall serves.
            folder = "home/.local/share/fourfall"
            env["XDG_DATA_HOME"] = r.choice(["relative/path", ""])
            args.append("--xdg-data-dir")
    return args, env, folder, files


def make_script_session(seed, features, r=None):
    r = r or random.Random("script %d" % seed)
    args, env, folder, files = common_args(r, features)
    kind, data, pts = make_table(r)
    if folder in ("new", "a/b/c"):
        kind, data, pts = "none", None, []  # the program makes the folder
    elif folder != "." and (kind != "none" or r.random() < 0.5):
        for part in _parents(folder):
            files.append(["dir", part, 0o755])
    files += table_files(r, kind, data, folder)
    gen = Gen(r, features, table_model(kind, pts))
    gen.session()
    args += ["--shot", "last.png", "--sound-log", "sound.log"]
    return {"seed": seed, "kind": "script", "table": kind, "args": args, "env": env,
            "files": _dedupe(files), "script": _wrap(gen.tokens), "shots": gen.shots}


def _parents(folder):
    parts = folder.split("/")
    return ["/".join(parts[:i]) for i in range(1, len(parts) + 1)]


def _dedupe(files):
    seen, out = set(), []
    for f in files:
        if f is None or (f[0] == "dir" and f[1] in seen):
            continue
        seen.add(f[1])
        out.append(f)
    return out


def _wrap(tokens):
    lines, line = [], []
    for t in tokens:
        line.append(t)
        if len(line) == 16:
            lines.append(" ".join(line))
            line = []
    if line:
        lines.append(" ".join(line))
    return "\n".join(lines) + "\n"


def make_recording(r, gen_tokens, table_kind, data):
    """A recording of the keys of gen_tokens, their waits turned into times."""
    lines = ["fourfall recording 1"]
    if r.random() < 0.5:
        lines.append("# A Fourfall session: fourfall-headless --replay FILE replays it exactly.")
    start = random_start(r)
    if start is None or len(start) != 22:
        start = "2000-01-01 12:00:00.00"
    lines.append("start %s%04d" % (start, r.randrange(10000)))
    if table_kind == "none":
        lines.append("table none")
    elif table_kind in ("dir", "dangling", "link-dir"):
        lines.append("table unusable")
    else:
        lines.append("table %d" % len(data))
        hexed = data.hex()
        if r.random() < 0.7:
            step = 64
        else:
            step = 2 * r.randint(1, 40)
        for i in range(0, len(hexed), step):
            lines.append(hexed[i:i + step])
    # The keys come at their times whether or not the program took the ones before.
    t = r.choice([0, r.randint(0, 1500000), r.randint(1500000, 3000000), r.randint(1700000, 2200000)])
    burst = 0
    for tok in gen_tokens:
        if tok.startswith("wait:"):
            t += int(tok[5:]) * 1000 + r.randint(0, 999)
            continue
        if tok.startswith("shot:") or tok == "Pause":
            continue
        if burst == 0 and r.random() < 0.02:
            burst = r.randint(2, 24)  # keys at one time: past 15 the queue drops them
        kind = r.random()
        if burst:
            burst -= 1
        elif kind < 0.6:
            t += r.randint(0, 20000)
        elif kind < 0.9:
            t += r.randint(20000, 300000)
        elif kind < 0.95:
            t += r.randint(0, 50)  # after another, or at its time: a text event's characters
        if r.random() < 0.1:
            lines.append("")
        lines.append("key %d.%06d %s" % (t // 1000000, t % 1000000, tok))
    if r.random() < 0.3:
        t += r.randint(0, 60000000)
        lines.append("close %d.%06d" % (t // 1000000, t % 1000000))
    if r.random() < 0.02:
        # A bad recording: every build refuses it with exit 64.
        i = r.randrange(1, len(lines) + 1)
        lines.insert(i, r.choice(["key 0.000000 Return", "key 1.5 x", "table 3", "bogus",
                                  "key -1.000000 x", "start 2000-01-01 12:00:00.00"]))
    return "\n".join(lines) + "\n"


def make_replay_session(seed, features, r=None):
    r = r or random.Random("replay %d" % seed)
    kind, data, pts = make_table(r)
    if kind == "odd" and r.random() < 0.5:
        kind, data, pts = "few", *random_records(r, 3)
    gen = Gen(r, features, table_model(kind, pts), recording=True)
    gen.session()
    rec = make_recording(r, gen.tokens, kind, data)
    args = ["--replay", "rec.txt", "--table-out", "out.hsc", "--shot", "last.png",
            "--sound-log", "sound.log"]
    if r.random() < 0.1:
        args += ["--max-ms", str(r.randint(0, 600000))]
    if r.random() < 0.2:
        args.append("--check-times")
    return {"seed": seed, "kind": "replay", "table": kind, "args": args, "env": {},
            "files": [["dir", "tmp", 0o700]], "recording": rec, "shots": 0}


def make_session(seed, features):
    """The session of a seed: a replay in one of eight when every build has --replay."""
    r = random.Random("session %d" % seed)
    if "replay" in features and r.random() < 0.125:
        return make_replay_session(seed, features, r)
    return make_script_session(seed, features, r)


def lay_down(session, folder):
    """Makes the session's folder (which must exist and be empty); the options to run it with
    and the environment additions."""
    for entry in session["files"]:
        path = os.path.join(folder, entry[1])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if entry[0] == "dir":
            os.makedirs(path, exist_ok=True)
            os.chmod(path, entry[2])
        elif entry[0] == "file":
            with open(path, "wb") as f:
                f.write(bytes.fromhex(entry[2]))
            os.chmod(path, entry[3])
        elif entry[0] == "link":
            os.symlink(entry[2], path)
    os.makedirs(os.path.join(folder, "home"), exist_ok=True)
    os.makedirs(os.path.join(folder, "tmp"), exist_ok=True)
    args = list(session["args"])
    if "script" in session:
        with open(os.path.join(folder, "keys.txt"), "w") as f:
            f.write(session["script"])
        args = ["--keys-file", "keys.txt"] + args
    if "recording" in session:
        with open(os.path.join(folder, "rec.txt"), "w") as f:
            f.write(session["recording"])
    env = {"HOME": os.path.join(folder, "home"), "TMPDIR": os.path.join(folder, "tmp")}
    for k, v in session["env"].items():
        env[k] = v.replace("{run}", folder)
    return args, env


def child_env(env):
    """The environment of a run: ours, without a data folder of our own, with the session's additions."""
    full = dict(os.environ)
    full.pop("XDG_DATA_HOME", None)
    full.update(env)
    return full


def parse_features(text):
    if text in ("all", None):
        return set(FEATURES)
    if text == "none" or text == "":
        return set()
    got = set(text.split(","))
    bad = got - set(FEATURES)
    if bad:
        raise SystemExit("sessions.py: unknown features %s (known: %s)" % (
            ",".join(sorted(bad)), ",".join(FEATURES)))
    return got


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--features", default="all", help="comma list of %s, all or none" % ",".join(FEATURES))
    p.add_argument("--show", action="store_true", help="print the session")
    p.add_argument("--lay", metavar="DIR", help="make the session's folder DIR and print how to run it")
    a = p.parse_args()
    s = make_session(a.seed, parse_features(a.features))
    if a.lay:
        os.makedirs(a.lay)
        args, env = lay_down(s, os.path.abspath(a.lay))
        print("cd %s && env -u XDG_DATA_HOME %s fourfall-headless %s" % (
            shlex.quote(a.lay), " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in env.items()),
            " ".join(shlex.quote(x) for x in args)))
    if a.show or not a.lay:
        json.dump(s, sys.stdout, indent=1)
        print()


if __name__ == "__main__":
    main()
