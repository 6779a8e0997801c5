#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Program-wide enumerations; their integer values are stored in session files
// and option texts, so the order never changes.
enum TReltimeVarianceMethod : int
{
    rvmNone = 0,
    rvmBootstrap = 1,
    rvmRates = 2,
    rvmSampling = 3,
    rvmRatesAndSampling = 4,
};

enum TTreeStyle : int
{
    tsTraditional = 0,
    tsRadiation = 1,
    tsCircle = 2
};

enum TBranchStyle : int
{
    bsRectangular = 0,
    bsCurved = 1,
    bsStraight = 2
};

enum TBranchInfoPosition : int
{
    bipAutomatic = 0,
    bipAboveBranch = 1,
    bipBelowBranch = 2
};

enum TClockType : int
{
    ctGlobal = 0,
    ctLocal = 1,
    ctUnknown = 2
};

enum TClockLevel : int
{
    clNoStdErr = 0,
    clOneStdErr = 1,
    clTwoStdErr = 2,
    clThreeStdErr = 3,
    clUnknown = 4,
};

// Growable arrays shared across the program.
using TPointArray = std::vector<QPoint>;
using TIntArray = std::vector<std::int32_t>;
using ArrayOfInteger = TIntArray;
using T2DArrayOfInteger = std::vector<TIntArray>;
using T2dArrayOfLongInt = std::vector<TIntArray>;
using TBoolArray = std::vector<bool>;
using ArrayOfDouble = std::vector<double>;
using ArrayOfExtended = ArrayOfDouble;
using T2DExtArray = std::vector<ArrayOfDouble>;
using TArrayOfString = QStringList;
using T2DStringArray = std::vector<QStringList>;

// A row of doubles of any length reached through its first element, and a
// matrix as an array of such rows: the layout of the numeric matrix routines.
using PArrayOfExtended = double *;
using PMatrixOfExtended = PArrayOfExtended *;

// One hit of the motif search.
class TSearchResult
{
public:
    std::int32_t FirstSite = 0;  // first site of the hit, from 0
    std::int32_t TaxonIndex = 0; // the display row that was searched
    std::int32_t EndSite = 0;    // one past the last site covered
    QString Motif;               // the motif as searched
    QString MatchedText;         // the motif letters that matched, "?" at each mismatch
    QString CoveredText;         // the sequence characters covered, gaps included
};

// The outside multiple-sequence aligner, looked up on the PATH.
QString MuscleExeName();
