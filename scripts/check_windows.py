#!/usr/bin/python3
"""The Windows application folder as a user meets it, under Wine on a virtual screen: the zip
unpacked into a temporary folder, settings for a loopback SMTP server, the monitor started
from its folder on Wine's own desktop (with a taskbar and its notification area), one option
file dropped into EDI, the message read back from the server with Python's e-mail parser,
the job filed as sent, a screenshot of the status window and the icon, the window hidden and
shown again through the icon, and the monitor ended with "Sair" in the icon's menu. Every
wait has a bound; no address but loopback is used.

usage: check_windows.py ZIP [--screenshot PNG]
  --screenshot PNG  saves the screen (status window, taskbar, icon) after the job as PNG

The Wine prefix is one of its own ($LMV_WINE_DESKTOP_PREFIX, by default
~/.cache/lumetra-monitor-velos/wine-desktop), kept between runs.
"""
import argparse
import email
import email.policy
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import checktools
from checktools import Checks, start_peer, start_xvfb, stop, wait_for

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
SCREEN = (1024, 768)
# The account of the loopback server and the people of the job, made up for this check.
LOGIN, PASSWORD = "velos@loja.test", "windows-teste"
REPORT_TO = "gerente@loja.test"
SUBJECT = "Relatório de teste no Windows"
BODY = "Olá do Windows: ação concluída, €1.234,56.\r\nSegunda linha.\r\n"
ATTACHMENT = "Nota fiscal 1234\r\nValor: R$ 10,00\r\n"
ICON_BLUE = (0x1f, 0x5f, 0xa8)
checks = Checks("check-windows")
step, check, failures = checks.step, checks.check, checks.failures


def run(args, timeout=120, **kw):
    return checktools.run(args, timeout, **kw)


def wine_env(display):
    prefix = os.environ.get("LMV_WINE_DESKTOP_PREFIX") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
        "lumetra-monitor-velos", "wine-desktop")
    os.makedirs(prefix, exist_ok=True)
    env = dict(os.environ, WINEPREFIX=prefix, DISPLAY=display, WINEDEBUG="-all")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def wineserver(env, *args):
    server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    subprocess.run([server, *args], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def write_cp1252(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("cp1252"))


def prepare_folder(tmp, zip_path, port):
    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
        z.extractall(os.path.join(tmp, "app"))
    step("zip holds " + ", ".join(names))
    app = os.path.join(tmp, "app", "lumetraMonitorVelos")
    for name in ("lumetraMonitorVelos.exe", "lumetraMail.exe", "README-Windows.txt",
                 "lumetraMonitorVelos-exemplo.ini"):
        check(os.path.isfile(os.path.join(app, name)), "the zip holds " + name)
    # Stand-ins for the real outside programs, which this check has no job for: with them
    # beside the monitor no stage stops at the "program not found" box.
    for name in ("WinRAR.exe", "TXT2PDF.exe"):
        open(os.path.join(app, name), "wb").close()
    write_cp1252(os.path.join(app, "lumetraMonitorVelos.ini"),
                 "[EmailAutomatico]\r\nHost=127.0.0.1\r\nPort=%d\r\nUsername=%s\r\n"
                 "Password=%s\r\nDestinatario=%s\r\n\r\n[TXT2PDF]\r\n"
                 "parametroPDF=-epp -epc -pfs9 -pps7 -prm20 -ptm20 -pbm20 -plm100\r\n"
                 % (port, LOGIN, PASSWORD, REPORT_TO))
    os.makedirs(os.path.join(app, "EDI"))
    return app


def drop_job(app, port):
    """The job files in the ANSI code page, as the installation's programs write them; the
    option file last, so the monitor never sees it before its body and attachment."""
    write_cp1252(os.path.join(app, "EDI", "corpo.txt"), BODY)
    write_cp1252(os.path.join(app, "EDI", "nota1234.txt"), ATTACHMENT)
    write_cp1252(os.path.join(app, "EDI", "WIN01.smt.tmp"),
                 "-h127.0.0.1\r\n-p%d\r\n-lu%s\r\n-lp%s\r\n-f%s\r\n"
                 "-tana@cliente.test;copia@cliente.test\r\n-s%s\r\n-iEDI\\corpo.txt\r\n"
                 "-aEDI\\nota1234.txt\r\n" % (port, LOGIN, PASSWORD, LOGIN, SUBJECT))
    os.replace(os.path.join(app, "EDI", "WIN01.smt.tmp"), os.path.join(app, "EDI", "WIN01.smt"))


def messages(store):
    out = []
    for name in sorted(os.listdir(store)):
        if name.endswith(".eml"):
            with open(os.path.join(store, name), "rb") as f:
                msg = email.message_from_binary_file(f, policy=email.policy.default)
            with open(os.path.join(store, name[:-4] + ".env"), encoding="utf-8") as f:
                env = f.read().splitlines()
            out.append((msg, env))
    return out


def address(msg, header):
    """The one address of a header (its display name aside); empty when absent."""
    value = msg[header]
    addresses = value.addresses if value is not None else ()
    return addresses[0].addr_spec if len(addresses) == 1 else ""


def job_message(store):
    for msg, env in messages(store):
        if str(msg["Subject"]) == SUBJECT:
            return msg, env
    return None


def check_job_message(msg, env):
    check(address(msg, "From") == LOGIN, "From is the job's sender: " + str(msg["From"]))
    check(address(msg, "To") == "ana@cliente.test", "To is the first recipient: " + str(msg["To"]))
    check(address(msg, "Cc") == "copia@cliente.test", "Cc is the second one: " + str(msg["Cc"]))
    check("TO ana@cliente.test" in env and "TO copia@cliente.test" in env,
          "the envelope holds both recipients")
    check("AUTH " + LOGIN in env, "the monitor logged in with the job's account")
    body = msg.get_body(("plain",))
    # The text part starts with the UTF-8 byte-order mark, as the mail component writes it.
    text = body.get_content().replace("\r\n", "\n") if body else ""
    check(text.startswith("\ufeff"), "the text part starts with the byte-order mark")
    text = text.lstrip("\ufeff")
    check(text.rstrip("\n") == BODY.replace("\r\n", "\n").rstrip("\n"),
          "the body, turned from the ANSI code page, reads as written: %r" % text)
    files = [(p.get_filename(), p.get_content()) for p in msg.iter_attachments()]
    check(len(files) == 1 and files[0][0] == "nota1234.txt",
          "one attachment nota1234.txt: %r" % [f[0] for f in files])
    if files:
        content = files[0][1]
        if isinstance(content, str):
            content = content.encode("cp1252")
        check(content.replace(b"\r\n", b"\n") == ATTACHMENT.encode("cp1252").replace(b"\r\n", b"\n"),
              "the attachment arrives byte for byte")


def monitor_running(app):
    """Whether a process of the monitor from this folder runs (Wine names it by its path)."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        if "lumetraMonitorVelos.exe" in cmdline and (
                windows_path(app).lower() in cmdline.replace("/", "\\").lower()
                or app in cmdline):
            return True
    return False


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or parts[3] != b"255":
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(parts[1]), int(parts[2])
    return width, height, data[-width * height * 3:]


def icon_in_notification_area(ppm):
    """Where the icon's blue is in the taskbar's right end (the notification area): the
    middle of its pixels, or None."""
    width, height, pixels = read_ppm(ppm)
    found = []
    for y in range(height - 40, height):
        for x in range(width - 160, width):
            r, g, b = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
            if all(abs(c - want) <= 8 for c, want in zip((r, g, b), ICON_BLUE)):
                found.append((x, y))
    if len(found) < 20:
        return None
    return (sum(x for x, _ in found) // len(found), sum(y for _, y in found) // len(found))


def screen(display, tmp):
    ppm = os.path.join(tmp, "screen.ppm")
    r = run(["import", "-display", display, "-window", "root", "-depth", "8", ppm],
            env=dict(os.environ, DISPLAY=display), timeout=60)
    return ppm if r.returncode == 0 else None


def region(ppm, box):
    """The pixels of a rectangle (left, top, right, bottom) of a screen, to compare."""
    if ppm is None:
        return None
    width, height, pixels = read_ppm(ppm)
    left, top, right, bottom = (max(0, box[0]), max(0, box[1]), min(width, box[2]),
                                min(height, box[3]))
    return b"".join(pixels[(y * width + left) * 3:(y * width + right) * 3]
                    for y in range(top, bottom))


def window_shown(display, tmp):
    ppm = screen(display, tmp)
    return ppm is not None and window_centre_is_painted(ppm)


def window_centre_is_painted(ppm):
    """The status window's face (light grey) left of its status line, where the centred
    window is empty."""
    width, height, pixels = read_ppm(ppm)
    x, y = width // 2 - 280, height // 2 - 110
    r, g, b = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
    return min(r, g, b) >= 200


def click(display, x, y, button=1):
    env = dict(os.environ, DISPLAY=display)
    run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], env=env, timeout=30)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zip")
    ap.add_argument("--screenshot")
    a = ap.parse_args()
    zip_path = os.path.abspath(a.zip)
    started = time.monotonic()
    tmp = tempfile.mkdtemp(prefix="lmv-windows-")
    xvfb = peer = monitor = None
    env = None
    try:
        xvfb, display = start_xvfb(tmp, SCREEN)
        peer, port, store = start_peer(tmp, LOGIN, PASSWORD)
        env = wine_env(display)
        # A server left from an earlier run still speaks to its old screen: end it.
        wineserver(env, "-k")
        step("Wine prefix %s, virtual screen %s, SMTP peer on 127.0.0.1:%d"
             % (env["WINEPREFIX"], display, port))
        t = time.monotonic()
        # No pipe to Wine: the prefix's background programs would hold it open for a minute.
        subprocess.run([WINE_RUN, "wineboot", "-i"], env=env, timeout=600,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        step("Wine ready after %.1f s" % (time.monotonic() - t))
        app = prepare_folder(tmp, zip_path, port)

        # Wine's own desktop, with a taskbar and its notification area, running the monitor
        # from its folder as a shortcut would.
        log = open(os.path.join(tmp, "monitor.log"), "w+")
        exe = windows_path(os.path.join(app, "lumetraMonitorVelos.exe"))
        monitor = subprocess.Popen(
            [WINE_RUN, "explorer", "/desktop=velos,%dx%d" % SCREEN, exe], env=env,
            cwd=app, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
        check(wait_for(lambda: monitor_running(app), 60), "the monitor started")
        # The daily report, due at start-up, goes to the settings' server first.
        report = wait_for(lambda: any(address(m, "To") == REPORT_TO for m, _ in messages(store)),
                          90)
        check(report, "the daily report arrived at the loopback server")

        t = time.monotonic()
        drop_job(app, port)
        month = time.strftime("%Y-%m")
        logfile = os.path.join(app, "EDI", "LOG", month, "WIN01.log")
        sent = wait_for(lambda: job_message(store) is not None, 90)
        filed = wait_for(lambda: os.path.exists(logfile) and
                         not os.path.exists(os.path.join(app, "EDI", "WIN01.smt")), 30)
        step("job sent and filed %.1f s after it was dropped" % (time.monotonic() - t))
        check(sent, "the loopback server received the job's message")
        if sent:
            check_job_message(*job_message(store))
        check(filed and open(logfile, "rb").read() == b"Email enviado com sucesso",
              "the job is filed into EDI\\LOG\\%s with its log" % month)
        check(os.path.exists(os.path.join(app, "EDI", "LOG", month, "WIN01.smt")),
              "the option file lies beside its log")
        check(not os.path.exists(os.path.join(app, "EDI", "nota1234.txt")),
              "the attachment file was deleted after the send")
        check(len(messages(store)) == 2, "one report and one job: nothing sent twice (%d)"
              % len(messages(store)))

        # The next cycle's first stage shows the count; then the screen is taken.
        time.sleep(8)
        ppm = screen(display, tmp)
        icon = None
        if check(ppm is not None, "screen taken"):
            check(window_centre_is_painted(ppm), "the status window is on the screen")
            icon = icon_in_notification_area(ppm)
            check(icon is not None, "the icon is in the notification area")
            if a.screenshot:
                r = run(["import", "-display", display, "-window", "root", a.screenshot],
                        env=env, timeout=60)
                check(r.returncode == 0, "screenshot saved: " + r.stderr)
                step("screenshot " + a.screenshot)

        # Esc closes the window, which only hides it; a click on the icon brings it back.
        run(["xdotool", "key", "Escape"], env=env, timeout=30)
        if check(wait_for(lambda: not window_shown(display, tmp), 10),
                 "a close hides the status window") and icon:
            click(display, *icon)
            check(wait_for(lambda: window_shown(display, tmp), 10),
                  "a click on the icon shows the window again")
        check(monitor_running(app), "the monitor goes on running with its window hidden")

        # The icon's menu: a right click opens it at the pointer; Up selects its last item,
        # "Sair", and Return chooses it.
        if icon:
            # The menu opens above the icon: that part of the screen changes.
            above = (icon[0] - 200, icon[1] - 150, icon[0] + 10, icon[1] - 12)
            before = region(screen(display, tmp), above)
            opened = ended = False
            for attempt in range(3):
                click(display, *icon, button=3)
                if not wait_for(lambda: region(screen(display, tmp), above) != before, 5):
                    continue
                opened = True
                # The menu takes the keyboard a moment after it is drawn.
                time.sleep(0.5)
                run(["xdotool", "key", "--delay", "300", "Up", "Return"], env=env, timeout=30)
                ended = wait_for(lambda: not monitor_running(app), 10)
                if ended:
                    break
                run(["xdotool", "key", "Escape"], env=env, timeout=30)
            check(opened, "a right click on the icon opens its menu")
            check(ended, "\"Sair\" in the icon's menu ended the monitor")
        if monitor_running(app):
            # "Fechar", where the centred window has it (client 602 x 363, button at 480,328;
            # Wine's title bar is about 20 pixels high).
            x = (SCREEN[0] - 602) // 2 + 480 + 107 // 2
            y = (SCREEN[1] - 363 - 20) // 2 + 20 + 328 + 25 // 2 - 4
            click(display, x, y)
            check(wait_for(lambda: not monitor_running(app), 15), "\"Fechar\" ended the monitor")
        log.seek(0)
        trace = log.read()
        print("".join(l for l in trace.splitlines(True) if not l.startswith("wine: ")), end="")
        check("application folder " + windows_path(app) + "\\" in trace,
              "the monitor uses its own folder")
    finally:
        if env:
            wineserver(env, "-k")
        for p in (monitor, peer, xvfb):
            stop(p)
        shutil.rmtree(tmp, ignore_errors=True)
    step("wall-clock time %.1f s" % (time.monotonic() - started))
    if failures:
        step("%d check(s) failed" % len(failures))
        return 1
    step("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
