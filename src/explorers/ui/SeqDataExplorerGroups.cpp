// The sequence data explorer's group, species and population popups and commands.
#include "explorers/ui/SeqDataExplorer.h"

#include "app/ui/ProtoDataTypeDlg.h"
#include "datamodel/ColList.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "explorers/SeqExplorerGroups.h"
#include "explorers/SeqExplorerSearch.h"
#include "explorers/SeqGridModel.h"
#include "foundation/ErrorMessages.h"

#include <QAction>
#include <QMenu>

using namespace SeqExplorerGroups;

// Builds the menu of names for the clicked cell, with the cell's present name checked and a last
// entry that adds a new one. Grid row 0 is the header, so taxon records are read at ARow - 1. The
// result is null for the header row, for data without taxa records and for columns other than the
// three name columns. FNamePopup owns the menu, so the pointer lasts only until the next call that
// builds one.
QMenu *TV_SeqDataExplorer::NamePopup(int ACol, int ARow)
{
    const TCol *col = FColList->GetVisibleItem(ACol);
    if (!col || !FData.OtuInfos || ARow < 1)
        return nullptr;
    TNameField field;
    QString current;
    const char *addAction = nullptr;
    if (col->Caption == QLatin1String("Group")) {
        field = GroupField;
        current = FData.GetDispTaxaGroupName(ARow - 1);
        addAction = "ActionAddEditGroup";
    } else if (col->Caption == QLatin1String("Species")) {
        field = SpeciesField;
        current = FData.GetDispTaxaSpName(ARow - 1);
        addAction = "ActionAddSpecies";
    } else if (col->Caption == QLatin1String("Population")) {
        field = PopulationField;
        current = FData.GetDispTaxaPopName(ARow - 1);
        addAction = "ActionAddPopulation";
    } else {
        return nullptr;
    }
    FNamePopup = std::make_unique<QMenu>(this);
    ApplyColoredMenuItems(FNamePopup.get());
    FNamePopup->setObjectName(field == GroupField     ? QStringLiteral("EditGroup")
                              : field == SpeciesField ? QStringLiteral("EditSpecies")
                                                      : QStringLiteral("EditPopulation"));
    for (const QString &name : PopupNames(*FData.OtuInfos, field)) {
        QAction *item = FNamePopup->addAction(name);
        item->setCheckable(true);
        item->setChecked(name == current);
        // ARow is fixed when the menu is built, but SelFirst and SelLast are read when the item is
        // picked.
        connect(item, &QAction::triggered, this, [this, item, field, ARow] {
            const QString name = NameOfItem(item->text());
            // Groups go to the selected rows, species and populations to the clicked row.
            if (field == GroupField)
                AssignName(FData, FModel->SelFirst, FModel->SelLast, field, name);
            else
                AssignName(FData, ARow, ARow, field, name);
            NameChanged(false);
        });
    }
    FNamePopup->addSeparator();
    FNamePopup->addAction(Action(QLatin1String(addAction)));
    return FNamePopup.get();
}

// The shared last step after names are assigned. ALayout is true after a newly typed name, which
// also lays out the name columns, and false after a pick from the popup.
void TV_SeqDataExplorer::NameChanged(bool ALayout)
{
    // Every change of the taxa records reaches the main window's session prompt.
    ApplyDataInfoChanges();
    // Cleared only after the changes were applied, because SelectTaxaGroups takes a set flag as
    // changes still to be applied.
    if (FData.OtuInfos)
        FData.OtuInfos->IsDirty = false;
    if (ALayout)
        LayoutNameColumns();
    RedrawGrid();
}

void TV_SeqDataExplorer::ActionAddGroupExecute()
{
    QString prompt = QStringLiteral("Group (for selected taxa) Name");
    // Row numbers start at 1 and a cleared selection holds -1, so a value below 1 means that no
    // taxa are selected.
    if (FModel->SelFirst < 1) {
        QString range;
        if (!AskText ||
            !AskText(QStringLiteral("Taxa in new group"),
                     QStringLiteral("What taxa (or range) should be in the new group ex. 1-10"),
                     range))
            return;
        int first = 0, last = 0;
        // The header is taken off the row count: with 11 rows the highest taxon that may be typed
        // is 10.
        if (!SeqExplorerSearch::ParseRowRange(range, FModel->RowCount() - 1, first, last)) {
            ShowWarningMessage(InvalidRangeMessage());
            return;
        }
        // The typed range becomes the selection, and it stays selected even if the name prompt is
        // then cancelled.
        FModel->SelFirst = first;
        FModel->SelLast = last;
        RedrawGrid();
        prompt = QStringLiteral("Group Name");
    }
    QString name;
    if (!AskText || !AskText(QStringLiteral("New Group"), prompt, name)) {
        ShowWarningMessage(QStringLiteral("Group has not been added."));
        return;
    }
    AssignName(FData, FModel->SelFirst, FModel->SelLast, GroupField, name);
    NameChanged(true);
}

// An AField of 1 means species and every other value population. A missing AskText counts as a
// cancelled prompt.
void TV_SeqDataExplorer::ActionAddSpeciesOrPopulation(int AField)
{
    const bool species = AField == 1;
    QString name;
    if (!AskText ||
        !AskText(species ? QStringLiteral("New Species") : QStringLiteral("New Population"),
                 species ? QStringLiteral("New Species Name")
                         : QStringLiteral("New Population Name"),
                 name)) {
        ShowWarningMessage(species ? QStringLiteral("Species has not been added.")
                                   : QStringLiteral("Population has not been added."));
        return;
    }
    AssignName(FData, FModel->SelFirst, FModel->SelLast, species ? SpeciesField : PopulationField,
               name);
    NameChanged(true);
}
