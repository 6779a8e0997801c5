/*
 * Holds distances or group means with optional standard errors, and serves them by display
 * position. The kind, sizes, names and values are set first; Initialize then checks their shape
 * and derives the row order, counts and value range that the cell queries rely on. Values stay
 * where they were stored, as a lower triangle or a plain list, while sorting and moving rows
 * change only FOrder, which maps display rows to stored indexes. Group means are computed through
 * the same cell queries and become a new matrix that is initialized in turn.
 */
#include "results/DisplayMatrix.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "results/LegendGenerator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// NaN needs its own test because each ordered comparison with it is false. Anything at or below
// the marker counts as not computed, not just the marker itself.
bool IsInvalid(double AValue)
{
    return AValue <= DisplayMatrixInvalidValue || std::isnan(AValue);
}

} // namespace

// ---- TVS_DisplayMatrix ------------------------------------------------------

TVS_DisplayMatrix::TVS_DisplayMatrix() : FStatusLines({QStringLiteral(" "), QStringLiteral(" ")}) {}

void TVS_DisplayMatrix::DecPrecision()
{
    // Steps past 0 here, or past MaxPrecision in IncPrecision, are ignored.
    if (FPrecision > 0)
        --FPrecision;
}

void TVS_DisplayMatrix::IncPrecision()
{
    if (FPrecision < MaxPrecision)
        ++FPrecision;
}

// ---- Construction and filling ---------------------------------------------

TD_DisplayMatrix::TD_DisplayMatrix() : FLegendGenerator(std::make_unique<TLegendGenerator>()) {}

TD_DisplayMatrix::~TD_DisplayMatrix() = default;

void TD_DisplayMatrix::SetAnalysisOptions(const QStringList &ALines)
{
    FAnalysisOptions = ALines;
}

// The kind must be set before this call, because other kinds return at once and get no taxa. Each
// taxon also gets a blank group name, since in a pairwise matrix FGroupNames is indexed by taxon
// and blank means ungrouped.
void TD_DisplayMatrix::SetNoOfTaxa(int ANoOfTaxa)
{
    if (FDistType != gdPairwise)
        return;
    FNoOfTaxa = std::max(0, ANoOfTaxa);
    for (int i = 0; i < FNoOfTaxa; ++i) {
        FTaxonNames << QString();
        FGroupNames << QString();
    }
}

void TD_DisplayMatrix::SetTaxonName(int AIndex, const QString &AName)
{
    // Too high an index throws, but a negative one is ignored. SetGroupName throws for both.
    if (AIndex > int(FTaxonNames.size()) - 1)
        throw EVexaError(
            QStringLiteral("Error, Attempting to access an index above the number of elements in "
                           "FTaxonNames, set the size first."),
            ErrorCodeUnexpected);
    if (AIndex >= 0)
        FTaxonNames[AIndex] = AName;
}

void TD_DisplayMatrix::SetNoOfGroups(int ANoOfGroups)
{
    FNoOfGroups = std::max(0, ANoOfGroups);
    // In a pairwise matrix the group names belong to the taxa and were sized by SetNoOfTaxa, so
    // only the count is stored.
    if (FDistType == gdPairwise)
        return;
    for (int i = 0; i < FNoOfGroups; ++i)
        FGroupNames << QString();
}

void TD_DisplayMatrix::SetGroupName(int AIndex, const QString &AName)
{
    if (AIndex < 0 || AIndex >= int(FGroupNames.size()))
        throw EVexaError(
            QStringLiteral("Error, Attempting to access an index above the number of elements in "
                           "FGroupNames, set the size first."),
            ErrorCodeUnexpected);
    FGroupNames[AIndex] = AName;
}

void TD_DisplayMatrix::DropLegendGenerator()
{
    FLegendGenerator.reset();
}

// These kinds use FDistMatrix and FStdErrMatrix as triangles; the kinds of IsMeanKind use the
// FMeans and FMeanStdErrs lists, with one entry per group.
bool TD_DisplayMatrix::IsMatrixKind() const
{
    return FDistType == gdPairwise || FDistType == gdBetweenGroupMean ||
           FDistType == gdNetGroupMean;
}

bool TD_DisplayMatrix::IsMeanKind() const
{
    return FDistType == gdOverallMean || FDistType == gdWithinGroupMean;
}

int TD_DisplayMatrix::DataRowCount() const
{
    return FDistType == gdPairwise ? FNoOfTaxa : FNoOfGroups;
}

bool TD_DisplayMatrix::HasGroups() const
{
    if (FDistType != gdPairwise)
        return false;
    return std::any_of(FGroupNames.begin(), FGroupNames.end(),
                       [](const QString &g) { return !g.isEmpty(); });
}

// Guards the unchecked indexing done later. Row i needs at least i entries, as the diagonal is
// never read: three rows of lengths 0, 1 and 2 are enough. Larger containers pass, and standard
// errors are checked only when there are some.
void TD_DisplayMatrix::CheckShape() const
{
    const int rows = DataRowCount();
    const auto fault = [] {
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("The values do not fit the shape of the matrix."), true);
    };
    if (IsMatrixKind()) {
        const auto check = [&](const TDoubleMatrix &M) {
            if (int(M.size()) < rows)
                fault();
            for (int i = 0; i < rows; ++i)
                if (int(M[std::size_t(i)].size()) < i)
                    fault();
        };
        check(FDistMatrix);
        if (!FStdErrMatrix.empty())
            check(FStdErrMatrix);
    } else {
        if (int(FMeans.size()) < rows || (!FMeanStdErrs.empty() && int(FMeanStdErrs.size()) < rows))
            fault();
    }
    if (FGroupNames.size() < rows || (FDistType == gdPairwise && FTaxonNames.size() < rows))
        fault();
}

// Call after all values and names are set. It resets the display order, so an earlier sort or move
// is lost.
void TD_DisplayMatrix::Initialize()
{
    if (!IsMatrixKind() && !IsMeanKind())
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral(
                "Unable to determine the amount of rows and columns that should be shown"),
            true);
    const int rows = DataRowCount();
    FOrder.resize(std::size_t(rows));
    std::iota(FOrder.begin(), FOrder.end(), 0);
    // Must come before the range loops below, which index the values without bounds checks.
    CheckShape();
    FNoStdErr = IsMatrixKind() ? FStdErrMatrix.empty() : FMeanStdErrs.empty();
    // The flag is only raised here, never cleared, so a value the caller has set survives for
    // other kinds.
    if (FDistType == gdBetweenGroupMean || FDistType == gdNetGroupMean || FIsTest)
        FNegativeAllowed = true;
    FNoOfRows = rows;
    // A matrix is square; a list of means has one column, or two when standard errors are present.
    FNoOfCols = IsMatrixKind() ? rows : (FNoStdErr ? 1 : 2);

    FMaxValue = 0;
    // Starts high so that the first admitted value replaces it.
    FMinValue = 2147483647.0;
    // Not-computed values never count, also where negative values are valid.
    const auto admitted = [this](double v) {
        return !IsInvalid(v) && (v >= 0 || FNegativeAllowed);
    };
    if (IsMatrixKind()) {
        for (int i = 1; i < rows; ++i)
            for (int j = 0; j < i; ++j) {
                const double v = FDistMatrix[std::size_t(i)][std::size_t(j)];
                if (admitted(v)) {
                    // The range is one of magnitudes: with negatives allowed, -3 and 2 give a
                    // maximum of 3 and a minimum of 2.
                    FMaxValue = std::max(FMaxValue, std::fabs(v));
                    FMinValue = std::min(FMinValue, std::fabs(v));
                }
            }
    } else {
        for (int i = 0; i < rows; ++i)
            if (admitted(FMeans[std::size_t(i)]))
                FMaxValue = std::max(FMaxValue, std::fabs(FMeans[std::size_t(i)]));
    }
    FIsDataLowerLeft = true;
}

// ---- Queries ----------------------------------------------------------------

double TD_DisplayMatrix::StoredMatrixValue(const TDoubleMatrix &AMatrix, int A, int B) const
{
    // Only the lower triangle is stored, and a changed display order can put the larger index on
    // either side. Both (1, 4) and (4, 1) therefore read [4][1].
    return AMatrix[std::size_t(std::max(A, B))][std::size_t(std::min(A, B))];
}

// Rows and columns count from 1 here, unlike in GetRowName and LowerLeftCell. The diagonal and
// positions out of range return a cell with its default contents.
TD_DisplayMatrix::TCell TD_DisplayMatrix::GetValue(int ARow, int ACol) const
{
    TCell cell;
    if (ARow < 1 || ARow > FNoOfRows)
        return cell;
    if (IsMatrixKind()) {
        if (ARow == ACol || ACol < 1 || ACol > FNoOfRows)
            return cell;
        // The triangle opposite the distances holds the standard errors. With data at the lower
        // left, row 2, column 5 is a standard error and row 5, column 2 a distance.
        cell.IsStdErr = FIsDataLowerLeft ? ARow < ACol : ARow > ACol;
        // The cell keeps its standard-error mark even though there is no value to give.
        if (cell.IsStdErr && FStdErrMatrix.empty())
            return cell;
        // With FOrder {2, 0, 1}, row 2 and column 1 map to stored indexes 0 and 2, so the value
        // comes from [2][0].
        const int a = FOrder[std::size_t(ARow - 1)];
        const int b = FOrder[std::size_t(ACol - 1)];
        cell.Value = StoredMatrixValue(cell.IsStdErr ? FStdErrMatrix : FDistMatrix, a, b);
        cell.Invalid = IsInvalid(cell.Value);
        return cell;
    }
    const std::size_t index = std::size_t(FOrder[std::size_t(ARow - 1)]);
    // Columns 3 and 4 read the same lists as columns 1 and 2.
    if (ACol == 1 || ACol == 3) {
        cell.Value = FMeans[index];
    } else if ((ACol == 2 || ACol == 4) && !FMeanStdErrs.empty()) {
        cell.Value = FMeanStdErrs[index];
        cell.IsStdErr = true;
    } else {
        return cell;
    }
    cell.Invalid = IsInvalid(cell.Value);
    return cell;
}

void TD_DisplayMatrix::GetValue(int ARow, int ACol, double &AValue, bool &AInvalid,
                                bool &AIsStdErr) const
{
    const TCell cell = GetValue(ARow, ACol);
    AValue = cell.Value;
    AInvalid = cell.Invalid;
    AIsStdErr = cell.IsStdErr;
}

// Takes 0-based positions with ARow greater than ACol, and returns the distance whichever triangle
// shows it. For (3, 1) it asks for row 4, column 2, or for row 2, column 4 when the data is at the
// upper right.
TD_DisplayMatrix::TCell TD_DisplayMatrix::LowerLeftCell(int ARow, int ACol) const
{
    return FIsDataLowerLeft ? GetValue(ARow + 1, ACol + 1) : GetValue(ACol + 1, ARow + 1);
}

// Takes a 0-based display row and follows the current order, while GetTaxonName and GetGroupName
// take stored indexes.
QString TD_DisplayMatrix::GetRowName(int ARow) const
{
    if (ARow < 0 || ARow >= int(FOrder.size()))
        return QString();
    const int index = FOrder[std::size_t(ARow)];
    return FDistType == gdPairwise ? FTaxonNames.value(index) : FGroupNames.value(index);
}

// Empty both for an ungrouped taxon and for kinds whose rows are groups themselves.
QString TD_DisplayMatrix::GetGroupOfRow(int ARow) const
{
    if (FDistType != gdPairwise || ARow < 0 || ARow >= int(FOrder.size()))
        return QString();
    return FGroupNames.value(FOrder[std::size_t(ARow)]);
}

QString TD_DisplayMatrix::GetTaxonName(int AIndex) const
{
    return FTaxonNames.value(AIndex);
}

QString TD_DisplayMatrix::GetGroupName(int AIndex) const
{
    return FGroupNames.value(AIndex);
}

QString TD_DisplayMatrix::GetColumnCaption(int ACol) const
{
    if (IsMatrixKind())
        return QString::number(ACol + 1);
    if (ACol == 0)
        return FValueCaption;
    if (ACol == 1)
        return FStdErrCaption;
    return QString();
}

// Reads the stored values directly, as display order cannot change the answer. The size checks let
// it run on a matrix that is only partly filled or not yet initialized.
bool TD_DisplayMatrix::HasInvalidData() const
{
    if (IsMatrixKind()) {
        const int rows = std::min<int>(DataRowCount(), int(FDistMatrix.size()));
        for (int i = 1; i < rows; ++i)
            for (int j = 0; j < i && j < int(FDistMatrix[std::size_t(i)].size()); ++j)
                if (IsInvalid(FDistMatrix[std::size_t(i)][std::size_t(j)]))
                    return true;
        return false;
    }
    if (IsMeanKind())
        return std::any_of(FMeans.begin(), FMeans.end(), IsInvalid);
    return false;
}

// Lets captions depend on the current layout and on missing values; invalid data is searched for
// anew at each request.
std::optional<QVariant> TD_DisplayMatrix::CaptionProperty(const QString &AName) const
{
    if (SameTextAscii(AName, QStringLiteral("isDataLowerLeft")))
        return QVariant(FIsDataLowerLeft);
    if (SameTextAscii(AName, QStringLiteral("HasInvalidData")))
        return QVariant(HasInvalidData());
    return std::nullopt;
}

// ---- Display order ----------------------------------------------------------

void TD_DisplayMatrix::MoveRow(int AFrom, int ATo)
{
    // Positions count from 1, and a move from or to a place outside the list is ignored.
    const int n = int(FOrder.size());
    if (AFrom == ATo || AFrom < 1 || ATo < 1 || AFrom > n || ATo > n)
        return;
    const std::int32_t moved = FOrder[std::size_t(AFrom - 1)];
    FOrder.erase(FOrder.begin() + (AFrom - 1));
    // ATo is the final position in both directions, although the list is one shorter at this
    // point. Moving 1 to 3 in {0, 1, 2, 3} leaves {1, 2, 3} and then gives {1, 2, 0, 3}.
    FOrder.insert(FOrder.begin() + (ATo - 1), moved);
}

void TD_DisplayMatrix::SortOriginal()
{
    std::iota(FOrder.begin(), FOrder.end(), 0);
}

void TD_DisplayMatrix::SortByName()
{
    if (FDistType != gdPairwise)
        return;
    // Starting from the stored order makes the result independent of earlier sorts, and equal
    // names stay in stored order. Sorting by name and then by group gives names in order within
    // each group.
    std::iota(FOrder.begin(), FOrder.end(), 0);
    SortByKeys(FTaxonNames);
}

void TD_DisplayMatrix::SortByGroupName()
{
    // Stable from the current order: within a group the rows stay as they were.
    if (FDistType == gdPairwise)
        SortByKeys(FGroupNames);
}

void TD_DisplayMatrix::SortByKeys(const QStringList &AKeys)
{
    // Keys are indexed by stored taxon number, because that is what FOrder holds. Lowering them
    // once spares doing it in each comparison; blank keys sort first.
    std::vector<QString> keys;
    keys.reserve(std::size_t(FNoOfTaxa));
    for (int i = 0; i < FNoOfTaxa; ++i)
        keys.push_back(AsciiLowerCase(AKeys.value(i)));
    std::stable_sort(FOrder.begin(), FOrder.end(),
                     [&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
}

// ---- Computations -------------------------------------------------------------

double TD_DisplayMatrix::OverallAverage() const
{
    // A plain mean: dividing by the largest value first gives nothing when all are 0.
    double sum = 0;
    long long count = 0;
    for (int i = 1; i < FNoOfRows; ++i)
        for (int j = 0; j < i; ++j) {
            const TCell cell = LowerLeftCell(i, j);
            if (!cell.Invalid) {
                sum += cell.Value;
                ++count;
            }
        }
    // Invalid cells count in neither the sum nor the divisor. Without a single valid pair, as with
    // one row, the average is itself invalid.
    return count > 0 ? sum / double(count) : DisplayMatrixInvalidValue;
}

// Averages the pairwise distances by the groups of their two rows. Net means need both the between
// and the within sums, so both flags are set for them.
TD_DisplayMatrix::TGroupMeans TD_DisplayMatrix::ComputeGroupMeans(TDistType AKind) const
{
    const bool between = AKind == gdBetweenGroupMean || AKind == gdNetGroupMean;
    const bool within = AKind == gdWithinGroupMean || AKind == gdNetGroupMean;
    if (!between && !within)
        throw EVexaError(QStringLiteral("invalid call to GpsAvgItemClick"), ErrorCodeUnexpected);
    TGroupMeans result;
    // Caches each row's group number, with -1 for not looked up yet, so the name search runs once
    // per row.
    std::vector<int> rowGroup(std::size_t(FNoOfRows), -1);
    // Numbers groups by first appearance in display order: rows of groups B, A, B get 0, 1, 0.
    const auto groupNumber = [&](int ARow) {
        int &g = rowGroup[std::size_t(ARow)];
        if (g < 0) {
            const QString name = GetGroupOfRow(ARow);
            g = int(result.GroupNames.indexOf(name));
            if (g < 0) {
                result.GroupNames << name;
                g = int(result.GroupNames.size()) - 1;
            }
        }
        return g;
    };
    // Sums and counts grow as groups appear; both triangles are indexed [u][l], l <= u.
    TDoubleMatrix sums, counts;
    std::vector<double> withinSums, withinCounts;
    // Keeps the four containers at the same number of groups. Each new triangle row is one longer
    // than the last, so row u has room for l from 0 to u.
    const auto grow = [&](int AGroups) {
        while (int(sums.size()) < AGroups) {
            sums.emplace_back(sums.size() + 1, 0.0);
            counts.emplace_back(counts.size() + 1, 0.0);
            withinSums.push_back(0.0);
            withinCounts.push_back(0.0);
        }
    };
    for (int b = 1; b < FNoOfRows; ++b) {
        // Ungrouped rows are skipped before numbering, or they would form a group with an empty
        // name.
        if (GetGroupOfRow(b).isEmpty())
            continue;
        for (int a = 0; a < b; ++a) {
            if (GetGroupOfRow(a).isEmpty())
                continue;
            // Row a is numbered before row b to keep the order of appearance. Both come before the
            // validity test, so a group whose distances are all missing still gets its row in the
            // result.
            const int ga = groupNumber(a);
            const int gb = groupNumber(b);
            grow(int(result.GroupNames.size()));
            const int l = std::min(ga, gb), u = std::max(ga, gb);
            const TCell cell = LowerLeftCell(b, a);
            if (cell.Invalid)
                continue;
            if (l != u && between) {
                sums[std::size_t(u)][std::size_t(l)] += cell.Value;
                counts[std::size_t(u)][std::size_t(l)] += 1;
            } else if (l == u && within) {
                withinSums[std::size_t(u)] += cell.Value;
                withinCounts[std::size_t(u)] += 1;
            }
        }
    }
    const int g = int(result.GroupNames.size());
    grow(g);
    if (within) {
        // A group with one member has no inner pair and keeps the invalid marker.
        result.Within.assign(std::size_t(g), DisplayMatrixInvalidValue);
        for (std::size_t i = 0; i < std::size_t(g); ++i)
            if (withinCounts[i] >= 1)
                result.Within[i] = withinSums[i] / withinCounts[i];
    }
    if (between) {
        result.Matrix.resize(std::size_t(g));
        for (std::size_t i = 0; i < std::size_t(g); ++i) {
            auto &row = result.Matrix[i];
            // The row includes its diagonal entry, which the loop below leaves invalid.
            row.assign(i + 1, DisplayMatrixInvalidValue);
            for (std::size_t j = 0; j < i; ++j) {
                if (counts[i][j] >= 1)
                    row[j] = sums[i][j] / counts[i][j];
                // The net mean takes off half the sum of the two within means, which were
                // completed above: 0.30 between groups, with 0.10 and 0.06 within them, gives 0.30
                // - 0.08 = 0.22.
                if (AKind != gdNetGroupMean)
                    continue;
                // A within mean of 0 (identical sequences) is a value like any
                // other; only a missing one leaves the net mean undefined.
                if (!IsInvalid(row[j]) && !IsInvalid(result.Within[i]) &&
                    !IsInvalid(result.Within[j]))
                    row[j] -= (result.Within[i] + result.Within[j]) * 0.5;
                else
                    row[j] = DisplayMatrixInvalidValue;
            }
        }
    }
    return result;
}

// Builds a separate matrix owned by the caller, with titles and captions copied from this one. It
// gets no standard errors and no legend generator.
std::unique_ptr<TD_DisplayMatrix> TD_DisplayMatrix::NewGroupMeansMatrix(TDistType AKind) const
{
    TGroupMeans means = ComputeGroupMeans(AKind);
    auto data = std::make_unique<TD_DisplayMatrix>();
    data->DropLegendGenerator();
    data->FDataTitle = FDataTitle;
    data->SetAnalysisOptions(FAnalysisOptions);
    data->FValueCaption = FValueCaption;
    data->FStdErrCaption = FStdErrCaption;
    data->FMethodName = FMethodName;
    // The kind must be set before the group count: for a pairwise matrix SetNoOfGroups adds no
    // names, and SetGroupName would then throw.
    data->FDistType = AKind;
    data->SetNoOfGroups(int(means.GroupNames.size()));
    for (int i = 0; i < means.GroupNames.size(); ++i)
        data->SetGroupName(i, means.GroupNames[i]);
    if (AKind == gdWithinGroupMean)
        data->FMeans = std::move(means.Within);
    else
        data->FDistMatrix = std::move(means.Matrix);
    // Comes last, since it checks and measures the names and values moved in above.
    data->Initialize();
    return data;
}

void TD_DisplayMatrix::CollectInvalidPairs(bool &AMore, int &AStartRow, std::vector<int> &ACounts,
                                           QStringList &AList) const
{
    // Counts add up over calls; a vector of another size, such as an empty one on the first call,
    // is restarted at zero.
    if (int(ACounts.size()) != FNoOfRows)
        ACounts.assign(std::size_t(FNoOfRows), 0);
    std::vector<int> local(std::size_t(FNoOfRows), 0);
    QStringList lines;
    bool stopped = false;
    for (int i = std::max(1, AStartRow); i < FNoOfRows && !stopped; ++i) {
        for (int j = 0; j < i; ++j) {
            if (!LowerLeftCell(i, j).Invalid)
                continue;
            // Display positions counted from 1, the larger first, as in "4,2". The pair counts
            // once for each of its two rows.
            lines << QString::number(i + 1) + QLatin1Char(',') + QString::number(j + 1);
            ++local[std::size_t(j)];
            ++local[std::size_t(i)];
            if (lines.size() > 99) {
                AStartRow = i + 1;
                stopped = true;
                break;
            }
        }
    }
    AMore = stopped && AStartRow < FNoOfRows;
    // Moves the start past the last row, so a further call adds no pairs.
    if (!AMore)
        AStartRow = FNoOfRows;
    AList << lines;
    for (std::size_t k = 0; k < local.size(); ++k)
        ACounts[k] += local[k];
}

void TD_DisplayMatrix::AddInvalidPairCounts(const std::vector<int> &ACounts,
                                            QStringList &AList) const
{
    // Prepending from the last row backwards leaves the counts in ascending row order ahead of the
    // pairs already listed. Names are looked up by display row, so the order must not change
    // between collecting and this call.
    for (int i = int(ACounts.size()) - 1; i >= 0; --i)
        if (ACounts[std::size_t(i)] >= 1)
            AList.prepend(QString::number(ACounts[std::size_t(i)]) +
                          QStringLiteral(" invalid distances for [") + QString::number(i + 1) +
                          QStringLiteral("] ") + GetRowName(i));
}
