#pragma once

#include "datamodel/DistPack.h"

#include <QString>

struct TNucPairCounts;

// Why the distance of a pair could not be computed.
enum class TNucPairFailure
{
    None,
    BadCode,
    NoCommonSites,
    JukesCantor,
    Kimura,
    KimuraGamma,
    TajimaNei,
    TamuraGCContent,
    Tamura,
    TamuraNei,
    LogDet,
    TwoStateNoSites,
    RatioNoTransversions,
    UnknownComponent,
    UnknownModel,
    DisparityWithWeights,
    DisparitySiteMismatch,
    DisparityUnreachable,
};

// The error code (also the help context) and the message of a failure;
// the message of NoCommonSites names the pair (0-based indices I > J).
int NucPairFailureCode(TNucPairFailure AFailure);
QString NucPairFailureMessage(TNucPairFailure AFailure, int I, int J);
// What the message of a pair without common sites advises, after the pair (begins with a blank).
QString NoCommonSitesAdvice();

// The options a nucleotide pair formula reads.
struct TNucFormulaOptions
{
    TDistType Model = gdNone;
    TDistType Component = gdNone; // gdNone and gdAll: the whole distance
    bool AnalyticalVar = false;
    bool IsGamma = false;
    bool IsHetero = false;
    double Alpha = -1.0;    // gamma shape
    double InvAlpha = -1.0; // 1 / shape
};

// The distance D and, with AnalyticalVar, the variance V of one pair from
// its unfolded counts, for every model that needs only the counts: number
// of differences, p-distance, Jukes-Cantor, Kimura 2-parameter, Tajima-Nei,
// Tamura 3-parameter, Tamura-Nei (each with gamma and heterogeneous forms
// where they have one), LogDet and the two-state expression distances.
// ACounts must have L > 0. A distance that is not a finite number is a failure.
TNucPairFailure NucPairDistance(const TNucPairCounts &ACounts, const TNucFormulaOptions &AOptions,
                                double &D, double &V);

// Whether NucPairDistance knows the model.
bool IsCountOnlyNucModel(TDistType AModel);

// Determinant of a 4 x 4 matrix by Crout's LU decomposition with implicit
// scaled partial pivoting; 0 when a row has no entry of 1e-15 or more.
double Determinant4x4(const double AMatrix[4][4]);

// The delta-method variance of values a1, x1, ..., ak, xk, n:
// (sum a^2 x - (sum a x)^2) / n.
double DeltaVarianceOf(const double *AValues, int ACount);
