#!/usr/bin/env bash
# Lets iqtree2 and phyml read the data that the likelihood site preparation
# makes of deletion_alignment.fasta (partial deletion at 80 %) and records
# the numbers of taxa and sites they report in ml_peer_counts.tsv.
# Needs a built tree (build/ or $VEXA_BUILD_DIR) and: apt-get install iqtree phyml
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
VEXA_RECORD_PHYLIP_OUT="$here/ml_prepared.phy" "$build/src/vexa_datamodel_tests" \
    --gtest_filter='SitePreparation.LikelihoodLinesReadByPeerPrograms' >/dev/null || true
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/ml_prepared.phy" "$work/"
cd "$work"
iq="$(iqtree2 -s ml_prepared.phy -m JC -n 0 -nt 1 -redo -quiet 2>&1; cat ml_prepared.phy.log)"
iq_line="$(grep -m1 -E '^Alignment has [0-9]+ sequences with [0-9]+ columns' <<<"$iq")"
iq_taxa="$(sed -E 's/^Alignment has ([0-9]+) sequences with ([0-9]+) columns.*/\1/' <<<"$iq_line")"
iq_sites="$(sed -E 's/^Alignment has ([0-9]+) sequences with ([0-9]+) columns.*/\2/' <<<"$iq_line")"
# phyml is started through mpirun, which refuses root without these.
ph="$(OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 \
    phyml -i ml_prepared.phy -d nt -m JC69 -o n -b 0 --no_memory_check 2>&1)"
ph_sites="$(grep -m1 -oE 'out of a total of [0-9]+ sites' <<<"$ph" | grep -oE '[0-9]+')"
# The taxa phyml read are the tips of the tree it wrote: commas plus one.
ph_taxa="$(( $(tr -cd ',' <ml_prepared.phy_phyml_tree.txt | wc -c) + 1 ))"
{
    echo "# peer	taxa	sites (as each program reports reading ml_prepared.phy)"
    echo "iqtree2	$iq_taxa	$iq_sites"
    echo "phyml	$ph_taxa	$ph_sites"
} >"$here/ml_peer_counts.tsv"
cat "$here/ml_peer_counts.tsv"
