# Sourced by the clock reference scripts: runs baseml (K80, no rate
# variation) once and prints its log likelihood.
#   baseml_lnl CLOCK TREEFILE KAPPA SMALL_DIFF TAG   (reads aln.phy; writes basemlTAG.ctl, outTAG.txt)
baseml_lnl() {
    cat > "baseml$5.ctl" <<CTL
seqfile = aln.phy
treefile = $2
outfile = out$5.txt
noisy = 0
verbose = 0
runmode = 0
model = 1
Mgene = 0
fix_kappa = 0
kappa = $3
fix_alpha = 1
alpha = 0
Malpha = 0
ncatG = 1
clock = $1
fix_rho = 1
rho = 0
nparK = 0
nhomo = 0
getSE = 0
RateAncestor = 0
Small_Diff = $4
cleandata = 0
method = 0
CTL
    baseml "baseml$5.ctl" >/dev/null 2>&1
    sed -n 's/^lnL(ntime:.*np:.*):[[:space:]]*\(-[0-9.]*\).*/\1/p' "out$5.txt"
}
