#!/usr/bin/python3
"""The peer of the e-mail stage benchmark: Python's smtplib and email package sending the same
messages (text body and one small attachment, one login per message, as the stage does) to
the same loopback server. Prints the elapsed seconds."""
import smtplib
import sys
import time
from email.message import EmailMessage

port, count = int(sys.argv[1]), int(sys.argv[2])
attachment = bytes((k * 7) & 0xFF for k in range(2048))
start = time.perf_counter()
for k in range(count):
    msg = EmailMessage()
    msg["From"] = "velos@loja.test"
    msg["To"] = "ana@cliente.test"
    msg["Subject"] = "Nota fiscal %d de março" % k
    msg.set_content("Olá,\nsegue a nota fiscal.\n")
    msg.add_attachment(attachment, maintype="application", subtype="pdf", filename="nota%d.pdf" % k)
    with smtplib.SMTP("127.0.0.1", port) as s:
        s.ehlo("bench")
        s.login("velos", "s3cret")
        s.send_message(msg)
print("%.6f" % (time.perf_counter() - start))
