#pragma once

#include "foundation/KeywordConsts.h"

#include <QString>

#include <vector>

// The main window's actions and the popup each appears in. Actions whose
// windows belong to later parts of the program are listed too; the window
// says plainly that they are not there yet.
enum class TMainPopup
{
    WebTools,
    Data,
    Align,
    AlignProto,
    Models,
    Distance,
    Diversity,
    Phylogeny,
    UserTree,
    Ancestors,
    Rates,
    Selection,
    Clocks,
    Diagnose,
    Help,
    Links,
    Preferences,
    Toolbar,
};
inline constexpr int MainPopupCount = 18;

struct TMainActionInfo
{
    const char *Name;
    const char *Caption;
    TMainPopup Popup;
    bool Built; // handled by the main window in this version
    const char *Shortcut = "";
};

const std::vector<TMainActionInfo> &MainWindowActions();
const TMainActionInfo *FindMainAction(const QString &AName);
// "Data" for TMainPopup::Data and so on: the top-toolbar image or bottom button that opens it.
QString MainPopupTitle(TMainPopup APopup);
// The message of an action whose part of the program is not there yet.
QString NotYetBuiltActionMessage(const QString &ACaption);

// What decides which actions are enabled: taken when the run mode is switched
// and when a prototyper data kind is chosen, not when a file is opened in the
// analysis mode (the actions check the open data themselves).
struct TActionEnableInputs
{
    bool Prototyper = false;
    bool Developer = false;
    TSnTokenCode DataType = snNoToken;
    bool CodingTemplate = false;
};
struct TActionEnabledState
{
    bool Enabled = true;
    // Shown only in developer mode; other actions keep the visibility the layout gave them.
    bool DeveloperOnly = false;
};
// The enabled state of the main-window action AName (every action of MainWindowActions has one).
TActionEnabledState MainActionEnabledState(const QString &AName,
                                           const TActionEnableInputs &AInputs);
