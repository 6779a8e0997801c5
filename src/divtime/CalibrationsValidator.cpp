/*
 * Checks a calibration list against the analysed tree and collects message text, failure kinds and
 * failed indices. A prepare call comes first: it builds the linked tree, marks the outgroup
 * cluster and takes the calibration pointers that the checks walk. The range, placement and order
 * checks read MinTimes and MaxTimes instead, which the caller sets by node index, taxa first. The
 * checks are independent calls that add to the same failure state, and the order check also
 * rewrites the two time arrays.
 */
#include "divtime/CalibrationsValidator.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/NameLookup.h"
#include "datamodel/TreeData.h"
#include "divtime/TreeDataAdapter.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStrings.h"

#include <QDate>
#include <cmath>
#include <exception>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString InvalidCalibration = QStringLiteral("Invalid calibration: ");
const QString OutgroupText = QStringLiteral(
    "At least one calibration refers to a node in the outgroup cluster and this is not allowed");

// The separator is added even to an empty message; the trim then runs over the whole text, not
// just the new line.
void Append(QString &AMsg, const QString &AText)
{
    AMsg = TrimControlChars(AMsg + CRLF + AText);
}

// How the calibration list finds a calibration named in the failed indices.
std::int32_t KeyOf(const TCalibrationTime &C)
{
    return C.IsSampleTime ? C.Id : C.GetTreeIndex();
}

// An index outside the array reads as 0, which the callers take as "no time", so arrays that were
// never filled do no harm here.
double At(const std::vector<double> &ATimes, int i)
{
    return i >= 0 && i < int(ATimes.size()) ? ATimes[size_t(i)] : 0.0;
}

// Rethrows the captured exception to recover its type. The clauses run from the most specific to
// the catch-all, since the first match wins.
QString ExceptionText(const std::exception_ptr &AError)
{
    try {
        std::rethrow_exception(AError);
    } catch (const EVexaError &E) {
        return E.message();
    } catch (const std::exception &E) {
        return QString::fromUtf8(E.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

TCalibrationsValidator::TCalibrationsValidator() = default;
TCalibrationsValidator::~TCalibrationsValidator() = default;

// Replaces the tree and the list but leaves the failure kinds and indices as they are, so results
// of an earlier list stay in them. The calibrations are observed through raw pointers and must
// outlive the checks.
void TCalibrationsValidator::Prepare(const TTreeData &ATree,
                                     const std::vector<TCalibrationTime *> &ACalibrations,
                                     const QStringList *ANames)
{
    FNoOfOTUs = ATree.NoOfOTUs();
    FAdapter = std::make_unique<TSimpleTreeDataAdapter>();
    // The previous adapter is already gone at this point; if loading the new tree throws, FRoot
    // must not still point at one of its nodes.
    FRoot = nullptr;
    if (ANames)
        FAdapter->SetTreeDataWithNames(ATree, true, *ANames);
    else
        FAdapter->SetTreeData(ATree, true);
    // InOutgroupCluster and the placement check read these marks, so they have to be set before
    // any check runs.
    FAdapter->MarkOutgroupCluster();
    FCalibrations = ACalibrations;
    FRoot = FAdapter->Root();
    // The timer must be running before ReportProgress asks for its elapsed time.
    FLastProgress.start();
}

void TCalibrationsValidator::PrepareForValidation(
    const TTreeData &ATree, const std::vector<TCalibrationTime *> &ACalibrations)
{
    Prepare(ATree, ACalibrations, nullptr);
}

void TCalibrationsValidator::PrepareForValidationWithNames(
    const TTreeData &ATree, const std::vector<TCalibrationTime *> &ACalibrations,
    const QStringList &ANames)
{
    Prepare(ATree, ACalibrations, &ANames);
}

// Deselects the calibration and notes its key. The failure kind is left to the caller.
void TCalibrationsValidator::MarkInvalid(TCalibrationTime &ACalibration)
{
    ACalibration.IsValid = false;
    ACalibration.IsSelected = false;
    FInvalidIndices.push_back(KeyOf(ACalibration));
}

void TCalibrationsValidator::RejectCalibration(QString &AMsg, TCalibrationTime &ACalibration)
{
    Append(AMsg, InvalidCalibration + ACalibration.GetDescription());
    FFailureKinds |= CalibrationFailureInvalid;
    MarkInvalid(ACalibration);
}

// Sends at most one update per 500 ms. The percentage is taken over the n - 1 internal nodes of a
// rooted tree: with 5 taxa, node 7 counted from 5 gives 2 / 4, or 50. A single taxon would divide
// by 0 and reports 0 instead.
void TCalibrationsValidator::ReportProgress(int AIndex, int AStart)
{
    if (!Progress || FLastProgress.elapsed() < 500)
        return;
    const int n = FNoOfOTUs;
    Progress->UpdatePercentProgress(
        n > 1 ? int(std::lround(double(AIndex - AStart) / double(n - 1) * 100.0)) : 0);
    FLastProgress.restart();
}

void TCalibrationsValidator::RequirePrepared() const
{
    if (!FAdapter)
        throw EVexaError(QStringLiteral("The calibrations were checked before a tree was given."),
                         ErrorCodeUnexpected);
}

// A taxon's number is also its node index here, so tips and internal nodes are asked the same way.
// An index outside the tree answers false.
bool TCalibrationsValidator::InOutgroupCluster(int ANode) const
{
    RequirePrepared();
    const TSimpleTreeNodeArray &nodes = FAdapter->GetNodes();
    return ANode >= 0 && ANode < int(nodes.size()) && nodes[size_t(ANode)]->Mark;
}

// Goes through the whole list instead of stopping at the first failure, so that the message and
// the indices cover each bad constraint. With 5 taxa the highest usable taxon number is 4.
bool TCalibrationsValidator::CheckTaxonPairs(QString &AMsg)
{
    bool result = true;
    for (TCalibrationTime *c : FCalibrations) {
        // Tip dates name one taxon twice; only the node constraints need two.
        if (!c || c->IsSampleTime)
            continue;
        const bool twoNames = c->TaxonA != c->TaxonB && !TrimBlanks(c->TaxonA).isEmpty() &&
                              !TrimBlanks(c->TaxonB).isEmpty();
        // A taxon number beyond the tree names a taxon the tree lacks.
        const bool inTree = c->TaxonAIndex < FNoOfOTUs && c->TaxonBIndex < FNoOfOTUs;
        if (twoNames && inTree)
            continue;
        RejectCalibration(AMsg, *c);
        result = false;
    }
    return result;
}

// The counterpart for tip dates, which carry the same name on both sides. It does not look at
// IsSampleTime, so a node constraint between two taxa would be rejected: call it on tip-date
// lists.
bool TCalibrationsValidator::CheckSingleTaxa(QString &AMsg)
{
    bool result = true;
    for (TCalibrationTime *c : FCalibrations) {
        if (!c || c->TaxonA == c->TaxonB)
            continue;
        RejectCalibration(AMsg, *c);
        result = false;
    }
    return result;
}

// Works in two passes: the dates are first laid out by taxon, then each taxon outside the outgroup
// cluster must have one above 1900. Taxa are found by name, so the order of the list does not
// matter.
bool TCalibrationsValidator::CheckSampleTimesComplete(QString &AMsg)
{
    bool result = true;
    RequirePrepared();
    const int n = FNoOfOTUs;
    QStringList names;
    FAdapter->GetNames(names);
    std::vector<double> times(size_t(std::max(n, 0)), 0.0);
    std::vector<TCalibrationTime *> owners(times.size(), nullptr);
    for (TCalibrationTime *c : FCalibrations) {
        if (!c)
            continue;
        const int i = IndexOfNameAscii(names, c->TaxonA);
        if (i < 0) {
            // A date for a taxon the tree does not hold cannot be used.
            RejectCalibration(AMsg, *c);
            result = false;
            continue;
        }
        // With two dates for one taxon the later entry replaces the earlier, in both arrays, so
        // date and owner stay together.
        times[size_t(i)] = c->MinTime;
        owners[size_t(i)] = c;
    }
    // A taxon without a calibration still holds 0 and fails here. It has no owner, so it adds a
    // message line but no index. A date of exactly 1900 fails too.
    for (int i = 0; i < n; ++i) {
        if (InOutgroupCluster(i) || times[size_t(i)] > 1900.0)
            continue;
        Append(AMsg, QStringLiteral("Invalid sample time"));
        FFailureKinds |= CalibrationFailureInvalid;
        if (owners[size_t(i)])
            MarkInvalid(*owners[size_t(i)]);
        result = false;
    }
    return result;
}

// The check writes its result through a reference because a return value would be lost in a throw.
// A check that throws before its first finding therefore returns true with a message, so callers
// need to look at both.
bool TCalibrationsValidator::GuardedPlacementCheck(QString &AMsg,
                                                   void (TCalibrationsValidator::*ACheck)(QString &,
                                                                                          bool &))
{
    AMsg.clear();
    if (Progress)
        Progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                      QStringLiteral("Validating outgroup constraint"));
    bool result = true;
    try {
        (this->*ACheck)(AMsg, result);
    } catch (...) {
        AMsg = QStringLiteral("An exception was encountered when validating constraints: ") +
               ExceptionText(std::current_exception());
    }
    return result;
}

bool TCalibrationsValidator::CheckSampleTimeRange(QString &AMsg)
{
    return GuardedPlacementCheck(AMsg, &TCalibrationsValidator::CheckSampleTimeRangeCore);
}

void TCalibrationsValidator::CheckSampleTimeRangeCore(QString &AMsg, bool &AResult)
{
    const int thisYear = QDate::currentDate().year();
    for (int i = 0; i < FNoOfOTUs; ++i) {
        const double time = At(MinTimes, i);
        ReportProgress(i, FNoOfOTUs);
        // No date, or one that is not a number: nothing to check for this taxon.
        if (!(time > 0.0))
            continue;
        // The outgroup test comes first, so a dated outgroup taxon is reported as such whatever
        // its year. Only a date that passes both tests reaches the continue; both failures fall
        // through to the recording below. 1977 itself is accepted.
        if (InOutgroupCluster(i))
            Append(AMsg, OutgroupText);
        else if (time < LowestSampleYear || time > thisYear)
            Append(AMsg,
                   QStringLiteral("Sample times must be values between %1 and %2 but at least one "
                                  "calibration violates this")
                       .arg(LowestSampleYear)
                       .arg(thisYear));
        else
            continue;
        // Recorded as disregarded, not invalid, and the calibration's own flags stay as they are.
        FFailureKinds |= CalibrationFailureDisregarded;
        // The taxon's own date: the list is laid out one entry a taxon.
        if (i < int(FCalibrations.size()) && FCalibrations[size_t(i)])
            FInvalidIndices.push_back(KeyOf(*FCalibrations[size_t(i)]));
        AResult = false;
    }
}

bool TCalibrationsValidator::CheckOutgroupAndRoot(QString &AMsg)
{
    return GuardedPlacementCheck(AMsg, &TCalibrationsValidator::CheckOutgroupAndRootCore);
}

void TCalibrationsValidator::CheckOutgroupAndRootCore(QString &AMsg, bool &AResult)
{
    RequirePrepared();
    const TSimpleTreeNodeArray &nodes = FAdapter->GetNodes();
    // Nodes from FNoOfOTUs upward are the internal ones. What is recorded here is a node index,
    // not a calibration key.
    for (int i = FNoOfOTUs; i < int(nodes.size()); ++i) {
        ReportProgress(i, FNoOfOTUs);
        TSimpleTreeNode *node = nodes[size_t(i)].get();
        const bool isRoot = node == FRoot;
        // An internal node is marked exactly when its subtree holds a taxon
        // of the outgroup cluster.
        const bool holdsOutgroup = isRoot || node->Mark;
        if (!holdsOutgroup || !(At(MinTimes, i) > 0.0 || At(MaxTimes, i) > 0.0))
            continue;
        AResult = false;
        FInvalidIndices.push_back(i);
        FFailureKinds |= CalibrationFailureDisregarded;
        // Assigned, not appended: the text is that of the last offending node, while the indices
        // hold each of them.
        AMsg = isRoot
                   ? QStringLiteral("A calibration refers to the root node and this is not allowed")
                   : OutgroupText;
    }
}

// Looks for one minimum and one maximum anywhere in the list; they may come from different
// entries. With a minimum of 10 in entry 0 and a maximum of 50 in entry 1, it succeeds at entry 1.
bool TCalibrationsValidator::CheckMinMaxPresent(QString &AMsg)
{
    if (FCalibrations.empty()) {
        AMsg = QStringLiteral("No calibrations provided");
        FFailureKinds |= CalibrationFailureInvalid;
        return false;
    }
    bool minSeen = false, maxSeen = false;
    for (int k = 0; k < int(FCalibrations.size()); ++k) {
        TCalibrationTime *c = FCalibrations[size_t(k)];
        if (!c)
            continue;
        minSeen = minSeen || c->MinTime > 0.0;
        maxSeen = maxSeen || c->MaxTime > 0.0;
        if (!(minSeen && maxSeen))
            continue;
        // An earlier entry with both times would already have completed the pair, so this is the
        // first entry that can contradict itself.
        if (c->MinTime > 0.0 && c->MaxTime > 0.0 && c->MinTime > c->MaxTime) {
            AMsg = InvalidCalibration + c->GetDescription();
            FFailureKinds |= CalibrationFailureInvalid;
            c->IsValid = false;
            c->IsSelected = false;
            FInvalidIndices.push_back(k);
            return false;
        }
        // This bit marks success, so a nonzero failure-kinds value does not by itself mean that a
        // check failed.
        FFailureKinds |= CalibrationFailureMinMaxPresent;
        return true;
    }
    AMsg = QStringLiteral(
        "When calibrations are used, at least one minimum time and one maximum time are required");
    FFailureKinds |= CalibrationFailureInvalid;
    return false;
}

// Pushes maxima down and minima up the tree, then compares the two at each internal node. Say a
// node has maximum 50, its child 80 and its grandchild minimum 60: the child's maximum drops to
// 50, the minimum 60 climbs to both, and 50 < 60 fails. The arrays keep the propagated values
// whatever the outcome.
bool TCalibrationsValidator::CheckMinMaxOrder(QString &AMsg)
{
    if (Progress)
        Progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                      QStringLiteral("Validating min/max times"));
    RequirePrepared();
    const TSimpleTreeNodeArray &nodes = FAdapter->GetNodes();
    // Gives every node a slot, so the loops below can index without checks; added slots hold 0,
    // meaning no time.
    MinTimes.resize(nodes.size(), 0.0);
    MaxTimes.resize(nodes.size(), 0.0);
    // Both passes depend on Subtree listing a node before its descendants: forward visits parents
    // first, backward visits children first.
    std::vector<TSimpleTreeNode *> internal;
    for (TSimpleTreeNode *node : TSimpleTreeDataAdapter::Subtree(FRoot))
        if (!node->IsOtu)
            internal.push_back(node);
    // Down: a maximum never exceeds the ancestor's.
    int visited = 0;
    for (TSimpleTreeNode *node : internal) {
        const size_t i = size_t(node->NodeIndex);
        if (node->Ancestor) {
            const double ancestorMax = MaxTimes[size_t(node->Ancestor->NodeIndex)];
            // A node without a maximum stays at 0 and hands none on. Conflicts across it are still
            // found, because minima climb through every internal node.
            if (ancestorMax > 1e-12 && MaxTimes[i] > ancestorMax)
                MaxTimes[i] = ancestorMax;
        }
        ReportProgress(FNoOfOTUs + ++visited, FNoOfOTUs);
    }
    // Up: a minimum is at least every descendant's.
    for (auto it = internal.rbegin(); it != internal.rend(); ++it) {
        TSimpleTreeNode *node = *it;
        double &min = MinTimes[size_t(node->NodeIndex)];
        // The children's minima are final by now. Times set on tips count as well.
        min = std::max({min, MinTimes[size_t(node->Des1->NodeIndex)],
                        MinTimes[size_t(node->Des2->NodeIndex)]});
        ReportProgress(FNoOfOTUs + ++visited, FNoOfOTUs);
    }
    for (TSimpleTreeNode *node : internal) {
        const size_t i = size_t(node->NodeIndex);
        if (MaxTimes[i] > 1e-12 && MaxTimes[i] < MinTimes[i]) {
            AMsg = QStringLiteral(
                "Calibration(s) are invalid. At least one max time calibration is less than "
                "the min time calibration of a descendent node");
            // Stops at the first conflict and records no index, since the clash lies between nodes
            // and not in one calibration.
            FFailureKinds |= CalibrationFailureInvalid;
            return false;
        }
    }
    return true;
}

// Registers a factory instead of an instance, because a validator holds the tree and the failures
// of its own list.
void RegisterCalibrationsValidator()
{
    SetCalibrationsValidatorFactory([] { return std::make_unique<TCalibrationsValidator>(); });
}
