/*
 * Keeps a tree under edit matched to the names of the active data, and undoes a load that fails.
 * An association is held in up to three places: the data name's row, the tree name's row and the
 * taxon's mapped name in FTree; taxa count from 1 and rows from 0, so taxon t belongs to tree row
 * t - 1. Loading a list or making a random tree takes a snapshot, clears the mapping, sets the
 * tree, matches names and marks the leftovers, in that order. Edits by hand change the data rows
 * and FTree, and UpdateNameMap brings the tree rows up to date from FTree. Writing the tree out
 * first removes its unmapped taxa from the edited tree itself.
 */
#include "treewindows/TreeInputModel.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Levenshtein.h"
#include "treecontrol/NodeAttrib.h"

#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>

// What a failed load or restore puts back. A null Tree means that no tree was held. The name
// counters, the history and TreeChanged are not part of it, so they keep their values through a
// Restore.
struct TTreeInputModel::TSnapshot
{
    std::unique_ptr<TTreeData> Tree;
    QStringList Names, Mapped;
    bool Rooted = false;
    std::vector<TNamePair> DataNameMap, TreeNameMap;
    QString TreeFileName;
    bool Modified = false;
};

TTreeInputModel::TTreeInputModel() = default;
TTreeInputModel::~TTreeInputModel() = default;

namespace {

// Only plain ASCII letters and digits survive, in their own case: "Homo_sapiens 1" becomes
// "Homosapiens1".
QString Stripped(const QString &AName)
{
    static const QRegularExpression nonAlnum(QStringLiteral("[^A-Za-z0-9]"));
    return QString(AName).remove(nonAlnum);
}

QString AsciiLower(const QString &AName)
{
    QString s = AName;
    // Capital and small ASCII letters lie 32 apart. Other characters are left alone, so the result
    // does not depend on the locale.
    for (QChar &c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return s;
}

// The key two names match by: without punctuation and letter case; a name of
// no plain letters or digits (Greek, say) is compared whole, ignoring case,
// so such names do not all meet at the empty key.
QString MatchKey(const QString &AName)
{
    // "Homo_sapiens" and "homo sapiens" both give "homosapiens" and so match.
    const QString stripped = Stripped(AName);
    return stripped.isEmpty() ? AName.toLower() : AsciiLower(stripped);
}

} // namespace

// ---- Names ---------------------------------------------------------------------

void TTreeInputModel::SetActiveDataNames(const QStringList &ANames)
{
    // Replacing the names drops the old associations with them. The mapped names inside FTree are
    // not touched here.
    FDataNameMap.clear();
    for (const QString &name : ANames)
        FDataNameMap.emplace_back(name, QString());
}

QStringList TTreeInputModel::ActiveDataNames() const
{
    QStringList names;
    for (const auto &[d, t] : FDataNameMap)
        names << d;
    return names;
}

// An unknown data name and one without a taxon both give an empty text; RowOfData tells them
// apart.
QString TTreeInputModel::TreeNameOfData(const QString &ADataName) const
{
    const int row = RowOfData(ADataName);
    return row < 0 ? QString() : FDataNameMap[size_t(row)].second;
}

int TTreeInputModel::RowOfData(const QString &ADataName) const
{
    for (size_t i = 0; i < FDataNameMap.size(); ++i)
        if (FDataNameMap[i].first == ADataName)
            return int(i);
    return -1;
}

// Returns 0 when no taxon has the name, which is free because taxa count from 1. Of several taxa
// with the same name the first is found.
int TTreeInputModel::TaxonOfTreeName(const QString &T) const
{
    for (int t = 1; t <= FTree.NoOfOTUs(); ++t)
        if (FTree.Node[t]->Name == T)
            return t;
    return 0;
}

void TTreeInputModel::SetRowTreeName(const QString &D, const QString &T)
{
    const int row = RowOfData(D);
    if (row >= 0)
        FDataNameMap[size_t(row)].second = T;
}

// ---- Taking a tree -----------------------------------------------------------------

void TTreeInputModel::SetTree(const TTreeData &ATree, const QStringList &ANames, bool IsRooted)
{
    // Each taxon starts with an empty mapped name, which means not yet matched; UnmappedMark is
    // set later, once matching has failed.
    QStringList mapped;
    for (int i = 0; i < ATree.NoOfOTUs(); ++i)
        mapped << QString();
    // The refusal comes before the name rows are cleared, so they still hold the former names when
    // this throws.
    if (!FTree.SetTreeData(ATree, ANames, mapped, IsRooted))
        throw EVexaError(QStringLiteral("A tree needs at least two taxa."));
    FTreeNameMap.clear();
    for (const QString &name : ANames) {
        // A name that holds '=' is taken as a name and a value, as it was read.
        const int eq = name.indexOf(QLatin1Char('='));
        // The first '=' divides the name: "x=y=z" gives the name "x" and the value "y=z".
        if (eq >= 0)
            FTreeNameMap.emplace_back(name.left(eq), name.mid(eq + 1));
        else
            FTreeNameMap.emplace_back(name, QString());
    }
}

// The import can fail by its return value or by an exception; both end in one message, with the
// reason on a second line when there is one. Nothing of the model has changed by then.
void TTreeInputModel::ReadNewick(const QString &AText)
{
    TTreeList list;
    bool read = false;
    QString reason;
    try {
        read = list.ImportFromNewick(AText, nullptr, false) && list.NoOfTrees() > 0;
        reason = list.NewickImportError();
    } catch (const EVexaError &e) {
        reason = e.message();
    }
    if (!read) {
        QString text = QStringLiteral(
            "There was an error reading in the newick tree.  Please inspect the input tree file.");
        if (!reason.isEmpty())
            text += QStringLiteral("\n") + reason;
        throw EVexaError(text);
    }
    // The text brings no file name, so the present one is handed on and stays in force.
    const QString file = TreeFileName;
    TakeTreeList(list, file);
}

std::unique_ptr<TTreeInputModel::TSnapshot> TTreeInputModel::Snapshot() const
{
    auto s = std::make_unique<TSnapshot>();
    // The tree is copied out of FTree with its names, mapping and rooting, so later edits of FTree
    // don't reach the snapshot.
    if (HasTree()) {
        s->Tree =
            std::make_unique<TTreeData>(FTree.NoOfOTUs(), FTree.GetIsBranchLength(), false, false);
        FTree.GetTreeData(*s->Tree);
        s->Names = FTree.TreeNames();
        s->Mapped = FTree.MappedNames();
        s->Rooted = FTree.isRooted;
    }
    s->DataNameMap = FDataNameMap;
    s->TreeNameMap = FTreeNameMap;
    s->TreeFileName = TreeFileName;
    s->Modified = Modified;
    return s;
}

void TTreeInputModel::Restore(const TSnapshot &AState)
{
    if (AState.Tree) {
        FTree.SetTreeData(*AState.Tree, AState.Names, AState.Mapped, AState.Rooted);
        // Highlights are not stored, so they are worked out again from the mapped names just put
        // back.
        HighlightUnmapped();
    } else {
        FTree.ClearTree();
    }
    FDataNameMap = AState.DataNameMap;
    FTreeNameMap = AState.TreeNameMap;
    TreeFileName = AState.TreeFileName;
    Modified = AState.Modified;
}

// Takes the first tree of AList and ignores the rest. Either the whole load succeeds or the former
// tree, mapping and file name come back.
void TTreeInputModel::TakeTreeList(TTreeList &AList, const QString &AFileName)
{
    // Checked before the snapshot, since nothing has been changed yet that would need restoring.
    if (AList.NoOfTrees() == 0 || AList.NoOfOTUs() < 2)
        throw EVexaError(QStringLiteral("There was an error reading in the newick tree.  Please "
                                        "inspect the input tree file.") +
                         (AList.NoOfTrees() == 0
                              ? QString()
                              : QStringLiteral("\nA tree needs at least two taxa.")));
    const std::unique_ptr<TSnapshot> before = Snapshot();
    try {
        // The old associations must go before matching: a data row that still held a tree name
        // would be reported as a duplicate.
        ResetMapping();
        QStringList names;
        for (int i = 0; i < AList.NoOfOTUs(); ++i)
            names << AList.OTUName(i);
        SetTree(*AList.Items(0), names, AList.isRooted);
        Modified = false;
        // Matching can throw, on an empty list of data names or on duplicates. That undoes the
        // load even though the tree itself was readable.
        if (!TopologyEditorMode)
            AutoMatchTaxaNames();
        TreeFileName = AFileName;
        if (!TopologyEditorMode)
            Step(QStringLiteral("Setting up highlighting for unmatched taxa."));
        HighlightUnmapped();
    } catch (...) {
        Restore(*before);
        throw;
    }
}

// Clears all three places that hold an association. Mapped names become empty and not
// UnmappedMark, which is how the matching recognises taxa still to be settled.
void TTreeInputModel::ResetMapping()
{
    for (auto &row : FDataNameMap)
        row.second.clear();
    for (auto &row : FTreeNameMap)
        row.second.clear();
    for (int t = 1; t <= FTree.NoOfOTUs(); ++t)
        FTree.SetMappedName(t, QString(), true);
}

QStringList TTreeInputModel::RandomTreeNames(int ACount) const
{
    QStringList names;
    // Data names are used first and numbered names fill the rest: three data names and a count of
    // five end with "Taxon 4" and "Taxon 5".
    for (int i = 1; i <= ACount; ++i)
        names << (i <= int(FDataNameMap.size()) ? FDataNameMap[size_t(i - 1)].first
                                                : QStringLiteral("Taxon ") + QString::number(i));
    return names;
}

// Joins randomly drawn pairs in rounds until one node is left. Nodes 0 to n - 1 are the taxa and n
// + made is the next interior node, so children come before parents and the root comes last. Five
// taxa give nodes 5 and 6 in the first round, then 7, then 8.
std::unique_ptr<TTreeData>
TTreeInputModel::RandomTopology(int n, const std::function<quint32(quint32)> &ARandom)
{
    auto tree = std::make_unique<TTreeData>(n, false, false, false);
    std::vector<int> current(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        current[size_t(i)] = i;
    int made = 0;
    while (current.size() > 1) {
        const size_t k = current.size() / 2;
        std::vector<bool> drawn(current.size(), false);
        std::vector<int> next;
        auto draw = [&] {
            size_t j;
            // A number out of range or already drawn in this round is drawn again. The loop ends
            // only when ARandom reaches a free index, so a source that keeps repeating one number
            // would hang it.
            do
                j = size_t(ARandom(quint32(current.size())));
            while (j >= current.size() || drawn[j]);
            drawn[j] = true;
            return current[j];
        };
        for (size_t j = 0; j < k; ++j) {
            const int a = draw();
            const int b = draw();
            tree->NodeArray(made) = TNodeInfo{a, b};
            next.push_back(n + made);
            ++made;
        }
        // With an odd number of nodes one is left undrawn; it goes on to the next round unpaired.
        for (size_t j = 0; j < current.size(); ++j)
            if (!drawn[j])
                next.push_back(current[j]);
        current = std::move(next);
    }
    return tree;
}

// Makes a random unrooted tree over ATaxa names, or over the data names when ATaxa is 0 outside
// the topology editor. The names are checked and the topology is built before the snapshot, so a
// failure there leaves the model as it was.
void TTreeInputModel::NewTree(int ATaxa, const std::function<quint32(quint32)> &ARandom)
{
    QStringList names;
    if (TopologyEditorMode || ATaxa > 0) {
        Step(QStringLiteral("Adding random names to taxa pool."));
        names = RandomTreeNames(ATaxa);
    } else {
        Step(QStringLiteral("Adding Vexa supplied names"));
        names = ActiveDataNames();
    }
    if (names.size() < 2)
        throw EVexaError(
            QStringLiteral("A random tree needs at least two taxa; %1 %2 given.")
                .arg(names.size())
                .arg(names.size() == 1 ? QStringLiteral("was") : QStringLiteral("were")));
    Step(QStringLiteral("Setting up empty tree"));
    Step(QStringLiteral("Generating Random Tree"));
    const std::unique_ptr<TTreeData> tree = RandomTopology(int(names.size()), ARandom);
    const std::unique_ptr<TSnapshot> before = Snapshot();
    try {
        ResetMapping();
        Step(QStringLiteral("Activating the random tree"));
        SetTree(*tree, names, false);
        Modified = false;
        // The topology editor works without data names, so matching, which throws on an empty list
        // of them, is skipped.
        if (!TopologyEditorMode) {
            Step(QStringLiteral("Mapping Vexa names to Tree names"));
            AutoMatchTaxaNames();
        }
        TreeFileName = RandomTreeName;
        HighlightUnmapped();
    } catch (...) {
        Restore(*before);
        throw;
    }
}

// ---- Mapping -----------------------------------------------------------------------

void TTreeInputModel::AutoMatchTaxaNames()
{
    if (TopologyEditorMode)
        return;
    if (FDataNameMap.empty())
        throw EVexaError(QStringLiteral("Empty list of active data names"));
    // Names compared without punctuation and letter case; every match is
    // found before anything changes, so a duplicate leaves the map alone.
    Step(QStringLiteral("Removing non alphanumerics for matching"));
    // Each key keeps all its rows, so two tree names that differ in punctuation or case alone can
    // be recognised as duplicates.
    QHash<QString, QList<int>> treeKeys;
    for (size_t g = 0; g < FTreeNameMap.size(); ++g)
        treeKeys[MatchKey(FTreeNameMap[g].first)].append(int(g));
    std::vector<TNamePair> dataMap = FDataNameMap;
    std::vector<TNamePair> treeMap = FTreeNameMap;
    std::vector<std::pair<int, QString>> taxonNames;
    for (size_t i = 0; i < dataMap.size(); ++i) {
        if (i % 5 == 0)
            Step(QStringLiteral("Mapping Taxon %1/%2").arg(i + 1).arg(dataMap.size()));
        const QString &D = dataMap[i].first;
        const auto found = treeKeys.constFind(MatchKey(D));
        if (found == treeKeys.constEnd())
            continue;
        const QList<int> &matches = found.value();
        const int g = matches.first();
        const QString T = FTree.Node[g + 1]->Name;
        // Throws when several tree names share the key, when an earlier data name took this tree
        // name, or when either side already had a partner. "Homo_sapiens" and "Homo sapiens" in
        // one tree do no harm until a data name matches them.
        if (matches.size() > 1 || !treeMap[size_t(g)].second.isEmpty() ||
            !dataMap[i].second.isEmpty())
            throw EVexaError(QStringLiteral("Duplicate names found: ") + D);
        dataMap[i].second = T;
        treeMap[size_t(g)].second = D;
        taxonNames.emplace_back(g + 1, D);
    }
    // From here on the matches are known to be one to one, so the rows and the mapped names in
    // FTree are changed together.
    FDataNameMap = std::move(dataMap);
    FTreeNameMap = std::move(treeMap);
    for (const auto &[t, d] : taxonNames)
        FTree.SetMappedName(t, d, true);
    Step(QStringLiteral("Locating unmatched taxa"));
    for (int t = 1; t <= FTree.NoOfOTUs(); ++t) {
        if (!FTree.GetMappedName(t).isEmpty())
            continue;
        // Guessing by similar spelling needs both switches; otherwise -1 sends the taxon straight
        // to UnmappedMark.
        const int nearest =
            DeveloperMode && NearestNameMatching ? NearestDataName(FTree.Node[t]->Name) : -1;
        // A data name that already has its taxon is not handed to a second one.
        if (nearest < 0 || !FDataNameMap[size_t(nearest)].second.isEmpty()) {
            FTree.SetMappedName(t, UnmappedMark, true);
            continue;
        }
        const QString D = FDataNameMap[size_t(nearest)].first;
        FDataNameMap[size_t(nearest)].second = FTree.Node[t]->Name;
        // The tree rows can be fewer than the taxa, for they are emptied after unmapped taxa are
        // removed.
        if (size_t(t) <= FTreeNameMap.size())
            FTreeNameMap[size_t(t - 1)].second = D;
        FTree.SetMappedName(t, D, true);
    }
}

// Compares without punctuation but with letter case, and looks at all data names, including those
// already matched. Ties go to the earlier row, and -1 is returned when there are no data names.
int TTreeInputModel::NearestDataName(const QString &ATreeName) const
{
    const QString name = Stripped(ATreeName);
    int best = -1, bestDistance = 0;
    for (size_t i = 0; i < FDataNameMap.size(); ++i) {
        const int d = Tdistance::LevenshteinDistance(name, Stripped(FDataNameMap[i].first));
        if (best < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
            // A distance of 0 or 1 is taken at once, so an earlier name one letter off wins over
            // an exact one further down.
            if (d <= 1)
                break;
        }
    }
    return best;
}

// Rebuilds the tree rows from FTree, one per taxon in taxon order. Unmapped taxa bring
// UnmappedMark along as their value, so a reader must test for it as well as for an empty text.
void TTreeInputModel::UpdateNameMap()
{
    FTreeNameMap.clear();
    for (int t = 1; t <= FTree.NoOfOTUs(); ++t)
        FTreeNameMap.emplace_back(FTree.Node[t]->Name, FTree.Node[t]->MappedName);
}

// An empty list of data names counts as fully mapped. Taxa without a data name play no part in the
// answer.
bool TTreeInputModel::AllTaxaMapped() const
{
    for (const auto &[d, t] : FDataNameMap)
        if (t.isEmpty())
            return false;
    return true;
}

void TTreeInputModel::RemoveUnmappedTaxa()
{
    // Mapping by hand changes FTree but not these rows, so they must be refreshed before they
    // decide what is removed.
    UpdateNameMap();
    // All in one edit: one by one, each rebuilt the whole tree, which froze
    // the window for minutes on a large tree over a few of its taxa. A tree
    // keeps two taxa: the rest stay, and the caller is told by the mapped
    // names that remain unmapped.
    QList<int> unmapped;
    for (int i = 1; i <= FTree.NoOfOTUs(); ++i) {
        const QString value = FTreeNameMap[size_t(i - 1)].second;
        if (value.isEmpty() || value == UnmappedMark)
            unmapped << i;
    }
    const int before = FTree.NoOfOTUs();
    FTree.RemoveOTUs(unmapped);
    // The counts are compared because the removal may keep some of the listed taxa, or all of
    // them.
    if (FTree.NoOfOTUs() != before)
        TreeChanged = true;
    // Removal shifts the taxon numbers, so the rows would no longer line up with the taxa. They
    // stay empty until the next UpdateNameMap or SetTree.
    FTreeNameMap.clear();
}

QStringList TTreeInputModel::DataNamesWithoutTree() const
{
    QStringList names;
    for (const auto &[d, t] : FDataNameMap)
        if (t.isEmpty())
            names << d;
    return names;
}

void TTreeInputModel::CollectUnmappedDataNames()
{
    // Stores the list as it stands now; later mapping does not update it.
    FUnmappedDataNames = DataNamesWithoutTree();
}

void TTreeInputModel::HighlightUnmapped()
{
    // Follows UnmappedMark alone: a taxon whose mapped name is empty, as ResetMapping leaves it,
    // is not highlighted.
    for (int t = 1; t <= FTree.NoOfOTUs(); ++t)
        FTree.Node[t]->Highlighted = FTree.Node[t]->MappedName == UnmappedMark;
}

// Ties D to T and releases the former partners of both. If D belonged to t1 and t2 belonged to E,
// assigning D to t2 marks t1 unmapped, empties E's row and then joins D with t2. An unknown name
// on either side changes nothing.
void TTreeInputModel::AssignDataName(const QString &D, const QString &T)
{
    const int taxon = TaxonOfTreeName(T);
    if (RowOfData(D) < 0 || taxon == 0)
        return;
    for (int held = FTree.IndexOfMappedName(D); held > 0; held = FTree.IndexOfMappedName(D)) {
        const QString name = FTree.Node[held]->Name;
        UnmapTreeName(name);
        // The release goes by tree name and reaches the first taxon of that name. If this one
        // still holds D, another pass would find it again, and the loop would not end.
        if (FTree.IndexOfMappedName(D) == held)
            break; // a taxon without a name of its own cannot be released
    }
    // The taxon has one mapped name, about to be overwritten, so another data name that pointed to
    // it must let go.
    for (auto &row : FDataNameMap)
        if (row.second == T && row.first != D)
            row.second.clear();
    FTree.SetMappedName(taxon, D, false);
    SetRowTreeName(D, T);
    HighlightUnmapped();
}

// Releases both sides: the taxon gets UnmappedMark and the data rows that named it are emptied.
// The rows are cleared even when the tree has no such taxon.
void TTreeInputModel::UnmapTreeName(const QString &T)
{
    const int taxon = TaxonOfTreeName(T);
    if (taxon > 0)
        FTree.SetMappedName(taxon, UnmappedMark, false);
    for (auto &row : FDataNameMap)
        if (row.second == T)
            row.second.clear();
    HighlightUnmapped();
}

// ---- Editing actions -----------------------------------------------------------------

void TTreeInputModel::AddNewNode()
{
    // With no node or branch in focus, the new taxon is attached at node 1.
    const int at = (FTree.NodeFocused || FTree.BranchFocused) && FTree.FocusedIndex > 0
                       ? FTree.FocusedIndex
                       : 1;
    const QString name = QStringLiteral("New Node ") + QString::number(NewNodeCounter);
    FTree.AddOTU(at, name);
    // The added taxon is the last one, so the count after AddOTU is its number. In the topology
    // editor there is nothing to map to, and it goes unmarked.
    if (!TopologyEditorMode)
        FTree.SetMappedName(FTree.NoOfOTUs(), UnmappedMark, true);
    ++NewNodeCounter;
    HighlightUnmapped();
    Modified = true;
}

bool TTreeInputModel::RemoveFocusedOTU()
{
    const int t = FTree.NameFocusedIndex;
    // Two taxa are the least a tree may keep, so removal needs three or more.
    if (t < 1 || t > FTree.NoOfOTUs() || FTree.NoOfOTUs() < 3)
        return false;
    // Must come before the removal, while the name can still be found, so that its data name
    // becomes free again.
    UnmapTreeName(FTree.Node[t]->Name);
    FTree.RemoveOTU(t);
    HighlightUnmapped();
    Modified = true;
    return true;
}

// Adds a taxon under a generated name and ties D to it. The taxon has to be in the tree first,
// because AssignDataName looks it up by that name; the counter keeps successive names apart.
void TTreeInputModel::AddDataNameOnBranch(const QString &D)
{
    if (!TreeNameOfData(D).isEmpty())
        throw EVexaError(
            QStringLiteral("Sorry, you may not add this OTU since it already has an association."));
    const int at = (FTree.NodeFocused || FTree.BranchFocused) && FTree.FocusedIndex > 0
                       ? FTree.FocusedIndex
                       : 1;
    const QString name = UserAddedPrefix + QLatin1Char('-') + QString::number(UserAddedCounter);
    FTree.AddOTU(at, name);
    AssignDataName(D, name);
    ++UserAddedCounter;
    Modified = true;
}

// ---- OK, save --------------------------------------------------------------------

QString TTreeInputModel::OkQuestion() const
{
    // Zero gives an empty text, which tells the caller that there is nothing to ask.
    const int k = int(DataNamesWithoutTree().size());
    if (k == 0)
        return QString();
    if (k == 1)
        return QStringLiteral("1 name in the active data is not included in the tree. Continue "
                              "without using sequence data for that name?");
    return QString::number(k) +
           QStringLiteral(" names in the active data are not included in the tree. Continue "
                          "without using sequence data for those names?");
}

// Cuts the edit mark first and then the part from "::": "a.nwk::2 (edited)" becomes "a.nwk::2" and
// then "a.nwk".
QString TTreeInputModel::CleanTreeFileName(const QString &AName)
{
    QString name = AName;
    const int edited = name.indexOf(QStringLiteral("(edited)"));
    if (edited >= 0)
        name = name.left(edited).trimmed();
    const int colons = name.indexOf(QStringLiteral("::"));
    if (colons >= 0)
        name = name.left(colons);
    return name;
}

// Asking for the text changes the model: unmapped taxa are removed from FTree, and the tree rows
// are empty afterwards. The taxa are written under their data names.
QString TTreeInputModel::GetNewickTree()
{
    UpdateNameMap();
    RemoveUnmappedTaxa();
    return FTree.GetNewickTreeWithMappedNames();
}

// Removes unmapped taxa from the edited tree before copying it, as GetNewickTree does.
void TTreeInputModel::GetTreeData(TTreeData &ATree)
{
    RemoveUnmappedTaxa();
    FTree.GetTreeData(ATree);
}

// ---- Edit history -------------------------------------------------------------------

QString TTreeInputSession::AsText() const
{
    // The tree and the rows are quoted and joined by ">", with each tree name between carets:
    // "(a,b);">"A=^a^+B=^^" for a matched A and an unmatched B.
    QStringList lines;
    for (const auto &[name, value] : NameMap)
        lines << name + QLatin1Char('=') + QLatin1Char('^') + value + QLatin1Char('^');
    return QLatin1Char('"') + Tree + QStringLiteral("\">\"") + lines.join(QLatin1Char('+')) +
           QLatin1Char('"');
}

TTreeInputSession TTreeInputModel::FillSession() const
{
    TTreeInputSession session;
    // No tree is written as "()", which RestoreSession recognises by its length of two. The cast
    // is needed because GetNewickTree is not a const method of the edit box.
    session.Tree =
        HasTree() ? const_cast<TTreeEditBox &>(FTree).GetNewickTree() : QStringLiteral("()");
    session.NameMap = FDataNameMap;
    return session;
}

void TTreeInputModel::RestoreSession(const TTreeInputSession &ASession)
{
    const std::unique_ptr<TSnapshot> before = Snapshot();
    try {
        ResetMapping();
        // A session without a tree leaves the present tree in place and restores the name rows on
        // it.
        if (ASession.Tree.size() > 2) {
            Step(QStringLiteral("Loading tree from file."));
            // Its own steps are this one's.
            const auto report = std::exchange(OnStep, nullptr);
            // The reporter was taken out for the inner load and must be put back on both ways out,
            // or later steps would go unreported.
            try {
                ReadNewick(ASession.Tree);
            } catch (...) {
                OnStep = report;
                throw;
            }
            OnStep = report;
        }
        // The rows as they were, hand mappings included.
        Step(QStringLiteral("Mapping names"));
        // Reading the tree has matched names automatically, so each row is now brought to its
        // saved state: an empty saved name undoes a match and a different one replaces it. Data
        // names that are no longer active are passed over.
        for (const auto &[D, T] : ASession.NameMap) {
            if (RowOfData(D) < 0)
                continue;
            const QString now = TreeNameOfData(D);
            if (T.isEmpty()) {
                if (!now.isEmpty())
                    UnmapTreeName(now);
            } else if (now != T) {
                // AssignDataName would ignore an unknown taxon without a word; the throw makes the
                // whole restore fall back to the state before.
                if (TaxonOfTreeName(T) == 0)
                    throw EVexaError(QStringLiteral("The saved tree has no taxon named ") + T +
                                     QLatin1Char('.'));
                AssignDataName(D, T);
            }
        }
        TreeFileName = before->TreeFileName;
        Modified = true;
        Step(QStringLiteral("Setting up highlighting"));
        HighlightUnmapped();
    } catch (...) {
        Restore(*before);
        throw;
    }
}

QString TTreeInputModel::HistoryText(THistoryKind AKind, const QTime &ATime)
{
    // AKind is used as the index, so the order of these texts must follow the values of
    // THistoryKind.
    static const char *const texts[] = {"A root was placed", "A node was flipped",
                                        "A taxon was deleted", "A taxon was added"};
    // The parts of the time are not padded: five past nine and three seconds reads "9:5:3".
    return QLatin1String(texts[AKind]) + QStringLiteral(" at ") + QString::number(ATime.hour()) +
           QLatin1Char(':') + QString::number(ATime.minute()) + QLatin1Char(':') +
           QString::number(ATime.second());
}

void TTreeInputModel::AddHistoryEntry(THistoryKind AKind, const QTime &ATime)
{
    if (!DeveloperMode)
        return;
    // The session is taken from the model as it stands at the call, so the caller's timing decides
    // which state the entry brings back.
    FHistory.push_back({HistoryText(AKind, ATime), FillSession()});
}

void TTreeInputModel::RestoreHistoryEntry(int i)
{
    if (i < 0 || i >= int(FHistory.size()))
        return;
    RestoreSession(FHistory[size_t(i)].Session);
    // The entry used and those after it are dropped: restoring entry 2 of five leaves entries 0
    // and 1. This comes after the restore, so a failed one keeps the history whole.
    FHistory.erase(FHistory.begin() + i, FHistory.end());
}

// ---- Manual resize ------------------------------------------------------------------

TTreeInputModel::TResizeSize TTreeInputModel::ManualResize(int AStartSpacing, int AStartWidth,
                                                           QPoint AMoved)
{
    // The mouse moving up (a negative y) narrows the spacing.
    const int spacing = std::clamp(AStartSpacing + AMoved.y() / 4, 1, 2047);
    // Four pixels change the spacing by one and the remainder is dropped: from 20, a move of -10
    // gives 18 and a move of 3 leaves 20. The width follows the mouse pixel by pixel, without
    // limits here.
    return {spacing, AStartWidth + AMoved.x()};
}
