#pragma once

#include <vector>

// Relative rates of the discrete-gamma categories of rate variation among
// sites, and the mean-one gamma distribution's per-percentile values on a
// grid of 100 shapes (alpha_g = 0.04 * 2^(g/8), g = 0..99, up to about
// 212.474), built once, on first use, from an accurate gamma quantile and
// interpolated with natural cubic splines in ln(alpha).
//
// The category rates are the exact category means for any shape: an
// interpolated table is off by up to 1e-3 relative, enough to move the log
// likelihood of a large tree by whole units, and ends at alpha 212.
//
// PercentileValues takes a shape outside the grid at the nearest end of the
// grid. A shape that is not a positive number, a rate shape outside
// [MinGammaShape, MaxGammaShape] and a category count outside 1..100 raise
// EVexaError.

constexpr int GammaGridSize = 100;
constexpr int GammaPercentileBins = 100;
constexpr int MaxGammaRateCategories = 100;
// The shapes whose category rates are computed: far beyond what the
// optimiser reaches on either side, and still computed to full precision.
constexpr double MinGammaShape = 0.01;
constexpr double MaxGammaShape = 1e6;

// ln(alpha) of grid point g.
double GammaGridLogAlpha(int g);
// The table value of percentile bin i (the interval [i/100, (i+1)/100]) at
// grid point g: the mean of that bin, approximated as the table is built.
double GammaPercentileTableValue(int i, int g);

// The 100 interpolated bin values for one shape.
std::vector<double> PercentileValues(double alpha);
// The n category rates: the means of the mean-one gamma distribution over
// the n equal-probability categories (Yang 1994); ARates is resized to n.
void DiscreteGammaRates(double alpha, int n, std::vector<double> &ARates);

// The quantile at probability p of the gamma distribution with shape and
// rate AShape (mean 1), to about 1e-14 relative, also far in the lower tail.
double GammaQuantileMeanOne(double AShape, double p);
