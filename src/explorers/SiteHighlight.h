#pragma once

#include <QString>

class TD_InputSeqData;
class TVS_SeqDataExplorer;

// One kind of site the explorer can highlight: its attribute number, its
// command and toolbar button, and how the status bar counts it.
struct THighlightKind
{
    int Kind; // the site attribute shown
    const char *ActionName;
    const char *Caption;
    const char *Hint;
    const char *Shortcut;   // empty: none
    const char *ButtonName; // empty: on the Special button's menu
    const char *StatusLabel;
    bool CodingTotal; // counted against the included coding sites
    bool Toggles;     // false: asks for a percentage and is shown each time
    bool (TVS_SeqDataExplorer::*Flag)() const;
    void (TVS_SeqDataExplorer::*SetFlag)(bool);
};

// Conserved, variable, parsimony-informative, singleton, 0-, 2- and 4-fold,
// then coverage and percent conservation.
inline constexpr int HighlightKindCount = 9;
const THighlightKind &HighlightKindAt(int AIndex);
// nullptr for a kind number that is not one of them.
const THighlightKind *FindHighlightKind(int AKind);

// Status line 1: "Conserved: 120/898", "Coverage (80%): 12/40", and
// "Highlighted: None" without a highlight. The attributes must be up to date.
QString HighlightStatusText(const TD_InputSeqData &AData, int AKind, int ACoveragePercent);

// The answer to the percentage question when it is a whole number from 1 to 100, else 0.
int ParseHighlightPercent(const QString &AText);
