#!/bin/sh
# Writes jtt_frequencies.tsv: the amino-acid frequencies (A R N D C Q E G H
# I L K M F P S T W Y V) of the two releases of the JTT matrix that paml
# ships: "original" from jones.dat (the frequencies iqtree2 and phangorn
# use for JTT) and "DCMut" from jones-dcmut.dat (Kosiol and Goldman 2005).
# Run from anywhere: sh make_jtt_frequencies.sh (needs paml).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dat=/usr/lib/paml/data/dat
out="$here/jtt_frequencies.tsv"
printf '# release\tfrequencies A R N D C Q E G H I L K M F P S T W Y V\n' > "$out"
# jones.dat (CR LF lines): after the one-letter header line, 20 lines of
# frequency and mutability.
original=$(tr -d '\r' < "$dat/jones.dat" |
    awk '/^A  R  N  D/ {on = 1; next} on && NF == 2 && $1 ~ /^0\./ {print $1; if (++n == 20) exit}' |
    tr '\n' ' ' | sed 's/ $//')
# jones-dcmut.dat: the first line of 20 numbers.
dcmut=$(tr -d '\r' < "$dat/jones-dcmut.dat" | awk 'NF == 20 && $1 ~ /^0\./ {print; exit}' | sed 's/ *$//')
printf 'original\t%s\nDCMut\t%s\n' "$original" "$dcmut" >> "$out"
cat "$out"
