/*
 * Serves a set of pairwise distances for display, averaging, export and saving. The distances live
 * in the taxa's own rows: the row of one taxon is read at the Id of the other, and the loops here
 * visit a pair once, with the later taxon as the row. Initialize has to run first, as it checks
 * rows and Ids before building the list of displayed taxa and the largest distance. Export runs
 * from ExportDistances through FillUsedDistMatrix to ExportDistanceTable, where a
 * TDistanceTableWriter lays out text lines and, when there is one, a workbook side by side.
 * Display settings are shared through ViewState.
 */
#include "datamodel/InputDistData.h"

#include "datamodel/DataSessionFont.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/DistExportBook.h"
#include "datamodel/DistPack.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/PleaseWait.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/SessionChecks.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaFormat.h"

#include <QBuffer>
#include <QDir>
#include <algorithm>
#include <cmath>

TD_InputDistdata *D_InputDistData = nullptr;

namespace {

constexpr TColorWord MissingFont = 0x0000FF; // red
constexpr TColorWord MissingBack = 0xC0C0C0; // silver

// Divides by 10 until one digit is left: 100 goes to 10 and then to 1, giving 3. Zero gives 1, and
// a minus sign is not counted.
int DigitCount(long long AValue)
{
    int digits = 1;
    for (AValue = std::llabs(AValue); AValue >= 10; AValue /= 10)
        ++digits;
    return digits;
}

// One laid-out distance export: names, values and the options that decide the text.
class TDistanceTableWriter
{
public:
    // Keeps references to the options, names and values, so these must outlive the writer. The
    // widths are worked out once here and shared by both layouts.
    TDistanceTableWriter(const TDistExportOptions &AOptions, const QStringList &ANames,
                         const std::vector<std::vector<double>> &AValues, int ANoOfSelTaxa)
        : FOptions(AOptions), FNames(ANames), FValues(AValues)
    {
        FDecimals = std::clamp(AOptions.DecimalPlaces, 0, 15);
        FNumberWidth = DigitCount(std::max<int>(ANoOfSelTaxa, int(ANames.size())));
        for (const QString &name : ANames)
            FLongestName = std::max<int>(FLongestName, int(name.size()));
        double largest = 0;
        // Missing values take no part, since they print as "?" and would widen the column for
        // nothing.
        for (const auto &row : AValues)
            for (double v : row)
                if (!IsMissing(v))
                    largest = std::max(largest, std::fabs(v));
        // The cap keeps the conversion to an integer in range, even for an infinite value. With a
        // largest value of 12.5 and 4 decimals the width is 2 digits plus 5 for the point and
        // decimals, 7 in all, as in 12.5000. Allowing negative values adds one more for the sign.
        FCellWidth = DigitCount(static_cast<long long>(std::min(largest, 1e17)));
        if (AOptions.ShowNegativeValues)
            ++FCellWidth;
        if (FDecimals != 0)
            FCellWidth += FDecimals + 1;
    }

    // Writes the values either as one line per pair or as a table cut into blocks of columns. Text
    // lines and workbook rows are produced in the same pass, so a change to the layout of one
    // usually has to be made to the other as well.
    QStringList Matrix() const
    {
        TPleaseWait wait;
        wait.SetAction(QStringLiteral("Exporting and Formatting to Excel"));
        wait.SetPercentDone(0);
        wait.Show();
        const int n = int(FNames.size());
        // A table row needs one name cell and n value cells, which may be too many; the pair
        // layout uses three columns whatever n is, so it needs no check.
        if (!FOptions.IsColumnFormat)
            CheckDistExportRowFits(FOptions, 1 + (long long)n);
        const auto book = NewDistExportBook(FOptions, QStringLiteral("Distance Data"));
        const auto rowDone = [&](int ARow) { wait.SetPercentDone(int(100LL * (ARow + 1) / n)); };
        QStringList lines = Preamble();
        if (FOptions.IsColumnFormat) {
            // The name columns are at least as wide as their headings and a blank,
            // so that short names never run the headings together.
            const int width = std::max(FLongestName + 1, 10);
            lines << QString();
            lines << PadRight(QStringLiteral("Species 1"), width) +
                         PadRight(QStringLiteral("Species 2"), width) +
                         PadRight(QStringLiteral("Distance"), FLongestName);
            if (book) {
                book->Add(QStringLiteral("Species 1"));
                book->Add(QStringLiteral("Species 2"));
                book->Add(QStringLiteral("Dist"));
                book->WriteLine(0, 'A');
            }
            // Each pair appears once, with the earlier taxon first: three names give 1-2, 1-3 and
            // 2-3.
            for (int r = 1; r < n; ++r) {
                for (int c = 0; c < r; ++c) {
                    lines << PadRight(FNames[c], width) + PadRight(FNames[r], width) +
                                 Value(Cell(r, c), 0);
                    if (book) {
                        AddName(*book, FNames[c]);
                        AddName(*book, FNames[r]);
                        AddValue(*book, Cell(r, c));
                        book->WriteLine(0, 'A', DecimalFormatMask(FDecimals));
                    }
                }
                rowDone(r);
            }
            return FinishDistExport(book.get(), FOptions, lines);
        }
        lines << QString();
        for (int r = 0; r < n; ++r)
            lines << QStringLiteral("[") + IntToStrWidth(r + 1, FNumberWidth) +
                         QStringLiteral("] #") + SpacesToUnderscores(FNames[r]);
        lines << QString();
        // Zero or less asks for a single block with the full set of columns. The lower bound of 1
        // keeps the loop step above zero.
        const int perBlock =
            FOptions.ColumnsPerBlock > 0 ? FOptions.ColumnsPerBlock : std::max(n, 1);
        // With 5 taxa and 2 columns per block, the blocks cover columns 1-2, 3-4 and 5.
        for (int first = 0; first < n; first += perBlock) {
            const int last = std::min(n, first + perBlock) - 1;
            QString heading =
                QStringLiteral("[") + SpacesString(FNumberWidth + 1) + QLatin1Char(' ');
            // The blank cell stands over the name column, so that the column numbers fall over
            // their values.
            if (book)
                book->AddBlank();
            for (int c = first; c <= last; ++c) {
                heading += IntToStrWidth(c + 1, FCellWidth) + QLatin1Char(' ');
                if (book)
                    book->Add(c + 1);
            }
            lines << heading + QLatin1Char(']');
            if (book)
                book->WriteLine(0, 'A');
            for (int r = 0; r < n; ++r) {
                // Rows that lie wholly on the unused side of the diagonal are left out. In the
                // block for columns 3-4 of 5, lower left starts at row 3 and upper right stops at
                // row 4.
                if (FOptions.IsLowerLeft ? r < first : r > last)
                    continue;
                QString line = QStringLiteral("[") + IntToStrWidth(r + 1, FNumberWidth) +
                               QStringLiteral("]  ");
                if (book)
                    AddName(*book, SpacesToUnderscores(FNames[r]));
                for (int c = first; c <= last; ++c) {
                    // The diagonal is blank in both layouts, the cells below it only in the
                    // upper-right one.
                    const bool blank = c == r || (c < r && !FOptions.IsLowerLeft);
                    if (blank) {
                        line += SpacesString(FCellWidth + 1);
                        if (book)
                            book->AddBlank();
                        // A lower-left row has nothing more past the diagonal and ends there. An
                        // upper-right row has its values there and goes on.
                        if (c == r && FOptions.IsLowerLeft)
                            break;
                        continue;
                    }
                    // Only the lower triangle is filled, so a cell above the diagonal is read with
                    // row and column swapped: row 1, column 3 comes from Cell(2, 0).
                    const double value = c < r ? Cell(r, c) : Cell(c, r);
                    line += Value(value, FCellWidth) + QLatin1Char(' ');
                    if (book)
                        AddValue(*book, value);
                }
                lines << line;
                if (book)
                    book->WriteLine(0, 'A', DecimalFormatMask(FDecimals));
                // Progress is counted in the last block only, so that the percentage does not
                // start again with each block.
                if (last == n - 1)
                    rowDone(r);
            }
            lines << QString();
            if (book)
                book->IncRow(0);
        }
        return FinishDistExport(book.get(), FOptions, lines);
    }

    // Prints one value per name, taken from the first entry of its row. Unlike Matrix, it writes
    // the title line for each output format, even when the title is empty.
    QStringList SingleValues() const
    {
        const auto book = NewDistExportBook(FOptions, QStringLiteral("Distance Data"));
        QStringList lines;
        lines << QStringLiteral("Title: ") + FOptions.Title << QString();
        lines << SpacesString(FLongestName + 1) + QLatin1Char(' ') +
                     PadRight(FOptions.ValueColumnTitle, FCellWidth);
        if (book) {
            book->AddBlank();
            AddName(*book, FOptions.ValueColumnTitle);
            book->WriteLine(0, 'A');
        }
        for (int r = 0; r < FNames.size(); ++r) {
            const auto &row = FValues[std::size_t(r)];
            // The shape check lets the first row be empty, as it is in a lower triangle; that row
            // then prints as missing.
            const double value = row.empty() ? MissingDistanceValue : row[0];
            lines << PadRight(FNames[r], FLongestName + 1) + QLatin1Char(' ') +
                         Value(value, FCellWidth);
            if (book) {
                AddName(*book, FNames[r]);
                if (IsMissing(value))
                    book->Add(QStringLiteral("?"), MissingFont, MissingBack);
                else
                    book->AddP(value, FDecimals);
                book->WriteLine(0, 'A', DecimalFormatMask(FDecimals));
            }
        }
        return FinishDistExport(book.get(), FOptions, lines);
    }

private:
    // Three cases count as missing: the missing marker, a NaN and, unless negative values are
    // asked for, a value below zero. The column width and both outputs rely on this one test, so
    // they agree on what becomes "?".
    bool IsMissing(double AValue) const
    {
        return IsMissingDistance(AValue) || std::isnan(AValue) ||
               (!FOptions.ShowNegativeValues && AValue < 0);
    }
    // Use it only with ACol below ARow: row r is checked to hold r entries, so the diagonal may
    // not exist.
    double Cell(int ARow, int ACol) const { return FValues[std::size_t(ARow)][std::size_t(ACol)]; }
    // An empty text would leave no cell and shift the row.
    static void AddName(TExcelWrite &ABook, const QString &AText)
    {
        if (AText.isEmpty())
            ABook.AddBlank();
        else
            ABook.Add(AText);
    }
    void AddValue(TExcelWrite &ABook, double AValue) const
    {
        if (IsMissing(AValue))
            ABook.Add(QStringLiteral("?"));
        else
            ABook.AddP(AValue, FDecimals);
    }
    QString Value(double AValue, int AWidth) const
    {
        if (IsMissing(AValue))
            return PadRight(QStringLiteral("?"), AWidth);
        return FormatFixed(AValue, FDecimals, AWidth);
    }
    QStringList Preamble() const
    {
        QStringList lines;
        // Format 5 gets a header that states the triangle and the number of taxa, even with an
        // empty title. Other formats get at most a title line.
        if (FOptions.OutputFormat == 5) {
            lines << QStringLiteral("#vexa")
                  << QStringLiteral("!Title: ") + FOptions.Title + QLatin1Char(';')
                  << QStringLiteral("!Format DataType=Distance") +
                         (FOptions.IsLowerLeft ? QStringLiteral(" DataFormat=LowerLeft")
                                               : QStringLiteral(" DataFormat=UpperRight")) +
                         QStringLiteral(" NTaxa=") + QString::number(FNames.size()) +
                         QLatin1Char(';');
        } else if (!FOptions.Title.isEmpty()) {
            lines << QStringLiteral("Title: ") + FOptions.Title;
        }
        return lines;
    }

    const TDistExportOptions &FOptions;
    const QStringList &FNames;
    const std::vector<std::vector<double>> &FValues;
    int FDecimals = 4;
    int FNumberWidth = 1;
    int FLongestName = 0;
    int FCellWidth = 1;
};

} // namespace

TD_InputDistdata::TD_InputDistdata(TVS_DistDataExplorer *AViewState) : FViewState(AViewState) {}

TD_InputDistdata::~TD_InputDistdata() = default;

// Takes the state given to the constructor, then the shared one, then a private one. The private
// one is made on first need, which is why this const method casts its constness away. The choice
// is made anew at each call, so a shared state that appears later takes over from the private one.
TVS_DistDataExplorer &TD_InputDistdata::ViewState() const
{
    if (FViewState)
        return *FViewState;
    if (VS_DistDataExplorer)
        return *VS_DistDataExplorer;
    auto *self = const_cast<TD_InputDistdata *>(this);
    if (!self->FOwnViewState)
        self->FOwnViewState = std::make_unique<TVS_DistDataExplorer>();
    return *self->FOwnViewState;
}

// The order matters: NoOfTaxa is set first because the checks, the display list and the maximum
// loop over it, and the maximum reads rows that must have passed the checks.
void TD_InputDistdata::Initialize()
{
    if (!OtuInfos)
        throw EVexaError(QStringLiteral("The distance data set has no taxa."), ErrorCodeUnexpected);
    NoOfTaxa = OtuInfos->NoOfOtus();
    for (int i = 0; i < NoOfTaxa; ++i) {
        // An Id serves as the column index into the distance rows, so it must lie between 0 and
        // NoOfTaxa - 1. Checking this once here lets the later loops read the rows without
        // testing.
        const TOtuInfo *o = OtuInfos->Otu(i);
        if (!o || !o->DistRow() || o->Id < 0 || o->Id >= NoOfTaxa)
            throw EVexaError(
                QStringLiteral("Taxon %1 of the distance data has no valid distances.").arg(i + 1),
                ErrorCodeUnexpected);
    }
    DispTaxaList = std::make_unique<TLongintList>();
    UpdateDispTaxaList();
    ComputeMaxDistance();
}

// The list holds positions in OtuInfos in rising order. It is a snapshot, so this has to be called
// again after a change to the used or hidden flags or to ShowOnlySelected.
void TD_InputDistdata::UpdateDispTaxaList()
{
    if (!DispTaxaList)
        DispTaxaList = std::make_unique<TLongintList>();
    TVS_DistDataExplorer &vs = ViewState();
    DispTaxaList->Clear();
    if (vs.ShowOnlySelected) {
        for (int i = 0; i < NoOfTaxa; ++i)
            if (OtuInfos->Otu(i)->IsUsed && !OtuInfos->Otu(i)->IsHidden)
                DispTaxaList->Add(i);
        vs.NoOfSelTaxa = DispTaxaList->Count();
        return;
    }
    for (int i = 0; i < NoOfTaxa; ++i)
        DispTaxaList->Add(i);
}

// Maps a displayed row to its taxon: with taxa 0, 2 and 5 listed, row 1 gives taxon 2. A row or
// stored position out of range gives null, which the name, group and used getters turn into an
// empty text or false.
TOtuInfo *TD_InputDistdata::DispOtu(int ARow) const
{
    if (!DispTaxaList || ARow < 0 || ARow >= DispTaxaList->Count())
        return nullptr;
    const int index = DispTaxaList->Items(ARow);
    if (index < 0 || index >= NoOfTaxa)
        return nullptr;
    return OtuInfos->Otu(index);
}

QString TD_InputDistdata::GetDispTaxaName(int ARow) const
{
    const TOtuInfo *o = DispOtu(ARow);
    return o ? o->Name : QString();
}

QString TD_InputDistdata::GetDispTaxaGroupName(int ARow) const
{
    const TOtuInfo *o = DispOtu(ARow);
    return o ? o->GroupName : QString();
}

bool TD_InputDistdata::GetDispTaxaUsed(int ARow) const
{
    const TOtuInfo *o = DispOtu(ARow);
    return o && o->IsUsed;
}

// The row is found by position but the column by Id, so the two numberings may differ. The error
// names i when i is out of range, otherwise j.
double TD_InputDistdata::GetDistance(int i, int j) const
{
    if (i < 0 || j < 0 || i >= NoOfTaxa || j >= NoOfTaxa)
        throw EVexaError(
            QStringLiteral("List index out of bounds (%1)").arg(i < 0 || i >= NoOfTaxa ? i : j),
            ErrorCodeUnexpected);
    return OtuInfos->Otu(i)->DistRow()[OtuInfos->Otu(j)->Id];
}

double TD_InputDistdata::GetDispDistance(int ARow, int ACol, bool &AMissing) const
{
    AMissing = true;
    // Only cells below the diagonal carry a value, so that a pair shows once. AMissing stays true
    // for the rest.
    if (ACol >= ARow)
        return MissingDistanceValue;
    const TOtuInfo *row = DispOtu(ARow);
    const TOtuInfo *col = DispOtu(ACol);
    if (!row || !col)
        return MissingDistanceValue;
    const double d = row->DistRow()[col->Id];
    AMissing = IsMissingDistance(d);
    return d;
}

void TD_InputDistdata::ComputeMaxDistance()
{
    MaxDistance = 0;
    for (int i = 1; i < NoOfTaxa; ++i)
        for (int j = 0; j < i; ++j) {
            const double d = GetDistance(i, j);
            // Skips negative values and also a NaN, for which the comparison is false. With no
            // usable distance the maximum stays 0.
            if (d >= 0)
                MaxDistance = std::max(MaxDistance, d);
        }
}

// Averages over the pairs in which both taxa are used; hidden taxa count too, since only IsUsed is
// looked at. Without a usable pair the result is the missing value, which avoids a division by
// zero.
double TD_InputDistdata::GetOverallMean() const
{
    // A plain sum over count: scaling by the largest distance gives nothing when every distance is
    // 0.
    double sum = 0;
    long long count = 0;
    for (int i = 1; i < NoOfTaxa; ++i) {
        if (!OtuInfos->Otu(i)->IsUsed)
            continue;
        for (int j = 0; j < i; ++j) {
            if (!OtuInfos->Otu(j)->IsUsed)
                continue;
            const double d = GetDistance(i, j);
            if (d >= 0) {
                sum += d;
                ++count;
            }
        }
    }
    return count > 0 ? sum / double(count) : MissingDistanceValue;
}

// Fills only the entries below the diagonal: row i needs room for i values, and anything further
// is left as it was. Rows and columns follow the order of AUsedTaxa, while the source column is
// looked up by Id, so a subset of the taxa packs without gaps.
void TD_InputDistdata::FillUsedDistMatrix(std::vector<std::vector<double>> *AMatrix,
                                          const std::vector<TOtuInfo *> &AUsedTaxa) const
{
    if (!AMatrix || AMatrix->size() < AUsedTaxa.size())
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Caller function did not send enough memory."), true);
    for (std::size_t i = 0; i < AUsedTaxa.size(); ++i) {
        auto &row = (*AMatrix)[i];
        if (row.size() < i)
            RaiseErrorMessage(ErrorCodeUnexpected,
                              QStringLiteral("Caller function did not send enough memory."), true);
        for (std::size_t j = 0; j < i; ++j)
            row[j] = AUsedTaxa[i]->DistRow()[AUsedTaxa[j]->Id];
    }
}

// Works in three steps: number the groups of the used taxa, add each pair once to a within or a
// between sum, then divide by the counts. The net mean is made from both kinds of mean, so its
// AKind switches both on.
std::unique_ptr<TResultsWindowSetupOptions> TD_InputDistdata::ComputeGroupAverages(int AKind) const
{
    const bool within = AKind == gdWithinGroupMean || AKind == gdNetGroupMean;
    const bool between = AKind == gdBetweenGroupMean || AKind == gdNetGroupMean;
    if (!within && !between)
        throw EVexaError(QStringLiteral("Unknown kind of group average (%1).").arg(AKind),
                         ErrorCodeUnexpected);

    std::vector<TOtuInfo *> grouped;
    OtuInfos->GetUsedOtuInfos(grouped, true);
    std::vector<std::int32_t> groupOf(grouped.size(), -1);
    NumberGroups(grouped, groupOf);
    // Group numbers start at 0, so the highest one plus 1 is the number of groups.
    const int g = grouped.empty() ? 0 : *std::max_element(groupOf.begin(), groupOf.end()) + 1;
    if (AKind == gdWithinGroupMean && g < 1)
        RaiseErrorMessage(ErrorCodeTooFewGroups,
                          QStringLiteral("At least one group must be defined and selected."), true);
    if (between && g < 2)
        RaiseErrorMessage(ErrorCodeTooFewGroups,
                          QStringLiteral("At least two groups must be defined and selected."),
                          true);
    // A single group may pass the checks above with just one taxon, which gives no pair to
    // average.
    if (grouped.size() < 2)
        RaiseErrorMessage(ErrorCodeTooFewTaxa,
                          QStringLiteral("At least two taxa need to be selected."), true);

    // Group number of each taxon of this data set, -1 when it takes no part.
    std::vector<int> taxonGroup(std::size_t(NoOfTaxa), -1);
    // Taxa are matched by pointer, because grouped may be a subset and its positions then differ
    // from those in the data set.
    for (std::size_t k = 0; k < grouped.size(); ++k)
        for (int i = 0; i < NoOfTaxa; ++i)
            if (OtuInfos->Otu(i) == grouped[k])
                taxonGroup[std::size_t(i)] = groupOf[k];

    auto result = std::make_unique<TResultsWindowSetupOptions>();
    result->NoOfGroups = g;
    // A group takes its name from its first taxon in grouped.
    for (int k = 0; k < g; ++k)
        for (std::size_t t = 0; t < grouped.size(); ++t)
            if (groupOf[t] == k) {
                result->GroupNames << grouped[t]->GroupName;
                break;
            }
    std::vector<std::vector<double>> betweenSum(static_cast<std::size_t>(g)),
        betweenCount(static_cast<std::size_t>(g));
    for (int a = 0; a < g; ++a) {
        betweenSum[std::size_t(a)].assign(std::size_t(a) + 1, 0.0);
        betweenCount[std::size_t(a)].assign(std::size_t(a) + 1, 0.0);
    }
    std::vector<double> withinSum(std::size_t(g), 0.0), withinCount(std::size_t(g), 0.0);
    for (int i = 1; i < NoOfTaxa; ++i) {
        const int gi = taxonGroup[std::size_t(i)];
        if (gi < 0)
            continue;
        for (int j = 0; j < i; ++j) {
            const int gj = taxonGroup[std::size_t(j)];
            if (gj < 0)
                continue;
            const double d = GetDistance(i, j);
            if (d < 0)
                continue;
            // The sums hold only a lower triangle, so the larger group number has to be the row: a
            // pair from groups 1 and 3 is added to [3][1], whichever taxon comes first.
            const auto a = std::size_t(std::max(gi, gj)), b = std::size_t(std::min(gi, gj));
            if (a != b && between) {
                betweenSum[a][b] += d;
                betweenCount[a][b] += 1;
            } else if (a == b && within) {
                withinSum[a] += d;
                withinCount[a] += 1;
            }
        }
    }
    if (within) {
        // A group without a usable pair, such as one with a single taxon, keeps the missing value.
        result->WithinGroupMeans.assign(std::size_t(g), MissingDistanceValue);
        for (std::size_t a = 0; a < std::size_t(g); ++a)
            if (withinCount[a] >= 1)
                result->WithinGroupMeans[a] = withinSum[a] / withinCount[a];
    }
    // Has to follow the within means, which the net mean subtracts. The diagonal entry of each row
    // stays missing, as a group has no distance between itself and itself.
    if (between) {
        result->BetweenGroupMeans.resize(std::size_t(g));
        for (std::size_t a = 0; a < std::size_t(g); ++a) {
            auto &row = result->BetweenGroupMeans[a];
            row.assign(a + 1, MissingDistanceValue);
            for (std::size_t b = 0; b < a; ++b) {
                if (betweenCount[a][b] >= 1)
                    row[b] = betweenSum[a][b] / betweenCount[a][b];
                if (AKind != gdNetGroupMean)
                    continue;
                // A within mean of 0 (a group of identical sequences) is a value like any other;
                // only a missing one leaves the net mean undefined.
                const double wa = result->WithinGroupMeans[a], wb = result->WithinGroupMeans[b];
                // The net mean is the between mean less the average of the two within means: 0.5
                // with 0.1 and 0.2 gives 0.5 - 0.15 = 0.35. It falls below zero when the groups
                // vary more inside than between each other.
                if (!IsMissingDistance(row[b]) && !IsMissingDistance(wa) && !IsMissingDistance(wb))
                    row[b] -= (wa + wb) / 2;
                else
                    row[b] = MissingDistanceValue;
            }
        }
    }
    result->Caption =
        QStringLiteral("VX") +
        (AKind == gdWithinGroupMean    ? QStringLiteral(": Avg. distance within groups")
         : AKind == gdBetweenGroupMean ? QStringLiteral(": Avg. distance between groups")
                                       : QStringLiteral(": Avg. net distance between groups"));
    return result;
}

// Exports the used taxa, hidden or not, in the order of the data set. A taxon with a group carries
// it in its label: "Chimp" in group "apes" becomes "Chimp_{apes}".
QStringList TD_InputDistdata::ExportDistances(const TDistExportOptions &AOptions) const
{
    QStringList names;
    std::vector<TOtuInfo *> used;
    for (int i = 0; i < NoOfTaxa; ++i)
        if (OtuInfos->Otu(i)->IsUsed)
            used.push_back(OtuInfos->Otu(i));
    std::vector<std::vector<double>> values(used.size());
    for (std::size_t r = 0; r < used.size(); ++r) {
        const TOtuInfo *o = used[r];
        names << (o->GroupName.isEmpty()
                      ? o->Name
                      : o->Name + QStringLiteral("_{") + o->GroupName + QLatin1Char('}'));
        // Row r gets r entries, which is what FillUsedDistMatrix fills and the matrix export asks
        // for.
        values[r].resize(r);
    }
    FillUsedDistMatrix(&values, used);
    return ExportDistanceTable(AOptions, names, values, ViewState().NoOfSelTaxa);
}

// Checks the input before the writer is made, since the writer indexes the rows without testing
// them.
QStringList TD_InputDistdata::ExportDistanceTable(const TDistExportOptions &AOptions,
                                                  const QStringList &ANames,
                                                  const std::vector<std::vector<double>> &AValues,
                                                  int ANoOfSelTaxa)
{
    if (AValues.empty())
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("No Distance Data Given, unable to export"), true);
    if (ANames.isEmpty())
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Names not provided, unable to export"), true);
    const std::size_t need = std::size_t(ANames.size());
    bool shapeOk = AValues.size() >= need;
    // A matrix needs r entries in row r, a single-value export just one, and none in the first
    // row. Row 3 thus needs 3 or 1. Rows beyond the number of names are ignored.
    for (std::size_t r = 0; shapeOk && r < need; ++r)
        shapeOk =
            AValues[r].size() >= (AOptions.IsSingleValueColumn ? std::min<std::size_t>(r, 1) : r);
    if (!shapeOk)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("No Distance Data Given, unable to export"), true);
    const TDistanceTableWriter writer(AOptions, ANames, AValues, ANoOfSelTaxa);
    return AOptions.IsSingleValueColumn ? writer.SingleValues() : writer.Matrix();
}

// Writes the fields one after another without names, so a reader has to take them in exactly this
// order and with the same types. Adding or moving a field changes the format for existing session
// files.
void TD_InputDistdata::SaveSession(const QString &AFileName, const QString &ADataTitle,
                                   const QString &ADataDescription) const
{
    try {
        // DispTaxaList stays null until Initialize or UpdateDispTaxaList makes it, so a data set
        // that was never set up is refused here.
        if (!OtuInfos || !DispTaxaList)
            throw EVexaError(QStringLiteral("The distance data set is not initialised."));
        // Made whole in memory first, so that a failed write leaves the old
        // session file as it was: no half-written file needs marking.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TSessionWriter out(buffer);
        // The same tag opens and closes the data, so a file cut short lacks the closing one.
        out.WriteBytes(QByteArrayLiteral("#VDS"));
        out.WriteInt32(DataSessionVersion);
        out.WriteInt32(SessionPlatformCode);
        out.WriteInt32(DistanceSessionKind);
        out.WriteString(ADataTitle.toUtf8());
        out.WriteString(ADataDescription.toUtf8());
        OtuInfos->WriteToSessionFile(out);
        // The count goes before the positions, so that a reader knows how many follow.
        out.WriteInt32(DispTaxaList->Count());
        for (std::int32_t index : DispTaxaList->Values())
            out.WriteInt32(index);
        const TVS_DistDataExplorer &vs = ViewState();
        out.WriteBool(vs.ShowOnlySelected);
        out.WriteBool(vs.DispGroupNames);
        out.WriteInt32(vs.Precision);
        out.WriteInt32(vs.IntegerPartWidth);
        // The view state keeps the font as one description; it is taken apart here because the
        // session stores name, character set and size as separate fields.
        const TSessionFont font = ParseSessionFont(vs.FontDescription);
        out.WriteString(font.Name.toUtf8());
        out.WriteInt32(font.Charset);
        out.WriteInt32(font.Size);
        out.WriteInt32(0);
        out.WriteBytes(QByteArrayLiteral("#VDS"));
        buffer.close();
        ReplaceFileWith(AFileName, bytes);
    } catch (const EVexaError &E) {
        // Raises the error again with the file name in front and keeps its help context, so that
        // the caller still gets the right help. Other exception types pass through unchanged.
        throw EVexaError(QStringLiteral("Unable to save Distance Data Input Session: \"") +
                             QDir::toNativeSeparators(AFileName) + QStringLiteral("\": ") +
                             E.message(),
                         E.helpContext());
    }
}
