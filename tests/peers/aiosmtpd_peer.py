#!/usr/bin/python3
"""A real SMTP server for the tests: aiosmtpd on loopback, with optional AUTH, STARTTLS or
implicit TLS. It binds a free port, prints "PORT <n>" on its first output line once it
listens (and writes the same line to --port-file, for a caller that cannot read its output,
such as a Windows test under Wine), and stores each message it accepts in --folder as NNNN.eml (the message bytes as
received) beside NNNN.env (lines "FROM <addr>", "TO <addr>" per recipient, "AUTH <login>").
It runs until it is terminated, or until the --stop-file appears.
"""
import argparse
import asyncio
import hashlib
import hmac
import os
import signal
import ssl
import sys
import time

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        # The start of a transaction: no message of it can be stored before this moment.
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        envelope.lmv_started = time.time()
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        started = getattr(envelope, "lmv_started", time.time())
        self.count += 1
        base = os.path.join(self.folder, "%04d" % self.count)
        login = ""
        if session.auth_data is not None:
            data = session.auth_data
            login = data.login.decode("latin-1") if isinstance(data, LoginPassword) else str(data)
        env = ["FROM " + (envelope.mail_from or "")]
        env += ["TO " + r for r in envelope.rcpt_tos]
        env += ["AUTH " + login]
        # The .env is written first and the .eml last, so a reader that sees the .eml sees both.
        with open(base + ".env.tmp", "w", encoding="utf-8") as f:
            f.write("\n".join(env) + "\n")
        os.replace(base + ".env.tmp", base + ".env")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.replace(base + ".eml.tmp", base + ".eml")
        # When the transaction began (MAIL) and when the message was stored (the reply follows).
        with open(base + ".time", "w") as f:
            f.write("%.6f %.6f\n" % (started, time.time()))
        return "250 2.0.0 Ok: queued as %04d" % self.count

    # CRAM-MD5 (RFC 2195), which aiosmtpd does not bring itself.
    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%d.%d@peer.test>" % (os.getpid(), time.time_ns())).encode()
        response = await server.challenge_auth(challenge)
        if response is None or response is MISSING:
            return AuthResult(success=False, handled=False)
        try:
            login, digest = response.decode("latin-1").rsplit(" ", 1)
        except (AttributeError, ValueError):
            return AuthResult(success=False, handled=False)
        expected = hmac.new(self.password.encode("latin-1"), challenge, hashlib.md5).hexdigest()
        ok = login == self.user and hmac.compare_digest(digest, expected)
        return AuthResult(success=ok, handled=False,
                          auth_data=LoginPassword(login.encode("latin-1"), b"") if ok else None)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--folder", required=True)
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--mechanisms", help="comma-separated AUTH mechanisms to offer")
    p.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--max-size", type=int, default=64 * 1024 * 1024)
    p.add_argument("--stall-at-data", action="store_true",
                   help="answer DATA with 354, then never read from the client again")
    p.add_argument("--port-file", help="where to write the PORT line as well")
    p.add_argument("--log", help="the server's log (standard error) goes to this file")
    p.add_argument("--stop-file", help="the server stops when this file exists")
    p.add_argument("--max-seconds", type=float, default=0,
                   help="the server stops after this long at the latest (0: no limit)")
    a = p.parse_args()
    if a.log:
        sys.stderr = open(a.log, "a", buffering=1, encoding="utf-8")

    store = Store(a.folder)
    store.user = a.user or ""
    store.password = a.password or ""

    def authenticator(server, session, envelope, mechanism, data):
        ok = (a.user is not None and isinstance(data, LoginPassword)
              and data.login.decode("latin-1") == a.user
              and data.password.decode("latin-1") == (a.password or ""))
        return AuthResult(success=ok, handled=False, auth_data=data if ok else None)

    all_mechanisms = {"PLAIN", "LOGIN", "CRAM-MD5"}
    offered = set(m.strip().upper() for m in a.mechanisms.split(",")) if a.mechanisms else all_mechanisms
    excluded = sorted(all_mechanisms - offered) if a.user is not None else sorted(all_mechanisms)

    def context(pair):
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(pair[0], pair[1])
        return ctx

    starttls_ctx = context(a.starttls) if a.starttls else None
    implicit_ctx = context(a.implicit_tls) if a.implicit_tls else None

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    class StallingSMTP(SMTP):
        # A server that stops reading once the message data starts: the client's writes must
        # give up at their bound.
        async def smtp_DATA(self, arg):
            await self.push("354 go on")
            self.transport.pause_reading()
            while True:
                await asyncio.sleep(3600)

    server_class = StallingSMTP if a.stall_at_data else SMTP

    def factory():
        return server_class(store, hostname="peer.test", ident="test peer", loop=loop,
                    tls_context=starttls_ctx, authenticator=authenticator,
                    auth_require_tls=False, auth_exclude_mechanism=excluded,
                    data_size_limit=a.max_size)

    server = loop.run_until_complete(
        loop.create_server(factory, host="127.0.0.1", port=0, ssl=implicit_ctx))
    port = server.sockets[0].getsockname()[1]
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    if a.port_file:
        with open(a.port_file + ".tmp", "w") as f:
            f.write("PORT %d\n" % port)
        os.replace(a.port_file + ".tmp", a.port_file)
    print("PORT %d" % port, flush=True)
    started = time.monotonic()

    def watch():
        if a.stop_file and os.path.exists(a.stop_file):
            loop.stop()
        elif a.max_seconds and time.monotonic() - started > a.max_seconds:
            loop.stop()
        else:
            loop.call_later(0.1, watch)

    if a.stop_file or a.max_seconds:
        loop.call_later(0.1, watch)
    try:
        loop.run_forever()
    finally:
        server.close()
        if a.stop_file:
            with open(a.stop_file + ".done", "w") as f:
                f.write("stopped\n")


if __name__ == "__main__":
    sys.exit(main())
