#pragma once

#include <vector>

// The work space of a branch step with analytic derivatives: the model's
// spectral form, its products with the frequencies and the tip vectors,
// the exponential weights of one length and the patterns' derivative sums.
struct TMLSpectralWork {
    std::vector<double> Values, U, V, FreqU, TipFreqU, Weights, Sum1, Sum2;
};
