/*
 * Shows a TWriteOutputChoice in a modal window and returns the export type and file name the user
 * settled on. User input is written into the choice, the choice works out what follows from it,
 * and ShowChoice copies the result back to the widgets; the choice, not the widgets, holds the
 * state. A prompt runs from Prompt through showEvent, which prepares the choice, to OkClicked and
 * done, which can each refuse to close. One long-lived window may be installed for the whole
 * program; otherwise a temporary one serves a single prompt.
 */
#include "results/ui/WriteOutputDlg.h"

#include "foundation/ui/WheelScrollsPage.h"
#include "results/WriteOutputChoice.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The window's colours (window, framed panels, a panel with a bad entry).
const QString WindowColor = QStringLiteral("#f8f8f7");
const QString FrameColor = QStringLiteral("#8baac6");
const QString InvalidPanelColor = QStringLiteral("#ebe5ff");

// A QPointer turns null when the dialog is deleted, so a destroyed window counts as not installed.
QPointer<TWriteOutputDlg> InstalledDialog;

QLabel *PanelLabel(const QString &AText, QWidget *AParent)
{
    auto *label = new QLabel(AText, AParent);
    QFont font = label->font();
    // Without this font on the system the label keeps its default family; only weight and size
    // change.
    if (QFontDatabase::families().contains(QStringLiteral("Open Sans")))
        font.setFamily(QStringLiteral("Open Sans"));
    font.setBold(true);
    font.setPointSize(8);
    label->setFont(font);
    label->setForegroundRole(QPalette::ButtonText);
    return label;
}

QWidget *FramedPanel(const QString &AName, QWidget *AParent)
{
    auto *panel = new QWidget(AParent);
    // SetPanelColour uses this name as its style sheet selector, so a panel needs a name that is
    // unique in the window.
    panel->setObjectName(AName);
    panel->setAttribute(Qt::WA_StyledBackground);
    return panel;
}

void SetPanelColour(QWidget *APanel, const QString &AColour)
{
    // The "#name" selector limits the rule to the panel. Without it the border and margin would
    // also apply to the labels and fields inside.
    APanel->setStyleSheet(
        QStringLiteral("#%1 { background-color: %2; border: 1px solid %3; margin: 4px; }")
            .arg(APanel->objectName(), AColour, FrameColor));
}

void SetFieldColour(QLineEdit *AEdit, bool AValid)
{
    AEdit->setStyleSheet(AValid ? QStringLiteral("color: black;")
                                : QStringLiteral("color: #ff0000;"));
}

} // namespace

const char *const TWriteOutputDlg::HelpKeyword = "Display_Results_in_XL_CSV_Text.htm";

// HasXlsProgram is a replaceable function, called anew at each showing and each OK, so its answer
// is not fixed when the window is made.
TWriteOutputDlg::TWriteOutputDlg(QWidget *AParent)
    : QDialog(AParent), HasXlsProgram([] { return HasAssociatedProgram(QStringLiteral(".xls")); }),
      FChoice(std::make_unique<TWriteOutputChoice>())
{
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Select Output Format"));
    setObjectName(QStringLiteral("WriteOutputDlg"));
    setStyleSheet(
        QStringLiteral("QDialog#WriteOutputDlg { background-color: %1; }").arg(WindowColor));

    auto *formatPanel = FramedPanel(QStringLiteral("FormatPanel"), this);
    auto *formatLayout = new QVBoxLayout(formatPanel);
    formatLayout->addWidget(PanelLabel(QStringLiteral("SELECT OUTPUT FORMAT"), formatPanel));
    SelectOutputCBx = new QComboBox(formatPanel);
    SelectOutputCBx->setStyleSheet(QStringLiteral("color: black;"));
    formatLayout->addWidget(SelectOutputCBx);
    auto *radios = new QHBoxLayout;
    SaveToDiskRadioBtn = new QRadioButton(QStringLiteral("Save to Disk"), formatPanel);
    DisplayOnlyBtn = new QRadioButton(QStringLiteral("Display Results"), formatPanel);
    radios->addWidget(SaveToDiskRadioBtn);
    radios->addWidget(DisplayOnlyBtn);
    formatLayout->addLayout(radios);
    SetPanelColour(formatPanel, WindowColor);

    SitesPanel = FramedPanel(QStringLiteral("SitesPanel"), this);
    auto *sitesLayout = new QVBoxLayout(SitesPanel);
    sitesLayout->addWidget(PanelLabel(QStringLiteral("SITES TO CHOOSE FOR ANALYSIS"), SitesPanel));
    chosenSitesCBx = new QComboBox(SitesPanel);
    // The index in this list is stored as SitesChoice, so the order of the entries carries
    // meaning.
    chosenSitesCBx->addItems(TWriteOutputChoice::SiteChoices());
    sitesLayout->addWidget(chosenSitesCBx);
    SetPanelColour(SitesPanel, WindowColor);

    FilenamePanel = FramedPanel(QStringLiteral("FilenamePanel"), this);
    auto *fileLayout = new QVBoxLayout(FilenamePanel);
    fileLayout->addWidget(PanelLabel(QStringLiteral("OUTPUT FILENAME"), FilenamePanel));
    selFilename = new QLineEdit(FilenamePanel);
    fileLayout->addWidget(selFilename);
    fileLayout->addWidget(PanelLabel(QStringLiteral("DIRECTORY"), FilenamePanel));
    auto *dirRow = new QHBoxLayout;
    selDirectory = new QLineEdit(FilenamePanel);
    PickButton = new QToolButton(FilenamePanel);
    PickButton->setText(QStringLiteral(". . ."));
    dirRow->addWidget(selDirectory);
    dirRow->addWidget(PickButton);
    fileLayout->addLayout(dirRow);
    SetPanelColour(FilenamePanel, WindowColor);

    auto *buttons = new QHBoxLayout;
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    OkButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(formatPanel);
    layout->addWidget(SitesPanel);
    layout->addWidget(FilenamePanel);
    layout->addLayout(buttons);

    connect(SelectOutputCBx, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        // ShowChoice clears and refills this box, which sends index changes, including -1. Without
        // the guard these would overwrite the selected format and start ShowChoice again from
        // within itself.
        if (FShowing)
            return;
        FChoice->SetSelectedFormat(AIndex);
        FormatChanged();
    });
    const auto radioChanged = [this] {
        if (FShowing)
            return;
        // Switching toggles both radio buttons, so this runs for each of them. It reads one button
        // rather than the signal's argument, which is opposite for the two.
        FChoice->SaveToDisk = SaveToDiskRadioBtn->isChecked();
        FormatChanged();
    };
    connect(SaveToDiskRadioBtn, &QRadioButton::toggled, this, radioChanged);
    connect(DisplayOnlyBtn, &QRadioButton::toggled, this, radioChanged);
    // No guard is needed here: ShowChoice sets the index from SitesChoice, so the signal only
    // writes the same value back.
    connect(chosenSitesCBx, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { FChoice->SitesChoice = AIndex; });
    // textEdited comes from typing and not from setText, so ShowChoice does not trigger it. Typing
    // only recolours the panel.
    connect(selFilename, &QLineEdit::textEdited, this, [this] {
        ReadEdits();
        ColourFilePanel();
    });
    connect(selDirectory, &QLineEdit::textEdited, this, [this] {
        ReadEdits();
        ColourFilePanel();
    });
    connect(PickButton, &QToolButton::clicked, this, &TWriteOutputDlg::PickFile);
    connect(OkButton, &QPushButton::clicked, this, &TWriteOutputDlg::OkClicked);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this,
            [this] { emit helpRequested(HelpContext, QString::fromLatin1(HelpKeyword)); });
    // The help system shows the topic; a listener may ask for more.
    connect(this, &TWriteOutputDlg::helpRequested, this,
            [](int AContext, const QString &) { OpenHelpContext(AContext); });
    ShowChoice();
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

// Defined here because unique_ptr needs the full TWriteOutputChoice to delete it, and the header
// only declares that class.
TWriteOutputDlg::~TWriteOutputDlg() = default;

void TWriteOutputDlg::ShowChoice()
{
    // A plain flag, not a counter: a nested ShowChoice would clear it too early.
    FShowing = true;
    SelectOutputCBx->clear();
    SelectOutputCBx->addItems(FChoice->Formats());
    SelectOutputCBx->setCurrentIndex(FChoice->SelectedFormat());
    SaveToDiskRadioBtn->setChecked(FChoice->SaveToDisk);
    DisplayOnlyBtn->setChecked(!FChoice->SaveToDisk);
    chosenSitesCBx->setCurrentIndex(FChoice->SitesChoice);
    // setText moves the cursor to the end even when the text is the same, so unchanged fields are
    // left alone.
    if (selFilename->text() != FChoice->FileName)
        selFilename->setText(FChoice->FileName);
    if (selDirectory->text() != FChoice->Directory)
        selDirectory->setText(FChoice->Directory);
    const bool enabled = FChoice->FilePanelEnabled();
    // The search goes through all levels, so the labels and the pick button are switched together
    // with the two fields.
    for (QWidget *w : FilenamePanel->findChildren<QWidget *>())
        w->setEnabled(enabled);
    FShowing = false;
    ColourFilePanel();
}

void TWriteOutputDlg::ReadEdits()
{
    // Copied as typed, spaces included; OkClicked does the trimming.
    FChoice->FileName = selFilename->text();
    FChoice->Directory = selDirectory->text();
}

void TWriteOutputDlg::FormatChanged()
{
    // The fields must be read first, since ShowChoice below replaces their text with what the
    // choice holds.
    ReadEdits();
    FChoice->FormatChanged();
    ShowChoice();
}

void TWriteOutputDlg::ColourFilePanel()
{
    // When results are only displayed, no file is needed and both entries count as valid. When
    // saving, one bad entry colours the whole panel but only its own text: a good directory with a
    // bad name gives black and red text on the invalid colour.
    const bool check = FChoice->SaveToDisk;
    const bool dirValid = !check || FChoice->DirectoryValid();
    const bool nameValid = !check || FChoice->FileNameValid();
    SetPanelColour(FilenamePanel, dirValid && nameValid ? WindowColor : InvalidPanelColor);
    SetFieldColour(selDirectory, dirValid);
    SetFieldColour(selFilename, nameValid);
}

TExportType TWriteOutputDlg::Prompt(QString &AFileName, bool AHideSites, TExportType APreselect)
{
    // Only kept here; showEvent applies it once exec() shows the window.
    FHideSites = AHideSites;
    FChoice->ProposeFileName(AFileName, QDir::currentPath());
    // EXNoChoice as the preselection leaves the format as the last prompt left it.
    if (APreselect != EXNoChoice)
        FChoice->SelectFormat(APreselect);
    ShowChoice();
    if (exec() != QDialog::Accepted)
        return EXNoChoice;
    // done() has already reset the format list and refreshed the window by now, so the type is
    // read from the choice as it stands after that reset.
    const TExportType type = FChoice->ExportType();
    if (type == EXNone || type == EXNoChoice)
        throw EVexaError(QStringLiteral(
            "Prompt user for output format returned EXNone, rather than a valid result type."));
    switch (type) {
    case EXTextFile:
    case EXCsvFile:
    case EXXlsFile:
    case EXXlsxFile:
    case EXOdsFile:
        AFileName = FChoice->OutputPath();
        break;
    case EXCsvDisplay:
    case EXXlsDisplay:
    case EXXlsxDisplay:
    case EXOdsDisplay:
        // For display types the caller's own name is the starting point, and the file name and
        // directory fields are not used.
        AFileName = AFileName.trimmed();
        ResultFileNameForDisplay(AFileName, type);
        break;
    // Other types leave AFileName as the caller passed it.
    default:
        break;
    }
    return type;
}

void TWriteOutputDlg::RemoveExportFormat(TExportType AType)
{
    // This changes only this window's choice, so it must be called on the window that will run the
    // prompt, before Prompt.
    FChoice->RemoveExportFormat(AType);
    ShowChoice();
}

bool TWriteOutputDlg::GetUseAllSites() const
{
    return FChoice->GetUseAllSites();
}

bool TWriteOutputDlg::GetUseHighlightedSites() const
{
    return FChoice->GetUseHighlightedSites();
}

bool TWriteOutputDlg::GetUseUnhighlightedSites() const
{
    return FChoice->GetUseUnhighlightedSites();
}

void TWriteOutputDlg::showEvent(QShowEvent *AEvent)
{
    SitesPanel->setVisible(!FHideSites);
    // Cleared once used, so a later showing that does not come from Prompt has the sites panel
    // again.
    FHideSites = false;
    // Picks up text that code put into the fields with setText, which sends no textEdited. It must
    // come before PrepareToShow and ShowChoice, which work from the choice.
    ReadEdits();
    FChoice->PrepareToShow(HasXlsProgram());
    ShowChoice();
    QDialog::showEvent(AEvent);
}

void TWriteOutputDlg::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_F1) {
        emit helpRequested(HelpContext, QString::fromLatin1(HelpKeyword));
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

void TWriteOutputDlg::OkClicked()
{
    ReadEdits();
    // The first of two checks: this one stops before accept(), while CloseProblem and the
    // overwrite question follow in done().
    const QString problem = FChoice->OkProblem(HasXlsProgram());
    if (!problem.isEmpty()) {
        ShowWarningMessage(problem);
        return;
    }
    // Trimmed before accept(), because done() builds the output path from these values: " a.csv "
    // is looked up and written as "a.csv".
    FChoice->FileName = FChoice->FileName.trimmed();
    FChoice->Directory = FChoice->Directory.trimmed();
    ShowChoice();
    accept();
}

void TWriteOutputDlg::done(int AResult)
{
    // Returning before QDialog::done keeps the window open and exec() running, which is how a
    // refusal works. Cancelling, or only displaying, skips the checks.
    if (AResult == QDialog::Accepted && FChoice->SaveToDisk) {
        const QString problem = FChoice->CloseProblem();
        if (!problem.isEmpty()) {
            ShowWarningMessage(problem);
            return;
        }
        if (FChoice->FileName.isEmpty())
            return;
        // Only a clear Yes goes on; with another answer the window stays open, so the user can
        // pick a different name.
        if (QFileInfo::exists(FChoice->OutputPath()) &&
            UserQuestions().AskYesNo(
                QStringLiteral("A file by this name already exists.\nWould you like to "
                               "overwrite it?")) != TQuestionAnswer::Yes)
            return;
    }
    // Removals by callers last for one prompt only.
    FChoice->ResetFormatList();
    // Brings the format box in line with the restored list, after cancelling as well as after OK.
    ShowChoice();
    QDialog::done(AResult);
}

void TWriteOutputDlg::PickFile()
{
    ReadEdits();
    const QString ext = FChoice->FormatExtension();
    // Drops the leading dot: ".csv" becomes "csv", and the name suggested below is "Result.csv".
    const QString bare = ext.mid(1);
    QString name;
    QString filter;
    const QString fileName = FChoice->FileName.trimmed();
    if (fileName.isEmpty() && FChoice->Directory.trimmed().isEmpty()) {
        name = QStringLiteral("Result.") + bare;
    } else {
        const QString folder = FChoice->Directory.trimmed();
        // The folder is used only if it exists, with a slash added when needed: "out" and "a.csv"
        // give "out/a.csv". Otherwise the file name stands alone.
        name = (!folder.isEmpty() && QFileInfo(folder).isDir()
                    ? (folder.endsWith(u'/') ? folder : folder + u'/')
                    : QString()) +
               fileName;
        // The filter follows the typed name, not the chosen format: "a.txt" gives "txt files
        // (*.txt)" plus all files. A name without an extension leaves the filter empty.
        const QString own = QFileInfo(fileName).suffix();
        if (!own.isEmpty())
            filter = QStringLiteral("%1 files (*.%1);;All files (*)").arg(own);
    }
    TSaveFileRequest request{QString(), name, filter};
    request.Extensions = {ext};
    // OK asks about the file that will be written.
    request.AskOverwrite = false;
    const QString picked = AskSaveFileName(this, request);
    if (picked.isEmpty())
        return;
    const QFileInfo chosen(picked);
    // Split so that the two fields can be edited apart: "/tmp/r.csv" becomes "/tmp/" and "r.csv".
    // ShowChoice then shows and recolours them.
    FChoice->Directory = chosen.absolutePath() + u'/';
    FChoice->FileName = chosen.fileName();
    ShowChoice();
}

void SetWriteOutputDlg(TWriteOutputDlg *ADialog)
{
    // Replacing or removing the installed window does not delete the earlier one.
    InstalledDialog = ADialog;
}

TWriteOutputDlg *InstalledWriteOutputDlg()
{
    return InstalledDialog.data();
}

TExportType PromptUserForOutputFormat(QString &AFileName, bool AHideSites, TExportType APreselect)
{
    if (InstalledDialog)
        return InstalledDialog->Prompt(AFileName, AHideSites, APreselect);
    // This window is gone on return, and its sites choice with it. Only an installed window can
    // still answer GetUseAllSites and the like after the prompt.
    TWriteOutputDlg dialog;
    return dialog.Prompt(AFileName, AHideSites, APreselect);
}
