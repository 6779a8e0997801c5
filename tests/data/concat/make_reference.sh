#!/usr/bin/env bash
# Re-makes folder/ and cbind_reference.fasta, the join that ape (r-cran-ape)
# makes of it; the concatenation test compares its join with that one (ape
# fills with "-" where our join fills with the missing symbol).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
rm -rf folder
/usr/bin/python3 make_folder.py
Rscript cbind_reference.R
