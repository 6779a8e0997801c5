/*
 * Carries one distance analysis from the chosen operation to a result shown in the matrix
 * explorer, all in the main thread. ProcessDistanceCommands drives it: options and data are
 * gathered into a TAnalysisInfo, coded into byte rows and given to ComputeDistanceCall, which
 * lends its result holders to an engine and then turns the variances into standard errors or test
 * statistics. DisplayMatrixOf moves that result into the explorer's data object. The explorer is
 * reached through one shared pointer, which has to be set before a result can be shown. Errors
 * travel as exceptions up to the driver, which hides the progress window before reporting them.
 */
#include "launch/run/DistanceLauncher.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/ProcessPack.h"
#include "distance/AminoDist.h"
#include "distance/DistProgress.h"
#include "distance/NucDist.h"
#include "distance/SynNonsynDist.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStatTests.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/LauncherFrame.h"
#include "results/AnalysisSummary.h"
#include "results/DisplayMatrix.h"
#include "results/LegendGenerator.h"

#include <QFileInfo>

#include <cmath>

namespace {

// One-tailed probability of a statistic: 1 when it is not positive.
double OneTailed(double T)
{
    // Halving the two-sided p-value leaves the tail above T, so a positive T gives at most 0.5 and
    // the result jumps to 1 at zero and below.
    return T <= 0.0 ? 1.0 : 0.5 * TTestPValue120(T);
}

} // namespace

// Splits an operation into what is computed and whether it is tested. A selection test has no
// shape of its own, so the scope flag of the pack supplies it, pairwise winning over overall and
// overall over within groups. For example, dtdoSelectionZTest with gdOverallMean returns
// dtdoOverallMean and sets the flag to true.
TDistTreeDlgOption DistanceCallKind(TDistTreeDlgOption AOperation, const TDistPack &APack,
                                    bool &AIsSelectionTest)
{
    AIsSelectionTest = AOperation == dtdoSelectionZTest || AOperation == dtdoSelectionExactTest;
    if (!AIsSelectionTest)
        return AOperation;
    if (APack.DoesContain(gdPairwise))
        return dtdoPairwiseDist;
    if (APack.DoesContain(gdOverallMean))
        return dtdoOverallMean;
    if (APack.DoesContain(gdWithinGroupMean))
        return dtdoWithinGroupMean;
    // A test without a scope has nothing to show.
    throw EVexaError(
        QStringLiteral("The selection test needs a scope: pairwise, overall or within groups."));
}

// Works in place on the lower triangle: D enters as distances and leaves as one-tailed
// probabilities, V enters as variances and leaves as statistics. A distance of 0.3 with variance
// 0.01 gives t = 0.3 / 0.1 = 3. It must run once only, since a second pass would read the
// statistics as variances.
void ApplyTestRandomness(TDoubleMatrix &D, TDoubleMatrix &V)
{
    const std::size_t rows = std::min(D.size(), V.size());
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 0; j < i && j < D[i].size() && j < V[i].size(); ++j) {
            const double d = D[i][j];
            // A pair without a distance keeps its invalid mark, so it can still be shown as not
            // computed; its V cell is left alone too.
            if (IsInvalidDistance(d))
                continue;
            // The division below needs a nonzero variance. The throw gives up the whole matrix,
            // with the cells before this one already converted.
            if (V[i][j] == 0.0)
                throw EVexaError(QStringLiteral("MyV variable is somehow zero"));
            const double t = d / std::sqrt(V[i][j]);
            D[i][j] = OneTailed(t);
            // The sign survives only in the probability: d = -0.3 with variance 0.01 gives
            // probability 1 and statistic 3.
            V[i][j] = std::fabs(t);
        }
    }
}

// AVar is both input and output: the variance goes in and the statistic comes out, while the
// probability is returned. Callers must therefore not treat it as a variance afterwards. An
// invalid X is returned unchanged and leaves AVar as it was.
double SelectionZTestProbability(double X, double &AVar, TDistType AHypothesis)
{
    if (IsInvalidDistance(X))
        return X;
    // No difference means no evidence against the hypothesis. Testing this before the variance
    // also keeps 0 / 0 from being formed when both are zero.
    if (X == 0.0) {
        AVar = 0.0;
        return 1.0;
    }
    // Neutrality can be rejected in either direction, so this branch is two-sided; the other
    // hypotheses use the one-tailed value below.
    if (AHypothesis == gdNeutralEvolTest) {
        // A nonzero X over a zero variance has no finite quotient, so a fixed statistic of 1000
        // and probability 0 are given without dividing.
        if (AVar == 0.0) {
            AVar = 1000.0;
            return 0.0;
        }
        const double s = X / std::sqrt(AVar);
        // The stored statistic keeps its sign although the probability uses the absolute value: X
        // = -0.2 with variance 0.01 stores -2 and returns the p-value of 2.
        AVar = s;
        return TTestPValue120(std::fabs(s));
    }
    const double s = X / std::sqrt(AVar);
    AVar = s;
    // Only a positive X can be significant here; the same X = -0.2 that may reject neutrality
    // returns 1.
    return OneTailed(s);
}

// Converts each lower-triangle cell in place, the variance cell being passed by reference so that
// it receives the statistic. Rows and columns are bounded by both matrices, so an empty V leaves D
// as distances.
void ApplySelectionZTest(TDoubleMatrix &D, TDoubleMatrix &V, TDistType AHypothesis)
{
    const std::size_t rows = std::min(D.size(), V.size());
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 0; j < i && j < D[i].size() && j < V[i].size(); ++j)
            D[i][j] = SelectionZTestProbability(D[i][j], V[i][j], AHypothesis);
    }
}

// The same conversion for one mean per group or a single overall mean; entries without a matching
// variance are not converted.
void ApplySelectionZTest(std::vector<double> &AValues, std::vector<double> &AVars,
                         TDistType AHypothesis)
{
    for (std::size_t i = 0; i < AValues.size() && i < AVars.size(); ++i)
        AValues[i] = SelectionZTestProbability(AValues[i], AVars[i], AHypothesis);
}

void LowerVariancesToStdErrors(TDoubleMatrix &V)
{
    VariancesToStdErrors(V, int(V.size()), false);
}

// Builds one name per group index by taking the group name of the first taxon assigned to it. With
// indices {1, 0, 1} and names {B, A, B}, two groups give {A, B}. A group without taxa still adds
// an empty name, which keeps the rows aligned with the computed means; taxa with an index outside
// the range are passed over.
QStringList GroupRowNames(int ANoOfGps, const std::vector<int> &AGroupIndices,
                          const QStringList &ATaxonGroupNames)
{
    QStringList names;
    for (int g = 0; g < ANoOfGps; ++g) {
        QString name;
        for (std::size_t i = 0; i < AGroupIndices.size(); ++i) {
            if (AGroupIndices[i] == g) {
                // value() yields an empty string when the name list is shorter than the index
                // list, where plain indexing would run past the end.
                name = ATaxonGroupNames.value(qsizetype(i));
                break;
            }
        }
        names << name;
    }
    return names;
}

// For a selection test the test flags decide the title, the exact test being looked at first. A
// test holding none of these flags falls through to the title of its kind, and a kind without a
// title gives an empty string.
QString DistanceCallTitle(TDistTreeDlgOption AKind, bool AIsSelectionTest, const TDistPack &APack)
{
    if (AIsSelectionTest) {
        if (APack.DoesContain(gdExactTest))
            return QStringLiteral(": Test Selection: Fisher's Exact Test");
        if (APack.DoesContain(gdNeutralEvolTest))
            return QStringLiteral(": Z-Test of Neutral Evolution");
        if (APack.DoesContain(gdPosSelTest))
            return QStringLiteral(": Z-Test of Positive Selection");
        if (APack.DoesContain(gdPurifySelTest))
            return QStringLiteral(": Z-Test of Purifying Selection");
    }
    switch (AKind) {
    case dtdoPairwiseDist:
        return QStringLiteral(": Pairwise Distances");
    case dtdoOverallMean:
        return QStringLiteral(": Overall mean distance");
    case dtdoWithinGroupMean:
        return QStringLiteral(": Within Mean Group Distance");
    case dtdoBetweenGroupMean:
        return QStringLiteral(": Between Group Mean Distance");
    case dtdoNetGroupMean:
        return QStringLiteral(": Net Between Group Mean Distances");
    case dtdoAvgDiversityWithinSubPops:
        return QStringLiteral(": Mean Diversity Within Subpopulations");
    case dtdoAvgDiversityForEntirePop:
        return QStringLiteral(": Mean Diversity in Entire Population");
    case dtdoInterPopDiversity:
        return QStringLiteral(": Mean Interpopulational Diversity");
    case dtdoPropOfInterPopDiversity:
        return QStringLiteral(": Coefficient of Differentiation");
    default:
        return QString();
    }
}

// A pairwise "Test Randomness" run is not a selection test here, so it gets the plain distance
// template even though its cells are later captioned as probabilities.
QString DistanceCallTemplate(bool AIsSelectionTest, const TDistPack &APack)
{
    if (AIsSelectionTest && APack.DoesContain(gdExactTest))
        return QStringLiteral("Fishers_Exact_Test.htm");
    if (AIsSelectionTest && APack.DoesContain(gdZSelectionTest))
        return QStringLiteral("Codon_based_Z_test.htm");
    return QStringLiteral("Distance_Matrix.htm");
}

bool IsDiversityKind(TDistTreeDlgOption AKind)
{
    return AKind == dtdoAvgDiversityWithinSubPops || AKind == dtdoAvgDiversityForEntirePop ||
           AKind == dtdoInterPopDiversity || AKind == dtdoPropOfInterPopDiversity;
}

// These kinds yield one number, which ComputeDistanceCall collects in local variables and stores
// as the first and only entry of Means.
bool IsSingleValueKind(TDistTreeDlgOption AKind)
{
    return AKind == dtdoOverallMean || IsDiversityKind(AKind);
}

bool IsGroupKind(TDistTreeDlgOption AKind)
{
    return AKind == dtdoWithinGroupMean || AKind == dtdoBetweenGroupMean ||
           AKind == dtdoNetGroupMean;
}

// ---- The engine run of one call ---------------------------------------------

struct TDistRunProgress::TImpl : IDistProgress
{
    // The window is held by reference, so it has to outlive this object.
    explicit TImpl(TRuntimeProgress &AProgress) : Window(AProgress) {}
    void SetStatus(const QString &AName, const QString &AValue) override
    {
        Window.UpdateRunStatusInfo(AName, AValue);
        // The event loop does not regain control by itself while the engine computes, so a repaint
        // is asked for with each status change.
        Window.Refresh();
    }
    // The engine runs in the main thread: the progress object processes the
    // window's events as it is told the percent, so that Stop is seen.
    bool Progress(int APercent) override { return Window.ProgressCheckCancel(APercent); }
    TRuntimeProgress &Window;
};

TDistRunProgress::TDistRunProgress(TRuntimeProgress &AProgress)
    : FImpl(std::make_unique<TImpl>(AProgress))
{
}
TDistRunProgress::~TDistRunProgress() = default;
// The pointer belongs to this object and is valid only while it lives; the engine must be finished
// with it before then.
IDistProgress *TDistRunProgress::Reporter() const
{
    return FImpl.get();
}
const std::atomic<bool> *TDistRunProgress::StopFlag() const
{
    return &FImpl->Window.GetStopFlag();
}

// Copies the first ANoOfSites bytes of each prepared row into storage the engine can read. A row
// of 12 bytes with 10 sites is cut to 10, while one of 9 bytes raises an error instead of being
// read past its end.
std::vector<std::vector<std::uint8_t>> CodeRows(const std::vector<QByteArray> &ARows,
                                                int ANoOfSites)
{
    std::vector<std::vector<std::uint8_t>> rows;
    rows.reserve(ARows.size());
    for (const QByteArray &row : ARows) {
        if (row.size() < ANoOfSites)
            throw EVexaError(
                QStringLiteral("A prepared sequence is shorter than the sites of the analysis."));
        // The cast to unsigned keeps byte values above 127 positive where plain char is signed.
        rows.emplace_back(reinterpret_cast<const std::uint8_t *>(row.constData()),
                          reinterpret_cast<const std::uint8_t *>(row.constData()) + ANoOfSites);
    }
    return rows;
}

// Picks the engine by the first flag found, and the caller owns it. The code table is used only by
// the synonymous/nonsynonymous engine; the caller may pass it for the others without effect.
std::unique_ptr<TSeqDistBase> NewDistanceEngine(const TDistPack &APack, const QString &ACodeTable)
{
    // Codon and translated analyses of coding data also hold gdThreeNuc, which
    // comes first as the basic type: the engine follows the flags themselves.
    if (APack.DoesContain(gdOneNuc))
        return std::make_unique<TNucDist>();
    if (APack.DoesContain(gdSynNonSyn)) {
        auto engine = std::make_unique<TSynNonsynDist>();
        engine->SetCodeTable(ACodeTable);
        return engine;
    }
    if (APack.DoesContain(gdAmino))
        return std::make_unique<TAminoDist>();
    throw EVexaError(
        QStringLiteral("The distance options name no nucleotide, codon or amino-acid method."));
}

namespace {

// The overall mean and the diversity of the entire population are absent here because they take
// all sequences together, whatever their groups.
bool UsesGroups(TDistTreeDlgOption AKind)
{
    return IsGroupKind(AKind) || AKind == dtdoAvgDiversityWithinSubPops ||
           AKind == dtdoInterPopDiversity || AKind == dtdoPropOfInterPopDiversity;
}

// With several hypothesis flags the first in this list wins; with none the two-sided neutrality
// test is used.
TDistType ZTestHypothesis(const TDistPack &APack)
{
    for (TDistType t : {gdNeutralEvolTest, gdPosSelTest, gdPurifySelTest}) {
        if (APack.DoesContain(t))
            return t;
    }
    return gdNeutralEvolTest;
}

} // namespace

// Runs in a fixed order: size the holders, lend them to the engine, compute, convert the
// variances, then name the rows. AKind must already be resolved by DistanceCallKind, because the
// selection-test operations themselves are rejected. The sequences are borrowed through a pointer
// and must stay alive for the whole call.
TDistanceCallResult ComputeDistanceCall(TDistTreeDlgOption AKind, bool AIsSelectionTest,
                                        const TDistPack &APack, const TDistanceCallInput &AInput,
                                        IDistProgress *AProgress, const std::atomic<bool> *AStop)
{
    if (!AInput.Sequences)
        throw EVexaError(QStringLiteral("No sequences were prepared for the distance analysis."));
    const int n = int(AInput.Sequences->size());
    const int gps = AInput.NoOfGps;
    // This one flag decides on everything about errors: without a variance type the error holders
    // stay empty and the engine receives null pointers for them.
    const bool withVar = APack.VarType() != gdNone;
    TDistanceCallResult r;
    r.Kind = AKind;
    r.IsSelectionTest = AIsSelectionTest;

    // The holders of the kind.
    double mean = 0.0, meanVar = 0.0;
    if (AKind == dtdoPairwiseDist) {
        r.Values = NewDistMatrix(n, false);
        if (withVar)
            r.Errors = NewDistMatrix(n, false);
    } else if (AKind == dtdoBetweenGroupMean || AKind == dtdoNetGroupMean) {
        r.Values = NewDistMatrix(gps, false);
        if (withVar)
            r.Errors = NewDistMatrix(gps, false);
    } else if (AKind == dtdoWithinGroupMean) {
        // A negative group count converted to std::size_t would become a huge size, so it is
        // clamped to zero first.
        r.Means.assign(std::size_t(std::max(gps, 0)), 0.0);
        if (withVar)
            r.MeanErrors.assign(std::size_t(std::max(gps, 0)), 0.0);
    } else if (!IsSingleValueKind(AKind)) {
        // Unsupported kinds stop here, before an engine is built, which lets the final else of the
        // wiring below assume a single-value kind.
        throw EVexaError(
            QStringLiteral("The distance analysis cannot compute this kind of result."));
    }

    // From here the engine holds the addresses of the holders in r and of the local means, so
    // these must not be replaced or resized until the computation returns.
    std::unique_ptr<TSeqDistBase> engine = NewDistanceEngine(APack, AInput.CodeTable);
    engine->SetRuntimeProgress(AProgress);
    engine->SetStopButton(AStop);
    engine->SetDistPack(&APack);
    engine->SetSequences(AInput.Sequences);
    // A pair without a distance is shown as not computed, not a failure of the whole matrix.
    engine->SetAbortOnFailure(false);
    std::vector<int> groups;
    // Group membership is given only to the kinds that average by group; the others run without
    // it.
    if (UsesGroups(AKind)) {
        groups = AInput.GroupIndices;
        engine->SetGroups(gps, &groups);
    }
    if (AKind == dtdoPairwiseDist) {
        engine->SetDistMatrix(&r.Values);
        engine->SetVarMatrix(withVar ? &r.Errors : nullptr);
    } else if (AKind == dtdoBetweenGroupMean || AKind == dtdoNetGroupMean) {
        engine->SetBetweenGroupMeans(&r.Values);
        engine->SetBetweenGroupVars(withVar ? &r.Errors : nullptr);
    } else if (AKind == dtdoWithinGroupMean) {
        engine->SetWithinGroupMeans(&r.Means);
        engine->SetWithinGroupVars(withVar ? &r.MeanErrors : nullptr);
    } else {
        engine->SetOverallMean(&mean);
        engine->SetOverallVar(withVar ? &meanVar : nullptr);
    }
    if (AProgress)
        AProgress->SetStatus(QStringLiteral("Status"), QStringLiteral("Computing distances"));
    engine->SetNoOfSites(AInput.NoOfSites);
    // The nucleotide MCL method has its own entry point for standard errors; the rest fill their
    // variances through the ordinary call.
    if (APack.BasicAnalysisType() == gdOneNuc && APack.DoesContain(gdMCL))
        engine->ComputeDistancesSE();
    else
        engine->ComputeDistances();
    // The engine wrote to the locals, so the values are moved into the result only now; the test
    // and square-root steps below read them from there.
    if (IsSingleValueKind(AKind)) {
        r.Means = {mean};
        if (withVar)
            r.MeanErrors = {meanVar};
    }

    // Captions and the option rows that explain the cells. Under the "Test
    // Randomness" model the cells become probabilities and statistics as in
    // a selection test, and are captioned and kept as such.
    const bool testRandom = APack.DoesContain(gdTestRandom) && withVar && AKind == dtdoPairwiseDist;
    // Both sorts of test share captions, sign handling and the skipped square root, but only a
    // real selection test affects the template and the title.
    const bool shownAsTest = AIsSelectionTest || testRandom;
    if (shownAsTest) {
        r.ValueCaption = QStringLiteral("Prob");
        r.StdErrCaption = QStringLiteral("Stat");
        r.OptionRows.emplace_back(
            QStringLiteral("Prob (black)"),
            QStringLiteral("Probability computed (must be <0.05 for hypothesis rejection at 5% "
                           "level [yellow backgroud])"));
        if (withVar)
            r.OptionRows.emplace_back(
                QStringLiteral("Stat (blue)"),
                QStringLiteral("Statistic used to compute the probability (blue)."));
    } else {
        r.ValueCaption = APack.Acronym();
        r.OptionRows.emplace_back(APack.Acronym(), QStringLiteral("Estimate"));
        if (withVar) {
            r.StdErrCaption = QStringLiteral("S.E.");
            r.OptionRows.emplace_back(QStringLiteral("S.E"), QStringLiteral("Standard error"));
        }
    }
    r.NoStdErr = !withVar;
    r.TemplateName = DistanceCallTemplate(AIsSelectionTest, APack);
    r.MethodName = APack.Name();
    r.DisplayKind = APack.ComputationType();
    // Differences between two distances can fall below zero, and so can the signed statistics of a
    // Z-test, so the display must accept negative numbers for them.
    r.NegativeAllowed = shownAsTest || APack.DoesContain(gdDiffSynNonsyn) ||
                        APack.DoesContain(gdDiffNonsynSyn) || APack.DoesContain(gdZSelectionTest);
    r.IsTest = shownAsTest;

    // Probabilities.
    if (testRandom) {
        // This must precede the conversion to standard errors, since the tests divide by the
        // square root of the variance. The exact test is left out of the second branch, so its
        // engine output is kept as it is.
        ApplyTestRandomness(r.Values, r.Errors);
    } else if (AIsSelectionTest && !APack.DoesContain(gdExactTest) && withVar) {
        const TDistType hypothesis = ZTestHypothesis(APack);
        // Matrix results exist only for the pairwise scope; overall and within-group tests have
        // their numbers in Means.
        if (AKind == dtdoPairwiseDist)
            ApplySelectionZTest(r.Values, r.Errors, hypothesis);
        else
            ApplySelectionZTest(r.Means, r.MeanErrors, hypothesis);
    }

    // Names.
    if (AKind == dtdoPairwiseDist) {
        r.TaxonNames = AInput.TaxonNames;
        if (gps >= 1)
            r.TaxonGroups = AInput.TaxonGroupNames;
    } else if (AKind == dtdoOverallMean) {
        r.RowNames = QStringList{QStringLiteral("Overall")};
    } else if (IsDiversityKind(AKind)) {
        // A diversity is a single number, so it is displayed like an overall mean instead of by
        // the computation type set above.
        r.DisplayKind = gdOverallMean;
        r.RowNames = QStringList{QStringLiteral("Diversity")};
    } else {
        r.RowNames = GroupRowNames(gps, AInput.GroupIndices, AInput.TaxonGroupNames);
    }

    // Variances become standard errors; test statistics stay as they are.
    if (withVar && !shownAsTest) {
        if (!r.Errors.empty())
            LowerVariancesToStdErrors(r.Errors);
        // For the matrix kinds this array is empty and the call has nothing to convert.
        SqrtArray(r.MeanErrors, int(r.MeanErrors.size()));
    }
    r.Title = DistanceCallTitle(AKind, AIsSelectionTest, APack);
    // Only single-value results replace the default export formats of the result; the combined
    // value is 14.
    if (IsSingleValueKind(AKind))
        r.ExportFormats = 2 | 4 | 8;
    return r;
}

// ---- The launcher ------------------------------------------------------------

namespace {

// Not owned here. It is null until SetDistanceMatrixWindows is called, and both users of it check
// for that.
IDistanceMatrixWindows *GMatrixWindows = nullptr;

QString FileNamePart(const QString &AFileName)
{
    return QFileInfo(AFileName).fileName();
}

} // namespace

// Returning the previous pointer lets a caller put it back after a temporary replacement. The
// object passed in must stay alive as long as it is set; null disables the display.
IDistanceMatrixWindows *SetDistanceMatrixWindows(IDistanceMatrixWindows *AWindows)
{
    IDistanceMatrixWindows *previous = GMatrixWindows;
    GMatrixWindows = AWindows;
    return previous;
}

// Takes ownership of the data. When no explorer is set, the exception is raised and the data are
// freed with the parameter.
void ShowInMatrixExplorer(std::unique_ptr<TD_DisplayMatrix> AData, int AExportFormats,
                          const QString &ACaption)
{
    if (!GMatrixWindows)
        throw EVexaError(
            QStringLiteral("The matrix explorer is not available to show the result."));
    GMatrixWindows->ShowDistanceMatrix(std::move(AData), AExportFormats, ACaption);
}

QString NoCommonSitesWereFoundText()
{
    return QStringLiteral("No common sites were found. \r\n If you selected the complete deletion "
                          "option then you might achieve better "
                          "results using the pairwise deletion option, as complete deletion "
                          "removes all sites containing a gap in any "
                          "part of the alignment. If you selected the pairwise deletion option "
                          "then VEXA was unable to calculate the "
                          "distance between one and several of the sequence pairs in the "
                          "alignment. To identify such pairs compute a "
                          "pairwise distance matrix using the p-distance method and look for the "
                          "word \"n/c\" in place of the "
                          "pairwise distance value.");
}

// Consumes the result: its matrices or means are moved out, so the caller must read whatever else
// it needs beforehand. The legend template is loaded before Initialize and bound to the data
// afterwards, when the matrix object is completely filled.
std::unique_ptr<TD_DisplayMatrix>
DisplayMatrixOf(TDistanceCallResult &&AResult, const TDistPack &APack, const TAnalysisInfo &AInfo,
                const QStringList &AOptionLines, const QString &ADataTitle)
{
    TDistanceCallResult &r = AResult;
    auto data = std::make_unique<TD_DisplayMatrix>();
    data->FValueCaption = r.ValueCaption;
    data->FStdErrCaption = r.StdErrCaption;
    data->FMethodName = r.MethodName;
    data->FDataTitle = ADataTitle;
    data->FDistType = r.DisplayKind;
    data->FNegativeAllowed = r.NegativeAllowed;
    data->FIsTest = r.IsTest;
    data->SetAnalysisOptions(AOptionLines);
    if (r.Kind == dtdoPairwiseDist) {
        data->SetNoOfTaxa(int(r.TaxonNames.size()));
        for (int i = 0; i < int(r.TaxonNames.size()); ++i)
            data->SetTaxonName(i, r.TaxonNames[i]);
        // TaxonGroups is empty when the run has no groups, and then no group names are set.
        for (int i = 0; i < int(r.TaxonGroups.size()); ++i)
            data->SetGroupName(i, r.TaxonGroups[i]);
    } else {
        data->SetNoOfGroups(int(r.RowNames.size()));
        for (int i = 0; i < int(r.RowNames.size()); ++i)
            data->SetGroupName(i, r.RowNames[i]);
    }
    // This split differs from the one for names: between-group results are labelled by group but
    // stored as a matrix, while within-group, overall and diversity results are stored as a list
    // of means.
    if (r.Kind == dtdoPairwiseDist || r.Kind == dtdoBetweenGroupMean ||
        r.Kind == dtdoNetGroupMean) {
        data->FDistMatrix = std::move(r.Values);
        data->FStdErrMatrix = std::move(r.Errors);
    } else {
        data->FMeans = std::move(r.Means);
        data->FMeanStdErrs = std::move(r.MeanErrors);
    }
    if (TLegendGenerator *caption = data->LegendGenerator())
        caption->LoadTemplate(r.TemplateName);
    data->Initialize();
    if (TLegendGenerator *caption = data->LegendGenerator()) {
        caption->BindData(APack);
        caption->BindData(*data);
        caption->BindData(AInfo);
    }
    return data;
}

// Each step depends on the one before: options settle the distance pack, the pack settles the
// kind, and data preparation supplies the sites, sequences and groups that the engine input is
// built from.
void ProcessDistanceCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    // The run's progress window lives for this call only: nothing runs on
    // after it, and what the explorer shows is copied into its data object.
    TRuntimeProgress progress;
    progress.SetDataFileName(GetActiveDataFileName());
    progress.SetDataTitle(GetActiveDataTitle());
    TAnalysisInfo info;
    info.DataFilename = GetActiveDataFileName();
    info.SetMyProcessPack(ARequest);
    info.UseMinMax = !ARequest.HasProcessType(ppSkipMinMax);
    info.InitialUsrOperation = AOperation;
    info.MyProgress = &progress;
    progress.SetAnalysisInfo(&info);
    try {
        // A false answer ends the command before the progress window has been shown, so there is
        // nothing to hide.
        if (!info.GetAnalysisOptions(AOperation))
            return;
        // The data are prepared and the engine runs in the main thread, which
        // processes the window's events: only the window, and its Stop, take
        // input meanwhile.
        progress.SetModal(true);
        progress.Show();
        bool isTest = false;
        const TDistTreeDlgOption kind = DistanceCallKind(AOperation, *info.MyDistPack, isTest);
        progress.AddRunStatusInfo(QStringLiteral("Status"), QStringLiteral("Preparing data"));
        progress.Refresh();
        PrepareDistData(info);
        // Checked before the rows are coded and the engine is built, since without a site there is
        // nothing to compare.
        if (info.NoOfSites < 1)
            RaiseErrorMessage(ErrorCodeNoCommonSites, NoCommonSitesWereFoundText(), true);
        progress.AddAnalysisOptions(QStringLiteral("No. of Sites"),
                                    QString::number(info.NoOfSites));

        // The input below only points at these rows, so they are kept in a local that lasts beyond
        // the computation.
        const std::vector<std::vector<std::uint8_t>> codes = CodeRows(info.MySeqs, info.NoOfSites);
        TDistanceCallInput input;
        input.Sequences = &codes;
        input.NoOfSites = info.NoOfSites;
        // Names and group names are appended together so that position i in both lists means the
        // same taxon; GroupRowNames relies on this when it looks up a name by taxon index.
        for (const TOtuInfo &otu : info.MyUsedOtuInfos) {
            input.TaxonNames << otu.Name;
            input.TaxonGroupNames << otu.GroupName;
        }
        input.NoOfGps = info.NoOfGps;
        input.GroupIndices.assign(info.MyGroupIndices.begin(), info.MyGroupIndices.end());
        input.CodeTable = D_InputSeqData->GetCodeTable();
        // Declared outside the call so that the reporter and the stop flag remain valid while the
        // engine uses them.
        const TDistRunProgress reporter(progress);
        TDistanceCallResult result = ComputeDistanceCall(kind, isTest, *info.MyDistPack, input,
                                                         reporter.Reporter(), reporter.StopFlag());
        progress.SetModal(false);

        progress.UpdateRunStatusInfo(QStringLiteral("Status"),
                                     QStringLiteral("Preparing display of results"));
        for (const auto &[name, value] : result.OptionRows)
            progress.AddAnalysisOptions(name, value);
        // The formats and the caption are taken out here because the result is moved away in the
        // next statement.
        const int formats = result.ExportFormats;
        const QString caption = WindowCaptionPrefix() + result.Title + QStringLiteral(" (") +
                                FileNamePart(info.DataFilename) + QLatin1Char(')');
        std::unique_ptr<TD_DisplayMatrix> data =
            DisplayMatrixOf(std::move(result), *info.MyDistPack, info, progress.AnalysisOptions(),
                            GetActiveDataTitle());
        // The summary is filled only when the stored object really is a TAnalysisSummary; a null
        // pointer or another type skips the step.
        if (auto *summary = dynamic_cast<TAnalysisSummary *>(info.AnalysisSummary()))
            summary->AddAnalysisInfo(info);
        // Tested while the progress window is still up; ShowInMatrixExplorer repeats the test for
        // callers that reach it directly.
        if (!GMatrixWindows)
            throw EVexaError(
                QStringLiteral("The matrix explorer is not available to show the result."));
        progress.Hide();
        ShowInMatrixExplorer(std::move(data), formats, caption);
    } catch (const EVexaError &e) {
        // The window goes away first, so the message is not shown together with a run that has
        // already ended.
        progress.Hide();
        ShowExceptionMessage(e);
    } catch (const std::bad_alloc &) {
        progress.Hide();
        ShowUnexpectedErrorMessage(QStringLiteral("EOutOfMemory"), QString());
    }
}
