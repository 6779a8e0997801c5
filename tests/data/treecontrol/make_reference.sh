#!/bin/sh
# Makes the tree-control fixtures and their reference values: random rooted
# trees with branch lengths (R ape, fixed seed) and what ape, phangorn and
# dendropy say of them (midpoint roots, outgroup rooting, patristic
# distances, node depths, tip order). Needs r-cran-ape, r-cran-phangorn and
# python3-dendropy. Run from anywhere; writes beside this script.
set -e
cd "$(dirname "$0")"
Rscript peers.R
/usr/bin/python3 dendropy_midpoint.py
