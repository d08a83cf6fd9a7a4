#!/usr/bin/python3
"""Drives the real program at random for a while on the current X display.

Copies texts in several scripts, pictures and files with xclip, and pins, stars, deletes,
searches, switches tabs, opens and closes the panel, changes the history limit and restarts
the program through its test requests. Every crash, sanitizer report or hang ends the run with
the seed and the step that found it. The seed fixes the sequence of actions: the same seed and
seconds run the same steps again (their timing against the program's own work may differ).

Run it through scripts/exercise.sh, which provides the test display.
"""

import argparse
import json
import os
import random
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TEXTS = [
    "\u201cQuoted,\u201d she said \u2014 \u2018twice\u2019.",
    "caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00fcber stra\u00dfe",
    "\U0001F600\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA flags",
    "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! \u0401\u043b\u043a\u0430",
    "\u4f60\u597d\uff0c\u4e16\u754c\u3002\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8",
    "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0661\u0662\u0663",
    "https://example.org/path?q=\u00e4&x=1",
    "plain ascii line\nsecond line\n\tindented",
    "\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8 \u0939\u093f\u0928\u094d\u0926\u0940",
    "password=hunter2 token ghp_0123456789abcdefghijABCDEFGHIJ012345",
]
QUERIES = ["", "", "a", "\u201c", "\u043c\u0438\u0440", "\u4e16\u754c", "\u0645\u0631\u062d\u0628\u0627",
           "\U0001F600", "line", "zzz-no-match", "caf\u00e9", "https"]
LIMITS = [0, 3, 10, 25, 60, 500]
TABS = 7

# Weighted actions; each draws its own parameters from the generator, whatever the state.
ACTIONS = [
    ("copyText", 22), ("copyAgain", 5), ("copyPicture", 5), ("copyFiles", 4),
    ("togglePin", 12), ("toggleFavorite", 8), ("deleteOne", 6), ("deleteMany", 3),
    ("search", 8), ("selectTab", 6), ("toggleWindow", 6), ("setLimit", 3), ("restart", 2),
]

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                   "WARNING: ThreadSanitizer", "AddressSanitizer:DEADLYSIGNAL")


class Failure(Exception):
    pass


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Program:
    def __init__(self, path, root, leaks):
        self.path = path
        self.root = root
        self.process = None
        self.starts = 0
        self.log_path = None
        self.env = dict(os.environ)
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run")):
            folder = os.path.join(root, sub)
            os.makedirs(folder, mode=0o700, exist_ok=True)
            self.env[name] = folder
        self.env["PASTRELO_TEST_INTROSPECT"] = "1"
        self.env.pop("QT_QPA_PLATFORM", None)
        source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.env["ASAN_OPTIONS"] = ("abort_on_error=1:halt_on_error=1:handle_abort=1:detect_leaks=%d"
                                    % (1 if leaks else 0))
        self.env["LSAN_OPTIONS"] = "suppressions=%s/tests/sanitizers/lsan.supp:print_suppressions=0" % source
        self.env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "Pastrelo")
        os.makedirs(settings, mode=0o700, exist_ok=True)
        with open(os.path.join(settings, "defaults.json"), "w") as out:
            json.dump({"hasCompletedOnboarding": True}, out)
        self.socket_path = os.path.join(self.env["XDG_RUNTIME_DIR"], "Pastrelo", "instance.socket")

    def start(self):
        self.starts += 1
        self.log_path = os.path.join(self.root, "program-%d.log" % self.starts)
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([self.path], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.check_alive("starting")
            if self.request("state", timeout=5) is not None:
                return
            time.sleep(0.1)
        raise Failure("the program did not answer within 60 s of its start")

    def request(self, line, timeout=20.0):
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(timeout)
                s.connect(self.socket_path)
                s.sendall(line.encode("utf-8") + b"\n")
                answer = b""
                while not answer.endswith(b"\n"):
                    part = s.recv(65536)
                    if not part:
                        return None
                    answer += part
                return answer[:-1].decode("utf-8", "replace")
        except (OSError, socket.timeout):
            return None

    def ask(self, line):
        """A request that must be answered: no answer from a live program is a hang."""
        answer = self.request(line)
        self.check_alive(line)
        if answer is None:
            raise Failure("hang: no answer to %r within 20 s" % line)
        return answer

    def state(self):
        return json.loads(self.ask("state"))

    def report(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def check_log(self, what):
        text = self.report()
        for mark in SANITIZER_MARKS:
            if mark in text:
                raise Failure("sanitizer report after %r" % what)

    def check_alive(self, what):
        self.check_log(what)
        code = self.process.poll()
        if code is not None:
            raise Failure("the program ended (%s) after %r" % (describe_exit(code), what))

    def stop(self):
        if not self.process or self.process.poll() is not None:
            return self.process.poll() if self.process else 0
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGABRT)  # a stack for the log
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            raise Failure("hang: the program did not quit within 60 s of SIGTERM")
        self.check_log("quitting")
        if code != 0:
            raise Failure("the program quit with %s" % describe_exit(code))
        return code

    def abort(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGABRT)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def describe_exit(code):
    if code < 0:
        return "signal %s" % signal.Signals(-code).name
    return "exit code %d" % code


class Exercise:
    def __init__(self, args):
        self.rng = random.Random(args.seed)
        self.args = args
        self.root = tempfile.mkdtemp(prefix="pastrelo-exercise-", dir=os.environ.get("PASTRELO_TEST_TMP"))
        self.program = Program(args.program, self.root, args.leaks)
        self.copies = []
        self.serial = 0
        self.files = os.path.join(self.root, "files")
        os.makedirs(self.files)
        self.counts = {}

    def xclip(self, target, data):
        path = os.path.join(self.root, "clip")
        with open(path, "wb") as out:
            out.write(data)
        # xclip stays in the background as the owner until the next copy takes over.
        subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-i", path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)

    def count(self):
        return int(self.program.state().get("storeCount", 0))

    def rows(self, raw, many):
        count = self.count()
        if count == 0:
            return []
        return sorted({r % count for r in raw[:many]})

    def step(self, action):
        rng = self.rng
        # Every draw happens whatever the state, so that a seed gives the same steps.
        raw = [rng.randrange(1 << 30) for _ in range(6)]
        pause = rng.random()
        if action == "copyText":
            self.serial += 1
            text = "%s %s #%d" % (TEXTS[raw[0] % len(TEXTS)], TEXTS[raw[1] % len(TEXTS)][:12], self.serial)
            self.copies.append(text)
            self.xclip("UTF8_STRING", text.encode("utf-8"))
            detail = "text %d" % self.serial
        elif action == "copyAgain":
            if not self.copies:
                return "nothing copied yet"
            text = self.copies[raw[0] % len(self.copies)]
            self.xclip("UTF8_STRING", text.encode("utf-8"))
            detail = "an earlier text"
        elif action == "copyPicture":
            w, h = 1 + raw[0] % 300, 1 + raw[1] % 200
            self.xclip("image/png", png(w, h, (raw[2] % 256, raw[3] % 256, raw[4] % 256)))
            detail = "picture %dx%d" % (w, h)
        elif action == "copyFiles":
            names = []
            for n in range(1 + raw[0] % 3):
                name = os.path.join(self.files, "f\u00e9-%d-%d.txt" % (raw[1] % 20, n))
                with open(name, "w") as out:
                    out.write("contents %d" % raw[2])
                names.append("file://" + name.replace("\u00e9", "%C3%A9"))
            self.xclip("text/uri-list", ("\r\n".join(names) + "\r\n").encode())
            detail = "%d files" % len(names)
        elif action in ("togglePin", "toggleFavorite", "deleteOne", "deleteMany"):
            rows = self.rows(raw, 1 if action != "deleteMany" else 2 + raw[5] % 4)
            if not rows:
                return "empty history"
            verb = {"togglePin": "togglePin", "toggleFavorite": "toggleFavorite"}.get(action, "delete")
            request = "%s %s" % (verb, " ".join(str(r) for r in rows))
            answer = self.program.ask(request)
            detail = "%s -> %s" % (request, answer)
        elif action == "search":
            query = QUERIES[raw[0] % len(QUERIES)]
            detail = "search %r -> %s" % (query, self.program.ask("search " + query))
        elif action == "selectTab":
            # Mostly the history, where the rows are.
            tab = raw[0] % TABS if raw[1] % 3 == 0 else TABS - 1
            detail = "selectTab %d -> %s" % (tab, self.program.ask("selectTab %d" % tab))
        elif action == "toggleWindow":
            detail = "toggleWindow -> %s" % self.program.ask("toggleWindow")
        elif action == "setLimit":
            limit = LIMITS[raw[0] % len(LIMITS)]
            detail = "setLimit %d -> %s" % (limit, self.program.ask("setLimit %d" % limit))
        elif action == "restart":
            self.program.stop()
            self.program.start()
            detail = "restarted"
        # Sometimes at once, sometimes after a copy has come in (two polls of the monitor).
        time.sleep(0 if pause < 0.4 else pause * 1.2)
        self.program.check_alive(detail)
        return detail

    def run(self):
        total = sum(weight for _, weight in ACTIONS)
        started = time.monotonic()
        self.program.start()
        number = 0
        action = "start"
        try:
            while time.monotonic() - started < self.args.seconds:
                number += 1
                pick = self.rng.randrange(total)
                for action, weight in ACTIONS:
                    if pick < weight:
                        break
                    pick -= weight
                detail = self.step(action)
                self.counts[action] = self.counts.get(action, 0) + 1
                if self.args.verbose:
                    print("[%d %.1fs] %s: %s" % (number, time.monotonic() - started, action, detail), flush=True)
            self.program.ask("state")
            self.program.stop()
        except (Failure, subprocess.SubprocessError) as failure:
            self.program.abort()
            print("exercise: FAILED at step %d (%s), seed %d: %s" % (number, action, self.args.seed, failure))
            print("exercise: program output (%s):" % self.program.log_path)
            print(self.program.report()[-20000:])
            print("exercise: reproduce with: scripts/exercise.sh --seconds %d --seed %d"
                  % (self.args.seconds, self.args.seed))
            return 1
        print("exercise: %d steps in %.0f s, seed %d, %d starts, no crash, report or hang; %s"
              % (number, time.monotonic() - started, self.args.seed, self.program.starts,
                 ", ".join("%s %d" % kv for kv in sorted(self.counts.items()))))
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--leaks", action="store_true", help="also report leaks at each quit")
    parser.add_argument("--verbose", action="store_true", help="print every step")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 31)
    print("exercise: seed %d, %d s, %s" % (args.seed, args.seconds, args.program), flush=True)
    return Exercise(args).run()


if __name__ == "__main__":
    sys.exit(main())
