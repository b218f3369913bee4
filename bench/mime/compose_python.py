#!/usr/bin/python3
"""Peer of the composition benchmark: Python's email package composes the same message
(text part and one file attachment) and writes its bytes. Prints seconds and peak memory."""
import resource
import sys
import time
from email.message import EmailMessage
from email import policy

attachment, output = sys.argv[1], sys.argv[2]
start = time.perf_counter()
data = open(attachment, "rb").read()
msg = EmailMessage(policy=policy.SMTP)
msg["From"] = '"Jo\u00e3o" <joao@example.com>'
msg["To"] = "ana@example.com"
msg["Subject"] = "Relat\u00f3rio do dia 05/02/2024"
msg.set_content("Segue o relat\u00f3rio.\r\n", charset="utf-8", cte="quoted-printable")
msg.add_attachment(data, maintype="application", subtype="pdf", filename="relatorio.pdf")
raw = msg.as_bytes()
elapsed = time.perf_counter() - start
open(output, "wb").write(raw)
peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(f"{elapsed:.6f} {peak_kb} {len(raw)}")
