/*
 * Turns inferred ancestral states into a coloured sheet and into plain text. ListAncStates parses
 * the analyzer's state lines, and MostProbableMLState picks one state from them.
 * BuildMostProbableSeqs writes the sites in blocks with a row per node, getting states through a
 * callback, and MostProbableSeqsText makes its text from the CSV form of such a sheet.
 * CurrentSiteText works apart from the sheet and lays out a single site in padded columns.
 */
#include "treewindows/MTreeAncStateExports.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/ResidueColors.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "treecontrol/MTreeBoxTrees.h"

namespace {

constexpr TColorWord Red = ColorWordFromRgb(0xFF0000);
constexpr TColorWord Yellow = ColorWordFromRgb(0xFFFF00);
constexpr TColorWord SiteCyan = ColorWordFromRgb(0xA0E6E2);

// The fields of one CSV line (quotes doubled inside quoted fields).
QStringList CsvFields(const QString &ALine)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < ALine.size(); ++i) {
        const QChar c = ALine[i];
        if (quoted) {
            // Looks one character ahead, so a doubled quote adds one quote and skips its partner:
            // "a""b" yields a"b.
            if (c == QLatin1Char('"') && i + 1 < ALine.size() && ALine[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it. An empty line therefore still gives one empty field,
    // which keeps first() valid in MostProbableSeqsText.
    fields << field;
    return fields;
}

} // namespace

// A false answer can leave AStates holding the entries parsed before a bad line, so callers must
// test the answer before using the list.
bool ListAncStates(const TMLTreeAnalyzer &A, int ANode, int ASite, std::vector<std::pair<QString, double>> &AStates)
{
    AStates.clear();
    QStringList lines;
    try {
        if (!A.GetAncStateProbStrings(ANode, ASite, lines))
            return false;
    } catch (const EVexaError &) {
        return false;
    }
    for (const QString &line : lines) {
        // Splits at the first equals sign: "A = 0.95" gives the state A and the probability 0.95.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return false;
        double p = 0.0;
        if (!TryStrToFloat(line.mid(eq + 1).trimmed(), p))
            return false;
        AStates.emplace_back(line.left(eq).trimmed(), p);
    }
    return !AStates.empty();
}

TAncStateAt MostProbableMLState(const TMLTreeAnalyzer &A, int ANode, int ASite)
{
    std::vector<std::pair<QString, double>> states;
    if (!ListAncStates(A, ANode, ASite, states))
        return {};
    // Nothing is sorted here; the result relies on the analyzer listing the most probable state
    // first.
    return {states.front().first, states.front().second};
}

QStringList AncStateNodeNames(const TTreeBox &T)
{
    QStringList names;
    // Nodes count from 1 and the last one is left out, so the name of node i is at index i - 1.
    for (int i = 1; i <= T.GetNoOfNodes() - 1; ++i) {
        const QString name = T.GetOTUName(i);
        names << (name.isEmpty() ? T.GetInternalNodeLabel(i) : name);
    }
    return names;
}

bool MostProbableSeqsTooLargeForXls(qint64 ASites, qint64 ANodes)
{
    // The 64-bit product matters: 100000 sites by 30000 nodes is 3000000000, which a 32-bit int
    // cannot hold.
    return ASites * ANodes > 1073740000;
}

void BuildMostProbableSeqs(TExcelWrite &W, int ASites, const QStringList &ANames, const TAncStateLookup &AState,
                           const std::function<void(int)> &AProgress)
{
    W.Add(QStringLiteral("Sites with Maximum Probability < 0.9 for any state are shown in yellow"), ExcelNoColor, Yellow);
    W.Add(QStringLiteral("Site"), ExcelNoColor, SiteCyan);
    W.WriteLine();
    // Rounds up so that a partial block still gets its turn: if the block size were 10, 21 sites
    // would give 30 / 10 = 3. No sites give no blocks.
    const int blocks = (ASites + MostProbableSeqsBlock - 1) / MostProbableSeqsBlock;
    const qint64 rows = qint64(blocks) * ANames.size();
    qint64 written = 0;
    for (int b = 0; b < blocks; ++b) {
        const int first = b * MostProbableSeqsBlock + 1;
        const int last = std::min(ASites, first + MostProbableSeqsBlock - 1);
        // The first column holds node names in the rows below, so this cell must be filled or left
        // blank to keep site numbers above their states. The first block uses it for the red
        // legend.
        if (b == 0)
            W.Add(QStringLiteral("Sites with Maximum Probability < 0.5 for any state are shown in red"), ExcelNoColor, Red);
        else
            W.AddBlank();
        for (int s = first; s <= last; ++s)
            W.Add(s, ExcelNoColor, SiteCyan, 90);
        W.WriteLine();
        for (int node = 1; node <= ANames.size(); ++node) {
            W.Add(QString::number(node) + QStringLiteral(". ") + ANames[node - 1]);
            for (int s = first; s <= last; ++s) {
                // The lookup takes a node index from 0 but a site number from 1.
                const TAncStateAt a = AState(node - 1, s);
                if (a.Prob <= 0.0) {
                    W.Add(QStringLiteral("-"));
                    continue;
                }
                const QString letter = a.State.isEmpty() ? QStringLiteral("?") : a.State.left(1);
                // Both limits are exclusive: exactly 0.5 is yellow and exactly 0.9 has no colour.
                W.Add(letter, ExcelNoColor, a.Prob < 0.5 ? Red : a.Prob < 0.9 ? Yellow : ExcelNoColor);
            }
            W.WriteLine();
            // Counts rows over all blocks, so the percentage does not restart with a block: 3 of
            // 12 rows is 25.
            if (AProgress && rows > 0)
                AProgress(int(100 * ++written / rows));
        }
        W.AddBlank();
        W.WriteLine();
    }
}

QStringList MostProbableSeqsText(const TExcelWrite &W, const QStringList &ANames)
{
    int widest = 0;
    for (const QString &n : ANames)
        widest = std::max(widest, int(n.size()));
    QStringList lines;
    for (const QString &line : W.SaveToCsvList()) {
        const QStringList f = CsvFields(line);
        const QString rest = f.mid(1).join(QString());
        // A row with nothing after its first cell becomes an empty line, which keeps the gaps
        // between blocks.
        if (rest.trimmed().isEmpty()) {
            lines << QString();
            continue;
        }
        lines << (f.first() + QLatin1Char(':')).leftJustified(widest + 3, QLatin1Char(' ')) + rest;
    }
    return lines;
}

QStringList CurrentSiteText(int ASite, int ANoOfOTUs, const QStringList &ANames, const QStringList &ANodeNamesGiven,
                            const QStringList &AStateLabels, const std::function<std::vector<double>(int)> &AProbs,
                            const std::function<QString(int)> &AStates)
{
    // The labels select the mode: AProbs is called only when there are some, AStates only when
    // there are none.
    const bool ml = !AStateLabels.isEmpty();
    const int nodes = 2 * ANoOfOTUs - 1;
    // At least 9, one more than the 8 characters of "Node No."; ten taxa give 19 nodes, whose 2
    // digits plus 1 would be too narrow.
    const int K = std::max(int(QString::number(nodes).size()) + 1, 9);
    int N = 0;
    for (const QString &n : ANames)
        N = std::max(N, int(n.size()));
    ++N;
    QStringList lines{QStringLiteral("Inferred Ancestral Sequences at Site ") + QString::number(ASite)};
    QString header = QStringLiteral("Node No.").leftJustified(K) + QStringLiteral("OTU").leftJustified(N);
    if (ml)
        for (const QString &l : AStateLabels)
            header += (QLatin1Char(' ') + l).leftJustified(7);
    else
        header += QStringLiteral(" State");
    lines << header;
    // Skips the taxa and the last node: ten taxa list nodes 11 to 18.
    for (int node = ANoOfOTUs + 1; node <= nodes - 1; ++node) {
        // value() gives an empty string past the end of the list, so a short name list leaves the
        // column blank.
        QString line = QString::number(node).leftJustified(K) + ANames.value(node - 1).leftJustified(N);
        // A node with a given name gets its row without states.
        if (!ANodeNamesGiven.value(node - 1).isEmpty()) {
            lines << line;
            continue;
        }
        if (ml) {
            const std::vector<double> p = AProbs(node);
            for (int s = 0; s < AStateLabels.size(); ++s) {
                // A probability vector shorter than the labels counts as 0 for the rest, which
                // leaves those cells blank.
                const double v = s < int(p.size()) ? p[size_t(s)] : 0.0;
                // Rounding affects only the text; the brackets below follow the unrounded value,
                // so 0.897 appears as [0.90]. With its leading space, a bracketed value fills the
                // 7-character column exactly.
                const QString text = FloatToStrFixed(RoundHalfToEven(v * 100.0) / 100.0, 15, 2);
                QString cell;
                if (v < 0.01)
                    cell = QString();
                else if (v < 0.5)
                    cell = QStringLiteral(" (") + text + QLatin1Char(')');
                else if (v < 0.9)
                    cell = QStringLiteral(" [") + text + QLatin1Char(']');
                else
                    cell = QLatin1Char(' ') + text;
                line += cell.leftJustified(7);
            }
        } else {
            // Added without padding, so any space before the state must come from the callback.
            line += AStates(node);
        }
        lines << line;
    }
    return lines;
}
