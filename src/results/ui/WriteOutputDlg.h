#pragma once

#include "foundation/FileKinds.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TWriteOutputChoice;

// The one window that asks where a tabular result goes: the format, saved or
// displayed, which sites, and the file. It shows a TWriteOutputChoice and
// keeps its contents from one prompt to the next.
class TWriteOutputDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 3558;
    static const char *const HelpKeyword;

    explicit TWriteOutputDlg(QWidget *AParent = nullptr);
    ~TWriteOutputDlg() override;

    // The prompt: returns the chosen type, or 1 when cancelled. AFileName
    // becomes the output path for a save type and the display name for a
    // spreadsheet or CSV display type.
    TExportType Prompt(QString &AFileName, bool AHideSites, TExportType APreselect);
    // Takes the entry of AType's format out of the next prompt.
    void RemoveExportFormat(TExportType AType);

    bool GetUseAllSites() const;
    bool GetUseHighlightedSites() const;
    bool GetUseUnhighlightedSites() const;

    TWriteOutputChoice &Choice() { return *FChoice; }
    // Whether a program opens ".xls" files; the desktop is asked by default.
    std::function<bool()> HasXlsProgram;

    QComboBox *SelectOutputCBx = nullptr;
    QRadioButton *SaveToDiskRadioBtn = nullptr;
    QRadioButton *DisplayOnlyBtn = nullptr;
    QWidget *SitesPanel = nullptr;
    QComboBox *chosenSitesCBx = nullptr;
    QWidget *FilenamePanel = nullptr;
    QLineEdit *selFilename = nullptr;
    QLineEdit *selDirectory = nullptr;
    QToolButton *PickButton = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *HelpButton = nullptr;

signals:
    // F1 or the Help button: the help context and keyword of this window.
    void helpRequested(int AContext, const QString &AKeyword);

public slots:
    void done(int AResult) override;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void ShowChoice();
    void ReadEdits();
    void FormatChanged();
    void ColourFilePanel();
    void OkClicked();
    void PickFile();

    std::unique_ptr<TWriteOutputChoice> FChoice;
    bool FHideSites = false;
    bool FShowing = false;
};

// Installs the program's window (not owned); nullptr removes it.
void SetWriteOutputDlg(TWriteOutputDlg *ADialog);
// The installed window, or nullptr.
TWriteOutputDlg *InstalledWriteOutputDlg();
// The installed window's prompt; without one a window made for this prompt alone.
TExportType PromptUserForOutputFormat(QString &AFileName, bool AHideSites, TExportType APreselect);
