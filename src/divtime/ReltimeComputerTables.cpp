// The RelTime result tables and the Newick and NEXUS texts of the result tree.
#include "divtime/ReltimeComputer.h"

#include "divtime/NexusWriter.h"
#include "divtime/ReltimeInternals.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaFormat.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace {

const QString Dash = QStringLiteral("-");
const QChar Tab = QLatin1Char('\t');

[[noreturn]] void RaiseNaN()
{
    throw EVexaError(QStringLiteral("A calculated value is NAN (Not a Number)"));
}

// Pads with blanks on the left up to AWidth. Text longer than AWidth is kept whole, so a long
// heading widens its column rather than losing letters.
QString Right(const QString &AText, int AWidth)
{
    return AText.rightJustified(AWidth);
}

// "%16.6f" and the like; a value without a number ends the table.
QString Fixed(double AValue, int ADecimals = 6, int AWidth = 16)
{
    // isfinite turns away infinities as well as NaN, so a division by zero upstream surfaces here
    // instead of as "inf" in a cell.
    if (!std::isfinite(AValue))
        RaiseNaN();
    return FormatFixed(AValue, ADecimals, AWidth);
}

// The sampled-date table's numbers and the Newick lengths.
QString Safe(double AValue, int ADecimals)
{
    if (!std::isfinite(AValue))
        RaiseNaN();
    return FormatDoubleSafe(AValue, ADecimals, 16, false).trimmed();
}

QString Coverage(double AValue)
{
    return Fixed(AValue * 100.0, 2, 13) + QLatin1Char('%');
}

// Blanks and control characters off both ends.
QString TrimControls(const QString &AText)
{
    int first = 0;
    int last = int(AText.size()) - 1;
    // A TAB is below 0x20, so the trailing field separator goes too. On text of blanks alone first
    // passes last and mid gets length 0, which yields an empty string.
    while (first <= last && AText[first].unicode() <= 0x20)
        ++first;
    while (last >= first && AText[last].unicode() <= 0x20)
        --last;
    return AText.mid(first, last - first + 1);
}

// One table line: each field is followed by a TAB except a closing coverage.
class TLine
{
public:
    void Add(const QString &AField) { FText += AField + Tab; }
    void Close(const QString &ACoverage) { FText += ACoverage; }
    const QString &Text() const { return FText; }

private:
    QString FText;
};

// Label column width from the longest text: 10 letters give 15, 20 give 23 and 150 give 100, where
// the longer labels have to be shortened to fit.
int WidthRule(int ALongest)
{
    if (ALongest < 15)
        return 15;
    if (ALongest <= 100)
        return ALongest + 3;
    return 100;
}

int Longest(const QStringList &AList)
{
    int L = 0;
    for (const QString &s : AList)
        L = std::max(L, int(s.size()));
    return L;
}

} // namespace

// ANamesOnly changes how node labels count. With names of 10 letters and a label of 40, the column
// is 40 wide, since WidthRule sees the names alone and the label just sets a lower limit;
// otherwise WidthRule gets 40 and returns 43. A null ALabels leaves the names to decide.
int TReltimeComputer::LabelWidth(const QStringList &ANames, const QStringList *ALabels,
                                 bool ANamesOnly) const
{
    if (ANamesOnly) {
        const int W = WidthRule(Longest(ANames));
        return ALabels ? std::max(W, Longest(*ALabels)) : W;
    }
    return WidthRule(std::max(Longest(ANames), ALabels ? Longest(*ALabels) : 0));
}

// Tips hold the indices below FNoOfOTUs and internal nodes follow, so ALabels starts at the first
// internal node: with 5 taxa, node 7 reads label 2. A missing or empty label becomes a dash, while
// a tip beyond ANames gets an empty string.
QString TReltimeComputer::LabelOf(int i, const QStringList &ANames,
                                  const QStringList *ALabels) const
{
    if (i < FNoOfOTUs)
        return ANames.value(i);
    const int k = i - FNoOfOTUs;
    if (ALabels && k < ALabels->size() && !ALabels->at(k).isEmpty())
        return ALabels->at(k);
    return Dash;
}

namespace {

// The first four fields of a row: label, node number and descendants.
void AddNodeFields(TLine &ALine, const TRelDatreeNode &N, const QString &ALabel, int AWidth)
{
    ALine.Add(FitStringWithEllipsis(ALabel, AWidth));
    ALine.Add(IntToStrWidth(N.index + 1, 6));
    ALine.Add(N.IsOtu() ? Right(Dash, 6) : IntToStrWidth(N.des1->index + 1, 6));
    ALine.Add(N.IsOtu() ? Right(Dash, 6) : IntToStrWidth(N.des2->index + 1, 6));
}

using TRowFields = std::function<void(TLine &, const TRelDatreeNode &)>;

// The header, then one row a node in node order. Every line ends with the
// coverage unless the table leaves it out; then, with ATrim, the header and
// the internal-node lines lose their trailing TAB.
void WriteTable(QStringList &ATable, const TRelDatreeNodeArray &ANodes, int AWidth,
                const std::function<QString(int)> &ALabelOf, const QStringList &AHeader,
                bool ANoCoverage, bool ATrim, const TRowFields &ARow)
{
    // ARow must add its fields in the order and widths of AHeader, because values are matched to
    // headings by position alone.
    TLine header;
    header.Add(FitStringWithEllipsis(QStringLiteral("NodeLabel"), AWidth));
    for (const char *h : {"NodeId", "Des1", "Des2"})
        header.Add(Right(QString::fromLatin1(h), 6));
    for (const QString &h : AHeader)
        header.Add(h);
    if (!ANoCoverage)
        header.Close(Right(QStringLiteral("Data Coverage"), 13));
    ATable << (ANoCoverage && ATrim ? TrimControls(header.Text()) : header.Text());
    for (const auto &node : ANodes) {
        const TRelDatreeNode &N = *node;
        TLine line;
        AddNodeFields(line, N, ALabelOf(N.index), AWidth);
        ARow(line, N);
        if (!ANoCoverage)
            line.Close(N.IsOtu() ? Right(Dash, 13) : Coverage(N.DataCoverage()));
        ATable << (ANoCoverage && ATrim && !N.IsOtu() ? TrimControls(line.Text()) : line.Text());
    }
}

QStringList Headers(std::initializer_list<std::pair<const char *, int>> AFields)
{
    QStringList list;
    for (const auto &f : AFields)
        list << Right(QString::fromLatin1(f.first), f.second);
    return list;
}

} // namespace

// Reuses the caller's list if there is one, so a second export replaces the first rather than
// appending to it. MarkOutgroup has to run before the rows are written: they read N.mark to choose
// which nodes get dashes, and ComputeVariances uses the same flag for nodes whose variance it
// capped.
QStringList &TReltimeComputer::StartTable(std::unique_ptr<QStringList> &ATable)
{
    if (!ATable)
        ATable = std::make_unique<QStringList>();
    else
        ATable->clear();
    MarkOutgroup();
    return *ATable;
}

void TReltimeComputer::GenerateCalibratedDatreeExport(std::unique_ptr<QStringList> &ATable,
                                                      const QStringList &ANames,
                                                      const QStringList &ALabels,
                                                      std::vector<double> AMinTimes,
                                                      std::vector<double> AMaxTimes)
{
    QStringList &table = StartTable(ATable);
    // Short or empty vectors are filled with 0, which the row code reads as no limit and prints as
    // a dash; without this the lookups by node index could run past the end.
    AMinTimes.resize(FNodes.size(), 0.0);
    AMaxTimes.resize(FNodes.size(), 0.0);
    const bool dev = IsDeveloper;
    const auto timeOrDash = [](double t) { return t <= RelTimeZero ? Right(Dash, 16) : Fixed(t); };

    QStringList header;
    if (dev)
        header << Right(QStringLiteral("Orig_RelTime"), 16);
    header << Headers({{"RelTime", 16}, {"StdErr(RelTime)", 16}});
    if (dev)
        header << Right(QStringLiteral("BLen"), 16);
    header << Headers({{"Rate", 16},
                       {"DivTime", 16},
                       {"CI_Lower", 16},
                       {"CI_Upper", 16},
                       {"CI_Lower_No_Constraint", 23},
                       {"CI_Upper_No_Constraint", 23},
                       {"MinTime", 16},
                       {"MaxTime", 16}});
    const auto row = [&](TLine &line, const TRelDatreeNode &N) {
        const int i = N.index;
        const bool tip = N.IsOtu();
        // The root and the outgroup have no times, relative ones included.
        const bool untimed = tip || N.mark;
        // OrigHeights may be shorter than the node list, so the index is tested before use and a
        // missing value prints as a dash.
        if (dev)
            line.Add(untimed || size_t(i) >= OrigHeights.size() ? Right(Dash, 16)
                                                                : Fixed(OrigHeights[size_t(i)]));
        line.Add(untimed ? Right(Dash, 16) : Fixed(N.height()));
        line.Add(untimed ? Right(Dash, 16) : Fixed(std::sqrt(N.Vh())));
        if (dev)
            line.Add(Fixed(N.blen()));
        line.Add(Fixed(N.rate()));
        if (tip || N.mark) {
            for (int width : {16, 16, 16, 23, 23, 16, 16})
                line.Add(Right(Dash, width));
            return;
        }
        const double minTime = AMinTimes[size_t(i)];
        const double maxTime = AMaxTimes[size_t(i)];
        line.Add(Fixed(GetDivTime(i)));
        line.Add(Fixed(CI_Lower(i)));
        line.Add(Fixed(CI_Upper(i)));
        // The unconstrained bound is shown just where a limit exists that could have changed it: a
        // node with a minimum time but no maximum gets the lower value and a dash for the upper
        // one.
        line.Add(minTime <= RelTimeZero ? Right(Dash, 23)
                                        : Fixed(CI_Lower_No_Constraint(i), 6, 23));
        line.Add(maxTime <= RelTimeZero ? Right(Dash, 23)
                                        : Fixed(CI_Upper_No_Constraint(i), 6, 23));
        line.Add(timeOrDash(minTime));
        line.Add(timeOrDash(maxTime));
    };
    WriteTable(
        table, FNodes, LabelWidth(ANames, &ALabels, false),
        [&](int i) { return LabelOf(i, ANames, &ALabels); }, header, NoDataCoverage, true, row);
}

void TReltimeComputer::GenerateRelTimeDatreeExport(std::unique_ptr<QStringList> &ATable,
                                                   const QStringList &ANames,
                                                   const QStringList *ALabels)
{
    QStringList &table = StartTable(ATable);
    const bool dev = IsDeveloper;
    QStringList header = Headers({{"RelTime", 16}, {"CI_Lower", 16}, {"CI_Upper", 16}});
    if (dev)
        header << Right(QStringLiteral("BLen"), 16);
    header << Right(QStringLiteral("Rate"), 16);
    const auto row = [&](TLine &line, const TRelDatreeNode &N) {
        const bool tip = N.IsOtu();
        line.Add(tip || N.mark ? Right(Dash, 16) : Fixed(N.height()));
        // CI_Lower and CI_Upper go through TimeBound, which hands back the node's minh and maxh as
        // they are while TimeFactor is within RelTimeZero of 0.
        line.Add(tip || N.mark ? Right(Dash, 16) : Fixed(CI_Lower(N.index)));
        line.Add(tip || N.mark ? Right(Dash, 16) : Fixed(CI_Upper(N.index)));
        if (dev)
            line.Add(Fixed(N.blen()));
        line.Add(Fixed(N.rate()));
    };
    WriteTable(
        table, FNodes, LabelWidth(ANames, ALabels, false),
        [&](int i) { return LabelOf(i, ANames, ALabels); }, header, NoDataCoverage, true, row);
}

// Table for trees with dated tips, whose sample times come from sampleTime of the nodes
// themselves. Values have 7 decimals, but the bounds and the sample times have 6.
void TReltimeComputer::GenerateSampledDatreeExport(std::unique_ptr<QStringList> &ATable,
                                                   const QStringList &ANames,
                                                   const QStringList &ALabels,
                                                   const std::vector<double> &)
{
    QStringList &table = StartTable(ATable);
    const bool dev = IsDeveloper;
    // Unlike in the calibrated table, the column is left out altogether when no original heights
    // are stored. Header and rows both test withOrig, so they stay in step.
    const bool withOrig = dev && !OrigHeights.empty();
    const auto cell = [](double v, int decimals = 7) { return Right(Safe(v, decimals), 16); };
    const QString dash = Right(Dash, 16);

    QStringList header;
    if (withOrig)
        header << Right(QStringLiteral("Orig_RelTime"), 16);
    header << Headers({{"RelTime", 16}, {"StdErr(RelTime)", 16}});
    if (dev)
        header << Right(QStringLiteral("BLen"), 16);
    header << Headers(
        {{"Rate", 16}, {"DivTime", 16}, {"CI_Lower", 16}, {"CI_Upper", 16}, {"Sample_Time", 16}});
    const auto row = [&](TLine &line, const TRelDatreeNode &N) {
        const int i = N.index;
        const bool tip = N.IsOtu();
        const bool untimedNode = !tip && N.mark;
        if (withOrig)
            line.Add(tip || untimedNode || size_t(i) >= OrigHeights.size()
                         ? dash
                         : cell(OrigHeights[size_t(i)]));
        // A dated tip can sit above height 0, so its height is worth showing; without sample dates
        // the cell gets a dash.
        if (tip)
            line.Add(IsSampled ? cell(N.height()) : dash);
        else
            line.Add(untimedNode ? dash : cell(N.height()));
        line.Add(tip || untimedNode ? dash : cell(std::sqrt(N.Vh())));
        if (dev)
            line.Add(cell(N.blen()));
        line.Add(cell(N.rate()));
        // A tip fills the columns DivTime, CI_Lower and CI_Upper with dashes and then shows its
        // sample time; a timed internal node does the reverse, ending with a dash under
        // Sample_Time.
        if (tip) {
            for (int c = 0; c < 3; ++c)
                line.Add(dash);
            line.Add(N.sampleTime > RelTimeZero ? cell(N.sampleTime, 6) : dash);
        } else if (IsSampled && N.mark) {
            for (int c = 0; c < 4; ++c)
                line.Add(dash);
        } else if (IsSampled) {
            line.Add(cell(GetDivTime(i)));
            line.Add(cell(CI_Lower(i), 6));
            line.Add(cell(CI_Upper(i), 6));
            line.Add(dash);
        }
    };
    WriteTable(
        table, FNodes, LabelWidth(ANames, &ALabels, true),
        [&](int i) { return LabelOf(i, ANames, &ALabels); }, header, NoDataCoverage, false, row);
}

// Builds the text in two steps: first a map from nodes to clade labels, then one walk by
// AppendNewickForm that asks back for tip names, labels and lengths. Without a root the result is
// empty, with no semicolon.
QString TReltimeComputer::GetNewickString(const QStringList &ANames, bool AScaled,
                                          const std::vector<TCladeLabel> &ALabels) const
{
    if (!FRoot)
        return QString();
    // Each label goes to the meeting point of its two taxa; taxa the tree
    // lacks name no node.
    std::map<const TRelDatreeNode *, QString> labels;
    for (const TCladeLabel &c : ALabels) {
        const auto tip = [&](const QString &AName) -> const TRelDatreeNode * {
            const int i = int(ANames.indexOf(AName.trimmed()));
            for (const auto &node : FNodes)
                if (node && node->IsOtu() && node->index == i)
                    return node.get();
            return nullptr;
        };
        const TRelDatreeNode *a = tip(c.TaxonA), *b = tip(c.TaxonB);
        if (!a || !b || a == b || c.Label.trimmed().isEmpty())
            continue;
        // Collects a and its ancestors, then climbs from b to the first node in that set, which is
        // the closest common ancestor. In ((A,B),(C,D)) the pair A and B meets at their own
        // parent, the pair A and C at the root.
        std::set<const TRelDatreeNode *> above;
        for (const TRelDatreeNode *p = a; p; p = p->anc)
            above.insert(p);
        const TRelDatreeNode *meet = b;
        while (meet && !above.count(meet))
            meet = meet->anc;
        // When two entries meet at the same node the first one wins, so the order of ALabels
        // matters.
        if (meet && !labels.count(meet))
            labels[meet] = c.Label.trimmed();
    }
    // TimeFactor can be negative with tip dates, and branch lengths must not turn negative with
    // it.
    const double f = AScaled ? std::fabs(TimeFactor) : 1.0;
    const auto quoted = [](QString AName) {
        // A blank in a shown name stands for the "_" the data has.
        AName.replace(QLatin1Char(' '), QLatin1Char('_'));
        // Newick escapes a quote inside a quoted name by doubling it: a'b is written 'a''b'.
        AName.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + AName + QLatin1Char('\'');
    };
    // Taxon names go bare unless a reader would change them: some readers
    // keep the quotes as part of the name, and then it matches no sequence.
    // A blank goes as the "_" the data has, as in the NEXUS export.
    const auto taxon = [&quoted](const QString &AName) {
        // The underscore is listed because Newick readers turn a bare one into a blank. So
        // Homo_sapiens is quoted, while Homo sapiens goes bare as Homo_sapiens; a TAB or other
        // white space also forces quotes.
        static const QString special = QStringLiteral("():;',[]_");
        for (QChar c : AName)
            if (special.contains(c) || (c.isSpace() && c != QLatin1Char(' ')))
                return quoted(AName);
        return QString(AName).replace(QLatin1Char(' '), QLatin1Char('_'));
    };
    const auto length = [f](const TRelDatreeNode &X, const TRelDatreeNode &D) {
        // A dated tip sits above 0, so its own height is taken off as well.
        double span = X.height() - D.height();
        // Rounding can leave a tiny span, even a negative one, between two internal nodes of equal
        // height; it is written as 0. Branches to tips keep their value.
        if (!D.IsOtu() && std::fabs(span) <= RelTimeZero)
            span = 0.0;
        return Safe(span * f, 7);
    };
    QString text;
    AppendNewickForm(
        FRoot, text, [&](const TRelDatreeNode &N) { return taxon(ANames.value(N.index)); },
        [&](const TRelDatreeNode &X, const TRelDatreeNode &D) {
            // A label follows the closing bracket of its clade and comes before the colon, where
            // Newick expects the name of an internal node.
            const auto label = labels.find(&D);
            return (label == labels.end() ? QString() : quoted(label->second)) + QLatin1Char(':') +
                   length(X, D);
        });
    // The root has no branch above it, so the walk does not call back for it and its label is
    // added here.
    if (const auto label = labels.find(FRoot); label != labels.end())
        text += quoted(label->second);
    return text + QLatin1Char(';');
}

std::unique_ptr<QStringList>
TReltimeComputer::GenerateNexusDatreeExport(const QStringList &ANames, bool AUseTimeFactor,
                                            bool AWriteDataCoverage) const
{
    TNexusWriter writer;
    if (AUseTimeFactor)
        writer.InitWithTimeFactor(FRoot, FNodes, TimeFactor, ANames, FNoOfOTUs);
    else
        writer.Init(FRoot, FNodes, ANames, FNoOfOTUs);
    writer.DivTimeFunc = [this](int i) { return GetDivTime(i); };
    // The first bound is the upper one and the second the lower; swapping them would exchange the
    // ends of the intervals.
    writer.FirstCIFunc = [this](int i) { return CI_Upper(i); };
    writer.SecondCIFunc = [this](int i) { return CI_Lower(i); };
    writer.SetWriteReltimeStdErr(false);
    writer.SetWriteDataCoverage(AWriteDataCoverage);
    return writer.BuildNexus();
}
