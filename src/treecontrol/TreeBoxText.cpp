// Tree texts of the tree box: Newick import and export, and the native tree
// file that numbers the taxa.
#include "treecontrol/TreeBox.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/VexaFormat.h"

#include <QFile>

namespace {

// The cluster of internal node k (0-based) of ATree: its two parts, a taxon
// as its number, an internal node in parentheses. Built without recursion.
QString Cluster(const TTreeData &ATree, int ARootK)
{
    // Nodes share one numbering: 0 to n-1 are taxa and n+k is internal node k, so the subtraction
    // of n below gives the NodeArray position.
    const int n = ATree.NoOfOTUs();
    // Items on the stack: a node to expand, or a piece of text to emit.
    struct Item
    {
        // Holds -1 for a piece of text; Text is null when the item is a node to expand.
        int Node;
        const char *Text;
    };
    QString out;
    std::vector<Item> stack{{n + ARootK, nullptr}};
    bool top = true;
    int expanded = 0;
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        // Tested before the node number, because a text item's -1 would otherwise pass as a taxon
        // below.
        if (it.Text) {
            out += QLatin1String(it.Text);
            continue;
        }
        if (it.Node < n) {
            out += QString::number(it.Node + 1);
            continue;
        }
        // A binary tree of n taxa has n-1 internal nodes, so a higher count means the links lead
        // back to nodes already expanded. The limit is what ends the loop on such a tree.
        if (++expanded > n)
            throw EVexaError(
                QStringLiteral("The tree is not a complete binary tree: its nodes form a cycle."));
        const TNodeInfo &p = ATree.NodeArray(it.Node - n);
        // The starting node gets no parentheses of its own, since NativeTopology adds the outer
        // pair. With three taxa, node 3 joining 1 and 2, and the root joining 0 and 3, the result
        // is "1,(2,3)".
        const bool wrap = !top;
        top = false;
        // The parts are pushed in reverse, closing parenthesis first, because the last one pushed
        // is emitted first.
        if (wrap)
            stack.push_back({-1, ")"});
        stack.push_back({p.des2, nullptr});
        stack.push_back({-1, ","});
        stack.push_back({p.des1, nullptr});
        if (wrap)
            stack.push_back({-1, "("});
    }
    return out;
}

// A rooted tree is written with two parts at the top. An unrooted one has one internal child of
// the root opened up, giving three parts: ((1,2),(3,4)) becomes "(1,2,(3,4));" and (1,(2,3))
// becomes "(1,2,3);". With two taxa there is no internal child to open, and the text is "(1,2);".
QString NativeTopology(const TTreeData &ATree, bool ARooted)
{
    const int n = ATree.NoOfOTUs();
    const int r = ATree.RootIndex();
    const TNodeInfo &root = ATree.NodeArray(r);
    if (ARooted)
        return QLatin1Char('(') + Cluster(ATree, r) + QStringLiteral(");");
    const bool first = root.des1 >= n;
    const bool second = root.des2 >= n;
    if (first && second)
        return QLatin1Char('(') + Cluster(ATree, root.des1 - n) + QStringLiteral(",(") +
               Cluster(ATree, root.des2 - n) + QStringLiteral("));");
    if (first)
        return QLatin1Char('(') + Cluster(ATree, root.des1 - n) + QLatin1Char(',') +
               QString::number(root.des2 + 1) + QStringLiteral(");");
    if (second)
        return QLatin1Char('(') + QString::number(root.des1 + 1) + QLatin1Char(',') +
               Cluster(ATree, root.des2 - n) + QStringLiteral(");");
    return QLatin1Char('(') + QString::number(root.des1 + 1) + QLatin1Char(',') +
           QString::number(root.des2 + 1) + QStringLiteral(");");
}

// The text is built completely in memory as UTF-8, with a newline after the last line too, and
// handed over in a single call. A failure is thrown on with the file name added.
void WriteLines(const QString &AFileName, const QStringList &ALines)
{
    QByteArray bytes;
    for (const QString &line : ALines)
        bytes += (line + QLatin1Char('\n')).toUtf8();
    try {
        ReplaceFileWith(AFileName, bytes);
    } catch (const EVexaError &E) {
        // Both values go into one arg call, so a "%2" inside the file name is not taken for a
        // placeholder.
        throw EVexaError(
            QStringLiteral("Unable to write the tree file %1: %2").arg(AFileName, E.message()));
    }
}

} // namespace

// ---- Import ---------------------------------------------------------------------

bool TTreeBox::ShowImportedList(std::unique_ptr<TTreeList> &AList, bool AAsUnrooted)
{
    // The flag has to change before SetTreeList takes the list over.
    if (AAsUnrooted && AList->isRooted)
        AList->isRooted = false;
    // An exception becomes LastError and a false result, so the import methods report trouble in
    // the same way as a parsing error.
    try {
        return SetTreeList(AList, false);
    } catch (const EVexaError &e) {
        LastError = e.message();
        return false;
    }
}

bool TTreeBox::ImportFromNewickStandard(const QString &AFileName, bool AAsUnrooted)
{
    TreeSource = QStringLiteral("File: ") + AFileName;
    // Parsing goes into a new list, so text that cannot be read never reaches SetTreeList.
    auto list = std::make_unique<TTreeList>();
    if (!list->ImportFromNewickFile(AFileName, nullptr, false)) {
        LastError = list->NewickImportError();
        return false;
    }
    const bool shown = ShowImportedList(list, AAsUnrooted);
    // Set a second time so that the source names this file whatever showing the list did to it.
    TreeSource = QStringLiteral("File: ") + AFileName;
    return shown;
}

// Both string overloads end here; a null AOTUNames means that the caller gave no names. The list
// keeps the rooting the parser found, as no unrooting is asked for.
bool TTreeBox::ImportNewickText(const QString &ANewickTree, const QStringList *AOTUNames)
{
    TreeSource = QStringLiteral("Tree: ") + ANewickTree;
    auto list = std::make_unique<TTreeList>();
    if (!list->ImportFromNewick(ANewickTree, AOTUNames, false)) {
        LastError = list->NewickImportError();
        return false;
    }
    const bool shown = ShowImportedList(list, false);
    TreeSource = QStringLiteral("Tree: ") + ANewickTree;
    return shown;
}

bool TTreeBox::ImportFromNewickString(const QString &ANewickTree)
{
    return ImportNewickText(ANewickTree, nullptr);
}

bool TTreeBox::ImportFromNewickString(const QString &ANewickTree, const QStringList &AOTUNames)
{
    return ImportNewickText(ANewickTree, &AOTUNames);
}

// ---- Newick export ----------------------------------------------------------------

double TTreeBox::NewickCutoff() const
{
    // The cutoff is in the units of the statistics, not in percent: with a maximum of 500 and a
    // condense value of 70 it is 350. Zero means that nothing is condensed.
    if (!GetCondensed())
        return 0.0;
    // Index 0 is the consensus tree, which has a percentage of its own.
    const int percent = FTreeIndex == 0 ? FConsensusValue : CondenseValue;
    return GetMaxStats() * percent / 100.0;
}

namespace {

// A root the user placed on screen is written as the tree's root, also for
// a list read as unrooted.
class TChosenRootScope
{
public:
    // Keeps a reference, so the list must outlive the scope. With AChosen false the flag stays as
    // it was.
    TChosenRootScope(TTreeList &AList, bool AChosen) : FList(AList), FWas(AList.isRooted)
    {
        if (AChosen)
            FList.isRooted = true;
    }
    // Restoring in the destructor also covers an export that throws.
    ~TChosenRootScope() { FList.isRooted = FWas; }
    // A copy would write the old flag back a second time, at the wrong moment.
    TChosenRootScope(const TChosenRootScope &) = delete;
    TChosenRootScope &operator=(const TChosenRootScope &) = delete;

private:
    TTreeList &FList;
    bool FWas;
};

} // namespace

QString TTreeBox::GetNewickTree(const TNewickExportOptions &AOptions)
{
    if (!TreeList)
        return QString();
    if (FTreeIndex == 0)
        return GetBootstrapNewickString(AOptions);
    // The text is made from TreeList, so changes made to the nodes on screen are saved there
    // first.
    SaveNodesToTree(FTreeIndex);
    // Must stay a named local: it is destroyed after the return expression has been worked out, so
    // the export still sees the changed flag.
    const TChosenRootScope root(*TreeList, RootChosen(FTreeIndex));
    return TreeList->OutputNewickTreeWithOptions(FTreeIndex - 1, AOptions, NewickCutoff());
}

QString TTreeBox::GetScaledNewickTree(const TNewickExportOptions &AOptions, double AFactor)
{
    // The consensus tree has no lengths in its export, so there is nothing to scale.
    if (!TreeList || FTreeIndex < 1)
        return GetNewickTree(AOptions);
    SaveNodesToTree(FTreeIndex);
    TTreeList scaled;
    scaled.Assign(*TreeList);
    TTreeData &tree = *scaled.Items(FTreeIndex - 1);
    // The factor goes to the lengths in the second list, over the 2n-1 nodes of the tree; a length
    // of 0.12 with factor 100 is written as 12.
    if (tree.isBLen())
        for (int v = 0; v < 2 * tree.NoOfOTUs() - 1; ++v)
            tree.SetBLen(v, tree.BLen(v) * AFactor);
    const TChosenRootScope root(scaled, RootChosen(FTreeIndex));
    return scaled.OutputNewickTreeWithOptions(FTreeIndex - 1, AOptions, NewickCutoff());
}

QString TTreeBox::GetNewickTree()
{
    // Gives no text for the consensus tree, unlike the overload that takes options.
    if (!TreeList || FTreeIndex < 1)
        return QString();
    SaveNodesToTree(FTreeIndex);
    const TChosenRootScope root(*TreeList, RootChosen(FTreeIndex));
    // A condensed topology is written without lengths and with the cutoff; otherwise lengths go
    // out if present and the cutoff is zero.
    if (StoredShowTopologyOnly() && GetCondensed())
        return TreeList->OutputNewickTree(FTreeIndex - 1, false, TreeList->isStats(),
                                          NewickCutoff());
    return TreeList->OutputNewickTree(FTreeIndex - 1, TreeList->isBLen(), TreeList->isStats(), 0.0);
}

QString TTreeBox::GetBootstrapNewickString(const TNewickExportOptions &AOptions)
{
    if (!ConsensusTree || !TreeList)
        return QString();
    // The nodes on screen belong to the consensus tree only at index 0; at another index they must
    // not be saved into it.
    if (FTreeIndex == 0)
        SaveNodesToTree(0);
    CompleteTreeData(0);
    // The writer works on a list, so the consensus tree is put into a list of one, with the taxon
    // names and the statistics maximum it needs.
    TTreeList temporary;
    for (int t = 0; t < FNoOfOTUs; ++t)
        temporary.SetOTUName(t, TreeList->OTUName(t));
    temporary.MaxStats = GetMaxStats();
    auto copy = std::make_unique<TTreeData>(FNoOfOTUs, false, false, ShowStats);
    copy->Assign(*ConsensusTree);
    // Set after Assign so that these choices have the last word: no lengths or errors, and support
    // values only when they are shown.
    copy->SetIsBLen(false);
    copy->SetIsSE(false);
    copy->SetIsStats(ShowStats);
    temporary.Add(std::move(copy));
    // Not taken from NewickCutoff, which would use the other percentage when a tree of the list is
    // on screen.
    const double cutoff = GetCondensed() ? GetMaxStats() * FConsensusValue / 100.0 : 0.0;
    return temporary.OutputNewickTreeWithOptions(0, AOptions, cutoff);
}

QStringList TTreeBox::GetAllNewickTrees(const TNewickExportOptions &AOptions)
{
    if (!TreeList)
        return {};
    SaveNodesToTree(FTreeIndex);
    for (int i = 1; i <= FNoOfTrees; ++i)
        CompleteTreeData(i);
    const double cutoff = GetCondensed() ? GetMaxStats() * GetCondenseValue() / 100.0 : 0.0;
    QStringList lines;
    for (int i = 1; i <= FNoOfTrees; ++i) {
        // One scope for each tree, so that a root placed in one does not make the next one rooted.
        const TChosenRootScope root(*TreeList, RootChosen(i));
        lines << TreeList->OutputNewickTreeWithOptions(i - 1, AOptions, cutoff);
    }
    return lines;
}

bool TTreeBox::ExportCurrentTreeToNewickFile(const QString &AFileName)
{
    if (!TreeList)
        return false;
    SaveNodesToTree(FTreeIndex);
    if (FTreeIndex == 0) {
        TNewickExportOptions options;
        options.BranchLengths = false;
        options.BootstrapVals = ShowStats;
        const QString text = GetBootstrapNewickString(options);
        if (text.isEmpty())
            return false;
        WriteLines(AFileName, {text});
        return true;
    }
    // Lengths and condensing exclude each other here: the cutoff is passed only when the topology
    // alone is shown.
    const bool topologyOnly = ShowTopologyOnly();
    const double cutoff = topologyOnly ? NewickCutoff() : 0.0;
    const TChosenRootScope root(*TreeList, RootChosen(FTreeIndex));
    return TreeList->ExportTreeToNewickFile(FTreeIndex - 1, AFileName,
                                            !topologyOnly && TreeList->isBLen(), ShowStats, cutoff);
}

bool TTreeBox::ExportAllTreesToNewickFile(const QString &AFileName)
{
    if (!TreeList)
        return false;
    SaveNodesToTree(FTreeIndex);
    for (int i = 1; i <= FNoOfTrees; ++i)
        CompleteTreeData(i);
    // With the consensus tree on screen, the saved settings are used for the trees of the list
    // instead of the current ones.
    const bool topologyOnly =
        FTreeIndex == 0 ? SavedTopologyOnly || SavedCondensed : ShowTopologyOnly();
    const bool condensed = FTreeIndex == 0 ? SavedCondensed : GetCondensed();
    const double cutoff = topologyOnly && condensed ? MaxStats * GetCondenseValue() / 100.0 : 0.0;
    // One file holds one kind of tree: rooted when the user placed every root.
    bool allChosen = FNoOfTrees > 0;
    // Starts false for an empty list, and a single tree without a placed root leaves the list's
    // own flag in force.
    for (int i = 1; i <= FNoOfTrees; ++i)
        allChosen = allChosen && RootChosen(i);
    const TChosenRootScope root(*TreeList, allChosen);
    return TreeList->ExportToNewickFile(AFileName, !topologyOnly && TreeList->isBLen(), ShowStats,
                                        cutoff, TreeList->NoOfTrees());
}

std::unique_ptr<TTreeData> TTreeBox::GetCurrentTree()
{
    TTreeData *tree = TreeOf(FTreeIndex);
    if (!tree)
        return nullptr;
    // The nodes are saved before cloning so that the copy matches the screen. The caller owns the
    // copy.
    SaveNodesToTree(FTreeIndex);
    if (FTreeIndex >= 1)
        return tree->Clone();
    // Only the consensus copy is adapted to the display; a tree of the list is returned with its
    // flags unchanged.
    auto copy = tree->Clone();
    if (ShowTopologyOnly())
        copy->SetIsBLen(false);
    copy->SetIsSE(false);
    copy->SetIsStats(ShowStats);
    return copy;
}

// ---- Native tree file -----------------------------------------------------------------

QStringList TTreeBox::NativeTreeText(bool AAllTrees)
{
    QStringList lines;
    if (!TreeList || FNoOfOTUs == 0)
        return lines;
    // The first line whose key is exactly Title wins. Only the first equals sign splits, so "Title
    // = a=b" gives "a=b".
    QString title;
    for (const QString &line : TreeList->Information) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed() == QLatin1String("Title")) {
            title = line.mid(eq + 1).trimmed();
            break;
        }
    }
    lines << QStringLiteral("#vexa") << QStringLiteral("!Title: ") + title + QLatin1Char(';')
          << QStringLiteral("!Format: datatype=tree ntaxa=%1;").arg(FNoOfOTUs) << QString();
    // These numbers are the ones Cluster writes in the trees, so Node must hold the taxa in the
    // trees' order.
    for (int i = 1; i <= FNoOfOTUs; ++i)
        lines << QStringLiteral("[%1] #").arg(i) + SpacesToUnderscores(Node[i]->Name);
    lines << QString();
    if (AAllTrees) {
        // Each tree is completed before its links are read for the text.
        for (int j = 1; j <= FNoOfTrees; ++j)
            CompleteTreeData(j);
        for (int j = 1; j <= FNoOfTrees; ++j)
            lines << QStringLiteral("#VEXATree%1=").arg(j) + NativeTopology(*TreeOf(j), isRooted);
    } else if (FTreeIndex == 0) {
        lines << QStringLiteral("#VEXAConsensusTree=") + NativeTopology(*ConsensusTree, isRooted);
    } else {
        lines << QString()
              << QStringLiteral("#VEXATree=") + NativeTopology(*TreeOf(FTreeIndex), isRooted);
    }
    return lines;
}

void TTreeBox::ExportCurrentTreeToFile(const QString &AFileName)
{
    // A failed write reaches the caller as an EVexaError; there is no result to check.
    WriteLines(AFileName, NativeTreeText(false));
}

void TTreeBox::ExportAllTreesToFile(const QString &AFileName)
{
    WriteLines(AFileName, NativeTreeText(true));
}
