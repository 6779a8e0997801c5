#include "treewindows/ui/TreeViewForm.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "treewindows/TreeEditTools.h"

void TTreeViewForm::SetOutgroupPickMode(bool AMode)
{
    if (!AMode || FRootingWindowMode == 0)
        return;
    EnterRootingMode(0);
    setWindowTitle(QStringLiteral("Select the Outgroup Branch"));
}

void TTreeViewForm::MarkOutgroupCluster(int AColor, int ANodeIndex)
{
    MarkOutgroup(*FModel, AColor, ANodeIndex);
    RefreshCurrentTree();
}

void TTreeViewForm::GetOutgroupTaxaNames(QStringList &ANames) const
{
    GetOutgroupNames(*FModel, ANames);
}

bool TTreeViewForm::TakePickedOutgroup(TTreeList &AList, QStringList &ANames)
{
    TTreeBox *T = FModel->Tree();
    if (!T || !T->Root)
        return false;
    // The root-on-branch tool leaves the focus on the root, which is no cluster.
    const bool focused = (T->NodeFocused || T->BranchFocused) && T->FocusedIndex != T->Root->Index;
    MarkOutgroupCluster(0x0000FF, focused ? T->FocusedIndex : 0);
    QStringList names;
    GetOutgroupTaxaNames(names);
    if (names.isEmpty())
        return false;
    // Reading the shown tree writes its nodes, as re-rooted here, back into the box's list.
    TTreeData shown(T->NoOfOTUs(), false, false, false);
    T->GetTreeData(shown);
    TTreeList picked;
    T->GetTreeList(picked);
    if (picked.NoOfTrees() == 0)
        return false;
    AList.Assign(picked);
    AList.isRooted = true;
    ANames = names;
    return true;
}
