#!/usr/bin/python3
"""The peer of the message-data benchmark: Python's smtplib sends the same lines to the same
loopback sink. Usage: smtplib_peer.py PORT LINES (send) or smtplib_peer.py 0 LINES (only
build the lines, for the memory baseline). Prints the seconds of MAIL, RCPT and DATA."""
import smtplib
import sys
import time

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
CYCLE = ALPHABET * 3


def line(i):
    s = CYCLE[i % 64:i % 64 + 76]
    return "." + s[1:] if i % 100 == 0 else s


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    message = ("\r\n".join(line(i) for i in range(count)) + "\r\n").encode("ascii")
    if port == 0:
        print("0")
        return
    client = smtplib.SMTP("127.0.0.1", port, local_hostname="bench")
    client.ehlo()
    start = time.perf_counter()
    client.sendmail("from@bench.test", ["to@bench.test"], message)
    seconds = time.perf_counter() - start
    client.quit()
    print("%.6f" % seconds)


main()
