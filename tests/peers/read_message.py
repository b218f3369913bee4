#!/usr/bin/python3
"""Reads a composed message with Python's email package (policy default) and prints what a
mail program would show, one "key: value" per line: subject, from, to, cc (display name and
address as repr), each text part's content (repr, byte-order mark kept) and each attachment's
file name with the MD5 of its bytes. With a second argument the lines go to that file instead
(written whole, then renamed into place), for a caller that cannot read the output."""
import hashlib
import io
import os
import sys
from email import message_from_bytes, policy

out_path = sys.argv[2] if len(sys.argv) > 2 else None
failed = False
if out_path:
    sys.stdout = io.StringIO()
try:
    msg = message_from_bytes(open(sys.argv[1], "rb").read(), policy=policy.default)
    print("subject:", repr(str(msg["subject"])))
    for field in ("from", "to", "cc"):
        header = msg[field]
        if header is None:
            continue
        for address in header.addresses:
            print(f"{field}:", repr(address.display_name), repr(address.addr_spec))
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_content_maintype() == "text" and part.get_filename() is None:
            text = part.get_content().replace("\r\n", "\n")
            print("text:", part.get_content_type(), repr(text))
        else:
            data = part.get_payload(decode=True)
            print("file:", repr(part.get_filename()), part.get_content_type(), len(data),
                  hashlib.md5(data).hexdigest())
except Exception as e:  # the reader's failure is part of what the test sees
    print("error:", type(e).__name__, e)
    failed = True
finally:
    if out_path:
        with open(out_path + ".tmp", "w", encoding="utf-8") as f:
            f.write(sys.stdout.getvalue())
        os.replace(out_path + ".tmp", out_path)
sys.exit(1 if failed else 0)
