#!/usr/bin/env python3
"""Compiles physics_table.txt into the 5280-byte table embedded in velmorb.

Usage: compile_physics_table.py SOURCE OUTPUT

Source format ('#' starts a comment):
    record <index> <name>              followed by 33 numbers: word 0, then words 1..32
    record <index> <name> = <other>    the same bytes as an earlier record
Word 0 is a 32-bit integer. Words 1..32 are floats, each written as the shortest decimal
that rounds to its 32-bit value, so every spelling names exactly one bit pattern; any other
spelling (extra digits, exponents, inf, nan) is rejected.
"""
import re
import struct
import sys
from fractions import Fraction

RECORDS = 40
WORDS = 33
DECIMAL = re.compile(r"^-?(\d+)(\.\d+)?$")


class SourceError(Exception):
    pass


def nearest_float32_bits(value):
    """Bits of the float32 nearest to an exact rational (ties to even)."""
    sign = 0
    if value < 0:
        sign, value = 1, -value
    if value == 0:
        return sign << 31
    exp = value.numerator.bit_length() - value.denominator.bit_length()
    if Fraction(2) ** exp > value:
        exp -= 1
    exp = max(exp, -126)
    mant = round(value / Fraction(2) ** (exp - 23))   # round() on Fraction is half-even
    if mant == 1 << 24:
        mant, exp = mant >> 1, exp + 1
    if exp > 127:
        raise SourceError("out of float range")
    if mant < 1 << 23:   # subnormal
        return (sign << 31) | mant
    return (sign << 31) | ((exp + 127) << 23) | (mant - (1 << 23))


def float32_value(bits):
    return Fraction(struct.unpack("<f", struct.pack("<I", bits))[0])


def significant_digits(text):
    digits = text.lstrip("-").replace(".", "").lstrip("0").rstrip("0")
    return max(len(digits), 1)


def shortest_digits(bits):
    exact = float(float32_value(bits))
    for p in range(1, 10):
        if nearest_float32_bits(Fraction("%.*e" % (p - 1, exact))) == bits:
            return p
    return 9


def float_word(text):
    if not DECIMAL.match(text):
        raise SourceError("float %r is not a plain decimal" % text)
    bits = nearest_float32_bits(Fraction(text))
    if significant_digits(text) != shortest_digits(bits):
        raise SourceError("float %r is not the shortest spelling of its 32-bit value 0x%08X" % (text, bits))
    return bits


def int_word(text):
    if not re.match(r"^-?\d+$", text):
        raise SourceError("word 0 %r is not an integer" % text)
    value = int(text)
    if not -(1 << 31) <= value < (1 << 31):
        raise SourceError("word 0 %r does not fit 32 bits" % text)
    return value & 0xFFFFFFFF


def compile_source(lines):
    records = []          # (name, [33 words] or None while being read)
    by_name = {}
    current = None
    for number, raw in enumerate(lines, 1):
        tokens = raw.split("#", 1)[0].split()
        if not tokens:
            continue
        try:
            if tokens[0] == "record":
                if current is not None and len(current) != WORDS:
                    raise SourceError("record %s has %d words, not %d" % (records[-1][0], len(current), WORDS))
                if len(tokens) not in (3, 5) or (len(tokens) == 5 and tokens[3] != "="):
                    raise SourceError("expected 'record <index> <name> [= <other>]'")
                index, name = int(tokens[1]), tokens[2]
                if index != len(records):
                    raise SourceError("record %d out of order (expected %d)" % (index, len(records)))
                if name in by_name:
                    raise SourceError("record name %r used twice" % name)
                if len(tokens) == 5:
                    other = tokens[4]
                    if other not in by_name:
                        raise SourceError("%r refers to %r, which is not an earlier record" % (name, other))
                    current = None
                    records.append((name, list(records[by_name[other]][1])))
                else:
                    current = []
                    records.append((name, current))
                by_name[name] = index
                continue
            if current is None:
                raise SourceError("numbers outside a record with its own values")
            for token in tokens:
                if len(current) == WORDS:
                    raise SourceError("record %s has more than %d words" % (records[-1][0], WORDS))
                current.append(int_word(token) if not current else float_word(token))
        except (SourceError, ValueError) as e:
            raise SourceError("line %d: %s" % (number, e))
    if current is not None and len(current) != WORDS:
        raise SourceError("record %s has %d words, not %d" % (records[-1][0], len(current), WORDS))
    if len(records) != RECORDS:
        raise SourceError("%d records, not %d" % (len(records), RECORDS))
    return b"".join(struct.pack("<%dI" % WORDS, *words) for _, words in records)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: compile_physics_table.py SOURCE OUTPUT\n")
        return 2
    try:
        with open(argv[1], encoding="ascii") as f:
            table = compile_source(f.readlines())
    except SourceError as e:
        sys.stderr.write("%s: %s\n" % (argv[1], e))
        return 1
    with open(argv[2], "wb") as f:
        f.write(table)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
