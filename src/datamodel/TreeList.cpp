/*
 * Owns a list of trees over one shared set of taxon names and converts it to Newick text and to
 * and from a session stream. The first tree sets the taxon count and the presence of branch
 * lengths that later additions must match, and it answers such questions for the whole list.
 * MaxStats serves as both the switch and the scale of the statistics. The Newick exports all end
 * in WriteNewick, which gives an empty text for a tree it cannot write, and the file exports treat
 * that as failure. The session writer and reader must keep the same field order.
 */
#include "datamodel/TreeList.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/SessionStream.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

#include <QFile>
#include <cmath>
#include <utility>

namespace {

// Branch lengths: fixed point with 8 decimals, 15 significant digits.
QString LengthText(double AValue)
{
    return FloatToStrFixed(AValue, 15, 8);
}

// A name as it appears in Newick text: quoted when it holds a character
// that means something there (or "_", which the reader turns into a blank).
QString QuotedOtuName(const QString &AName)
{
    // A quote inside a quoted name is doubled, so O'Brien becomes 'O''Brien'. A name that contains
    // "_" is quoted to keep it, while blanks in a plain name turn into "_".
    const QString name = TrimBlanks(AName);
    static const QString special = QStringLiteral("():;',[]_");
    for (QChar c : name) {
        if (special.contains(c)) {
            QString quoted = name;
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            return QLatin1Char('\'') + quoted + QLatin1Char('\'');
        }
    }
    QString plain = name;
    for (QChar &c : plain)
        if (IsBlankChar(c))
            c = QLatin1Char('_');
    return plain;
}

// Looks at the first ALimit entries only and returns the first match, so of two equal names the
// later one is not found.
int IndexOfNameIgnoringCase(const QStringList &AList, const QString &AName, int ALimit)
{
    const int last = qMin(ALimit, int(AList.size()));
    for (int i = 0; i < last; ++i)
        if (SameTextAscii(AList[i], AName))
            return i;
    return -1;
}

} // namespace

// The destructor stands here because deleting the owned trees needs the complete type TTreeData.
TTreeList::TTreeList() = default;
TTreeList::~TTreeList() = default;

void TTreeList::Clear()
{
    FTrees.clear();
    Information.clear();
    OTUNames.clear();
    InternalNodeLbls.clear();
    FreqName.clear();
    ValueName.clear();
    Value2Name.clear();
    StatsName.clear();
    // A negative value means "no statistics" to isStats; 0 would already switch them on.
    MaxStats = -1.0;
    FReserved = 0.0;
    isRooted = false;
}

void TTreeList::Assign(const TTreeList &ASource)
{
    // Without this test Clear would empty the source itself.
    if (&ASource == this)
        return;
    Clear();
    Information = ASource.Information;
    OTUNames = ASource.OTUNames;
    InternalNodeLbls = ASource.InternalNodeLbls;
    // The source's species replace ours: appending them to a list that Clear
    // kept would shift every species name off its taxon.
    if (ASource.FSpeciesNames)
        FSpeciesNames = std::make_unique<QStringList>(*ASource.FSpeciesNames);
    FreqName = ASource.FreqName;
    ValueName = ASource.ValueName;
    Value2Name = ASource.Value2Name;
    StatsName = ASource.StatsName;
    isRooted = ASource.isRooted;
    MaxStats = ASource.MaxStats;
    for (const auto &tree : ASource.FTrees)
        Add(tree->Clone());
}

std::unique_ptr<TTreeData> TTreeList::SetItems(int i, std::unique_ptr<TTreeData> ATree)
{
    // The old tree goes back to the caller, who then owns it. The index must be valid, and the new
    // tree is not put through Accepts, so it has to fit the others.
    std::swap(FTrees[size_t(i)], ATree);
    return ATree;
}

int TTreeList::NoOfOTUs() const
{
    return FTrees.empty() ? 0 : FTrees.front()->NoOfOTUs();
}

bool TTreeList::Accepts(const TTreeData &ATree) const
{
    if (FTrees.empty())
        return ATree.NoOfOTUs() >= 1;
    // Taxon count and branch lengths must agree with the first tree, since NoOfOTUs and isBLen ask
    // only that one.
    const TTreeData &first = *FTrees.front();
    return ATree.NoOfOTUs() == first.NoOfOTUs() && ATree.isBLen() == first.isBLen();
}

// The pointer is moved from only when the tree is accepted; after false the caller still owns it.
bool TTreeList::Add(std::unique_ptr<TTreeData> &ATree)
{
    if (!ATree || !Accepts(*ATree))
        return false;
    FTrees.push_back(std::move(ATree));
    return true;
}

bool TTreeList::Add(std::unique_ptr<TTreeData> &&ATree)
{
    // Here the tree is taken in any case, and a refused one is destroyed on return.
    std::unique_ptr<TTreeData> tree = std::move(ATree);
    return Add(tree);
}

bool TTreeList::Insert(int AIndex, std::unique_ptr<TTreeData> &ATree)
{
    if (!ATree || !Accepts(*ATree))
        return false;
    // An index outside the list is pulled to the nearer end: in a list of 3, -1 inserts at 0 and
    // 99 at 3.
    const size_t at = size_t(qBound(0, AIndex, NoOfTrees()));
    FTrees.insert(FTrees.begin() + qint64(at), std::move(ATree));
    return true;
}

std::unique_ptr<TTreeData> TTreeList::Extract(int AIndex)
{
    if (AIndex < 0 || AIndex >= NoOfTrees())
        return nullptr;
    // The pointer must be moved out before erase, which would otherwise destroy the tree.
    std::unique_ptr<TTreeData> tree = std::move(FTrees[size_t(AIndex)]);
    FTrees.erase(FTrees.begin() + AIndex);
    return tree;
}

void TTreeList::Delete(int AIndex)
{
    if (AIndex >= 0 && AIndex < NoOfTrees())
        FTrees.erase(FTrees.begin() + AIndex);
}

void TTreeList::DeleteAll()
{
    // Removes the trees only; names, captions and MaxStats stay, unlike in Clear.
    while (!FTrees.empty())
        FTrees.pop_back();
}

double TTreeList::TotalFrequency() const
{
    double total = 0.0;
    for (const auto &tree : FTrees)
        total += tree->Freq;
    return total;
}

void TTreeList::SetTotalFrequency(double AValue)
{
    const double total = TotalFrequency();
    // With no weight to scale there is nothing to share out.
    if (FTrees.empty() || total == AValue || total == 0.0)
        return;
    // Scaling keeps the proportions: frequencies 1 and 3 set to a total of 100 become 25 and 75.
    for (auto &tree : FTrees)
        tree->Freq = AValue / total * tree->Freq;
}

bool TTreeList::isBLen() const
{
    return !FTrees.empty() && FTrees.front()->isBLen();
}

void TTreeList::SetIsBLen(bool AValue)
{
    for (auto &tree : FTrees)
        tree->SetIsBLen(AValue);
}

bool TTreeList::isSE() const
{
    return !FTrees.empty() && FTrees.front()->isSE();
}

void TTreeList::SetIsSE(bool AValue)
{
    for (auto &tree : FTrees)
        tree->SetIsSE(AValue);
}

bool TTreeList::isStats() const
{
    // Zero counts as having statistics. MaxStats below zero means none, zero means plain numbers,
    // and a positive value is the scale that WriteNewick divides by.
    return !FTrees.empty() && MaxStats > -1e-9;
}

void TTreeList::SetIsStats(bool AValue)
{
    MaxStats = AValue ? 0.0 : -1.0;
}

QString NameAt(const QStringList &AList, int i)
{
    return i >= 0 && i < AList.size() ? AList[i] : QString();
}

void SetNameAt(QStringList &AList, int i, const QString &AName)
{
    if (i < 0)
        return;
    // The gap is filled with empty names so that the position in the list stays the taxon or node
    // index.
    while (AList.size() <= i)
        AList.append(QString());
    AList[i] = AName;
}

QString TTreeList::OTUName(int i) const
{
    return NameAt(OTUNames, i);
}

void TTreeList::SetOTUName(int i, const QString &AName)
{
    SetNameAt(OTUNames, i, AName);
}

// The search ends at the taxon count of the first tree. A list without trees therefore finds no
// name, even when OTUNames is filled.
int TTreeList::IndexOfOtuName(const QString &AName) const
{
    return IndexOfNameIgnoringCase(OTUNames, AName, NoOfOTUs());
}

QString TTreeList::SpeciesName(int i) const
{
    if (!FSpeciesNames || i < 0 || i >= FSpeciesNames->size())
        return QString();
    return (*FSpeciesNames)[i];
}

void TTreeList::SetSpeciesNames(const QStringList &AList)
{
    FSpeciesNames = std::make_unique<QStringList>(AList);
}

bool TTreeList::HasSpeciesNames() const
{
    // An empty list counts as none: SetSpeciesNameForOtu creates it before it knows whether the
    // taxon exists.
    return FSpeciesNames && !FSpeciesNames->isEmpty();
}

void TTreeList::SetSpeciesNameForOtu(const QString &ASpeciesName, const QString &AOtuName)
{
    if (!FSpeciesNames)
        FSpeciesNames = std::make_unique<QStringList>();
    QString cleanName = AOtuName;
    StripInvalidChars(cleanName);
    // The cleaned name is tried first because ReadFromSessionFile stores names cleaned; the name
    // as given is the second try. The whole name list is searched, so this also works before any
    // tree is added.
    int index = IndexOfNameIgnoringCase(OTUNames, cleanName, int(OTUNames.size()));
    if (index < 0)
        index = IndexOfNameIgnoringCase(OTUNames, AOtuName, int(OTUNames.size()));
    if (index < 0)
        throw EVexaError(QStringLiteral("List index out of bounds (-1)"));
    QString species = ASpeciesName;
    StripInvalidChars(species);
    while (FSpeciesNames->size() <= index)
        FSpeciesNames->append(QString());
    (*FSpeciesNames)[index] = species;
}

QStringList TTreeList::OtuToSpeciesMap() const
{
    // Gives "taxon=species" lines, but only when both lists are equally long. SetSpeciesNameForOtu
    // pads no further than the index it sets, so with 4 taxa and species for the first 3 the map
    // is still empty.
    QStringList map;
    if (!FSpeciesNames || OTUNames.isEmpty() || FSpeciesNames->isEmpty() ||
        OTUNames.size() != FSpeciesNames->size())
        return map;
    for (int i = 0; i < OTUNames.size(); ++i)
        map.append(OTUNames[i] + QLatin1Char('=') + (*FSpeciesNames)[i]);
    return map;
}

bool TTreeList::HasNameMissingFrom(const QStringList &AList) const
{
    for (const QString &name : OTUNames)
        if (IndexOfNameIgnoringCase(AList, name, int(AList.size())) < 0)
            return true;
    return false;
}

QString TTreeList::InternalNodeLbl(int k) const
{
    return NameAt(InternalNodeLbls, k);
}

void TTreeList::SetInternalNodeLbl(int k, const QString &ALabel)
{
    SetNameAt(InternalNodeLbls, k, ALabel);
}

bool TTreeList::HasInternalNodeLbls() const
{
    // The size of the list tells nothing, as SetInternalNodeLbl may have padded it with empty
    // labels.
    for (const QString &label : InternalNodeLbls)
        if (!TrimBlanks(label).isEmpty())
            return true;
    return false;
}

int TTreeList::IndexOfNodeLabel(const QString &ALabel) const
{
    return IndexOfNameIgnoringCase(InternalNodeLbls, ALabel, qMax(NoOfOTUs() - 1, 0));
}

void TTreeList::SetIsOutgroupMember(int ATaxon, bool AFlag)
{
    // The range is tested for each tree because the tree's own setter indexes its flags without a
    // check.
    for (auto &tree : FTrees)
        if (ATaxon >= 0 && ATaxon < tree->NoOfOTUs())
            tree->SetIsOutgroupMember(ATaxon, AFlag);
}

void TTreeList::ClearOutgroupFlags()
{
    for (auto &tree : FTrees)
        for (int t = 0; t < tree->NoOfOTUs(); ++t)
            tree->SetIsOutgroupMember(t, false);
}

bool TTreeList::MarkOutgroupMember(const QString &AName)
{
    const int t = IndexOfOtuName(AName);
    if (t < 0)
        return false;
    SetIsOutgroupMember(t, true);
    return true;
}

void TTreeList::SetOutgroupMembers(const QStringList &ANames)
{
    // The old outgroup is cleared first. An unknown name ends the loop with an error, and by then
    // the names before it are already marked.
    ClearOutgroupFlags();
    for (const QString &name : ANames)
        if (!MarkOutgroupMember(name))
            throw EVexaError(QStringLiteral("otu name not found in tree list"));
}

int TTreeList::NoOfOutgroupMembers(int ATreeIndex) const
{
    if (ATreeIndex < 0 || ATreeIndex >= NoOfTrees())
        return 0;
    return FTrees[size_t(ATreeIndex)]->NoOfOutgroupMembers();
}

TOutgroupNameValuePairArray TTreeList::OutgroupNameValuePairs(int ATreeIndex) const
{
    TOutgroupNameValuePairArray pairs;
    if (ATreeIndex < 0 || ATreeIndex >= NoOfTrees())
        return pairs;
    const TTreeData &tree = *FTrees[size_t(ATreeIndex)];
    for (int t = 0; t < tree.NoOfOTUs(); ++t) {
        QString name = OTUName(t);
        StripInvalidChars(name);
        pairs.push_back({name, tree.IsOutgroupMember(t)});
    }
    return pairs;
}

// ---- Newick output ----

QString TTreeList::OutputNewickTree(int AIndex, bool AWithBranchLengths, bool AWithStats,
                                    double ACutoff)
{
    if (AIndex < 0 || AIndex >= NoOfTrees())
        return QString();
    const TTreeData &tree = *FTrees[size_t(AIndex)];
    // A tree whose lengths add up to practically nothing is written without them.
    const bool showLengths = AWithBranchLengths && isBLen() && tree.SBL() > 1e-13;
    const bool showStats = AWithStats && isStats();
    return WriteNewick(tree, showLengths, showStats, ACutoff);
}

QString TTreeList::OutputNewickTreeWithOptions(int AIndex, const TNewickExportOptions &AOptions,
                                               double ACutoff)
{
    // The options stay in the list. WriteNewick reads node labels and event marks from them, so a
    // later plain OutputNewickTree still follows the options given here.
    Options = AOptions;
    return OutputNewickTree(AIndex, Options.BranchLengths, Options.BootstrapVals, ACutoff);
}

QStringList TTreeList::NewickStrings(const TNewickExportOptions &AOptions, double ACutoff)
{
    QStringList lines;
    // A tree that cannot be written leaves an empty line, so line i still belongs to tree i.
    for (int i = 0; i < NoOfTrees(); ++i)
        lines.append(OutputNewickTreeWithOptions(i, AOptions, ACutoff));
    return lines;
}

QString TTreeList::NewickOfTree(TTreeData &ATree, const QStringList &ANames)
{
    // Drops the trees held so far, so ATree must not be one of them, nor ANames this list's own
    // OTUNames.
    Clear();
    OTUNames = ANames;
    // A cleared list has no statistics scale, so no statistics are written.
    return WriteNewick(ATree, ATree.isBLen() && ATree.SBL() > 1e-13, false, 0.0);
}

// Writes the tree from a stack of small tasks: each popped task adds its text and may push more,
// so whatever is to appear first is pushed last. A rooted tree keeps its two root clades, while an
// unrooted one opens a clade at the root to get a base of three or more branches. Clades whose
// statistic is below ACutoff lose their brackets. A missing root, a child number out of range or a
// node met twice gives an empty text.
QString TTreeList::WriteNewick(const TTreeData &T, bool AShowLengths, bool AShowStats,
                               double ACutoff) const
{
    const int n = T.NoOfOTUs();
    const int root = T.RootIndex();
    if (root < 0)
        return QString();
    const int nodeCount = 2 * n - 1;
    for (const TNodeInfo &p : T.Nodes())
        if (p.des1 < 0 || p.des1 >= nodeCount || p.des2 < 0 || p.des2 >= nodeCount)
            return QString();

    auto statText = [&](int v, double AExtra) {
        // On scale 0 the statistic is cut to a whole number, and AExtra lifts values such as
        // 86.99999999999995 to the 87 they stand for. On any other scale it becomes a fraction: 87
        // of 100 gives 0.87.
        if (std::fabs(MaxStats) < 1e-12) {
            // A statistic read from a file can be any number; beyond the
            // integer range it keeps its general form.
            const double whole = std::trunc(T.Stats(v) + AExtra);
            // The limit lies just under what qint64 can hold. NaN also fails the test and is not
            // cast.
            return std::fabs(whole) < 9.0e18 ? QString::number(qint64(whole)) : FloatToStr(whole);
        }
        return FloatToStrFixed(T.Stats(v) / MaxStats, 8, 4);
    };
    auto markText = [&](int v) {
        // A node with both flags set gets the duplication mark when both options are on.
        if (Options.GeneDuplications && T.IsGeneDupEvent(v))
            return QStringLiteral("[GeneDuplication]");
        if (Options.Speciations && T.IsSpeciationEvent(v))
            return QStringLiteral("[Speciation]");
        return QString();
    };
    auto labelText = [&](int v) {
        if (!Options.NodeLabels)
            return QString();
        const QString label = InternalNodeLbl(v - n);
        if (TrimBlanks(label).isEmpty())
            return QString();
        QString quoted = label;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    };
    // The small allowance keeps a clade whose statistic equals the cutoff but for rounding.
    auto kept = [&](int v) { return T.Stats(v) + 1e-12 >= ACutoff; };

    // An explicit stack instead of recursion: a caterpillar of 100,000 taxa
    // is as deep as it is wide.
    enum Kind
    {
        Child,
        Comma,
        Close,
        OpenText,
        CloseMergedRoot,
        TaxonWithRootSum
    };
    struct Task
    {
        Kind kind;
        int node;
    };
    std::vector<Task> stack;
    std::vector<bool> visited(size_t(nodeCount), false);
    bool failed = false;
    auto pushChildren = [&](int k) {
        // An internal node reached twice means a ring or a shared clade. The whole text is then
        // given up, which also guarantees that the loop ends.
        if (k < 0 || k > n - 2 || visited[size_t(n + k)]) {
            failed = true;
            return;
        }
        visited[size_t(n + k)] = true;
        const TNodeInfo &p = T.NodeArray(k);
        // Pushed in reverse, so that des1 is written before the comma and des2.
        stack.push_back({Child, p.des2});
        stack.push_back({Comma, 0});
        stack.push_back({Child, p.des1});
    };

    const TNodeInfo rootPair = T.NodeArray(root);
    int a = rootPair.des1;
    int b = rootPair.des2;
    // Unrooted, the first root clade joins the base and the second keeps the
    // branch the two root branches make together. A node that only resolved
    // a multifurcation when the tree was read has no branch of its own: it
    // joins the base, whichever side of the root it is on.
    if (!isRooted && a >= n && b >= n && T.Stats(b) < 0.0 && T.Stats(a) >= 0.0)
        std::swap(a, b);
    const double rootSum = T.BLen(a) + T.BLen(b);
    QString out;
    out.reserve(n * 24);
    out += QLatin1Char('(');
    // The tasks of the root, pushed last first.
    if (isRooted || (a < n && b < n)) {
        pushChildren(root);
    } else if (a < n) {
        // Taxon a is written first with the sum of both root branches, and the children of b join
        // the base: (a:sum,b1,b2). The next case is its mirror image with the taxon at the end.
        pushChildren(b - n);
        stack.push_back({Comma, 0});
        stack.push_back({TaxonWithRootSum, a});
    } else if (b < n) {
        stack.push_back({TaxonWithRootSum, b});
        stack.push_back({Comma, 0});
        pushChildren(a - n);
    } else if (kept(b)) {
        // Gives (a1,a2,(b1,b2):sum). With root branches of 0.3 and 0.2 the clade of b gets 0.5, so
        // the total length is kept though the root is gone.
        stack.push_back({CloseMergedRoot, b});
        pushChildren(b - n);
        stack.push_back({OpenText, 0});
        pushChildren(a - n);
    } else {
        // Clade b is below the cutoff, so its children join the base as well: (a1,a2,b1,b2).
        pushChildren(b - n);
        stack.push_back({Comma, 0});
        pushChildren(a - n);
    }
    // Marked only now, because pushChildren(root) above would refuse a root that was already
    // marked.
    visited[size_t(n + root)] = true;

    while (!stack.empty() && !failed) {
        const Task task = stack.back();
        stack.pop_back();
        const int c = task.node;
        switch (task.kind) {
        case Comma:
            out += QLatin1Char(',');
            break;
        case OpenText:
            out += QStringLiteral(",(");
            break;
        case TaxonWithRootSum:
            out += QuotedOtuName(OTUName(c));
            if (AShowLengths)
                out += QLatin1Char(':') + LengthText(rootSum);
            break;
        case Child:
            if (c < n) {
                // Taxa are guarded like internal nodes, so each name appears at most once.
                if (visited[size_t(c)]) {
                    failed = true;
                    break;
                }
                visited[size_t(c)] = true;
                // Taxa always keep their lengths: the cutoff collapses clades.
                out += QuotedOtuName(OTUName(c));
                if (AShowLengths)
                    out += QLatin1Char(':') + LengthText(T.BLen(c));
            } else if (kept(c)) {
                out += QLatin1Char('(');
                // Pushed under the children, so the bracket closes after both of their subtrees
                // are written.
                stack.push_back({Close, c});
                pushChildren(c - n);
            } else {
                // Without brackets the children join the parent's list: with cutoff 50,
                // ((A,B)30,C) becomes (A,B,C). The collapsed branch's own length is not written or
                // added to the children.
                pushChildren(c - n);
            }
            break;
        case Close:
            // The order after the bracket is label, mark, statistic and then length.
            out += QLatin1Char(')') + labelText(c) + markText(c);
            if (AShowStats)
                out += statText(c, 1e-13);
            if (AShowLengths)
                out += QLatin1Char(':') + LengthText(T.BLen(c));
            break;
        case CloseMergedRoot:
            out += QLatin1Char(')') + labelText(c) + markText(c);
            if (AShowStats)
                out += statText(c, 1e-12);
            if (AShowLengths)
                out += QLatin1Char(':') + LengthText(rootSum);
            break;
        }
    }
    if (failed)
        return QString();
    out += QLatin1Char(')') + markText(n + root) + QLatin1Char(';');
    return out;
}

namespace {

// A failed write keeps the old file and reports false.
bool CommitLines(const QString &AFileName, const QStringList &ALines)
{
    try {
        WriteTextFileLines(AFileName, ALines);
        return true;
    } catch (const EVexaError &) {
        return false;
    }
}

} // namespace

bool TTreeList::ExportTreeToNewickFile(int AIndex, const QString &AFileName,
                                       bool AWithBranchLengths, bool AWithStats, double ACutoff)
{
    const QString text = OutputNewickTree(AIndex, AWithBranchLengths, AWithStats, ACutoff);
    // Stops before the file is touched, so an existing one stays as it was.
    if (text.isEmpty())
        return false;
    return CommitLines(AFileName, {text});
}

bool TTreeList::ExportToNewickFile(const QString &AFileName, bool AWithBranchLengths,
                                   bool AWithStats, double ACutoff, int AMaxTrees)
{
    const bool placement = IsSarvikMode;
    int count = NoOfTrees();
    // The limit counts in this mode only, and a value of 0 or less means no limit.
    if (placement && AMaxTrees > 0 && AMaxTrees < count)
        count = AMaxTrees;
    QStringList lines;
    QStringList lengths;
    for (int i = 0; i < count; ++i) {
        const QString text = OutputNewickTree(i, AWithBranchLengths, AWithStats, ACutoff);
        // A tree that cannot be written fails the export: nothing is half-written.
        if (text.isEmpty())
            return false;
        if (placement)
            lengths.append(FloatToStrNumber(FTrees[size_t(i)]->SBL(), 15, 12));
        lines.append(text);
    }
    if (placement) {
        // The tree lengths go to a companion file, one line per tree in the same order: out.nwk
        // gets out.txt, out.tre gets out.tre.txt.
        QString sideName = AFileName;
        if (sideName.contains(QStringLiteral(".nwk")))
            sideName.replace(QStringLiteral(".nwk"), QStringLiteral(".txt"));
        else
            sideName += QStringLiteral(".txt");
        // The companion file is written first; if that fails, the tree file is left alone.
        if (!CommitLines(sideName, lengths))
            return false;
    }
    return CommitLines(AFileName, lines);
}

// ---- Tree-session part ----

namespace {

enum : qint32
{
    // These are bits of a stored number, so their values must not change. A rooted list with
    // lengths and statistics stores 1 + 4 + 8 = 13.
    FlagBLen = 1,
    FlagSE = 2,
    FlagStats = 4,
    FlagRooted = 8
};

void WriteText(TSessionWriter &F, const QString &AText)
{
    F.WriteString(AText.toUtf8());
}

QString ReadText(TSessionReader &F, const char *AWhat)
{
    // Texts have no length limit of their own; the rest of the file bounds them.
    return QString::fromUtf8(F.ReadString(AWhat, std::numeric_limits<qint32>::max()));
}

} // namespace

void TTreeList::WriteToSessionFile(TSessionWriter &F) const
{
    // The zeros here and after the information text only hold their places; the reader takes them
    // in and ignores them.
    F.WriteInt32(0);
    F.WriteInt32(0);
    WriteText(F, Information.join(QStringLiteral("\r\n")));
    for (int i = 0; i < 4; ++i)
        F.WriteInt32(0);
    WriteText(F, FreqName);
    WriteText(F, ValueName);
    WriteText(F, Value2Name);
    WriteText(F, StatsName);
    qint32 flags = 0;
    // The reader creates each tree from these flags, while each tree writes its arrays by its own.
    // The trees of a list must therefore agree on lengths and standard errors.
    if (isBLen())
        flags |= FlagBLen;
    if (isSE())
        flags |= FlagSE;
    if (isStats())
        flags |= FlagStats;
    if (isRooted)
        flags |= FlagRooted;
    F.WriteInt32(flags);
    F.WriteDouble(MaxStats);
    F.WriteInt32(NoOfTrees());
    // Without trees the names alone set the count, so they still survive a save and load.
    const int n = FTrees.empty() ? int(OTUNames.size()) : NoOfOTUs();
    F.WriteInt32(n);
    for (int i = 0; i < n; ++i)
        WriteText(F, OTUName(i));
    for (const auto &tree : FTrees)
        tree->WriteToFile(F);
    const int species = FSpeciesNames ? int(FSpeciesNames->size()) : 0;
    F.WriteInt32(species);
    for (int i = 0; i < species; ++i)
        WriteText(F, (*FSpeciesNames)[i]);
}

void TTreeList::ReadFromSessionFile(TSessionReader &F, int ASessionVersion)
{
    Clear();
    try {
        F.ReadInt32("the tree list");
        F.ReadInt32("the tree list");
        const QString info = ReadText(F, "the tree list's information");
        if (!info.isEmpty())
            Information = info.split(QStringLiteral("\r\n"));
        for (int i = 0; i < 4; ++i)
            F.ReadInt32("the tree list");
        FreqName = ReadText(F, "the tree list's captions");
        ValueName = ReadText(F, "the tree list's captions");
        Value2Name = ReadText(F, "the tree list's captions");
        StatsName = ReadText(F, "the tree list's captions");
        const qint32 flags = F.ReadInt32("the tree list");
        isRooted = (flags & FlagRooted) != 0;
        MaxStats = F.ReadDouble("the tree list");
        const qint32 trees = F.ReadInt32("the tree list");
        const qint32 n = F.ReadInt32("the tree list");
        CheckSessionCount(F, n, 4, "the taxon names");
        // TTreeData raises a smaller size to 2 and would then read more values than the stream
        // holds for the tree.
        if (trees > 0 && n < 2)
            RaiseDamagedSession("a tree list has trees of fewer than two taxa");
        for (int i = 0; i < n; ++i) {
            QString name = ReadText(F, "the taxon names");
            SetOTUName(i, name);
            // Names are kept in cleaned form, as name lookups after loading compare against it.
            StripInvalidChars(name);
            OTUNames[i] = name;
        }
        // The smallest stored tree: three values and its node pairs.
        CheckSessionCount(F, trees, 24 + 8 * qint64(qMax(n - 1, 1)), "the trees");
        for (int i = 0; i < trees; ++i) {
            auto tree =
                std::make_unique<TTreeData>(n, flags & FlagBLen, flags & FlagSE, flags & FlagStats);
            tree->ReadFromFile(F, ASessionVersion);
            // Accepts is not needed, since these trees are all made with the same size and flags.
            FTrees.push_back(std::move(tree));
        }
        if (ASessionVersion >= 604) {
            const qint32 species = F.ReadInt32("the species names");
            CheckSessionCount(F, species, 4, "the species names");
            if (species > 0) {
                FSpeciesNames = std::make_unique<QStringList>();
                for (int i = 0; i < species; ++i)
                    FSpeciesNames->append(ReadText(F, "the species names"));
            }
        }
    } catch (...) {
        // A damaged part leaves no half-read list behind.
        Clear();
        throw;
    }
}

int TTreeList::MRCAOfNames(const QString &ANameA, const QString &ANameB) const
{
    if (FTrees.empty())
        return -1;
    // An unknown name has index -1, for which MRCA returns -1 as well. Only the first tree is
    // asked.
    return FTrees.front()->MRCA(IndexOfOtuName(ANameA), IndexOfOtuName(ANameB));
}

bool TTreeList::GetNodeDefiningTaxa(int k, int &A, int &B) const
{
    // Set first, so that both taxa are -1 even when there is no tree to ask.
    A = B = -1;
    return !FTrees.empty() && FTrees.front()->GetNodeDefiningTaxa(k, A, B);
}
