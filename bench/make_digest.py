#!/usr/bin/env python3
"""Writes a large mailing-list digest for the benchmark: CR LF lines, every
kind of separator line, false alarms, skipped rule blocks, long lines.

    make_digest.py MESSAGES FILE [ROUNDS]
    make_digest.py --tiny MESSAGES FILE

MESSAGES different messages (about 600 bytes each) are written ROUNDS times
over (default 1), so a digest of ten times the size costs little more to
make. With --tiny every message is as small as a message gets (about 95
bytes): a separator, an empty line, a From line, a Subject line, an empty
line and one line of text, so the work per message weighs most. The same
arguments always give the same bytes."""

import random
import sys

SHORT_DASHES = b"-" * 30
LONG_DASHES = b"-" * 70
EQUALS = b"=" * 76
ENCODED_EQUALS = b"=3D" * 25 + b"="
ENCODED_SIGN = b"=3D"
UNDERSCORES = b"_" * 72

WORDS = (b"frost compost seed swap allotment heap spring bulbs tulip soil rain "
         b"greenhouse tomato blight mulch hedge pruning orchard apple pear plum "
         b"lettuce beans onion garlic potato harvest shed spade fork hoe").split()

NAMES = [b"Mara Quill", b"Tom Reed", b"Ivy Stone", b"Pat Gale", b"Ann Lee", b"Rowan Ash",
         b"Hazel Moss", b"Cliff Barrow", b"Fern Dale", b"Heath Marsh"]


def sentence(rng, words):
    return b" ".join(rng.choice(WORDS) for _ in range(words))


def division(rng, n):
    """The lines that end one message and announce the next."""
    kind = n % 6
    if kind == 0:
        return [SHORT_DASHES, b""]
    if kind == 1:
        return [LONG_DASHES, b""]
    if kind == 2:
        return [EQUALS, b""]
    if kind == 3:
        return [ENCODED_SIGN, b""]
    if kind == 4:  # a Yahoo Groups rule block, skipped up to its empty line
        return [UNDERSCORES, UNDERSCORES, b"Yahoo! Groups Sponsor", sentence(rng, 6), b""]
    return [SHORT_DASHES, ENCODED_EQUALS, sentence(rng, 5), b""]


def message(rng, n):
    name = rng.choice(NAMES)
    address = name.lower().replace(b" ", b".")
    lines = []
    if n % 50 == 7:  # a block with a line of asterisks instead of a header
        lines += [b"Notice " + str(n).encode(), b"*" * 40]
    lines += [
        b"Date: Sun, %d Nov 2000 %02d:%02d:%02d +0000" % (1 + n % 28, n % 24, n % 60, n % 59),
        b"From: \"" + name + b"\" <" + address + b"@example.invalid>",
        b"To: Garden Club <garden-club@example.invalid>",
        b"Subject: " + (b"Re: " if n % 3 else b"") + sentence(rng, 4),
        b"Message-ID: <%d@example.invalid>" % n,
        b"",
    ]
    for _ in range(rng.randint(3, 7)):
        lines.append(sentence(rng, rng.randint(3, 14)))
    if n % 10 == 3:  # a signature rule that is no division
        lines += [SHORT_DASHES, name + b", allotment %d" % (n % 40)]
    if n % 25 == 11:
        lines.append(b" -- End --")
    if n % 100 == 42:  # a long quoted-printable line
        lines.append(sentence(rng, 600))
    lines.append(b"")
    return lines


def tiny_digest(count, name):
    with open(name, "wb") as out:
        out.write(b"From: Tiny Digest <tiny-owner@example.invalid>\r\n"
                  b"To: Tiny List <tiny@example.invalid>\r\n"
                  b"Subject: Tiny Digest, Vol 1 #1\r\n\r\n")
        for start in range(0, count, 10000):
            out.write(b"".join(
                b"%s\r\n\r\nFrom: Ann Lee <ann@x>\r\nSubject: Topic %d\r\n\r\n"
                b"Text %d.\r\n" % (SHORT_DASHES, n, n)
                for n in range(start, min(count, start + 10000))))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--tiny":
        tiny_digest(int(sys.argv[2]), sys.argv[3])
        return
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    count = int(sys.argv[1])
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    rng = random.Random(5383)
    head = [
        b"Date: Mon, 6 Nov 2000 07:30:00 +0000",
        b"From: Garden Club Digest <garden-club-owner@example.invalid>",
        b"To: Garden Club <garden-club@example.invalid>",
        b"Subject: Garden Club Digest, Vol 3 #45",
        b"Content-Type: text/plain; charset=us-ascii",
        b"",
        b"Today's topics: %d messages" % (count * rounds),
        b"",
    ]
    chunks = []
    lines = []
    for n in range(count):
        lines += division(rng, n)
        lines += message(rng, n)
        if len(lines) > 20000:
            chunks.append(b"\r\n".join(lines) + b"\r\n")
            lines = []
    chunks.append(b"\r\n".join(lines) + b"\r\n")
    with open(sys.argv[2], "wb") as out:
        out.write(b"\r\n".join(head) + b"\r\n")
        for _ in range(rounds):
            for chunk in chunks:
                out.write(chunk)
        out.write(b"-- End --\r\n")


if __name__ == "__main__":
    main()
