/*
 * Turns Newick text into trees in a TTreeList. The text is first rewritten in stages: line breaks,
 * redundant parentheses and blanks go, support values are marked with a TAB, and bracket comments
 * are dropped. What remains is cut at each semicolon outside quotes, and a parser with one moving
 * cursor reads each piece straight into a tree that the list already holds. The first tree fixes
 * the number of taxa, and without a given name list also their numbering, for the trees after it.
 * Errors in the trees travel as exceptions or through Fail, and both ways end with a cleared list
 * and a message.
 */
#include "datamodel/NewickReader.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"

#include <QFile>
#include <QHash>
#include <cmath>

namespace {

// Marks a support value in the rewritten text, as ":" marks a branch length. ImportCleanText
// removes the text's own TABs first, so any TAB the parser meets was put there by
// MarkSupportValues.
const QChar Tab = QLatin1Char('\t');
const QChar Quote = QLatin1Char('\'');

// What each position of a text is: plain, inside a quoted name (quotes
// included) or inside a comment in square brackets (brackets included).
enum : char
{
    Plain = 0,
    Quoted = 1,
    Comment = 2
};

// One pass in which whichever opens first wins: a "[" inside a quoted name stays Quoted, and a
// quote inside a comment stays Comment. A quote or bracket that is never closed runs to the end of
// the text. Without AWithComments, brackets count as Plain.
std::vector<char> ClassifyText(const QString &AText, bool AWithComments)
{
    const qsizetype len = AText.size();
    std::vector<char> cls(size_t(len), Plain);
    qsizetype i = 0;
    while (i < len) {
        const QChar c = AText[i];
        if (c == Quote) {
            cls[size_t(i++)] = Quoted;
            while (i < len) {
                cls[size_t(i)] = Quoted;
                if (AText[i] == Quote) {
                    // A doubled quote stands for one quote inside the name, so 'a''b' is a single
                    // name and all six of its positions are Quoted.
                    if (i + 1 < len && AText[i + 1] == Quote) {
                        cls[size_t(i + 1)] = Quoted;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (AWithComments && c == QLatin1Char('[')) {
            // Comments do not nest, as the first "]" ends one. In "[a[b]c]" the comment is
            // "[a[b]", and the "]" left over is Plain, which RemoveComments rejects.
            while (i < len) {
                cls[size_t(i)] = Comment;
                if (AText[i++] == QLatin1Char(']'))
                    break;
            }
        } else {
            ++i;
        }
    }
    return cls;
}

// Parentheses around a single item, such as (A) in ((A),(B,C)) or ((A)),
// are dropped; pairs that enclose a comma stay. Both ' and " quote here.
QString RemoveRedundantParentheses(const QString &AText)
{
    // Works in two passes: the first marks quoted positions, so that parentheses and commas inside
    // names do not count, and the second pairs the parentheses. For ((A),(B,C)) the ")" after A
    // finds its "(" at 1 with no comma seen yet, so both go and (A,(B,C)) remains.
    const QString s = TrimBlanks(AText);
    const qsizetype len = s.size();
    std::vector<bool> quoted(size_t(len), false);
    QChar open;
    for (qsizetype i = 0; i < len; ++i) {
        const QChar c = s[i];
        if (open.isNull()) {
            if (c == Quote || c == QLatin1Char('"')) {
                open = c;
                quoted[size_t(i)] = true;
            }
        } else {
            quoted[size_t(i)] = true;
            if (c == open) {
                // A doubled quote does not end the name; the extra ++i steps over its second half,
                // which would otherwise be taken for the closing quote.
                if (i + 1 < len && s[i + 1] == open)
                    quoted[size_t(++i)] = true;
                else
                    open = QChar();
            }
        }
    }
    // The nearest "(" before a ")" is the last one still standing; a comma
    // lies between them when the last comma comes after it.
    std::vector<bool> removed(size_t(len), false);
    std::vector<qsizetype> opens;
    qsizetype lastComma = -1;
    for (qsizetype i = 0; i < len; ++i) {
        if (quoted[size_t(i)])
            continue;
        const QChar c = s[i];
        if (c == QLatin1Char('(')) {
            opens.push_back(i);
        } else if (c == QLatin1Char(',')) {
            lastComma = i;
        } else if (c == QLatin1Char(')')) {
            // With no "(" left to pair, the scan stops. The pairs marked so far are still dropped,
            // and the unpaired ")" stays in the text for the validity check in ImportCleanText.
            if (opens.empty())
                break;
            const qsizetype o = opens.back();
            // A "(" whose pair holds a comma is deliberately left on the stack. A later ")" that
            // reaches it closes an outer pair, which encloses the same comma and must stay as
            // well, so the outcome is the same as if it had been popped.
            if (lastComma < o) {
                removed[size_t(o)] = removed[size_t(i)] = true;
                opens.pop_back();
            }
        }
    }
    QString out;
    out.reserve(len);
    for (qsizetype i = 0; i < len; ++i)
        if (!removed[size_t(i)])
            out += s[i];
    return out;
}

// Classifies without comments, so blanks inside square brackets go too and "[ 95 ]" becomes "[95]"
// before support values are looked for. Only the space character is removed.
QString RemoveBlanksOutsideQuotes(const QString &AText)
{
    const std::vector<char> cls = ClassifyText(AText, false);
    QString out;
    out.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i)
        if (cls[size_t(i)] == Quoted || AText[i] != QLatin1Char(' '))
            out += AText[i];
    return out;
}

bool ParseNumber(const QString &AText, double &AValue)
{
    return TryStrToFloat(AText, AValue);
}

// The text between "[" at AOpen and the next "]" is a number.
bool BracketHoldsNumber(const QString &AText, qsizetype AOpen, qsizetype &AClose)
{
    // AClose is written before the number is tested, so it has a usable position only when the
    // result is true; it is -1 when no "]" follows.
    AClose = AText.indexOf(QLatin1Char(']'), AOpen + 1);
    if (AClose < 0)
        return false;
    double value;
    return ParseNumber(AText.mid(AOpen + 1, AClose - AOpen - 1), value);
}

// The characters that end whatever follows a taxon or clade. ReadBranchInfo stops on them without
// consuming them, because ParseRoot decides by them whether a clade goes on or closes.
bool IsBranchInfoEnd(QChar c)
{
    return c == QLatin1Char(')') || c == QLatin1Char(',') || c == QLatin1Char(';');
}

// Turns the support values of the text into TAB-marked numbers, in the first
// form that applies. True when one applied.
bool MarkSupportValues(QString &AText)
{
    // Three forms are tried in order: colon, bracket, plain. The first that fits rewrites the text
    // and the others are not tried. The classes match only the text as passed in, so callers must
    // classify again afterwards.
    std::vector<char> cls = ClassifyText(AText, true);
    const qsizetype len = AText.size();

    // Colon form: only clades carry ":" values.
    bool cladeColon = false;
    // A single colon that does not directly follow a clade's ")" is enough to make all colons
    // branch lengths. In ((A,B):95,C); the only colon follows ")", so 95 is a support value; in
    // ((A,B):95,C:2); both numbers are lengths.
    bool otherColon = false;
    for (qsizetype i = 1; i < len; ++i) {
        if (AText[i] != QLatin1Char(':') || cls[size_t(i)] != Plain)
            continue;
        if (AText[i - 1] == QLatin1Char(')') && cls[size_t(i - 1)] == Plain)
            cladeColon = true;
        else
            otherColon = true;
    }
    if (cladeColon && !otherColon) {
        for (qsizetype i = 0; i < len; ++i)
            if (AText[i] == QLatin1Char(':') && cls[size_t(i)] == Plain)
                AText[i] = Tab;
        return true;
    }

    // Bracket form: a number in brackets after a clade's ")". Brackets that
    // hold anything else stay comments.
    std::vector<qsizetype> supportBrackets;
    // From each clade's ")" the scan runs to the next plain comma or ")", so a length may stand
    // before the bracket: in ((A,B):0.1[95],C:0.2); the 95 is found behind 0.1. As each scan ends
    // at the next ")", the positions are collected in ascending order without repeats, which the
    // rewriting below relies on.
    for (qsizetype i = 0; i < len; ++i) {
        if (AText[i] != QLatin1Char(')') || cls[size_t(i)] != Plain)
            continue;
        for (qsizetype j = i + 1; j < len; ++j) {
            const QChar c = AText[j];
            if (cls[size_t(j)] == Plain && (c == QLatin1Char(',') || c == QLatin1Char(')')))
                break;
            qsizetype close;
            if (c == QLatin1Char('[') && cls[size_t(j)] == Comment &&
                BracketHoldsNumber(AText, j, close)) {
                supportBrackets.push_back(j);
                j = close;
            }
        }
    }
    if (!supportBrackets.empty()) {
        QString out;
        out.reserve(len);
        size_t next = 0;
        // Replaces each noted bracket pair by a TAB and its content, so ":0.1[95]" becomes ":0.1",
        // TAB, "95". The other brackets are copied as they are and fall to RemoveComments later.
        for (qsizetype i = 0; i < len; ++i) {
            if (next < supportBrackets.size() && supportBrackets[next] == i) {
                out += Tab;
                const qsizetype close = AText.indexOf(QLatin1Char(']'), i + 1);
                out += AText.mid(i + 1, close - i - 1);
                i = close;
                ++next;
            } else {
                out += AText[i];
            }
        }
        AText = out;
        return true;
    }

    // Plain form: a number directly after a clade's ")".
    bool plain = false;
    // Clades followed by ":" have a length but no support value and are passed over. A digit
    // settles that this form applies; anything else after ")" settles that it does not, and the
    // text stays unchanged.
    for (qsizetype i = 0; i + 1 < len; ++i) {
        if (AText[i] != QLatin1Char(')') || cls[size_t(i)] != Plain)
            continue;
        const QChar next = AText[i + 1];
        if (next.isDigit()) {
            plain = true;
            break;
        }
        if (next != QLatin1Char(':'))
            break;
    }
    if (!plain)
        return false;
    QString out;
    out.reserve(len + len / 8);
    // Only a TAB is inserted, the digits stay: ")95:0.1" becomes ")", TAB, "95:0.1", which
    // ReadBranchInfo then reads as support 95 and length 0.1.
    for (qsizetype i = 0; i < len; ++i) {
        out += AText[i];
        if (AText[i] == QLatin1Char(')') && cls[size_t(i)] == Plain && i + 1 < len &&
            AText[i + 1].isDigit())
            out += Tab;
    }
    AText = out;
    return true;
}

// Comments outside quoted names are dropped; false for an unpaired bracket.
bool RemoveComments(QString &AText)
{
    // AText is replaced only on success. It must run after MarkSupportValues, since support values
    // in brackets would be dropped here as comments.
    const std::vector<char> cls = ClassifyText(AText, true);
    QString out;
    out.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (cls[size_t(i)] == Comment) {
            if (c == QLatin1Char('[')) {
                // This finds the same "]" at which ClassifyText ended the comment, so the jump
                // lands on the comment's last character and the loop goes on with the text behind
                // it.
                const qsizetype close = AText.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0)
                    return false;
                i = close;
            }
            continue;
        }
        if (cls[size_t(i)] == Plain && c == QLatin1Char(']'))
            return false;
        out += c;
    }
    AText = out;
    return true;
}

// ACls must come from ClassifyText for exactly this AText, because the two are indexed in
// parallel. Returns -1 when AChar does not occur from AFrom on.
qsizetype IndexOutsideQuotes(const QString &AText, const std::vector<char> &ACls, QChar AChar,
                             qsizetype AFrom)
{
    for (qsizetype i = AFrom; i < AText.size(); ++i)
        if (AText[i] == AChar && ACls[size_t(i)] == Plain)
            return i;
    return -1;
}

} // namespace

TNewickReader::TNewickReader(TTreeList &AList, const QStringList *ANameList, const TAskYesNo &AAsk,
                             const std::function<void(int)> &AProgress)
    : FList(AList), FNameList(ANameList), FAsk(AAsk), FProgress(AProgress)
{
}

QString TNewickReader::MissingSemicolonCaption()
{
    return QStringLiteral("Semicolon Missing");
}

QString TNewickReader::MissingSemicolonText()
{
    return QStringLiteral(
        "While reading in your newick tree file we noticed it did not terminate with a "
        "semicolon as the newick standard requires.\r\n"
        "This could indicate a corrupted file, would you like to continue?");
}

QString TNewickReader::EmptyTextMessage()
{
    return QStringLiteral(
        "The newick tree file you specified was empty.  Please check that your tree "
        "file is valid.");
}

// Clears the list as well as keeping the message, because trees are added before they are parsed
// and a failure would otherwise leave a half-filled one behind. Returning false lets callers write
// "return Fail(...)".
bool TNewickReader::Fail(const QString &AMessage)
{
    FError = AMessage;
    FList.Clear();
    return false;
}

// Blank text raises EVexaError to the caller, since that check stands before the try block; other
// problems give false with the reason in FError. When the question about a missing semicolon is
// declined, the list keeps its former trees, because it is cleared only afterwards.
bool TNewickReader::Import(const QString &ANewickText)
{
    FError.clear();
    if (TrimBlanks(ANewickText).isEmpty())
        throw EVexaError(EmptyTextMessage());
    QString text = ANewickText;
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    text = RemoveRedundantParentheses(text);
    // The divisor for the progress percentage: each "(" left now normally becomes one parsed
    // clade. Parentheses in names or comments count too, in which case the percentage ends below
    // 100.
    FOpenCount = int(text.count(QLatin1Char('(')));
    if (!text.contains(QLatin1Char(';'))) {
        // Without a function to ask, the answer counts as no. After a yes the semicolon is added,
        // because the loop over the trees recognises a tree only by its end mark.
        if (!FAsk || !FAsk(MissingSemicolonCaption(), MissingSemicolonText())) {
            FError = QStringLiteral("The tree text does not end with a semicolon.");
            return false;
        }
        text += QLatin1Char(';');
    }
    FList.Clear();
    try {
        return ImportCleanText(text);
    } catch (const EVexaError &E) {
        return Fail(E.message());
    } catch (const std::bad_alloc &) {
        // std::bad_alloc has to be caught ahead of std::exception, its base class, or this message
        // could not be reached.
        return Fail(QStringLiteral("There is not enough memory to read the tree."));
    } catch (const std::exception &E) {
        return Fail(
            QStringLiteral("The tree could not be read: %1").arg(QString::fromUtf8(E.what())));
    }
}

bool TNewickReader::ImportCleanText(QString AText)
{
    // Takes its own copy of the text and rewrites it step by step. TABs go first to free the
    // character as a marker, and blanks go before MarkSupportValues, which expects a plain support
    // value directly behind ")".
    AText.remove(Tab);
    AText = RemoveBlanksOutsideQuotes(AText);
    if (!IsValidNewickText(AText))
        return Fail(
            QStringLiteral("The tree text is not valid Newick: its parentheses do not pair up, "
                           "or a clade has only one member."));
    FList.MaxStats = 0.0;
    // Text that contains either of these tags gets no support values at all; its brackets, the
    // tags included, are then dropped as comments.
    if (!AText.contains(QStringLiteral("[GeneDuplication]")) &&
        !AText.contains(QStringLiteral("[Speciation]"))) {
        if (MarkSupportValues(AText))
            FList.StatsName = QStringLiteral("Unknown");
    }
    if (!RemoveComments(AText))
        return Fail(QStringLiteral("The tree text has a square bracket without its partner."));
    // Marking and comment removal have shifted the positions, so the text is classified afresh.
    // AText does not change after this point, which lets the same classes serve the taxon count
    // and the search for semicolons.
    std::vector<char> cls = ClassifyText(AText, false);
    const qsizetype firstSemicolon = IndexOutsideQuotes(AText, cls, QLatin1Char(';'), 0);
    if (firstSemicolon < 0)
        return Fail(QStringLiteral("The tree text does not end with a semicolon."));
    // Colons that were really support values are TABs by now, so any colon still found means
    // lengths. The answer holds for all trees of the text.
    FHasLengths = IndexOutsideQuotes(AText, cls, QLatin1Char(':'), 0) >= 0;
    // -1.0 stands for a text without support values. With them the maximum starts at 0.0, and
    // ReadBranchInfo raises it as it meets larger ones.
    if (FList.MaxStats < 1e-11)
        FList.MaxStats = AText.contains(Tab) ? 0.0 : -1.0;

    // The taxa of the first tree: every "(" or "," that a name follows.
    int n = 0;
    // In ((A,B),C); the first "(" is followed by another "(" and does not count; "(A", ",B" and
    // ",C" do, which gives 3. Reading AText[i + 1] stays in range because i ends before the
    // semicolon.
    for (qsizetype i = 0; i < firstSemicolon; ++i) {
        const QChar c = AText[i];
        if (cls[size_t(i)] == Plain && (c == QLatin1Char('(') || c == QLatin1Char(',')) &&
            AText[i + 1] != QLatin1Char('('))
            ++n;
    }
    if (n <= 1)
        return Fail(QStringLiteral("A tree needs at least two taxa."));
    FNoOfOTUs = n;

    qsizetype start = 0;
    int treeIndex = 0;
    while (true) {
        const qsizetype semicolon = IndexOutsideQuotes(AText, cls, QLatin1Char(';'), start);
        if (semicolon < 0)
            break;
        // T keeps its semicolon, which the parser uses as an end mark. Text in front of the first
        // "(" is cut, so "t1=(A,B);" is read as "(A,B);". Whatever follows the last semicolon is
        // ignored.
        QString T = AText.mid(start, semicolon - start + 1);
        start = semicolon + 1;
        const qsizetype open = T.indexOf(QLatin1Char('('));
        if (open > 0)
            T.remove(0, open);
        if (!ParseTree(T, treeIndex))
            return false;
        ++treeIndex;
    }
    if (treeIndex == 0)
        return Fail(QStringLiteral("The text holds no tree."));
    PostPass();
    return true;
}

namespace {

// The state of reading one tree's text.
class TTreeTextParser
{
public:
    TTreeTextParser(const QString &T, TTreeList &AList, TTreeData &ATree,
                    const QStringList *ANameList, QHash<QString, int> &AKnownNames, bool AFirstTree)
        : s(T), len(T.size()), FList(AList), FTree(ATree), FNameList(ANameList),
          FKnownNames(AKnownNames), FFirstTree(AFirstTree), n(ATree.NoOfOTUs()),
          FSeen(size_t(n), false)
    {
        // Runs backwards because a later insert replaces an earlier one, so the first position of
        // a repeated name wins: for A, B, A the name A is looked up as 0.
        if (FNameList)
            for (int i = FNameList->size() - 1; i >= 0; --i)
                FNameListIndex.insert((*FNameList)[i], i);
    }

    // The node number of the root clade; raises EVexaError on bad text.
    int ParseRoot(const std::function<void()> &ACladeDone);
    void ReadRootLabel();
    int TaxaRead() const { return FTaxa; }
    int CladesMade() const { return k; }

private:
    // Being noreturn, it can also end a function that must return a value, as in ReadQuoted.
    // TNewickReader::Import catches the exception and turns it into a failed import.
    [[noreturn]] void Bad(const QString &AWhat) const
    {
        throw EVexaError(QStringLiteral("The tree text is not valid Newick: %1.").arg(AWhat));
    }
    QString ReadQuoted();
    int ParseTaxon();
    void ReadBranchInfo(int ANode);
    int MakeNode(int A, int B);

    // Refers to the caller's string, which must outlive the parser.
    const QString &s;
    const qsizetype len;
    // The one cursor shared by all reading methods; each starts where the one before stopped, so
    // their order of calls matters.
    qsizetype pos = 0;
    TTreeList &FList;
    TTreeData &FTree;
    const QStringList *FNameList;
    // Belongs to the reader and is shared by the parsers of all trees: the first tree fills it
    // when no name list is given, later trees look their taxa up in it.
    QHash<QString, int> &FKnownNames;
    QHash<QString, int> FNameListIndex;
    const bool FFirstTree;
    // Must stay declared before FSeen, whose size is taken from it during construction.
    const int n;
    int k = 0;
    int FTaxa = 0;
    std::vector<bool> FSeen;
};

// Expects pos on the opening quote and leaves it just behind the closing one. Each doubled quote
// yields a single one, so 'it''s' reads as it's.
QString TTreeTextParser::ReadQuoted()
{
    QString text;
    ++pos;
    while (pos < len) {
        if (s[pos] == Quote) {
            if (pos + 1 < len && s[pos + 1] == Quote) {
                text += Quote;
                pos += 2;
                continue;
            }
            ++pos;
            return text;
        }
        text += s[pos++];
    }
    Bad(QStringLiteral("a quoted name is not closed"));
}

// Returns the taxon's node number, from 0 to n - 1, and leaves pos on the character behind the
// name. Unquoted names are stripped of invalid characters at once; quoted ones are kept as
// written.
int TTreeTextParser::ParseTaxon()
{
    if (pos >= len)
        Bad(QStringLiteral("the tree ends early"));
    QString name;
    if (s[pos] == Quote) {
        name = ReadQuoted();
    } else {
        const qsizetype start = pos;
        while (pos < len) {
            const QChar c = s[pos];
            if (c == QLatin1Char(':') || c == Tab || c == QLatin1Char(',') ||
                c == QLatin1Char(')') || c == QLatin1Char(';') || c == QLatin1Char('(') ||
                c == Quote)
                break;
            ++pos;
        }
        name = s.mid(start, pos - start);
        StripInvalidChars(name);
    }
    if (TrimBlanks(name).isEmpty())
        Bad(QStringLiteral("a taxon has no name"));

    // The number comes from the name list if there is one, else from the order of appearance in
    // the first tree, else from that tree's names. After ((A,B),C); a later (C,(A,B)); gets the
    // numbers 2, 0 and 1, so a number means the same taxon in every tree.
    int number = -1;
    if (FNameList) {
        auto found = FNameListIndex.constFind(name);
        if (found == FNameListIndex.constEnd()) {
            // A quoted name is looked up first as written and only then in its stripped form, in
            // which the list may hold it.
            StripInvalidChars(name);
            found = FNameListIndex.constFind(name);
        }
        if (found == FNameListIndex.constEnd())
            throw EVexaError(
                QStringLiteral("The taxon %1 of the tree is not among the given taxa.").arg(name));
        number = found.value();
        // The list may be longer than the tree. Numbers from n on belong to clades, and FSeen has
        // only n entries, so with 3 taxa a name at position 4 of the list cannot be used.
        if (number >= n)
            throw EVexaError(
                QStringLiteral("The taxon %1 is numbered beyond the %2 taxa of the tree.")
                    .arg(name)
                    .arg(n));
        FList.SetOTUName(number, name);
    } else if (FFirstTree) {
        if (FTaxa >= n)
            Bad(QStringLiteral("the tree has more taxa than it seemed to have"));
        if (FKnownNames.contains(name))
            throw EVexaError(
                QStringLiteral("The taxon name %1 occurs twice in the tree.").arg(name));
        number = FTaxa;
        FKnownNames.insert(name, number);
        FList.SetOTUName(number, name);
    } else {
        const auto found = FKnownNames.constFind(name);
        if (found == FKnownNames.constEnd())
            throw EVexaError(
                QStringLiteral("The taxon %1 is not in the first tree of the text.").arg(name));
        number = found.value();
    }
    // Catches repeats with a name list and in later trees; in a first tree without a list the
    // check against FKnownNames has already refused them.
    if (FSeen[size_t(number)])
        throw EVexaError(QStringLiteral("The taxon name %1 occurs twice in the tree.").arg(name));
    FSeen[size_t(number)] = true;
    ++FTaxa;
    return number;
}

// Reads what follows a taxon or clade: lengths, support values and quoted labels, in whatever
// order they come. Stops on the ",", ")" or ";" behind them.
void TTreeTextParser::ReadBranchInfo(int ANode)
{
    if (pos >= len)
        Bad(QStringLiteral("the tree ends early"));
    while (pos < len && !IsBranchInfoEnd(s[pos])) {
        const QChar c = s[pos];
        if (c == Quote) {
            if (ANode < n)
                Bad(QStringLiteral("a quoted label follows a taxon name"));
            // Clades are numbered from n while their labels are numbered from 0: with 4 taxa, node
            // 5 has label 1.
            FList.SetInternalNodeLbl(ANode - n, ReadQuoted());
        } else if (c == QLatin1Char(':') || c == Tab) {
            const bool length = c == QLatin1Char(':');
            const qsizetype start = ++pos;
            // A number ends at the other kind of marker as well, so TAB, "95:0.1" gives two values
            // and not one unreadable one.
            while (pos < len && !IsBranchInfoEnd(s[pos]) &&
                   s[pos] != (length ? Tab : QLatin1Char(':')) && s[pos] != Quote)
                ++pos;
            const QString number = s.mid(start, pos - start);
            double value;
            if (!ParseNumber(number, value))
                throw EVexaError(QStringLiteral("The %1 \"%2\" in the tree is not a number.")
                                     .arg(length ? QStringLiteral("branch length")
                                                 : QStringLiteral("support value"),
                                          number));
            if (length) {
                FTree.SetBLen(ANode, value);
            } else {
                FTree.SetStats(ANode, value);
                // Only values written with a decimal point raise the maximum, to 1 or to the next
                // power of ten: 0.87 gives 1, 87.5 gives 100. MaxStats is at least 0 here, so the
                // logarithm gets positive values only.
                if (number.contains(QLatin1Char('.')) && value > FList.MaxStats)
                    FList.MaxStats =
                        value < 1.0 ? 1.0 : std::pow(10.0, std::ceil(std::log10(value)));
            }
        } else {
            // Other characters, such as those of an unquoted clade label, are skipped without
            // being stored.
            ++pos;
        }
    }
}

// Joins two nodes into the next clade and returns its number: with 3 taxa the first clade is 3 and
// the root 4. A binary tree of n taxa has n - 1 clades, hence the limit. Children exist before
// their parent, so their numbers are lower.
int TTreeTextParser::MakeNode(int A, int B)
{
    if (k >= n - 1)
        Bad(QStringLiteral("a tree has more clades than the first tree has room for"));
    FTree.NodeArray(k) = TNodeInfo{A, B};
    return n + k++;
}

// The outer loop opens clades and reads a taxon; the inner one hands that child to the open clade
// and, at each ")", passes the finished clade on as a child of the next one out. In ((A,B),C)
// nodes 0 and 1 make 3, then 3 and 2 make 4. Returns with pos just behind the root's ")".
int TTreeTextParser::ParseRoot(const std::function<void()> &ACladeDone)
{
    if (pos >= len || s[pos] != QLatin1Char('('))
        Bad(QStringLiteral("a tree does not start with \"(\""));
    // One frame per open clade: its first child until the second arrives,
    // then the clade made so far. An explicit stack keeps deep nesting off
    // the call stack.
    struct Frame
    {
        int first = -1;
        int clade = -1;
    };
    std::vector<Frame> stack;
    stack.push_back({});
    ++pos;
    while (true) {
        if (pos >= len || s[pos] == QLatin1Char(';'))
            Bad(QStringLiteral("the tree ends early"));
        if (s[pos] == QLatin1Char('(')) {
            stack.push_back({});
            ++pos;
            continue;
        }
        int child = ParseTaxon();
        while (true) {
            ReadBranchInfo(child);
            if (pos >= len)
                Bad(QStringLiteral("the tree ends early"));
            Frame &f = stack.back();
            if (f.first < 0) {
                f.first = child;
                if (pos >= len || s[pos] != QLatin1Char(','))
                    Bad(QStringLiteral("a clade has only one member"));
            } else if (f.clade < 0) {
                f.clade = MakeNode(f.first, child);
                // Set anew for each clade, but the root gets its last member after all others are
                // complete, so its value is the one that remains: two members mean rooted, more
                // mean unrooted.
                FList.isRooted = true;
            } else {
                // Nodes have two children, so further members are joined one by one: (A,B,C)
                // becomes node 3 from A and B, then node 4 from 3 and C. Node 3 is not in the text
                // and has no support value, which -1.0 records.
                const int previous = f.clade;
                f.clade = MakeNode(previous, child);
                FTree.SetStats(previous, -1.0);
                FList.isRooted = false;
            }
            if (s[pos] == QLatin1Char(',')) {
                ++pos;
                break;
            }
            if (s[pos] != QLatin1Char(')') || f.clade < 0)
                Bad(QStringLiteral("a clade is not closed"));
            ++pos;
            // The clade number must be copied before pop_back, which destroys the frame that f
            // refers to.
            child = f.clade;
            stack.pop_back();
            ACladeDone();
            if (stack.empty())
                return child;
        }
    }
}

// Call it after ParseRoot, which leaves pos behind the root's ")". The root is node 2n - 2, so its
// label index is n - 2.
void TTreeTextParser::ReadRootLabel()
{
    if (pos < len && s[pos] == Quote)
        FList.SetInternalNodeLbl(n - 2, ReadQuoted());
}

} // namespace

bool TNewickReader::ParseTree(const QString &T, int ATreeIndex)
{
    const int n = FNoOfOTUs;
    auto tree = std::make_unique<TTreeData>(n, FHasLengths, false, true);
    tree->Freq = 1.0;
    // Taken before Add receives the pointer, since the tree is filled only after it has been
    // handed to the list.
    TTreeData &treeRef = *tree;
    if (!FList.Add(tree))
        return Fail(QStringLiteral("A tree could not be added to the list."));
    TTreeTextParser parser(T, FList, treeRef, FNameList, FKnownNames, ATreeIndex == 0);
    parser.ParseRoot([this] {
        ++FCladesParsed;
        if (FProgress && FOpenCount > 0) {
            // Clades are counted across all trees, so the percentage covers the whole text. The
            // 64-bit product keeps large counts from overflowing, and FProgress is called only
            // when the whole percentage changes: 7 of 40 clades gives 17.
            const int percent = int(qint64(FCladesParsed) * 100 / FOpenCount);
            if (percent != FLastPercent) {
                FLastPercent = percent;
                FProgress(percent);
            }
        }
    });
    parser.ReadRootLabel();
    // A tree with fewer taxa than the first would parse without complaint but leave nodes
    // unfilled; this check refuses it.
    if (parser.TaxaRead() != n || parser.CladesMade() != n - 1)
        return Fail(QStringLiteral("Tree %1 has %2 taxa, but the first tree has %3.")
                        .arg(ATreeIndex + 1)
                        .arg(parser.TaxaRead())
                        .arg(n));
    return true;
}

// Decides from the first tree alone whether the ":" numbers are branch lengths, and applies the
// result to the whole list.
void TNewickReader::PostPass()
{
    if (!FHasLengths || FList.NoOfTrees() == 0)
        return;
    const TTreeData &first = *FList.Items(0);
    const int n = first.NoOfOTUs();
    double sum = 0.0;
    // Covers every node except the root, 2n - 2. If all these lengths are zero, the trees are
    // treated as having none.
    for (int v = 0; v < 2 * n - 2; ++v)
        sum += std::fabs(first.BLen(v));
    if (sum < 1e-13) {
        FList.SetIsBLen(false);
        return;
    }
    // The ":" numbers duplicate the support values and the taxa carry no
    // length: they are no branch lengths. Non-zero taxon lengths always stay.
    bool duplicates = true;
    for (int t = 0; t < n && duplicates; ++t)
        duplicates = std::fabs(first.BLen(t)) <= 1e-13;
    for (int v = n; v <= 2 * n - 3 && duplicates; ++v)
        duplicates = std::fabs(first.Stats(v) - first.BLen(v)) <= 1e-13;
    if (duplicates)
        FList.SetIsBLen(false);
}

bool TTreeList::ImportFromNewick(const QString &ANewickText, const QStringList *ANameList,
                                 bool AShowProgress, const TAskYesNo &AAsk,
                                 const std::function<void(int)> &AProgress)
{
    // With AShowProgress false the reader gets an empty function, which it tests for before each
    // call.
    TNewickReader reader(*this, ANameList, AAsk,
                         AShowProgress ? AProgress : std::function<void(int)>());
    const bool ok = reader.Import(ANewickText);
    FImportError = reader.Error();
    return ok;
}

// A file that does not exist gives false with a message in FImportError, while one that cannot be
// opened or read raises EVexaError.
bool TTreeList::ImportFromNewickFile(const QString &AFileName, const QStringList *ANameList,
                                     bool AShowProgress, const TAskYesNo &AAsk,
                                     const std::function<void(int)> &AProgress)
{
    QFile file(AFileName);
    if (!file.exists()) {
        FImportError = QStringLiteral("The tree file %1 does not exist.").arg(AFileName);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("The tree file %1 could not be read: %2")
                             .arg(AFileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it could read and does not report a failure itself, so the error
    // state is checked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw EVexaError(QStringLiteral("The tree file %1 could not be read: %2")
                             .arg(AFileName, file.errorString()));
    RefuseUtf16Text(AFileName, bytes);
    // The lines are joined without a separator.
    QString text = QString::fromUtf8(bytes);
    // A name broken across lines is joined again: "(A,B" followed by "C);" reads as "(A,BC);".
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return ImportFromNewick(text, ANameList, AShowProgress, AAsk, AProgress);
}
