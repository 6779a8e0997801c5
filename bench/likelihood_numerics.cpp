// Costs of the likelihood engine's numerics: the category rates are remade
// for every trial shape of the optimiser, the eigen systems once per change
// of a model's rate matrix (4 x 4 nucleotide, 20 x 20 amino-acid models).
#include "likelihood/GammaFuncs.h"
#include "likelihood/MatrixRoutines.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A reversible rate matrix with uneven frequencies and exchangeabilities.
TDoubleMatrix RateMatrix(int N)
{
    std::vector<double> pi(N);
    double sum = 0.0;
    // The inner assignment stores each unnormalised weight before it joins the sum; for N = 4 the
    // weights are 1, 2.11, 1.74 and 1.37, with sum 6.22.
    for (int i = 0; i < N; ++i)
        sum += pi[i] = 1.0 + 0.37 * ((i * 7) % N);
    TDoubleMatrix q = NewSquareMatrix(N);
    for (int i = 0; i < N; ++i) {
        double row = 0.0;
        for (int j = 0; j < N; ++j) {
            if (i == j)
                continue;
            // The sine's argument is symmetric in i and j, so pi[i] * q[i][j] equals pi[j] *
            // q[j][i], which is what makes the matrix reversible. The 0.2 keeps every rate
            // positive.
            const double exchangeability = 0.2 + std::fabs(std::sin(1.0 + i + j + i * j));
            q[i][j] = exchangeability * pi[j] / sum;
            row += q[i][j];
        }
        // The diagonal makes each row sum to zero, as a rate matrix requires.
        q[i][i] = -row;
    }
    return q;
}

} // namespace

static void BM_DiscreteGammaRates(benchmark::State &state)
{
    std::vector<double> rates;
    double alpha = 0.3;
    for (auto _ : state) {
        DiscreteGammaRates(alpha, static_cast<int>(state.range(0)), rates);
        benchmark::DoNotOptimize(rates.data());
        // The shape grows by 7% a pass, so successive calls never get the same one; it runs from
        // 0.3 to about 51.3, then starts again.
        alpha = alpha > 50 ? 0.3 : alpha * 1.07;
    }
}
BENCHMARK(BM_DiscreteGammaRates)->Arg(4)->Arg(16);

static void BM_EigenRealGeneral(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const TDoubleMatrix q = RateMatrix(n);
    TComplexArray values(n);
    TDoubleMatrix u = NewSquareMatrix(n);
    TDoubleMatrix inverse = NewSquareMatrix(n);
    for (auto _ : state) {
        // A fresh copy gives each pass the same input; the copying is timed as well.
        TDoubleMatrix work = q;
        benchmark::DoNotOptimize(EigenRealGeneral(work, 0, n - 1, values, u));
        benchmark::DoNotOptimize(InvertMatrix(u, 0, n - 1, inverse));
    }
}
BENCHMARK(BM_EigenRealGeneral)->Arg(4)->Arg(20);

static void BM_JacobiEigen(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    TDoubleMatrix symmetric = NewSquareMatrix(n);
    const TDoubleMatrix q = RateMatrix(n);
    // Averaging with the transpose gives the symmetric input the Jacobi method needs and leaves
    // the diagonal unchanged.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            symmetric[i][j] = 0.5 * (q[i][j] + q[j][i]);
    TDoubleMatrix v = NewSquareMatrix(n);
    std::vector<double> d(n);
    for (auto _ : state) {
        TDoubleMatrix work = symmetric;
        benchmark::DoNotOptimize(JacobiEigen(work, 0, n - 1, 100 * n, 1e-13, v, d));
    }
}
BENCHMARK(BM_JacobiEigen)->Arg(4)->Arg(20);
