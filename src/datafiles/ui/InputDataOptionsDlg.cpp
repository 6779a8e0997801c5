/*
 * Shows a TInputDataOptions in controls and reads one back from them. The constructor builds the
 * controls, connects them and fills in the defaults through SetOptions; Options then reads the
 * widgets afresh on each call, so no second copy of the choices is kept. Whether the matrix and
 * symbol groups are enabled and whether OK may close the dialog is asked of TInputDataOptions, and
 * the dialog applies the result.
 */
#include "datafiles/ui/InputDataOptionsDlg.h"

#include "datafiles/ui/DialogButtons.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaVersion.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Kinds in the order of the list rows built in the constructor: row 1 is "Protein Sequences" and
// gives snProtein. A new row needs an entry here and a wider limit in the two places that use 3.
const TSnTokenCode ListKinds[] = {snNucleotide, snProtein, snDistance};

} // namespace

TInputDataOptionsDlg::TInputDataOptionsDlg(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Input Data"));
    auto *layout = new QVBoxLayout(this);

    auto *typeBox = new QGroupBox(QStringLiteral("Data Type"), this);
    auto *typeLayout = new QVBoxLayout(typeBox);
    DataTypeLBx = new QListWidget(typeBox);
    DataTypeLBx->addItems({QStringLiteral("Nucleotide Sequences"),
                           QStringLiteral("Protein Sequences"),
                           QStringLiteral("Pairwise Distance")});
    typeLayout->addWidget(DataTypeLBx);
    layout->addWidget(typeBox);

    auto *matrixBox = new QGroupBox(this);
    MatrixRdGp = matrixBox;
    auto *matrixLayout = new QVBoxLayout(matrixBox);
    LowerLeftBtn = new QRadioButton(QStringLiteral("&Lower Left Matrix"), matrixBox);
    UpperRightBtn = new QRadioButton(QStringLiteral("&Upper Right Matrix"), matrixBox);
    matrixLayout->addWidget(LowerLeftBtn);
    matrixLayout->addWidget(UpperRightBtn);
    layout->addWidget(matrixBox);

    auto *symbolsBox = new QGroupBox(this);
    AmbigousDataGroupBx = symbolsBox;
    auto *symbols = new QFormLayout(symbolsBox);
    MissingSymEdit = new QLineEdit(symbolsBox);
    GapSymEdit = new QLineEdit(symbolsBox);
    IdenticalSymEdit = new QLineEdit(symbolsBox);
    symbols->addRow(QStringLiteral("&Missing Data"), MissingSymEdit);
    symbols->addRow(QStringLiteral("&Alignment Gap"), GapSymEdit);
    symbols->addRow(QStringLiteral("&Identical Symbol"), IdenticalSymEdit);
    layout->addWidget(symbolsBox);

    QDialogButtonBox *buttons = AddDialogButtons(*this, *layout);
    connect(buttons, &QDialogButtonBox::accepted, this, &TInputDataOptionsDlg::OkBtnClick);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &TInputDataOptionsDlg::Image1Click);
    // currentRowChanged also fires for arrow keys and setCurrentRow, so the groups follow the row
    // however it changes.
    connect(DataTypeLBx, &QListWidget::currentRowChanged, this,
            &TInputDataOptionsDlg::DataTypeLBxClick);

    // Comes last, since SetOptions writes to the controls made above.
    SetOptions(TInputDataOptions());
}

TInputDataOptions TInputDataOptionsDlg::Options() const
{
    TInputDataOptions options;
    const int row = DataTypeLBx->currentRow();
    // No current row is -1, which reads as snNoToken rather than indexing the table.
    options.DataType = row >= 0 && row < 3 ? ListKinds[row] : snNoToken;
    options.LowerLeftMatrix = !UpperRightBtn->isChecked();
    options.MissingText = MissingSymEdit->text();
    options.GapText = GapSymEdit->text();
    options.IdenticalText = IdenticalSymEdit->text();
    return options;
}

void TInputDataOptionsDlg::SetOptions(const TInputDataOptions &AOptions)
{
    int row = -1;
    for (int i = 0; i < 3; ++i)
        if (ListKinds[i] == AOptions.DataType)
            row = i;
    // Row -1, kept when the kind is not in ListKinds, leaves no current row.
    DataTypeLBx->setCurrentRow(row);
    LowerLeftBtn->setChecked(AOptions.LowerLeftMatrix);
    UpperRightBtn->setChecked(!AOptions.LowerLeftMatrix);
    MissingSymEdit->setText(AOptions.MissingText);
    GapSymEdit->setText(AOptions.GapText);
    IdenticalSymEdit->setText(AOptions.IdenticalText);
    // Called directly as well, because setting the row that is already current sends no signal.
    DataTypeLBxClick();
}

void TInputDataOptionsDlg::DataTypeLBxClick()
{
    const TInputDataOptions options = Options();
    MatrixRdGp->setEnabled(options.MatrixEnabled());
    AmbigousDataGroupBx->setEnabled(options.SymbolsEnabled());
}

void TInputDataOptionsDlg::OkBtnClick()
{
    // A non-empty text is the refusal, and accept is then not reached, so the entries stay for
    // correction.
    const QString problem = Options().CheckForOk();
    if (!problem.isEmpty()) {
        ShowWarningMessage(problem, TInputDataOptions::HelpContext);
        return;
    }
    accept();
}

void TInputDataOptionsDlg::Image1Click()
{
    OpenDialogHelp(TInputDataOptions::HelpContext, QLatin1String(HelpButtonFailurePrefix));
}
