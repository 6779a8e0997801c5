#pragma once

#include <QString>
#include <QStringList>

class TTreeViewModel;

// The rows of one pane of the tree information window: names and values,
// written from the top. Panes grow as they need (a tree pane of an ML tree
// list with gene duplications can need more than its eleven usual rows).
struct TInfoRows
{
    QStringList Names, Values;
    void Add(const QString &AName, const QString &AValue)
    {
        Names << AName;
        Values << AValue;
    }
    int Count() const { return int(Names.size()); }
    QString ValueOf(const QString &AName) const;
};

// Which ancestral-state display is chosen (the checked display action).
enum class TAncStateMode
{
    None,
    ShowAll,
    ShowMost,
    HideAmbiguous
};

// The four panes of the shown tree of AModel (its Tree()).
TInfoRows NodeInfoRows(TTreeViewModel &AModel);
TInfoRows TreeInfoRows(TTreeViewModel &AModel);
// AExtended: the extended character letters are chosen (parsimony).
TInfoRows AncStateInfoRows(TTreeViewModel &AModel, TAncStateMode AMode, bool AExtended);
TInfoRows RateInfoRows(TTreeViewModel &AModel);
// The General page: the information lines that the analysis wrote for the
// shown tree box's trees (empty when it wrote none).
QStringList GeneralInfoLines(TTreeViewModel &AModel);

// The pages of the information window that have something to show: General
// when there are information lines, Character States with ancestral states,
// Rates with ancestral states of an ML model of more than one rate category.
struct TInfoPagesShown
{
    bool General = false, CharStates = false, Rates = false;
};
TInfoPagesShown InfoPagesShown(TTreeViewModel &AModel);

// The statistic of a branch as the branch pane shows it: "87 / 100" for a
// whole count out of more than one, "87 %" for a percentage, "87" otherwise.
QString BranchStatisticText(double AStats, double AMaxStats);
