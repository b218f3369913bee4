#!/usr/bin/python3
"""The Debian package on this machine, as an administrator meets it: installed with dpkg,
checked with lintian (no errors), the installed monitor started on a virtual screen, one
e-mail job carried out through it against a loopback SMTP server, and the package removed
again without leaving a file behind. Needs root. Every wait has a bound.

usage: check_package.py PACKAGE.deb [--screenshot PNG]
  --screenshot PNG  also saves the installed monitor's window, after the job, as PNG
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from checktools import Checks, start_peer, run, start_xvfb, stop, wait_for

PACKAGE = "lumetra-monitor-velos"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CAPTION = "lumetra Monitor Velos 2.8"
# The account of the loopback server, made up for this check.
LOGIN, PASSWORD = "velos@loja.test", "pacote-teste"
checks = Checks("check-package")
step, check, failures = checks.step, checks.check, checks.failures


def installed_files():
    r = run(["dpkg", "-L", PACKAGE])
    return [f for f in r.stdout.splitlines() if os.path.isfile(f)] if r.returncode == 0 else []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("deb")
    ap.add_argument("--screenshot")
    a = ap.parse_args()
    if os.geteuid() != 0:
        print("check-package: must run as root (dpkg -i)", file=sys.stderr)
        return 2
    deb = os.path.abspath(a.deb)

    step("package fields")
    r = run(["dpkg-deb", "--field", deb, "Package", "Version", "Depends"])
    print(r.stdout, end="")
    check("libqt6widgets6" in r.stdout and "libssl3" in r.stdout and "libzip4" in r.stdout
          and "libhpdf" in r.stdout, "Depends names Qt, OpenSSL, libzip and libharu")

    step("lintian")
    r = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb], timeout=600)
    print(r.stdout + r.stderr, end="")
    check(r.returncode == 0, "lintian reports no errors")

    step("dpkg -i")
    if run(["dpkg", "-s", PACKAGE]).returncode == 0:
        run(["dpkg", "--purge", PACKAGE])
    r = run(["dpkg", "-i", deb])
    print(r.stdout + r.stderr, end="")
    if not check(r.returncode == 0, "dpkg -i installs the package"):
        return finish()
    files = installed_files()
    for path in ("/usr/bin/lumetraMonitorVelos", "/usr/bin/lumetraMail",
                 f"/usr/libexec/{PACKAGE}/WinRAR.exe", f"/usr/libexec/{PACKAGE}/TXT2PDF.exe",
                 f"/etc/xdg/autostart/{PACKAGE}.desktop",
                 f"/usr/share/applications/{PACKAGE}.desktop",
                 "/usr/share/man/man1/lumetraMonitorVelos.1.gz"):
        check(path in files, "installed: " + path)
    r = run(["lumetraMonitorVelos", "--version"])
    check(r.stdout == "lumetraMonitorVelos (lumetra Monitor Velos) 2.8\n",
          "installed monitor answers --version: " + r.stdout + r.stderr)

    with tempfile.TemporaryDirectory(prefix="lmv-package-") as tmp:
        run_one_job(tmp, a.screenshot)

    step("dpkg --purge")
    r = run(["dpkg", "--purge", PACKAGE])
    print(r.stdout + r.stderr, end="")
    check(r.returncode == 0, "dpkg --purge removes the package")
    left = [f for f in files if os.path.exists(f)]
    check(not left, "no installed file is left behind: " + " ".join(left))
    check(run(["dpkg", "-s", PACKAGE]).returncode != 0, "the package is no longer known")
    return finish()


def run_one_job(tmp, screenshot):
    """The installed monitor, started as a user's session would start it, sends one option
    file dropped into its data folder to a loopback server and files it as sent."""
    home = os.path.join(tmp, "home")
    app = os.path.join(home, ".local", "share", "lumetraMonitorVelos")
    os.makedirs(os.path.join(app, "EDI"))
    xvfb = peer = monitor = None
    try:
        xvfb, display = start_xvfb(tmp)
        peer, port, store = start_peer(tmp, LOGIN, PASSWORD)
        step(f"monitor on virtual screen {display}, SMTP peer on 127.0.0.1:{port}")
        with open(os.path.join(app, "EDI", "corpo.txt"), "w") as f:
            f.write("Pacote instalado: mensagem de teste.\r\n")
        with open(os.path.join(app, "EDI", "PACOTE01.smt"), "w") as f:
            f.write(f"-h127.0.0.1\r\n-p{port}\r\n-lu{LOGIN}\r\n-lp{PASSWORD}\r\n"
                    f"-f{LOGIN}\r\n-tana@cliente.test\r\n"
                    "-sTeste do pacote\r\n-iEDI\\corpo.txt\r\n")
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": display,
               "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8"}
        log = open(os.path.join(tmp, "monitor.log"), "w+")
        monitor = subprocess.Popen(["lumetraMonitorVelos"], env=env, cwd=home, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        sent = wait_for(lambda: any(n.endswith(".eml") for n in os.listdir(store)), 90)
        month = time.strftime("%Y-%m")
        logfile = os.path.join(app, "EDI", "LOG", month, "PACOTE01.log")
        wait_for(lambda: os.path.exists(logfile), 30)
        log.seek(0)
        trace = log.read()
        print(trace, end="")
        check(f"application folder {app}/" in trace, "the monitor uses the user's data folder")
        check(sent, "the loopback server received the message")
        if sent:
            eml = open(os.path.join(store, "0001.eml"), "rb").read().decode("latin-1")
            check("Subject: Teste do pacote" in eml, "the message carries the job's subject")
        check(os.path.exists(logfile) and open(logfile, encoding="latin-1").read() ==
              "Email enviado com sucesso", "the job is filed as sent with its log")
        check(monitor.poll() is None, "the installed monitor is still running")
        if screenshot and monitor.poll() is None:
            take_screenshot(display, screenshot)
    finally:
        for p in (monitor, peer, xvfb):
            stop(p)


def take_screenshot(display, target):
    """The status window once the next cycle has shown the job's count."""
    env = dict(os.environ, DISPLAY=display)
    r = run(["xdotool", "search", "--sync", "--name", "^" + CAPTION + "$"], env=env, timeout=30)
    if not check(r.returncode == 0 and r.stdout.strip(), "the status window is on the screen"):
        return
    window = r.stdout.split()[0]
    time.sleep(8)  # the next cycle's first stage refreshes the counts
    r = run(["import", "-display", display, "-window", window, target], env=env, timeout=60)
    check(r.returncode == 0, "screenshot saved: " + r.stderr)
    step("screenshot " + target)


def finish():
    if failures:
        step(f"{len(failures)} check(s) failed")
        return 1
    step("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
