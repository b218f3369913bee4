#!/usr/bin/python3
"""Reads a composed message with Python's email package (policy default) and prints what a
mail program would show, one "key: value" per line: subject, from, to, cc (display name and
address as repr), each text part's content (repr, byte-order mark kept) and each attachment's
file name with the MD5 of its bytes."""
import hashlib
import sys
from email import message_from_bytes, policy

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
