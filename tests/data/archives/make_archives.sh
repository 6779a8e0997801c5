#!/bin/sh
# Makes the ZIP archives that the unpacking tests read, with Debian's zip
# (Info-ZIP 3.0), and lists each with unzip -l beside it. Run from this
# folder: sh make_archives.sh
#   pages.zip      a small site: nested folders, an empty folder, a name with a
#                  blank, a link that stays inside, and a larger text file
#   dotdot.zip     a good file, then an entry "../../outside.txt"
#   linkout.zip    a good file, then a link to "../../outside"
#   absolute.zip   a good file, then an entry "/tmp/vexa_absolute.txt"
#                  (zip strips leading slashes, so Python's zipfile writes it)
#   conflict.zip   a few good files, then "good/x.txt" below the file "good"
#                  (Python's zipfile), so unpacking fails after some writes
#   linkfolder.zip the files "docs/a.htm" and "docs/b.htm", then a link named
#                  "docs" (Python's zipfile), which must not replace that folder
#   truncated.zip  pages.zip cut in half
#   corrupt.zip    pages.zip with one byte of its first file's data changed
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC

mkdir -p "$work/site/sub/deeper" "$work/site/empty"
/usr/bin/python3 -c "
import random
r = random.Random(5)
words = ['alpha', 'beta', 'gamma', 'delta', 'site', 'page', 'tree', 'taxon']
print(' '.join(r.choice(words) for _ in range(4000)))" > "$work/site/big.txt"
printf '<html><body>index</body></html>\n' > "$work/site/index.htm"
printf 'first page\n' > "$work/site/sub/page one.htm"
printf 'body { color: black; }\n' > "$work/site/sub/deeper/style.css"
ln -s sub/deeper/style.css "$work/site/inlink"
find "$work/site" -exec touch -h -d '2020-01-02 03:04:00' {} +

rm -f "$here"/*.zip
cd "$work/site"
zip -q -X -y -r "$here/pages.zip" big.txt index.htm sub empty inlink

mkdir -p "$work/a/b"
printf 'good\n' > "$work/a/b/good.txt"
printf 'outside\n' > "$work/outside.txt"
touch -d '2020-01-02 03:04:00' "$work/a/b/good.txt" "$work/outside.txt"
cd "$work/a/b"
zip -q -X "$here/dotdot.zip" good.txt ../../outside.txt
ln -s ../../outside escape
touch -h -d '2020-01-02 03:04:00' escape
zip -q -X -y "$here/linkout.zip" good.txt escape

/usr/bin/python3 - "$here" <<'PY'
import sys, zipfile
here = sys.argv[1]
with zipfile.ZipFile(here + "/absolute.zip", "w") as z:
    z.writestr(zipfile.ZipInfo("good.txt", (2020, 1, 2, 3, 4, 0)), "good\n")
    z.writestr(zipfile.ZipInfo("/tmp/vexa_absolute.txt", (2020, 1, 2, 3, 4, 0)), "absolute\n")
with zipfile.ZipFile(here + "/conflict.zip", "w") as z:
    for name in ("one.txt", "two/three.txt", "good", "good/x.txt"):
        z.writestr(zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 0)), name + "\n")
with zipfile.ZipFile(here + "/linkfolder.zip", "w") as z:
    for name in ("good.txt", "docs/a.htm", "docs/b.htm"):
        z.writestr(zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 0)), name + "\n")
    link = zipfile.ZipInfo("docs", (2020, 1, 2, 3, 4, 0))
    link.create_system = 3  # Unix, so the mode bits below are read
    link.external_attr = 0o120777 << 16
    z.writestr(link, "good.txt")
data = open(here + "/pages.zip", "rb").read()
open(here + "/truncated.zip", "wb").write(data[: len(data) // 2])
bad = bytearray(data)
bad[200] ^= 0x55  # inside the compressed data of big.txt, the first entry
open(here + "/corrupt.zip", "wb").write(bytes(bad))
PY

cd "$here"
for f in pages dotdot linkout; do
  unzip -l "$f.zip" > "$f.listing.txt"
done
