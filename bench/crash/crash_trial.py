#!/usr/bin/python3
"""Crash trial of the e-mail stage: N option files against a loopback SMTP server, the monitor
killed with SIGKILL at random moments and started again, until every job has left EDI. Then it
counts, per job, how many copies the server received: once, twice or none (lost).

    /usr/bin/python3 bench/crash/crash_trial.py [--bin build/bin] [--jobs 40] [--seed 1]

A job counts as lost when no copy arrived, and as sent twice when two did. The one window no
record can close is a kill after the end of the data reached the server and before its reply
reached the monitor: the server stores the message, the monitor never hears of it, and the
next start sends the job again. The peer notes when each message's transaction began (MAIL) and
when the message was stored; a second copy counts as inside that window when a kill fell
between the two for the first copy, or a moment (--window-ms) after it was stored. (A kill
before the final "." leaves nothing stored, so a kill in that span that left a stored copy
behind can only have come after the end of the data.) The trial ends with a
non-zero exit when a job was lost, sent twice outside the window, or never finished.
"""
import argparse
import email
import glob
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "..", "..", "tests", "peers", "aiosmtpd_peer.py")


def start_peer(folder):
    peer = subprocess.Popen(
        ["/usr/bin/python3", PEER, "--folder", folder, "--user", "velos", "--password", "s3cret"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = peer.stdout.readline()
    if not line.startswith("PORT "):
        sys.exit("crash trial: the SMTP peer did not start")
    return peer, int(line.split()[1])


def start_monitor(app):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.Popen([os.path.join(app, "lumetraMonitorVelos")], cwd=app, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def waiting(app):
    return len(glob.glob(os.path.join(app, "EDI", "*.smt")))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(HERE, "..", "..", "build", "bin"))
    ap.add_argument("--jobs", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--attachment-kib", type=int, default=768,
                    help="size of each job's attachment: longer sends, more kills land inside one")
    ap.add_argument("--minutes", type=float, default=8.0, help="give up after this long")
    # A cycle starts two seconds after the monitor, and the stages before the e-mail stage
    # pause too: a kill must sometimes come late enough to let some jobs go out.
    ap.add_argument("--window-ms", type=float, default=100.0,
                    help="after the server stored a message: its reply's way back and the record")
    ap.add_argument("--min-wait", type=float, default=2.0)
    ap.add_argument("--max-wait", type=float, default=9.0)
    args = ap.parse_args()
    rnd = random.Random(args.seed)

    work = tempfile.mkdtemp(prefix="lmv-crash-")
    app = os.path.join(work, "app")
    store = os.path.join(work, "received")
    os.makedirs(store)
    shutil.copytree(os.path.abspath(args.bin), app)
    peer, port = start_peer(store)
    kills = []
    try:
        os.makedirs(os.path.join(app, "EDI"), exist_ok=True)
        for n in range(args.jobs):
            name = "JOB%03d" % n
            with open(os.path.join(app, "EDI", name + ".bin"), "wb") as f:
                f.write(rnd.randbytes(args.attachment_kib * 1024))
            with open(os.path.join(app, "EDI", name + ".smt"), "w", newline="") as f:
                f.write("-h127.0.0.1\r\n-p%d\r\n-luvelos\r\n-lps3cret\r\n-fvelos@loja.test\r\n"
                        "-tana@cliente.test\r\n-s%s\r\n-aEDI\\%s.bin\r\n" % (port, name, name))

        started = time.time()
        deadline = started + args.minutes * 60
        monitor = start_monitor(app)
        while waiting(app) > 0 and time.time() < deadline:
            time.sleep(rnd.uniform(args.min_wait, args.max_wait))
            if monitor.poll() is None and waiting(app) > 0:
                kills.append(time.time())
                monitor.send_signal(signal.SIGKILL)
                monitor.wait()
                monitor = start_monitor(app)
        # Let the last run finish its filing, then end the monitor.
        time.sleep(5)
        monitor.send_signal(signal.SIGKILL)
        monitor.wait()

        copies, times = {}, {}
        for path in sorted(glob.glob(os.path.join(store, "*.eml"))):
            with open(path, "rb") as f:
                subject = email.message_from_binary_file(f)["Subject"]
            copies[subject] = copies.get(subject, 0) + 1
            with open(path[:-4] + ".time") as f:
                times.setdefault(subject, [float(x) for x in f.read().split()])
        names = ["JOB%03d" % n for n in range(args.jobs)]
        once = sum(1 for n in names if copies.get(n) == 1)
        def in_window(n):
            began, stored = times[n]
            return any(began <= k <= stored + args.window_ms / 1000 for k in kills)
        twice = sum(1 for n in names if copies.get(n, 0) >= 2)
        outside = sum(1 for n in names if copies.get(n, 0) >= 2 and not in_window(n))
        lost = sum(1 for n in names if n not in copies)
        failed = len(glob.glob(os.path.join(app, "EDI", "Erros", "*.smt")))
        left = waiting(app)
        print("crash trial: %d jobs, %d kills (SIGKILL), seed %d, %.0f s"
              % (args.jobs, len(kills), args.seed, time.time() - started))
        print("delivered once: %d   twice: %d (inside the window: %d, outside: %d)   lost: %d   "
              "in EDI\\Erros: %d   still waiting: %d"
              % (once, twice, twice - outside, outside, lost, failed, left))
        for n in names:
            if copies.get(n, 0) != 1:
                where = ""
                if n in times:
                    where = " (%s the window)" % ("inside" if in_window(n) else "OUTSIDE")
                print("  %s: %d copies%s" % (n, copies.get(n, 0), where))
        return 0 if outside == 0 and lost == 0 and left == 0 else 1
    finally:
        peer.terminate()
        peer.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
