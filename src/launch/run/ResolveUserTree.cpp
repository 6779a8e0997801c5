/*
 * Turns a user tree file into Newick text that carries the data's own taxon names, or settles with
 * the installed resolver what happens instead. Inside ResolveUserTree the local Newick text is the
 * signal between steps: while it is empty the tree is unsettled, and the editor has to supply it.
 * The outcome lands in the record and its tree options, and taxa dropped in the editor also leave
 * the record's taxon lists.
 */
#include "launch/run/ResolveUserTree.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStrings.h"

#include <QFileInfo>
#include <QHash>
#include <utility>

namespace {

// Stands in while no resolver is installed. Both methods make ResolveUserTree return false: the
// first by its cancel answer, the second when there is no file to ask about and the editor is
// tried directly.
class TNoTreeWindow : public IUserTreeResolver
{
public:
    TAnswer AskHowToResolve(const QString &ACaption, const QString &AText, bool) override
    {
        ShowWarningMessage(ACaption + QStringLiteral(": ") + AText);
        return CancelAnalysis;
    }
    bool EditUserTree(const QString &, const QStringList &, TRuntimeProgress *, QString &,
                      QString &, QStringList &, bool &) override
    {
        ShowWarningMessage(QStringLiteral("The tree input window is not available."));
        return false;
    }
};

// Not owned, so whoever installs a resolver must keep it alive until it is replaced; null selects
// the fallback.
IUserTreeResolver *Installed = nullptr;

// Underscores become blanks before simplified() trims and collapses them, so "Homo__Sapiens " and
// "homo sapiens" both give "homo sapiens".
QString NameKey(QString AName)
{
    AName.replace(QLatin1Char('_'), QLatin1Char(' '));
    return AName.simplified().toLower();
}

// The tree of AFileName with the data's names, or empty when its taxa are
// not exactly the data's.
QString TreeWithDataNames(const QString &AFileName, const QStringList &ANames)
{
    TTreeList list;
    if (!list.ImportFromNewickFile(AFileName, nullptr, false) || list.NoOfTrees() == 0)
        return QString();
    if (list.NoOfOTUs() != ANames.size())
        return QString();
    QHash<QString, int> data;
    for (int i = 0; i < ANames.size(); ++i)
        data.insert(NameKey(ANames[i]), i);
    // Data names that differ only in case or blanks share a key and overwrite each other in the
    // hash. The match would then be ambiguous, so no tree is returned.
    if (data.size() != ANames.size())
        return QString();
    // Data taxa already matched. Equal counts alone would let a tree with A, A pass for data with
    // A, B; refusing a second hit makes the match one to one.
    QHash<int, bool> taken;
    for (int i = 0; i < list.NoOfOTUs(); ++i) {
        const auto found = data.constFind(NameKey(list.OTUName(i)));
        if (found == data.constEnd() || taken.contains(found.value()))
            return QString();
        taken.insert(found.value(), true);
        list.SetOTUName(i, ANames[found.value()]);
    }
    // Only the first tree of the file is used.
    return list.OutputNewickTree(0, list.isBLen(), false, 0.0);
}

// Empties the file name in the record and in the tree options together with the Newick text, so
// that they cannot disagree.
void ClearUserTree(TAnalysisInfo &AInfo)
{
    AInfo.UserTreeFile.clear();
    AInfo.UserTreeNewick.clear();
    if (AInfo.MyTreePack)
        AInfo.MyTreePack->SetTreeFile(QString());
}

const QString HowToResolve = QStringLiteral("\r\nHow would you like to resolve this?");

} // namespace

// Returns the previous resolver so that a caller can put it back later.
IUserTreeResolver *SetUserTreeResolver(IUserTreeResolver *AResolver)
{
    std::swap(Installed, AResolver);
    return AResolver;
}

IUserTreeResolver &UserTreeResolver()
{
    static TNoTreeWindow none;
    return Installed ? *Installed : none;
}

bool ResolveUserTree(TAnalysisInfo &AInfo, const QString &AFileName, TRuntimeProgress *AProgress,
                     QStringList *ANames, TTreeType AAutoTreeType, bool ATreeRequired)
{
    try {
        QStringList names;
        for (const TOtuInfo &otu : AInfo.MyUsedOtuInfos)
            names << otu.Name;
        // Filled before any taxon is removed below, so after an edit it can list more names than
        // MyUsedOtuInfos still holds.
        if (ANames)
            *ANames = names;
        IUserTreeResolver &resolver = UserTreeResolver();
        // This default stands when the file does not exist, which leads straight to the editor
        // without a question. It also stands for a matched tree, whose filled Newick text then
        // skips the editor.
        IUserTreeResolver::TAnswer answer = IUserTreeResolver::UseTopologyEditor;
        QString newick;
        if (QFileInfo::exists(AFileName)) {
            if (!CheckNewickSemicolon(AFileName, {})) {
                answer = resolver.AskHowToResolve(
                    QStringLiteral("Non standard newick file"),
                    QStringLiteral("The contents of this tree file don't conform to the Newick "
                                   "Format standard.") +
                        HowToResolve,
                    !ATreeRequired);
            } else {
                newick = TreeWithDataNames(AFileName, names);
                if (newick.isEmpty())
                    answer = resolver.AskHowToResolve(
                        QStringLiteral("Taxa Name Mismatch"),
                        QStringLiteral("The contents of this tree file need to be edited.") +
                            HowToResolve,
                        !ATreeRequired);
            }
        }
        // Success without a user tree: the tree type is switched and the analysis goes on.
        if (answer == IUserTreeResolver::AutomaticTree && !ATreeRequired) {
            if (AInfo.MyTreePack)
                AInfo.MyTreePack->ReplaceType(ttUserTree, AAutoTreeType);
            ClearUserTree(AInfo);
            return true;
        }
        // An automatic answer gets here only when a tree is required, and then counts as a
        // cancellation.
        if (answer == IUserTreeResolver::CancelAnalysis ||
            answer == IUserTreeResolver::AutomaticTree) {
            ClearUserTree(AInfo);
            return false;
        }
        QString treeFile = AFileName;
        QStringList removed;
        bool edited = false;
        if (newick.isEmpty()) {
            if (AProgress)
                AProgress->Hide();
            if (!resolver.EditUserTree(AFileName, names, AProgress, newick, treeFile, removed,
                                       edited))
                return false;
            if (AProgress)
                AProgress->Show();
        }
        AInfo.UserTreeFile = treeFile;
        if (AInfo.MyTreePack)
            AInfo.MyTreePack->SetTreeFile(treeFile);
        AInfo.UserTreeNewick = newick;
        // MyUsedOtuInfos and MyTaxaNames run in parallel, so the same index leaves both. With A,
        // B, C and B removed, the search from the end stops at index 1 and leaves A, C in each.
        for (const QString &name : std::as_const(removed)) {
            for (int i = int(AInfo.MyUsedOtuInfos.size()) - 1; i >= 0; --i) {
                if (AInfo.MyUsedOtuInfos[size_t(i)].Name != name)
                    continue;
                AInfo.MyUsedOtuInfos.erase(AInfo.MyUsedOtuInfos.begin() + i);
                if (AInfo.MyTaxaNames && i < AInfo.MyTaxaNames->size())
                    AInfo.MyTaxaNames->removeAt(i);
                break;
            }
        }
        // Dropping a taxon counts as an edit even when the resolver does not report one.
        AInfo.UserTreeEdited = !removed.isEmpty() || edited;
        return true;
    } catch (const EVexaError &e) {
        ShowExceptionMessage(e);
        return false;
    }
}
