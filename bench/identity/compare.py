#!/usr/bin/env python3
"""Do two or more builds of fourfall-headless behave identically?

Runs seeded random whole sessions (sessions.py) and bot games (bot.py) on
every configuration, each run in a fresh folder of its own with the same
files, and compares what the runs leave byte for byte: every screenshot, the
sound log, the score file and every other file in the folder (with its
type and mode), the exit code, standard output and standard error. One
line per difference, then a summary; exit status 1 on any difference.

    compare.py [--sessions N] [--first-seed S] [--bots N] [--bot-seed S] [--bot-pieces N]
               [--jobs N] [--features LIST] [--keep DIR] [--usage-option OPT] CONFIG [CONFIG...]

A CONFIG is a command line in one argument, the program and its extra
options, optionally named: "C=build/fourfall-headless --no-idle-step"
(unnamed ones are A, B, C...). Every CONFIG is compared with the first; a
single one is compared with itself. The bot plays its games on the first.
The sessions use what every CONFIG has of --data-dir, Pause and --replay
(as its --help names them). Standard library only.
"""
import argparse
import collections
import json
import multiprocessing
import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bot  # noqa: E402
import sessions  # noqa: E402

RUN_TIMEOUT = 600  # wall seconds for one run; a run that hangs counts as a difference
USAGE_OPTIONS = []  # --usage-option: options one build's usage names and another's does not


def config_argv(text):
    """A configuration's name (from a leading NAME=, as in "C=build/fourfall-headless --no-idle-step")
    and its command line."""
    name = None
    m = re.match(r"([A-Za-z][A-Za-z0-9_]*)=(.*)$", text, re.S)
    if m:
        name, text = m.group(1), m.group(2)
    argv = shlex.split(text)
    if not argv:
        raise SystemExit("compare.py: an empty configuration")
    if "/" in argv[0]:
        argv[0] = os.path.abspath(argv[0])
    return name, argv


def features_of(argv):
    """What the build's usage names: --data-dir, Pause, --replay."""
    p = subprocess.run(argv + ["--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    text = p.stdout.decode("latin-1")
    got = set()
    if "--data-dir" in text:
        got.add("data-dir")
    if "Pause" in text:
        got.add("pause")
    if "--replay" in text:
        got.add("replay")
    return got


def snapshot(folder):
    """Every entry under folder: relative path -> (type, mode, bytes or link target)."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in sorted(dirs + files):
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            st = os.lstat(path)
            mode = stat.S_IMODE(st.st_mode)
            if stat.S_ISLNK(st.st_mode):
                out[rel] = ("link", mode, os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                out[rel] = ("dir", mode, None)
            elif stat.S_ISREG(st.st_mode):
                try:
                    with open(path, "rb") as f:
                        out[rel] = ("file", mode, f.read())
                except OSError as e:  # a table of mode 000, for a user other than root
                    out[rel] = ("file", mode, "unreadable: %s" % e.strerror)
            else:
                out[rel] = ("other", mode, None)
    return out


def run(argv, session, folder):
    os.makedirs(folder)
    args, env = sessions.lay_down(session, folder)
    full_env = sessions.child_env(env)
    try:
        p = subprocess.run(argv + args, cwd=folder, env=full_env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=RUN_TIMEOUT, preexec_fn=lambda: os.umask(0o022))
        code = p.returncode
        out, err = p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        code, out, err = "timeout", e.stdout or b"", e.stderr or b""
    # The folder's own name is the one thing that differs between the runs.
    mark = folder.encode()
    for opt in USAGE_OPTIONS:
        usage = re.compile(rb" \[" + re.escape(opt.encode()) + rb"(?: [^\]]*)?\]")
        out, err = usage.sub(b"", out), usage.sub(b"", err)
    result = {"exit": code, "stdout": out.replace(mark, b"$RUN"), "stderr": err.replace(mark, b"$RUN"),
              "files": snapshot(folder)}
    return result


def describe(path):
    name = os.path.basename(path)
    if path == "last.png":
        return "last screen (--shot)"
    if path.endswith(".png"):
        return "screenshot " + path
    if path == "sound.log":
        return "sound log"
    if path == "out.hsc":
        return "table (--table-out)"
    if name.startswith(sessions.SCORE_FILE):
        return "score file " + path
    return "file " + path


def differences(a, b, first, second):
    """What differs between two runs' results, one phrase each; the screenshots in one phrase
    per kind of difference, as a difference early in a session shows in every later one."""
    out = []
    if a["exit"] != b["exit"]:
        out.append("exit code %s vs %s" % (a["exit"], b["exit"]))
    for stream in ("stdout", "stderr"):
        if a[stream] != b[stream]:
            x, y = a[stream], b[stream]
            i = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
            at = max(0, i - 40)
            out.append("%s from byte %d: %r vs %r" % (stream, i, x[at:i + 60], y[at:i + 60]))
    fa, fb = a["files"], b["files"]
    shots = collections.defaultdict(list)
    for path in sorted(set(fa) | set(fb)):
        if path not in fb:
            what = "only in %s" % first
        elif path not in fa:
            what = "only in %s" % second
        elif fa[path][0] != fb[path][0]:
            what = "a %s in %s, a %s in %s" % (fa[path][0], first, fb[path][0], second)
        elif fa[path][1] != fb[path][1]:
            what = "mode %o vs %o" % (fa[path][1], fb[path][1])
        elif fa[path][2] != fb[path][2]:
            what = "differs"
        else:
            continue
        if path.endswith(".png") and path != "last.png":
            shots[what].append(path)
        else:
            out.append("%s %s" % (describe(path), what))
    total = len({p for p in set(fa) | set(fb) if p.endswith(".png") and p != "last.png"})
    for what, paths in sorted(shots.items()):
        names = " ".join(paths[:5]) + (" ..." if len(paths) > 5 else "")
        out.append("screenshots %s: %d of %d (%s)" % (what, len(paths), total, names))
    return out


def compare_session(session, configs, scratch, keep, names):
    """Runs one session on every configuration; (label, [difference lines], figures)."""
    label = "%s %d" % ("bot game" if session["kind"] == "bot" else "session", session["seed"])
    top = tempfile.mkdtemp(prefix="%s-%d-" % (session["kind"], session["seed"]), dir=scratch)
    try:
        results = [run(argv, session, os.path.join(top, "c%d" % i)) for i, argv in enumerate(configs)]
        lines = []
        for i in range(1, len(results)):
            for d in differences(results[0], results[i], names[0], names[i]):
                lines.append("%s (%s): %s vs %s: %s" % (label, session["kind"], names[0], names[i], d))
        if lines and keep:
            dest = os.path.join(keep, "%s-%d" % (session["kind"], session["seed"]))
            shutil.rmtree(dest, ignore_errors=True)
            shutil.copytree(top, dest, symlinks=True)
            with open(os.path.join(dest, "session.json"), "w") as f:
                json.dump(session, f, indent=1)
        shots = sum(1 for p in results[0]["files"] if p.endswith(".png"))
        figures = {"exit": results[0]["exit"], "shots": shots, "kind": session["kind"],
                   "table": session.get("table")}
        return label, lines, figures
    finally:
        shutil.rmtree(top, ignore_errors=True)


def session_task(seed, features, configs, scratch, keep, names):
    return compare_session(sessions.make_session(seed, features), configs, scratch, keep, names)


def bot_task(seed, features, configs, scratch, keep, names, pieces):
    own = tempfile.mkdtemp(prefix="botplay-%d-" % seed, dir=scratch)
    try:
        session, played = bot.play(seed, configs[0], features, pieces, scratch=own)
    finally:
        shutil.rmtree(own, ignore_errors=True)
    label, lines, figures = compare_session(session, configs, scratch, keep, names)
    if not played["faithful"]:
        lines.append("%s (bot): the finished script does not show what the bot saw" % label)
    figures.update(played)
    return label, lines, figures


def _worker_start():
    # Ctrl-C and kill go to the driver, which ends the workers.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def _call(task):
    function, args = task
    return function(*args)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--sessions", type=int, default=3000, help="random sessions (default 3000)")
    p.add_argument("--first-seed", type=int, default=1, help="seed of the first session (default 1)")
    p.add_argument("--bots", type=int, default=40, help="bot games (default 40)")
    p.add_argument("--bot-seed", type=int, default=1, help="seed of the first bot game (default 1)")
    p.add_argument("--bot-pieces", type=int, default=None,
                   help="pieces the bot plays at most (default: 150 to 600, by seed)")
    p.add_argument("--jobs", type=int, default=os.cpu_count(), help="runs at once (default: all cores)")
    p.add_argument("--features", default="auto",
                   help="what the sessions use: auto (what every config has), all, none, or a list of "
                        + ",".join(sessions.FEATURES))
    p.add_argument("--keep", metavar="DIR", help="keep the run folders of the sessions that differ in DIR")
    p.add_argument("--usage-option", action="append", default=[], metavar="OPT",
                   help="leave OPT out of the usage text the runs print (an option one build has and "
                        "another lacks), so that a session with a bad option compares the rest")
    p.add_argument("configs", nargs="+", metavar="CONFIG", help="a command line of fourfall-headless")
    a = p.parse_args()
    USAGE_OPTIONS.extend(a.usage_option)
    named = [config_argv(c) for c in a.configs]
    if len(named) == 1:
        named.append((None, list(named[0][1])))  # a build against itself
    names = [n or chr(ord("A") + i) for i, (n, _) in enumerate(named)]
    configs = [argv for _, argv in named]
    if a.features == "auto":
        features = set(sessions.FEATURES)
        for argv in configs:
            features &= features_of(argv)
    else:
        features = sessions.parse_features(a.features)
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
        a.keep = os.path.abspath(a.keep)

    scratch = tempfile.mkdtemp(prefix="fourfall-identity-")
    start = time.time()
    total_lines = 0
    figures = []
    # The long bot games first, so that they do not trail at the end.
    tasks = [(bot_task, (a.bot_seed + i, features, configs, scratch, a.keep, names, a.bot_pieces))
             for i in range(a.bots)]
    tasks += [(session_task, (a.first_seed + i, features, configs, scratch, a.keep, names))
              for i in range(a.sessions)]

    def stop(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    pool = multiprocessing.Pool(max(1, a.jobs), initializer=_worker_start)
    try:
        for _, lines, fig in pool.imap_unordered(_call, tasks):
            for line in lines:
                print(line, flush=True)
            total_lines += len(lines)
            figures.append(fig)
        pool.close()
    except KeyboardInterrupt:
        pool.terminate()
        raise SystemExit(130)
    finally:
        pool.terminate()
        pool.join()
        shutil.rmtree(scratch, ignore_errors=True)

    kinds = collections.Counter(f["kind"] for f in figures)
    exits = collections.Counter(str(f["exit"]) for f in figures)
    shots = sum(f["shots"] for f in figures)
    bots = [f for f in figures if f["kind"] == "bot"]
    for name, argv in zip(names, configs):
        print("%s: %s" % (name, " ".join(shlex.quote(x) for x in argv)))
    print("features used: %s" % (",".join(sorted(features)) or "none"))
    print("runs by kind: %d scripts, %d replays, %d bot games; screenshots compared per config: %d" % (
        kinds["script"], kinds["replay"], kinds["bot"], shots))
    print("exit codes: %s" % ", ".join("%s x%d" % (k, v) for k, v in sorted(exits.items())))
    if bots:
        pieces = sorted(b["pieces"] for b in bots)
        print("bot games: pieces %d to %d (median %d), %d ended by themselves, %d runs to play them" % (
            pieces[0], pieces[-1], pieces[len(pieces) // 2], sum(1 for b in bots if b["over"]),
            sum(b["runs"] for b in bots)))
    if total_lines:
        used = ",".join(sorted(features)) or "none"
        print("again: sessions.py --seed N --features %s --lay DIR; "
              "bot.py --seed N --features %s%s --lay DIR %s" % (
            used, used, " --pieces %d" % a.bot_pieces if a.bot_pieces is not None else "",
            " ".join(shlex.quote(x) for x in configs[0])))
    print("%d sessions, %d bot games, %d differences (%.0f s)" % (
        kinds["script"] + kinds["replay"], kinds["bot"], total_lines, time.time() - start))
    return 1 if total_lines else 0


if __name__ == "__main__":
    sys.exit(main())
