#!/usr/bin/python3
"""fourfall-headless --replay FILE --video OUT, checked with ffprobe and ffmpeg.

    video_test.py HEADLESS

One short recording with sound (tests/video/short.rec, closed at 18 s):
lossless frames equal the runner's shots at those times byte for byte, the
streams last as long as the replay and a second, each tone starts within a
frame of its time in both formats, the MP4 is H.264 and AAC that decode
cleanly with the index at the front, --from/--to cut where asked, and every
refusal and SIGTERM leave nothing behind.
"""
import array
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HEADLESS = None
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDING = os.path.join(HERE, "video", "short.rec")
CLOSE_S = 18.0
FRAME_S = 1 / 60
LEVEL = 2500  # the speaker's square wave, either side of 0


def run(args, **kw):
    return subprocess.run([HEADLESS] + args, capture_output=True, text=True, **kw)


def probe(path, *entries):
    out = subprocess.run(["ffprobe", "-v", "error", "-of", "json"] + list(entries) + [path],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def streams(path):
    return {s["codec_type"]: s for s in probe(path, "-show_streams")["streams"]}


def frame_times(path):
    got = probe(path, "-select_streams", "v", "-show_entries", "frame=pts_time")
    return [float(f["pts_time"]) for f in got["frames"]]


def decoded_frames(path, indices):
    """The frames with the given indices, as RGB bytes each."""
    wanted = sorted(set(indices))
    pick = "+".join("eq(n\\,%d)" % i for i in wanted)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "select=" + pick,
                          "-fps_mode", "passthrough", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"],
                         capture_output=True, check=True).stdout
    size = len(raw) // len(wanted)
    return [raw[wanted.index(i) * size:(wanted.index(i) + 1) * size] for i in indices]


def shot_rgb(folder, ms, scale):
    png = os.path.join(folder, "shot%d.png" % ms)
    r = run(["--replay", RECORDING, "--max-ms", str(ms), "--shot", png], cwd=folder)
    assert r.returncode in (0, 124), r.stderr
    return subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-vf",
                           "scale=iw*%d:ih*%d:flags=neighbor" % (scale, scale),
                           "-pix_fmt", "rgb24", "-f", "rawvideo", "-"],
                          capture_output=True, check=True).stdout


def pcm(path):
    a = array.array("h")
    a.frombytes(subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vn", "-ac", "1", "-ar",
                                "48000", "-f", "s16le", "-"], capture_output=True,
                               check=True).stdout)
    return a


def onsets_ms():
    """The virtual times at which the speaker starts after silence."""
    with tempfile.TemporaryDirectory() as d:
        log = os.path.join(d, "sound.log")
        r = run(["--replay", RECORDING, "--sound-log", log], cwd=d)
        assert r.returncode == 0, r.stderr
        times, before = [], "off"
        with open(log) as f:
            lines = f.read().split("\n")[:-1]
        for line in lines:
            ms, hz = line.split()
            if before == "off" and hz != "off":
                times.append(int(ms))
            before = hz
    return times


def video_seconds(path):
    """How long the pictures last: the last frame's time and its own frame."""
    return frame_times(path)[-1] + FRAME_S


def sound_seconds(path):
    return len(pcm(path)) / 48000


class Video(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="fourfall-video-test-")
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmp)
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def export(self, name, *options, expect=0):
        out = os.path.join(self.dir, name)
        r = run(["--replay", RECORDING, "--video", out] + list(options), env=self.env)
        self.assertEqual(r.returncode, expect, r.stderr)
        self.assertEqual(os.listdir(self.tmp), [], "the replay's folder stays")
        return out, r

    def assert_only(self, *names):
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n != "tmp"), sorted(names))

    def assert_tones_on_time(self, path, shift_ms=0, until_ms=None):
        self.assertAlmostEqual(float(probe(path, "-select_streams", "a", "-read_intervals",
                                           "%+#4", "-show_entries", "frame=pts_time")
                                     ["frames"][0]["pts_time"]), 0, delta=0.001)
        samples = pcm(path)
        tones = [t - shift_ms for t in onsets_ms() if t >= shift_ms and
                 (until_ms is None or t < until_ms)]
        self.assertTrue(tones)
        for t in tones:
            around = range(max(0, (t - 50) * 48), min(len(samples), (t + 50) * 48))
            first = next((i for i in around if abs(samples[i]) > LEVEL // 3), None)
            self.assertIsNotNone(first, "no tone near %d ms in %s" % (t, path))
            self.assertLessEqual(abs(first / 48 - t), 1000 * FRAME_S, "tone at %d ms" % t)

    def test_lossless_frames_are_the_shots(self):
        # The default scale (2) and, cut, scale 1: each frame shown at T is the
        # shot at T, pixel for pixel.
        cases = [("whole.webm", [], 2, 0, [0, 1600, 3700, 3750, 5650, 10250, 17150, 18000, 18950]),
                 ("cut.webm", ["--video-scale", "1", "--from", "3.5", "--to", "6"], 1, 3500,
                  [3500, 3700, 5650, 5950])]
        for name, options, scale, from_ms, times in cases:
            with self.subTest(name):
                out, _ = self.export(name, "--video-lossless", *options)
                self.assertEqual(streams(out)["video"]["pix_fmt"], "gbrp")
                shown = frame_times(out)
                indices = [max(i for i, p in enumerate(shown) if p <= (ms - from_ms) / 1000 + 1e-6)
                           for ms in times]
                for ms, got in zip(times, decoded_frames(out, indices)):
                    self.assertTrue(got == shot_rgb(self.dir, ms, scale), "frame at %d ms" % ms)

    def test_formats_durations_and_tones(self):
        webm, r = self.export("game.webm")
        self.assertEqual(r.stderr, "", "no progress line off a terminal")
        # The MP4 with its standard error on a terminal: the progress line.
        out = os.path.join(self.dir, "game.mp4")
        master, slave = pty.openpty()
        p = subprocess.Popen([HEADLESS, "--replay", RECORDING, "--video", out], stderr=slave,
                             stdout=subprocess.DEVNULL, env=self.env)
        os.close(slave)
        said = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            try:
                chunk = os.read(master, 4096) if ready else b""
            except OSError:
                chunk = b""
            if not chunk:
                break
            said += chunk
        os.close(master)
        self.assertEqual(p.wait(), 0)
        self.assertIn(b"\r", said)
        self.assertRegex(said.decode(), r"video \d+%, [\d.]+x real time, \d+ s left")
        s = streams(out)
        self.assertEqual((s["video"]["codec_name"], s["audio"]["codec_name"]), ("h264", "aac"))
        self.assertEqual([s["video"][k] for k in ("pix_fmt", "color_range", "color_space",
                                                 "color_primaries", "color_transfer")],
                         ["yuv420p", "tv", "bt709", "bt709", "bt709"])
        self.assertEqual(s["audio"]["sample_rate"], "48000")
        with open(out, "rb") as f:
            head = f.read(1 << 20)
        self.assertLess(head.find(b"moov"), head.find(b"mdat"), "the index at the front")
        decode = subprocess.run(["ffmpeg", "-v", "error", "-xerror", "-i", out, "-f", "null", "-"],
                                capture_output=True, text=True)
        self.assertEqual((decode.returncode, decode.stderr), (0, ""))
        s = streams(webm)
        self.assertEqual((s["video"]["codec_name"], s["audio"]["codec_name"]), ("vp9", "opus"))
        for path in (webm, out):
            with self.subTest(path):
                self.assertAlmostEqual(video_seconds(path), CLOSE_S + 1, delta=FRAME_S)
                self.assertAlmostEqual(sound_seconds(path), CLOSE_S + 1, delta=FRAME_S)
                self.assertEqual(frame_times(path)[0], 0)
                self.assert_tones_on_time(path)

    def test_cut(self):
        for name, options, from_ms, to_ms in [
                ("cut.mp4", ["--from", "5", "--to", "11.5"], 5000, 11500),
                ("tail.webm", ["--from", "10.25"], 10250, None),
                ("every.webm", ["--to", "4", "--video-fps", "60"], 0, 4000)]:
            with self.subTest(name):
                out, _ = self.export(name, *options)
                end_ms = to_ms if to_ms is not None else CLOSE_S * 1000 + 1000
                for seconds in (video_seconds(out), sound_seconds(out)):
                    self.assertAlmostEqual(seconds, (end_ms - from_ms) / 1000, delta=FRAME_S)
                self.assert_tones_on_time(out, from_ms, to_ms)
                if "--video-fps" in options:
                    self.assertEqual(len(frame_times(out)), 240)

    def test_refusals_leave_nothing(self):
        bad = os.path.join(self.dir, "bad.rec")
        with open(bad, "w") as f:
            f.write("fourfall recording 1\nbogus\n")
        kept = os.path.join(self.dir, "kept.webm")
        cases = [
            ("a refused recording", ["--replay", bad, "--video", "x.webm"], 64, "bad.rec line 2"),
            ("an unknown format", ["--replay", RECORDING, "--video", "x.avi"], 64, ".webm"),
            ("lossless MP4", ["--replay", RECORDING, "--video", "x.mp4", "--video-lossless"], 64,
             "WebM only"),
            ("a cut that ends first", ["--replay", RECORDING, "--video", "x.webm", "--from", "5",
                                       "--to", "2"], 64, "--to"),
            ("a bad scale", ["--replay", RECORDING, "--video", "x.webm", "--video-scale", "5"], 64,
             "1 to 4"),
            ("a bad rate", ["--replay", RECORDING, "--video", "x.webm", "--video-fps", "30"], 64,
             "60"),
            ("no replay", ["--keys", "Esc Y x", "--video", "x.webm"], 64, "--replay"),
            ("a cut past the end", ["--replay", RECORDING, "--video", "x.webm", "--from", "30"], 64,
             "before --from"),
            ("an OUT that exists", ["--replay", RECORDING, "--video", kept], 1, "--overwrite"),
        ]
        for what, args, code, says in cases:
            with self.subTest(what):
                with open(kept, "w") as f:
                    f.write("kept")
                r = run(args, cwd=self.dir, env=self.env)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(says, r.stderr)
                self.assert_only("bad.rec", "kept.webm")
                with open(kept) as f:
                    self.assertEqual(f.read(), "kept")
                self.assertEqual(os.listdir(self.tmp), [])
        r = run(["--replay", RECORDING, "--video", kept, "--overwrite", "--to", "1"], env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(streams(kept)["video"]["codec_name"], "vp9")

    def test_unwritable_folder(self):
        # A folder of root's, written to by another user (as root, who writes anywhere).
        self.assertEqual(os.getuid(), 0, "needs root, to run as another user")
        locked = os.path.join(self.dir, "locked")
        os.mkdir(locked, 0o755)
        os.chmod(self.dir, 0o755)
        os.chmod(self.tmp, 0o777)
        r = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            HEADLESS, "--replay", RECORDING, "--video",
                            os.path.join(locked, "x.webm")],
                           capture_output=True, text=True, env=self.env)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("Permission denied", r.stderr)
        self.assertEqual(len(r.stderr.splitlines()), 1)
        self.assertEqual(os.listdir(locked), [])
        self.assertEqual(os.listdir(self.tmp), [])

    def test_sigterm_leaves_nothing(self):
        out = os.path.join(self.dir, "x.webm")
        # Every frame, lossless at the largest scale: long enough to be caught at work.
        p = subprocess.Popen([HEADLESS, "--replay", RECORDING, "--video", out, "--video-lossless",
                              "--video-scale", "4", "--video-fps", "60"],
                             stderr=subprocess.PIPE, env=self.env)
        deadline = time.monotonic() + 60
        while not [n for n in os.listdir(self.dir) if n.startswith(".fourfall-video-")]:
            self.assertIsNone(p.poll(), "the export ended before it was seen at work")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)
        time.sleep(0.2)
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(60), 128 + signal.SIGTERM)
        p.stderr.close()
        self.assert_only()
        self.assertEqual(os.listdir(self.tmp), [])


if __name__ == "__main__":
    HEADLESS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
