#!/usr/bin/python3
"""The installed tree, as `cmake --install` lays it out under a fresh prefix: the files an
administrator expects where the desktop looks for them, every program answering --version,
--help and a wrong option, the mail tool accepting the installed example as it is, and the
installed monitor choosing its application folder in the user's data folder and starting the
archiver from libexec there.

usage: check_install.py BUILD_DIR VERSION
"""
import gzip
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PACKAGE = "lumetra-monitor-velos"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)


def main():
    build, version = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="lmv-install-") as tmp:
        prefix = os.path.join(tmp, "prefix")
        r = run(["cmake", "--install", build, "--prefix", prefix])
        check(r.returncode == 0, "cmake --install: " + r.stderr)

        expected = [
            "bin/lumetraMonitorVelos", "bin/lumetraMail",
            f"libexec/{PACKAGE}/WinRAR.exe", f"libexec/{PACKAGE}/TXT2PDF.exe",
            f"share/applications/{PACKAGE}.desktop", f"etc/xdg/autostart/{PACKAGE}.desktop",
            f"share/icons/hicolor/scalable/apps/{PACKAGE}.svg",
            "share/man/man1/lumetraMonitorVelos.1.gz", "share/man/man1/lumetraMail.1.gz",
            f"share/doc/{PACKAGE}/copyright", f"share/doc/{PACKAGE}/changelog.gz",
            f"share/doc/{PACKAGE}/examples/lumetraMonitorVelos.ini",
            f"share/doc/{PACKAGE}/examples/EDI/ENVIO01.smt",
            f"share/doc/{PACKAGE}/examples/EDI/corpo.txt",
        ]
        for rel in expected:
            check(os.path.isfile(os.path.join(prefix, rel)), "installed: " + rel)
        # The programs alone in bin: the outside programs are no commands of their own.
        check(sorted(os.listdir(os.path.join(prefix, "bin"))) ==
              ["lumetraMail", "lumetraMonitorVelos"], "bin holds only the two commands")

        for page in ("lumetraMonitorVelos", "lumetraMail"):
            with gzip.open(os.path.join(prefix, f"share/man/man1/{page}.1.gz"), "rt") as f:
                text = f.read()
            check(text.startswith(".TH ") and f'"{page} {version}"' in text,
                  f"man page {page} names version {version}")
            check("@" not in text.replace("@example.com", "").replace("@lumetra", ""),
                  f"man page {page} has no unreplaced @VARIABLE@")

        for entry in (f"share/applications/{PACKAGE}.desktop",
                      f"etc/xdg/autostart/{PACKAGE}.desktop"):
            path = os.path.join(prefix, entry)
            if shutil.which("desktop-file-validate"):
                r = run(["desktop-file-validate", path])
                check(r.returncode == 0 and "error" not in r.stdout,
                      f"desktop-file-validate {entry}: {r.stdout}{r.stderr}")
            else:
                check(False, "desktop-file-validate is missing (package desktop-file-utils)")
            with open(path) as f:
                check("\nExec=lumetraMonitorVelos\n" in f.read(), entry + " starts the monitor")

        programs = {
            "lumetraMonitorVelos": os.path.join(prefix, "bin/lumetraMonitorVelos"),
            "lumetraMail": os.path.join(prefix, "bin/lumetraMail"),
            "WinRAR.exe": os.path.join(prefix, f"libexec/{PACKAGE}/WinRAR.exe"),
            "TXT2PDF.exe": os.path.join(prefix, f"libexec/{PACKAGE}/TXT2PDF.exe"),
        }
        # No display at all: --version and --help must not need one.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.pop("QT_QPA_PLATFORM", None)
        for name, path in programs.items():
            r = run([path, "--version"], env=env)
            check(r.returncode == 0 and r.stdout == f"{name} (lumetra Monitor Velos) {version}\n",
                  f"{name} --version: {r.returncode} {r.stdout!r} {r.stderr!r}")
            r = run([path, "--help"], env=env)
            check(r.returncode == 0 and r.stdout.startswith(f"usage: {name}"),
                  f"{name} --help: {r.returncode} {r.stdout!r}")
            r = run([path, "--no-such-option"], env=env)
            check(r.returncode == 2 and "unknown option '--no-such-option'" in r.stderr,
                  f"{name} refuses an unknown option: {r.returncode} {r.stderr!r}")

        examples = os.path.join(prefix, f"share/doc/{PACKAGE}/examples")
        r = run([programs["lumetraMail"], "--dry-run", "EDI/ENVIO01.smt"], cwd=examples)
        check(r.returncode == 0 and "Subject: Nota fiscal 1234" in r.stdout and
              "nota1234.txt" in r.stdout,
              f"lumetraMail --dry-run accepts the example: {r.returncode} {r.stderr!r}")

        check_installed_monitor(tmp, programs["lumetraMonitorVelos"])

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("installed tree: all checks passed")
    return 0


def check_installed_monitor(tmp, monitor):
    """Started from the installed tree with an empty data folder: the application folder is
    made there, and a compression job dropped into it is carried out by the archiver that
    lies in libexec."""
    data = os.path.join(tmp, "data")
    app = os.path.join(data, "lumetraMonitorVelos")
    env = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen",
               HOME=os.path.join(tmp, "home"))
    os.makedirs(app)
    with open(os.path.join(app, "nota.XML"), "w") as f:
        f.write("<nota/>")
    with open(os.path.join(app, "nota.7za"), "w") as f:
        f.write(app + "/REMESSA\r\nnota.XML\r\n")
    log = open(os.path.join(tmp, "monitor.log"), "w+")
    p = subprocess.Popen([monitor], env=env, stdout=log, stderr=subprocess.STDOUT,
                         cwd=tmp, start_new_session=True)
    try:
        deadline = time.monotonic() + 60
        made = os.path.join(app, "REMESSA", "nota.ZIP")
        while time.monotonic() < deadline and not os.path.exists(made) and p.poll() is None:
            time.sleep(0.2)
        log.seek(0)
        text = log.read()
        check(f"application folder {app}/" in text, "the monitor names its folder: " + text)
        check(os.path.exists(made), "the installed monitor packed a job with the installed "
              "archiver: " + text)
        check(p.poll() is None, "the installed monitor is still running: " + text)
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        log.close()


if __name__ == "__main__":
    sys.exit(main())
