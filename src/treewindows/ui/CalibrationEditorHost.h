#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

class QAction;
class QWidget;
class TAnalysisInfo;
class TCalibrations;
class TTreeBox;
class TTreeControlView;

// The calibration editor as a tree explorer drives it: the editor's window
// lives in a library above the explorer's and implements this. One editor
// per explorer, reused; it may show the explorer's own tree control in its
// tree panel while the user places calibrations on it.
class ICalibrationEditor
{
public:
    virtual ~ICalibrationEditor() = default;

    virtual QWidget *EditorWindow() = 0;
    // 0 for the wizard started from the main window, 1 for an explorer.
    virtual void SetDialogMode(int AMode) = 0;
    // 0 internal-node constraints, 1 sample times.
    virtual void SetCalibrationType(int AKind) = 0;
    virtual int CalibrationType() const = 0;
    // The record (not owned) whose taxa the lists offer.
    virtual void SetAnalysisInfo(TAnalysisInfo *AInfo) = 0;
    virtual void SetCalibrations(const TCalibrations &ACalibrations) = 0;
    virtual void ClearAll() = 0;
    // Shows ABox through AView, another window's control, in the tree panel
    // and ABars in the status line. Neither is owned: ReleaseTree gives them
    // up, and a window going while it shows them gives them up first and
    // says so through OnHostedTreeLost. ATreeActions are the owner's tree
    // commands by name (not owned), which the editor's tree tools run.
    virtual void HostTree(TTreeBox &ABox, TTreeControlView &AView, const QList<QWidget *> &ABars,
                          const QHash<QString, QAction *> &ATreeActions) = 0;
    // Takes the hosted controls out of the window (hidden, without a parent)
    // and shows its own tree again.
    virtual void ReleaseTree() = 0;
    virtual bool HostsTree() const = 0;
    // A mouse button let go over the hosted tree.
    virtual void TreeMouseUp(int AButton, QPoint APos) = 0;
    // The tree fitted into the tree panel.
    virtual void AutoSizeActionExecute() = 0;

    // The user's accepted calibrations (invalid ones removed for the
    // wizard), and a quit or close without them.
    std::function<void(const TCalibrations &)> OnCalibrationsAccepted;
    std::function<void()> OnEditorClosed;
    // Asked at Finished before the calibrations are handed over; false keeps
    // the editor open (the callback has said why). It may drop invalid ones.
    std::function<bool(TCalibrations &)> OnValidateCalibrations;
    std::function<void()> OnHostedTreeLost;
};
