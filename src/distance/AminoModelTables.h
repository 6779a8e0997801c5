#pragma once

// The spectral decomposition of an empirical amino-acid rate matrix scaled
// to one PAM (0.01 expected substitutions per unit of t), in the model
// order A R N D C Q E G H I L K M F P S T W Y V: Values[0] = 0 and the
// joint probability of residues a and b after divergence t is
// sum_k Vectors[k][a] Vectors[k][b] exp(Values[k] t); Vectors[0] holds the
// equilibrium frequencies.
struct TAminoModelTable
{
    double Values[20];
    double Vectors[20][20];
};

const TAminoModelTable &DayhoffModelTable();
const TAminoModelTable &JttModelTable();
