#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TTreeViewModel;
class TAnalysisInfo;

// What the explorer's action rules read beyond the model: the window's own
// state and the actions' present Enabled and Checked states (the rules keep
// what they do not set, and later rules read what earlier ones set).
struct TTreeActionFacts
{
    QString SelectedTab;
    bool HasTabs = false;
    bool CaptionPanelVisible = false;
    // The shown tree's caption window: absent, or present and visible or not.
    std::optional<bool> CaptionWindowVisible;
    int CalibrationCount = 0;
    bool HasSequenceData = false;
    bool IsDeveloper = false;
    // Which ancestral-state procedure the shown box draws with: "" none,
    // "all", "allext", "most", "unambiguous".
    QString ShownAncStateProc;
    QHash<QString, bool> Enabled, Checked;
    // The display action checked at the last update (persists between updates).
    QString AncStateModeAction;
};

// One action's new states; an empty optional leaves that state as it is.
struct TTreeActionState
{
    QString Name;
    std::optional<bool> Visible, Enabled, Checked;
    // The action's tool tip and status-bar tip: why it is grey, where a
    // reason applies.
    std::optional<QString> Tip;
};

// Every action the rules know, by name.
QStringList TreeActionNames();

// The rules in their order. AFacts.Enabled/Checked are updated as rules run;
// AFacts.AncStateModeAction takes the newly found display action.
std::vector<TTreeActionState> ComputeTreeActionStates(const TTreeViewModel &AModel,
                                                      TTreeActionFacts &AFacts);

// Why the root of the shown tree cannot be placed on a branch or at the
// midpoint, or an empty text when it can.
QString RootingRefusal(const TTreeViewModel &AModel);

// The status line of the shown tree (panel 0).
QString TreeStatusText(const TTreeViewModel &AModel, const QString &ASelectedTab);

// The caption template for a record: "RelTime.htm", "ml_tree.htm", ...
QString CaptionTemplateFor(const TAnalysisInfo &AInfo);
