/*
 * Lets the user start a mutation diagnosis from the search wizard or from a coordinate file, and
 * shows the tool's text reports. Both start buttons prepare the same explorer window, obtained
 * through EnsureMutationExplorerForm, and differ in the page they select and in whether the search
 * tab is visible. The help buttons send fixed texts to the message sink. Reports go through one
 * replaceable function held in a local static; while it is empty, a modal dialog shows the lines
 * instead.
 */
#include "mutation/ui/MdWelcomeForm.h"

#include "app/ui/ImageButton.h"
#include "foundation/ErrorMessages.h"
#include "mutation/ui/MutationExplorerForm.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Holds the one report function that SetDrovaReportShower swaps and ShowDrovaReport reads. It
// starts empty, which selects the built-in dialog, and it is constructed on first use, so callers
// need no set-up order.
TDrovaReportShower &ReportShower()
{
    static TDrovaReportShower shower;
    return shower;
}

// Blue text on a flat, borderless button makes it read like a link. The caller places it in a
// layout; AParent owns it.
QPushButton *HelpButton(QWidget *AParent)
{
    auto *button = new QPushButton(QStringLiteral("What's This?"), AParent);
    button->setFlat(true);
    QPalette blue = button->palette();
    blue.setColor(QPalette::ButtonText, Qt::blue);
    button->setPalette(blue);
    return button;
}

} // namespace

TMdWelcomeForm::TMdWelcomeForm(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Select Run Mode"));
    resize(404, 186);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    auto *layout = new QGridLayout(this);
    auto *label = new QLabel(
        QStringLiteral("Do you wish to specify coordinate information for variants of interest "
                       "using the search wizard or via a text file?"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, 0, 1, 3);
    WizardBtn = NewDialogImageButton(QStringLiteral("Wizard"), 90, this);
    FileBtn = NewDialogImageButton(QStringLiteral("File"), 90, this);
    CancelBtn = NewDialogImageButton(QStringLiteral("Cancel"), 90, this);
    layout->addWidget(WizardBtn, 1, 0);
    layout->addWidget(FileBtn, 1, 1);
    layout->addWidget(CancelBtn, 1, 2);
    SpeedButton1 = HelpButton(this);
    SpeedButton2 = HelpButton(this);
    layout->addWidget(SpeedButton1, 2, 0);
    layout->addWidget(SpeedButton2, 2, 1);
    connect(WizardBtn, &QPushButton::clicked, this, &TMdWelcomeForm::DoInteractiveButtonClick);
    connect(FileBtn, &QPushButton::clicked, this, &TMdWelcomeForm::LoadFileButtonClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TMdWelcomeForm::CancelButtonClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TMdWelcomeForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TMdWelcomeForm::SpeedButton2Click);
}

QString TMdWelcomeForm::WizardHelpText()
{
    return QStringLiteral(
        "The wizard system allows you to first search for a gene by name, product, or RefSeq Id "
        "(mRNA Id or peptide Id) and then select an amino acid position and mutation(s) of "
        "interest "
        "using a graphical alignment explorer.");
}

// The empty strings become blank lines once the list is joined. In the sample line the peptide is
// NP_000252, the position 76 and the mutant amino acid K, in the order of the format line above
// it.
QString TMdWelcomeForm::FileHelpText()
{
    return QStringList{
        QStringLiteral(
            "When specifying mutations via text file, coordinate information for each "
            "variant of interest should be specified on its own line using the following "
            "format:"),
        QString(),
        QStringLiteral("      Peptide_Id  Amino_acid_Position  Mutant_Amino_Acid"),
        QString(),
        QStringLiteral("for example:"),
        QString(),
        QStringLiteral("      NP_000252   76   K")}
        .join(QStringLiteral("\r\n"));
}

void TMdWelcomeForm::DoInteractiveButtonClick()
{
    // The explorer gets this dialog's parent and not the dialog itself, because the dialog is a
    // local object of the entry hook and is gone soon after accept().
    TMutationExplorerForm *explorer = EnsureMutationExplorerForm(parentWidget());
    // The file route hides tab 0, and the explorer may be the same window as before, so the tab
    // has to be made visible again here.
    explorer->PageControl->setTabVisible(0, true);
    explorer->PageControl->setCurrentWidget(explorer->GeneSearchPage);
    explorer->show();
    explorer->raise();
    explorer->Edit1->setFocus();
    accept();
}

void TMdWelcomeForm::LoadFileButtonClick()
{
    TMutationExplorerForm *explorer = EnsureMutationExplorerForm(parentWidget());
    // The file route skips the gene search, so its tab is hidden and the prediction page becomes
    // the current one.
    explorer->PageControl->setTabVisible(0, false);
    explorer->PageControl->setCurrentWidget(explorer->PredictionDataPage);
    // Accepting first hides this modal dialog before the import action runs. exec() itself returns
    // only after this slot has finished.
    accept();
    explorer->show();
    explorer->ImportQueryDataFileActionExecute();
}

void TMdWelcomeForm::CancelButtonClick()
{
    // Closes the dialog without touching the explorer. The entry hook does not look at the result
    // of exec().
    accept();
}

void TMdWelcomeForm::SpeedButton1Click()
{
    MessageSink().ShowInformation(windowTitle(), WizardHelpText());
}

void TMdWelcomeForm::SpeedButton2Click()
{
    MessageSink().ShowInformation(windowTitle(), FileHelpText());
}

TDrovaMessageDlg::TDrovaMessageDlg(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Vexa-MD: Messages"));
    resize(401, 299);
    auto *layout = new QVBoxLayout(this);
    FMemo = new QPlainTextEdit(this);
    FMemo->setReadOnly(true);
    // Without wrapping, each report line stays on one row and long ones are reached by scrolling.
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette memo = FMemo->palette();
    memo.setColor(QPalette::Base, QColor(0xE4, 0xF1, 0xFA));
    memo.setColor(QPalette::Text, Qt::black);
    FMemo->setPalette(memo);
    layout->addWidget(FMemo, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void TDrovaMessageDlg::AddLines(const QStringList &ALines)
{
    for (const QString &line : ALines)
        FMemo->appendPlainText(line);
}

// Reads the lines back from the text area, so "a" and "b" added by AddLines return as two entries.
// An empty report gives one empty string, not an empty list, and a line added with a line break
// inside comes back as two.
QStringList TDrovaMessageDlg::Lines() const
{
    return FMemo->toPlainText().split(QLatin1Char('\n'));
}

// Returns the previous function so that a caller can put it back later. Passing an empty function
// brings back the built-in dialog.
TDrovaReportShower SetDrovaReportShower(TDrovaReportShower AShower)
{
    return std::exchange(ReportShower(), std::move(AShower));
}

void ShowDrovaReport(QWidget *AOwner, const QStringList &ALines)
{
    // An installed function replaces the dialog completely. Otherwise exec() holds the caller
    // until the user closes the window.
    if (ReportShower()) {
        ReportShower()(AOwner, ALines);
        return;
    }
    TDrovaMessageDlg dialog(AOwner);
    dialog.AddLines(ALines);
    dialog.exec();
}
