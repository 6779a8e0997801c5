/*
 * Turns inferred ancestral states into worksheets and plain text. The builders ask for states
 * through callbacks and write them cell by cell into a TExcelWrite, closing each row with
 * WriteLine. MostProbableSeqsText and ChangesListText run after their builder and re-read the
 * finished sheet through its CSV form, so the text follows whatever the sheet holds. All reading
 * of the likelihood analyzer goes through ListAncStates, on which MostProbableMLState and
 * MLAncStateInMode rest. Sites are 1-based throughout, but node numbering differs between lookups,
 * so a callback made for one builder may not fit another.
 */
#include "treewindows/TreeAncStateExports.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/ResidueColors.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "treecontrol/TreeBox.h"

namespace {

constexpr TColorWord Red = ColorWordFromRgb(0xFF0000);
constexpr TColorWord Yellow = ColorWordFromRgb(0xFFFF00);
constexpr TColorWord SiteCyan = ColorWordFromRgb(0xA0E6E2);

// The fields of one CSV line (quotes doubled inside quoted fields).
QStringList CsvFields(const QString &ALine)
{
    // A small state machine where the comma separates fields only outside quotes. For example
    // a,"b,""c""", gives the three fields a then b,"c" then an empty one.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < ALine.size(); ++i) {
        const QChar c = ALine[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character. The second is skipped,
            // or it would end the field on the next turn; the size test must come before the look
            // ahead.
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
    // The last field has no comma after it and is added here. An empty line therefore still gives
    // one empty field, which lets callers take the first field without a test.
    fields << field;
    return fields;
}

} // namespace

// On a false return the list may still hold the lines parsed before the one that failed, so only a
// true result makes it readable.
bool ListAncStates(const TMLTreeAnalyzer &A, int ANode, int ASite,
                   std::vector<std::pair<QString, double>> &AStates)
{
    AStates.clear();
    QStringList lines;
    try {
        if (!A.GetAncStateProbStrings(ANode, ASite, lines))
            return false;
    } catch (const EVexaError &) {
        // An analyzer error becomes a plain "not known" for this node and site, so a single lookup
        // does not end a whole export.
        return false;
    }
    for (const QString &line : lines) {
        // A line is split at its first equals sign: "A = 0.97" becomes the pair A and 0.97. One
        // line without the sign or without a readable number rejects the whole list.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return false;
        double p = 0.0;
        if (!TryStrToFloat(line.mid(eq + 1).trimmed(), p))
            return false;
        AStates.emplace_back(line.left(eq).trimmed(), p);
    }
    // An empty list counts as failure, which is what allows callers to use front() after a true
    // result.
    return !AStates.empty();
}

// Trusts the order of the list and compares no probabilities. When the list fails, the default
// result carries probability -1, which BuildMostProbableSeqs writes as a dash.
TAncStateAt MostProbableMLState(const TMLTreeAnalyzer &A, int ANode, int ASite)
{
    std::vector<std::pair<QString, double>> states;
    if (!ListAncStates(A, ANode, ASite, states))
        return {};
    return {states.front().first, states.front().second};
}

QStringList AncStateNodeNames(const TTreeBox &T)
{
    QStringList names;
    // The loop stops one short of the node count to leave out the root. Entry i - 1 of the result
    // belongs to node i, and the exports index the names that way.
    for (int i = 1; i <= T.GetNoOfNodes() - 1; ++i) {
        const QString name = T.GetOTUName(i);
        names << (name.isEmpty() ? T.GetInternalNodeLabel(i) : name);
    }
    return names;
}

bool MostProbableSeqsTooLargeForXls(qint64 ASites, qint64 ANodes)
{
    // The product needs 64 bits: 1,000,000 sites by 3,000 nodes is 3,000,000,000, beyond a 32-bit
    // int. At 1,000,000 sites, 1,073 nodes are still within the limit and 1,074 are not.
    return ASites * ANodes > 1073740000;
}

void BuildMostProbableSeqs(TExcelWrite &W, int ASites, const QStringList &ANames,
                           const TAncStateLookup &AState, const std::function<void(int)> &AProgress)
{
    W.Add(QStringLiteral("Sites with Maximum Probability < 0.9 for any state are shown in yellow"),
          ExcelNoColor, Yellow);
    W.Add(QStringLiteral("Site"), ExcelNoColor, SiteCyan);
    W.WriteLine();
    // Division rounded up. 200 sites give (200 + 80) / 81 = 3 blocks, covering sites 1-81, 82-162
    // and 163-200; 0 sites give no block and only the top row is written.
    const int blocks = (ASites + MostProbableSeqsBlock - 1) / MostProbableSeqsBlock;
    const qint64 rows = qint64(blocks) * ANames.size();
    qint64 written = 0;
    for (int b = 0; b < blocks; ++b) {
        const int first = b * MostProbableSeqsBlock + 1;
        const int last = std::min(ASites, first + MostProbableSeqsBlock - 1);
        // The first column of a site header row is otherwise empty, so the first block uses it for
        // the red legend. Later blocks put a blank there to keep the site numbers above their
        // states.
        if (b == 0)
            W.Add(QStringLiteral(
                      "Sites with Maximum Probability < 0.5 for any state are shown in red"),
                  ExcelNoColor, Red);
        else
            W.AddBlank();
        for (int s = first; s <= last; ++s)
            W.Add(s, ExcelNoColor, SiteCyan, 90);
        W.WriteLine();
        for (int node = 1; node <= ANames.size(); ++node) {
            W.Add(QString::number(node) + QStringLiteral(". ") + ANames[node - 1]);
            for (int s = first; s <= last; ++s) {
                // This lookup takes a 0-based node, while the number written in the row label is
                // 1-based.
                const TAncStateAt a = AState(node - 1, s);
                // Covers both a zero probability and the -1 of an unknown state. It has to come
                // before the colour choice, where either value would count as below 0.5 and turn
                // red.
                if (a.Prob <= 0.0) {
                    W.Add(QStringLiteral("-"));
                    continue;
                }
                // Exactly one character goes into each cell, because MostProbableSeqsText later
                // joins the cells without separators and one character must stand for one site. A
                // known probability with no state text becomes a question mark.
                const QString letter = a.State.isEmpty() ? QStringLiteral("?") : a.State.left(1);
                // The limits are strict: exactly 0.5 is yellow and exactly 0.9 is left unfilled.
                W.Add(letter, ExcelNoColor,
                      a.Prob < 0.5   ? Red
                      : a.Prob < 0.9 ? Yellow
                                     : ExcelNoColor);
            }
            W.WriteLine();
            if (AProgress && rows > 0)
                AProgress(int(100 * ++written / rows));
        }
        // A row holding one blank cell separates the blocks; the text form turns it into an empty
        // line.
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
        // Everything after the first field is joined without separators, so the one-letter cells
        // of a node row read as a sequence.
        const QString rest = f.mid(1).join(QString());
        if (rest.trimmed().isEmpty()) {
            lines << QString();
            continue;
        }
        lines << (f.first() + QLatin1Char(':')).leftJustified(widest + 3, QLatin1Char(' ')) + rest;
    }
    return lines;
}

QStringList CurrentSiteText(int ASite, int ANoOfOTUs, const QStringList &ANames,
                            const QStringList &ANodeNamesGiven, const QStringList &AStateLabels,
                            const std::function<std::vector<double>(int)> &AProbs,
                            const std::function<QString(int)> &AStates)
{
    // The presence of state labels alone selects likelihood or parsimony output, so AProbs is
    // called only with labels and AStates only without them.
    const bool ml = !AStateLabels.isEmpty();
    // A rooted tree of n taxa with two children at each interior node has 2n - 1 nodes. With 5
    // taxa that is 9: taxa 1-5, interior nodes 6-8 and the root 9, so the loop below lists 6 to 8.
    const int nodes = 2 * ANoOfOTUs - 1;
    // Width of the number column: the digits plus a space, but at least 9 so that "Node No." keeps
    // a space after it.
    const int K = std::max(int(QString::number(nodes).size()) + 1, 9);
    int N = 0;
    for (const QString &n : ANames)
        N = std::max(N, int(n.size()));
    ++N;
    QStringList lines{QStringLiteral("Inferred Ancestral Sequences at Site ") +
                      QString::number(ASite)};
    QString header =
        QStringLiteral("Node No.").leftJustified(K) + QStringLiteral("OTU").leftJustified(N);
    if (ml)
        for (const QString &l : AStateLabels)
            header += (QLatin1Char(' ') + l).leftJustified(7);
    else
        header += QStringLiteral(" State");
    lines << header;
    for (int node = ANoOfOTUs + 1; node <= nodes - 1; ++node) {
        QString line =
            QString::number(node).leftJustified(K) + ANames.value(node - 1).leftJustified(N);
        // A name given by the user ends the line before any lookup is made for that node. value()
        // yields an empty text past the end of the list, so a short list means unnamed nodes.
        if (!ANodeNamesGiven.value(node - 1).isEmpty()) {
            lines << line;
            continue;
        }
        if (ml) {
            const std::vector<double> p = AProbs(node);
            for (int s = 0; s < AStateLabels.size(); ++s) {
                // Labels beyond the end of the probability list count as 0 and give an empty cell.
                const double v = s < int(p.size()) ? p[size_t(s)] : 0.0;
                // Only the printed number is rounded; the brackets below are chosen from the
                // unrounded value. 0.4996 is printed as 0.50 but still gets round brackets,
                // because it is below 0.5.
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
                // A bracketed cell such as " (0.25)" is exactly 7 characters, the width of the
                // header labels, so empty and unbracketed cells are padded to the same width.
                line += cell.leftJustified(7);
            }
        } else {
            line += AStates(node);
        }
        lines << line;
    }
    return lines;
}

TAncStateAt MLAncStateInMode(const TMLTreeAnalyzer &A, int ANode, int ASite, TAncStateMode AMode)
{
    std::vector<std::pair<QString, double>> states;
    // The mode is tested first, so with no display the analyzer is not asked at all.
    if (AMode == TAncStateMode::None || !ListAncStates(A, ANode, ASite, states))
        return {};
    const double first = states.front().second;
    switch (AMode) {
    // States are joined in list order, and the probability returned is that of the first one, not
    // a sum. A 0.70, G 0.26, C 0.04 gives "AG" with 0.70.
    case TAncStateMode::ShowAll: {
        QString text;
        for (const auto &[state, p] : states)
            if (p >= 0.05)
                text += state;
        return {text, first};
    }
    case TAncStateMode::ShowMost:
        return {states.front().first, first};
    case TAncStateMode::HideAmbiguous:
        if (first >= 0.95)
            return {states.front().first, first};
        // A state that is too uncertain is returned as unknown, with probability -1, so a caller
        // cannot tell it from a failed lookup.
        return {};
    case TAncStateMode::None:
        break;
    }
    return {};
}

// ---- Changes along branches ------------------------------------------------------------

namespace {

// The first three colours fill the cells of the changes list according to the probability of the
// parent's state, with ChangeOther for 0.9 and above.
constexpr TColorWord ChangeBelowHalf = ColorWordFromRgb(0xE6301A);
constexpr TColorWord ChangeBelow90 = ColorWordFromRgb(0xE8FF1A);
constexpr TColorWord ChangeOther = ColorWordFromRgb(0xFAFAFA);
constexpr TColorWord TaxaHeader = ColorWordFromRgb(0xFFD494);
constexpr TColorWord SiteBlue = ColorWordFromRgb(0x94BFFF);
constexpr TColorWord ChangeBorder = ColorWordFromRgb(0x141414);
// The rightwards arrow. ChangesListText searches for this same character to replace it, so the
// sheet and its text form must share the constant.
const QChar Arrow(0x2192);

QString StateOrDash(const TAncStateAt &A)
{
    // Both conditions are needed for a dash. An empty state with a positive probability stays
    // empty and therefore differs from a dash when parent and child are compared.
    return A.State.isEmpty() && A.Prob <= 0.0 ? QStringLiteral("-") : A.State;
}

// Each field padded to the widest of its column plus 3.
QStringList PaddedColumns(const std::vector<QStringList> &ARows)
{
    // Widths are gathered over all rows before any line is built, since a later row can widen a
    // column. Rows may differ in length, so the list of widths grows as longer rows appear.
    std::vector<int> widths;
    for (const QStringList &row : ARows)
        for (int c = 0; c < row.size(); ++c) {
            if (size_t(c) >= widths.size())
                widths.resize(size_t(c) + 1, 0);
            widths[size_t(c)] = std::max(widths[size_t(c)], int(row[c].size()));
        }
    QStringList lines;
    for (const QStringList &row : ARows) {
        QString line;
        for (int c = 0; c < row.size(); ++c)
            line += row[c].leftJustified(widths[size_t(c)] + 3);
        lines << line;
    }
    return lines;
}

} // namespace

std::vector<TChangeBranch> ChangeBranches(const TTreeBox &T)
{
    std::vector<TChangeBranch> branches;
    for (int w = 1; w <= T.GetNoOfNodes() - 1; ++w) {
        const TNode *v = T.Node[w];
        // Branches that start at the root are left out, along with nodes that are missing or have
        // no ancestor.
        if (!v || !v->Anc || v->Anc == T.Root)
            continue;
        branches.push_back({w, v->Anc->Index, v->Name.isEmpty() ? QString::number(w) : v->Name});
    }
    return branches;
}

void BuildChangesList(TExcelWrite &W, int ASites, const std::vector<TChangeBranch> &ABranches,
                      const TAncStateLookup &AChild, const TAncStateLookup &AParent,
                      const std::function<void(int)> &AProgress)
{
    // One column per branch plus the site column. The limit is tested before the first cell is
    // written, so a refused tree leaves the sheet untouched.
    const int columns = int(ABranches.size()) + 1;
    if (columns > TExcelWrite::MaxRowCells)
        throw EVexaError(
            QStringLiteral("The tree has too many branches for one sheet of changes (at most %1).")
                .arg(TExcelWrite::MaxRowCells - 1));
    auto legend = [&](const char *AText, TColorWord AFill) {
        // GetCurrentRow counts from 1 and the cell ranges from 0. The row is noted before
        // WriteLine moves on, then merged across columns 0 to 4.
        const int row = W.GetCurrentRow() - 1;
        W.Add(QLatin1String(AText), ExcelNoColor, AFill);
        W.WriteLine();
        W.MergeCells({0, row, 4, row}, 3, 5);
    };
    legend("Probability of inference < 0.9 (90%)", ChangeBelow90);
    legend("Probability of inference < 0.5 (50%)", ChangeBelowHalf);
    const int headerTop = W.GetCurrentRow() - 1;
    W.Add(QStringLiteral("Taxa"), ExcelNoColor, TaxaHeader);
    for (const TChangeBranch &b : ABranches)
        W.Add(b.Name + Arrow + QString::number(b.Ancestor), ExcelNoColor, TaxaHeader, 90);
    W.WriteLine();
    W.Add(QStringLiteral("Site"), ExcelNoColor, SiteBlue);
    W.WriteLine();
    // After WriteLine the current row is the next one, so subtracting 2 gives the 0-based index of
    // the last row written. On a fresh sheet the legends take rows 0 and 1, the headers rows 2 and
    // 3, and the sites start at row 4.
    const int headerBottom = W.GetCurrentRow() - 2;
    W.DrawBorders({0, headerTop, columns - 1, headerBottom}, ChangeBorder, 4);
    const int firstSiteRow = headerBottom + 1;
    for (int site = 1; site <= ASites; ++site) {
        // Reports every 1000 sites and at the last one. The percentage is computed in 64 bits
        // because 100 * site overflows an int from site 21,474,837 on.
        if (AProgress && (site % 1000 == 0 || site == ASites))
            AProgress(int(qint64(100) * site / ASites));
        W.Add(site, ExcelNoColor, SiteBlue);
        bool changed = false;
        for (const TChangeBranch &b : ABranches) {
            // Both lookups here take the node numbers stored in the branch, which are 1-based,
            // unlike the lookup of BuildMostProbableSeqs.
            const QString child = StateOrDash(AChild(b.Node, site));
            const TAncStateAt parent = AParent(b.Ancestor, site);
            const QString parentText = StateOrDash(parent);
            // The displayed texts are compared, so two unknown states count as no change while an
            // unknown and a known one do. The blank cell keeps the later branches under their
            // headers.
            if (parentText == child) {
                W.AddBlank();
                continue;
            }
            changed = true;
            // An unknown parent has probability -1 and so gets the fill for below 0.5.
            const TColorWord fill = parent.Prob < 0.5   ? ChangeBelowHalf
                                    : parent.Prob < 0.9 ? ChangeBelow90
                                                        : ChangeOther;
            W.Add(parentText + QLatin1Char(' ') + Arrow + QLatin1Char(' ') + child, ExcelNoColor,
                  fill);
        }
        // The site number and blanks are already in the row when it turns out that nothing
        // changed, so RestartRow drops them and the next site reuses the row.
        if (changed)
            W.WriteLine();
        else
            W.RestartRow();
    }
    // When no site changed, this is still the last header row, which lies above firstSiteRow, and
    // no border is drawn.
    const int lastRow = W.GetCurrentRow() - 2;
    if (lastRow >= firstSiteRow)
        W.DrawBorders({0, firstSiteRow, 0, lastRow}, ChangeBorder, 4);
}

QStringList ChangesListText(const TExcelWrite &W)
{
    std::vector<QStringList> rows;
    for (const QString &line : W.SaveToCsvList())
        rows.push_back(CsvFields(QString(line).replace(Arrow, QLatin1Char('>'))));
    return PaddedColumns(rows);
}

// ---- One node, one taxon, every node -----------------------------------------------------

TAncStateAt HighestOfStates(const std::vector<std::pair<QString, double>> &AStates)
{
    // Ties are settled differently from MostProbableMLState, which takes the first entry: for A
    // 0.4, G 0.4, C 0.2 this returns G and that one A.
    TAncStateAt best;
    for (const auto &[state, p] : AStates)
        if (best.State.isEmpty() || p >= best.Prob)
            best = {state, p};
    return best;
}

void BuildNodeMostProbableSeq(
    TExcelWrite &W, int ANode, int ASites,
    const std::function<std::vector<std::pair<QString, double>>(int)> &AStates,
    const std::function<void(int)> &AProgress)
{
    constexpr TColorWord Frame = ColorWordFromRgb(0x21FF21);
    W.Add(QStringLiteral("P < 90%"), ExcelNoColor, Yellow);
    W.WriteLine();
    W.Add(QStringLiteral("P < 50%"), ExcelNoColor, Red);
    W.WriteLine();
    const int frameRow = W.GetCurrentRow() - 1;
    W.Add(QStringLiteral("Different than Infered Parent"));
    W.WriteLine();
    W.MergeCells({0, frameRow, 8, frameRow}, 3, 5);
    W.DrawBorders({0, frameRow, 8, frameRow}, Frame, 4);
    // The blank stands above the site numbers, so the node number heads the column of states.
    W.AddBlank();
    W.Add(ANode);
    W.WriteLine();
    // Filled while the vertical sheet is written, so the horizontal sheet needs no second round of
    // lookups. Position k matches site k as long as each site yields a one-letter state.
    QString sequence;
    for (int site = 1; site <= ASites; ++site) {
        if (AProgress && (site % 1000 == 0 || site == ASites))
            AProgress(int(qint64(100) * site / ASites));
        const TAncStateAt best = HighestOfStates(AStates(site));
        W.Add(site);
        W.Add(best.State, ExcelNoColor,
              best.Prob < 0.5   ? Red
              : best.Prob < 0.9 ? Yellow
                                : ExcelNoColor);
        W.WriteLine();
        sequence += best.State;
    }
    // The cells that follow belong to the new sheet, so the vertical one must be complete by now.
    W.AddWorksheet(QStringLiteral("Horizontal"));
    W.Add(QStringLiteral("Node No."));
    W.Add(QStringLiteral("Most Probable Sequence"));
    W.WriteLine(1);
    W.Add(ANode);
    W.Add(sequence);
    W.WriteLine(1);
}

QStringList StateColumnLabels(const QStringList &ALabels)
{
    QStringList labels = ALabels;
    // Four labels mark nucleotide data. Among the twenty amino acids T is threonine and must stay
    // as it is.
    if (labels.size() == 4)
        for (QString &l : labels)
            if (l == QLatin1String("T"))
                l = QStringLiteral("T/U");
    return labels;
}

void BuildLivingSequence(TExcelWrite &W, const QString &ATaxon, int ASites,
                         const QStringList &AStateLabels,
                         const std::function<std::vector<double>(int)> &AProbs,
                         const std::function<QString(int)> &AState)
{
    constexpr TColorWord RowFill = ColorWordFromRgb(0xEBE5C3);
    const bool ml = !AStateLabels.isEmpty();
    // The site column plus one per label, so 5 for nucleotides; parsimony has just the site and
    // its state. The title is merged over this width.
    const int width = ml ? int(AStateLabels.size()) + 1 : 2;
    W.Add(QStringLiteral("Predicted Living sequence for ") + ATaxon);
    W.WriteLine();
    // The title is addressed as row 0, so the sheet must be empty when this function is called.
    W.MergeCells({0, 0, width - 1, 0}, 3, 5);
    W.BoldCells({0, 0, width - 1, 0});
    W.Add(QStringLiteral("Site #"));
    W.Add(ml ? QStringLiteral("Probability") : QStringLiteral("State"));
    W.WriteLine();
    if (ml) {
        W.AddBlank();
        for (const QString &l : StateColumnLabels(AStateLabels))
            W.Add(l);
        W.WriteLine();
    }
    for (int site = 1; site <= ASites; ++site) {
        const TColorWord fill = site % 2 == 0 ? RowFill : ExcelNoColor;
        W.Add(site, ExcelNoColor, fill);
        if (ml) {
            const std::vector<double> p = AProbs(site);
            for (int s = 0; s < AStateLabels.size(); ++s) {
                // Rounded to four decimals: 0.00006 becomes 0.0001, while 0.00004 becomes exactly
                // 0 and leaves the cell blank. The comparison with 0.0 is exact because the
                // rounded value is a whole number before the division.
                const double r =
                    RoundHalfToEven((s < int(p.size()) ? p[size_t(s)] : 0.0) * 10000.0) / 10000.0;
                if (r == 0.0)
                    W.AddBlank();
                else
                    W.Add(r, ExcelNoColor, fill);
            }
        } else {
            W.Add(AState(site), ExcelNoColor, fill);
        }
        W.WriteLine();
    }
}

QStringList DetailedAncStateText(int ANoOfOTUs, int ASites, const QStringList &AStateLabels,
                                 const std::function<std::vector<double>(int, int)> &AProbs,
                                 const std::function<void(int)> &AProgress)
{
    QStringList lines;
    // The last node below the root: with 5 taxa the loop covers nodes 6 to 8. With fewer than 3
    // taxa it does not run, so the division by last is never reached with 0.
    const int last = 2 * ANoOfOTUs - 2;
    for (int node = ANoOfOTUs + 1; node <= last; ++node) {
        // The percentage is rounded up and counts node numbers from 1, not from the first interior
        // node. With 5 taxa it reports 75, 88 and 100.
        if (AProgress)
            AProgress(int((qint64(100) * node + last - 1) / last));
        lines << QStringLiteral(">Node ") + QString::number(node) + QLatin1Char(' ') +
                     AStateLabels.join(QString());
        for (int site = 1; site <= ASites; ++site) {
            QString line = QString::number(site);
            const std::vector<double> p = AProbs(node, site);
            for (int s = 0; s < AStateLabels.size(); ++s)
                line +=
                    QLatin1Char('\t') +
                    QString::number(
                        RoundHalfToEven((s < int(p.size()) ? p[size_t(s)] : 0.0) * 100.0) / 100.0);
            lines << line;
        }
    }
    return lines;
}
