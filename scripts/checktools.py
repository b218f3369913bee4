"""What the end-to-end checks of an installation share: named steps and checks that are
counted, commands with a time bound, bounded waits, ending a process group, a virtual screen
and a loopback SMTP server of their own."""
import os
import signal
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER = os.path.join(ROOT, "tests", "peers", "aiosmtpd_peer.py")


class Checks:
    """Steps and checks of one script, printed under its name; failed checks are kept."""

    def __init__(self, name):
        self.name = name
        self.failures = []

    def step(self, text):
        print(f"{self.name}:", text, flush=True)

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
            print(f"{self.name}: FAIL:", what, flush=True)
        return condition


def run(args, timeout=300, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


def wait_for(done, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.2)
    return done()


def stop(p):
    if p and p.poll() is None:
        os.killpg(p.pid, signal.SIGTERM)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def start_xvfb(tmp, screen=(1024, 768)):
    """Xvfb on a display it picks itself; returns (process, display)."""
    r_fd, w_fd = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w_fd), "-screen", "0",
                          "%dx%dx24" % screen, "-nolisten", "tcp"], pass_fds=(w_fd,),
                         start_new_session=True, stdout=subprocess.DEVNULL,
                         stderr=open(os.path.join(tmp, "xvfb.log"), "w"))
    os.close(w_fd)
    with os.fdopen(r_fd) as f:
        number = f.readline().strip()  # Xvfb writes it once it listens
    if not number:
        raise RuntimeError("Xvfb did not start")
    return p, ":" + number


def start_peer(tmp, login, password):
    """The loopback SMTP server with one account; returns (process, port, message folder)."""
    store = os.path.join(tmp, "mail")
    os.makedirs(store)
    p = subprocess.Popen(["/usr/bin/python3", PEER, "--folder", store, "--user", login,
                          "--password", password], stdout=subprocess.PIPE,
                         stderr=open(os.path.join(tmp, "peer.log"), "w"), text=True,
                         start_new_session=True)
    line = p.stdout.readline()  # "PORT n" once it listens
    if not line.startswith("PORT "):
        raise RuntimeError("the SMTP peer did not start")
    return p, int(line.split()[1]), store
