#!/usr/bin/env python3
"""Reads a screenshot of the tree explorer as a user's eyes would:
  screen.py green SHOT         the box of the name the search marked green
  screen.py branch SHOT X Y    a point on the branch that ends left of (X, Y)
  screen.py parent SHOT X Y    a point on the branch above that branch's node
  screen.py shift SHOT1 SHOT2  how far the picture moved down from SHOT1 to SHOT2
Points are screen pixels; a missing thing prints nothing and exits 1."""
import subprocess
import sys


def load(path):
    size = subprocess.run(['identify', '-format', '%w %h', path], check=True,
                          capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], check=True,
                         capture_output=True).stdout
    return w, h, raw


class Shot:
    def __init__(self, path):
        self.w, self.h, self.raw = load(path)

    def rgb(self, x, y):
        if not (0 <= x < self.w and 0 <= y < self.h):
            return (255, 255, 255)
        i = 3 * (y * self.w + x)
        return tuple(self.raw[i:i + 3])

    def dark(self, x, y):
        r, g, b = self.rgb(x, y)
        return r + g + b < 200


def green(s):
    xs, ys = [], []
    for y in range(s.h):
        row = s.raw[3 * y * s.w:3 * (y + 1) * s.w]
        for x in range(s.w):
            if row[3 * x] == 0 and row[3 * x + 1] == 255 and row[3 * x + 2] == 0:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def branch_left_of(s, x, y, shortest=6):
    """The horizontal run of dark pixels that ends nearest left of (x, y)."""
    for dy in (0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6):
        for start in range(x, x - 16, -1):
            if s.dark(start, y + dy):
                left = start
                while s.dark(left - 1, y + dy):
                    left -= 1
                if start - left >= shortest:
                    return left, start, y + dy
    return None


def parent_branch(s, left, y):
    """From the left end of a branch (its ancestor's connector), up or down
    the connector to the ancestor's own horizontal branch."""
    for step in (-1, 1):
        yy = y + step
        while s.dark(left, yy) or s.dark(left + 1, yy):
            if s.dark(left - 2, yy) and s.dark(left - 3, yy):
                run = branch_left_of(s, left - 1, yy, shortest=3)
                if run:
                    return run
            yy += step
    return None


def row_ink(s):
    """Dark pixels per row of the left half, where the tree's branches are."""
    rows = []
    for y in range(s.h):
        row = s.raw[3 * y * s.w:3 * y * s.w + 3 * (s.w // 2)]
        rows.append(sum(1 for x in range(0, len(row), 3)
                        if row[x] + row[x + 1] + row[x + 2] < 200))
    return rows


def shift(a, b):
    ra, rb = row_ink(a), row_ink(b)
    best, best_dy = None, 0
    for dy in range(-400, 401):
        cost = 0
        for y in range(100, a.h - 100):
            yb = y + dy
            if 0 <= yb < b.h:
                cost += abs(ra[y] - rb[yb])
            else:
                cost += ra[y]
        if best is None or cost < best:
            best, best_dy = cost, dy
    return best_dy


def main():
    what, path = sys.argv[1], sys.argv[2]
    if what == 'shift':
        print(shift(Shot(path), Shot(sys.argv[3])))
        return
    s = Shot(path)
    if what == 'green':
        box = green(s)
        if not box:
            sys.exit(1)
        print(*box)
    elif what == 'branch':
        run = branch_left_of(s, int(sys.argv[3]), int(sys.argv[4]))
        if not run:
            sys.exit(1)
        print((run[0] + run[1]) // 2, run[2])
    elif what == 'parent':
        run = branch_left_of(s, int(sys.argv[3]), int(sys.argv[4]))
        up = parent_branch(s, run[0], run[2]) if run else None
        if not up:
            sys.exit(1)
        print((up[0] + up[1]) // 2, up[2])


main()
