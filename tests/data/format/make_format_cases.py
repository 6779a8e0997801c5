#!/usr/bin/python3
# Writes format_cases.tsv: numbers and the texts the formatting routines must
# give for them, computed with Python's decimal module and C-library general
# formatting (nothing of ours). Run from this folder:
#   /usr/bin/python3 make_format_cases.py
#
# Rules: the value is first rounded correctly to 15 significant digits; that
# decimal is rounded to the asked-for digits with halves away from zero; a text
# whose digits are all zero carries no minus sign; exponents are written with
# sign and at least three digits in the exponent form, with sign and no padding
# in the general form.
import random
import re
from decimal import ROUND_HALF_UP, Decimal

random.seed(1215)


def decimal15(v):
    return Decimal(format(abs(v), ".14e"))


def signed(text, v):
    if v < 0 or (v == 0 and str(v).startswith("-")):
        if re.search("[1-9]", text):
            return "-" + text
    return text


def fixed(v, decimals):
    q = decimal15(v).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    return signed(format(q, "f"), v), signed(format(q, ",f"), v)


def exponent3(v):
    d = decimal15(v)
    if d == 0:
        return "0.00E+000"
    q = d.quantize(Decimal(1).scaleb(d.adjusted() - 2), rounding=ROUND_HALF_UP)
    mantissa, exp = format(q, ".2E").split("E")
    return signed(f"{mantissa}E{int(exp):+04d}", v)


def general15(v):
    text = format(v, ".15g")
    if text == "-0":
        text = "0"
    m = re.fullmatch(r"(-?[0-9.]+)e([+-])0*([0-9]+)", text)
    return f"{m.group(1)}E{m.group(2)}{m.group(3)}" if m else text


# (value, decimals); halves are placed exactly at the rounding position.
cases = [(0.0, 3), (-0.0, 2), (0.125, 2), (2.675, 2), (0.15, 1), (2.5, 0), (-2.5, 0), (1.005, 2),
         (999.9995, 3), (0.0005, 3), (-0.0005, 3), (-0.0004, 3), (0.5, 0), (1.5, 0)]
for _ in range(150):
    v = random.choice([-1, 1]) * random.random() * 10 ** random.randint(-12, 14)
    cases.append((v, random.randint(0, 8)))
for _ in range(60):
    k = random.randint(1, 12)
    cases.append((random.choice([-1, 1]) * random.randrange(1, 200001, 2) / 2 ** k, k - 1))
for _ in range(60):
    places = random.randint(0, 6)
    base = round(random.uniform(-1000, 1000), places)
    cases.append((float(Decimal(repr(base)) + Decimal(5).scaleb(-places - 1)), places))

with open("format_cases.tsv", "w", encoding="utf-8") as out:
    out.write("# value\tdecimals\tfixed (15 digits)\tgrouped\texponent (3 digits)\tgeneral (15 digits)\n")
    for v, decimals in cases:
        f, g = fixed(v, decimals)
        out.write(f"{v!r}\t{decimals}\t{f}\t{g}\t{exponent3(v)}\t{general15(v)}\n")
