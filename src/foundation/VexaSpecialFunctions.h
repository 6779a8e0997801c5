#pragma once

// Special functions in the usual series and continued-fraction forms with
// relative precision 3e-7 and at most 1000 terms. Bad arguments and failed
// convergence raise EVexaError with the routine's message.

// ln Γ(X) for X > 0 (Lanczos approximation, error below 2e-10).
double GammLn(double X);
// P(A, X), the regularised lower incomplete gamma function, by its series;
// AGln receives ln Γ(A). Needs X > 0.
double GammaSer(double A, double X, double &AGln);
// Q(A, X), the regularised upper incomplete gamma function, by its
// continued fraction; AGln receives ln Γ(A). Needs X > 0.
double GammaCfn(double A, double X, double &AGln);
// Q(A, X) = 1 - P(A, X) for A > 0, X >= 0: the upper tail of a gamma
// distribution. The chi-square p-value of S with k degrees of freedom is
// GammaQ(k / 2, S / 2).
double GammaQ(double A, double X);
// ln N! for N >= 0; the values for N < 100 are computed once.
double Factln(long long N);
// The continued fraction of the incomplete beta function, for A, B > 0 and
// 0 <= X <= 1 (it converges fast for X < (A + 1) / (A + B + 2)).
double BetaCfn(double A, double B, double X);
// I_X(A, B), the regularised incomplete beta function, for A, B > 0 and 0 <= X <= 1.
double Betai(double A, double B, double X);
