#pragma once

// The two-tailed p-value of a Student t statistic with 120 degrees of freedom.
double TTestPValue120(double T);
// The one-tailed p-value of Fisher's exact test for the 2x2 table with rows
// (X1, N1 - X1) and (X2, N2 - X2): the observed table and every table more
// extreme in the direction of its deviation (the sign of ad - bc, zero
// counting as positive). Negative cells raise EVexaError.
double FisherExactTest(int X1, int N1, int X2, int N2);
// 1 - Φ(Z) for Z >= 0 from the four-decimal table of the standard normal
// distribution at z = 0.00, 0.01, ..., 3.62, taking the largest tabulated z
// that does not exceed Z.
double NormalUpperTailPValue(double Z);
// 1 - Φ(Z), the upper tail of the standard normal distribution, in full precision.
double NormalUpperTailProbability(double Z);
// |A - B| in percent of the mean of |A| and |B|; 0 when both are 0.
double PercentDifference(double A, double B);
