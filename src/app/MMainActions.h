#pragma once

#include <QString>

#include <vector>

// The main window's actions and the popup each appears in. Actions whose
// windows belong to later parts of the program are listed too; the window
// says plainly that they are not there yet.
enum class TMainPopup {
    WebTools, Data, Align, AlignProto, Models, Distance, Diversity, Phylogeny, UserTree, Ancestors,
    Rates, Selection, Clocks, Diagnose, Help, Links, Preferences, Toolbar,
};
inline constexpr int MainPopupCount = 18;

struct TMainActionInfo {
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
