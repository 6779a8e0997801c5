/*
 * Builds a modal form of export choices and turns its widgets into a list of seven texts. The
 * constructor fills the boxes from the caller's preset format, standard-error flag and decimals,
 * and wires the boxes that switch others on or off. Ask runs the form and reads Reply only after
 * OK. The order of the reply is a contract: RememberDistExportReply takes item 0 as the format and
 * item 6 as the decimals, so a new value must not shift these.
 */
#include "results/ui/DistExportOptionsDlg.h"

#include "foundation/ui/HelpKey.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/WheelScrollsPage.h"
#include "results/DisplayMatrix.h"
#include "results/DisplayMatrixExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TDistExportOptionsDlg::TDistExportOptionsDlg(QWidget *AParent, const QString &AFormatEntry,
                                             bool AHasStdErrors, int APrecision)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("TDistExportOptionsDlg"));
    setWindowTitle(QString::fromLatin1(DistMatrixExportPage::Caption));
    auto *form = new QFormLayout;
    FormatBox = new QComboBox(this);
    FormatBox->setObjectName(QStringLiteral("dist_export_file_format"));
    FormatBox->addItems(DistMatrixExportPage::FormatEntries());
    const int preset = int(DistMatrixExportPage::FormatEntries().indexOf(AFormatEntry));
    // An empty or unknown AFormatEntry gives index -1, and the box then starts at "Text".
    FormatBox->setCurrentIndex(
        preset >= 0 ? preset
                    : int(DistMatrixExportPage::FormatEntries().indexOf(QStringLiteral("Text"))));
    form->addRow(QStringLiteral("Output format"), FormatBox);
    ExportTypeBox = new QComboBox(this);
    ExportTypeBox->setObjectName(QStringLiteral("dist_export_type"));
    // The first text is what the user sees, the second is the item data that Reply sends. A label
    // can be reworded freely; changing the data changes the reply.
    ExportTypeBox->addItem(QStringLiteral("Matrix"), QStringLiteral("matrix"));
    ExportTypeBox->addItem(QStringLiteral("Column (one pair a row)"), QStringLiteral("column"));
    form->addRow(QStringLiteral("Export as"), ExportTypeBox);
    LayoutBox = new QComboBox(this);
    LayoutBox->setObjectName(QStringLiteral("dist_matrix_layout1"));
    LayoutBox->addItem(QStringLiteral("Lower left"), QStringLiteral("lower_left"));
    LayoutBox->addItem(QStringLiteral("Upper right"), QStringLiteral("upper_right"));
    form->addRow(QStringLiteral("Distances in"), LayoutBox);
    DistancesBox = new QCheckBox(QStringLiteral("Distances"), this);
    DistancesBox->setObjectName(QStringLiteral("distances"));
    DistancesBox->setChecked(true);
    // Checked and locked: the user cannot export without distances, so the fifth reply value stays
    // "true" unless code changes the box.
    DistancesBox->setEnabled(false);
    form->addRow(QString(), DistancesBox);
    StdErrorsBox = new QCheckBox(QStringLiteral("Standard errors"), this);
    StdErrorsBox->setObjectName(QStringLiteral("std_errors"));
    ErrorSideBox = new QComboBox(this);
    ErrorSideBox->setObjectName(QStringLiteral("dist_matrix_layout2"));
    ErrorSideBox->addItem(QStringLiteral("Beside the distances"), QStringLiteral("same_side"));
    ErrorSideBox->addItem(QStringLiteral("In the opposite triangle"),
                          QStringLiteral("opposite_sides"));
    ErrorSideBox->setCurrentIndex(1);
    if (AHasStdErrors) {
        form->addRow(QString(), StdErrorsBox);
        form->addRow(QStringLiteral("Standard errors"), ErrorSideBox);
        connect(StdErrorsBox, &QCheckBox::toggled, ErrorSideBox, &QWidget::setEnabled);
        // The connection above acts only when the check box changes. It starts unchecked and has
        // sent no signal yet, so the side box must be disabled by hand here.
        ErrorSideBox->setEnabled(false);
    } else {
        // Both boxes still exist as children of the dialog, so Reply can read them. The explicit
        // hide is also what makes Reply answer "false" for standard errors.
        StdErrorsBox->hide();
        ErrorSideBox->hide();
    }
    PrecisionBox = new QSpinBox(this);
    PrecisionBox->setObjectName(QStringLiteral("dist_matrix_precision"));
    PrecisionBox->setRange(0, TVS_DisplayMatrix::MaxPrecision);
    // The spin box clamps the value to its range, so a negative APrecision shows as 0 and one that
    // is too large as MaxPrecision.
    PrecisionBox->setValue(APrecision);
    form->addRow(QStringLiteral("Decimal places"), PrecisionBox);
    // Pairs are one value a row: the matrix layout choices do not apply.
    connect(ExportTypeBox, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { LayoutBox->setEnabled(AIndex == 0); });

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { emit helpRequested(DistMatrixExportPage::HelpContext, QString()); });
    AddHelpKey(this, [this] { emit helpRequested(DistMatrixExportPage::HelpContext, QString()); });
    // The help system shows the topic; a listener may ask for more.
    connect(this, &TDistExportOptionsDlg::helpRequested, this,
            [](int AContext, const QString &) { OpenHelpContext(AContext); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

QStringList TDistExportOptionsDlg::Reply() const
{
    // Reply runs after exec() has closed the dialog, when isVisible() would be false for every
    // child. isVisibleTo(this) asks whether the box would show along with the dialog, so it is
    // false only if the box itself was hidden.
    const bool errors = StdErrorsBox->isVisibleTo(this) && StdErrorsBox->isChecked();
    // Untouched in a window that shows 4 decimals, with "Text" preset, this gives "Text",
    // "matrix", "lower_left", "opposite_sides", "true", "false", "4". Boxes that are disabled or
    // hidden still send their current value, so a reader must check the export type before using
    // the layout, and the errors flag before using the side.
    return {FormatBox->currentText(),
            ExportTypeBox->currentData().toString(),
            LayoutBox->currentData().toString(),
            ErrorSideBox->currentData().toString(),
            DistancesBox->isChecked() ? QStringLiteral("true") : QStringLiteral("false"),
            errors ? QStringLiteral("true") : QStringLiteral("false"),
            QString::number(PrecisionBox->value())};
}

bool TDistExportOptionsDlg::Ask(QWidget *AParent, const QString &AFormatEntry, bool AHasStdErrors,
                                int APrecision, QStringList &AReply)
{
    TDistExportOptionsDlg dialog(AParent, AFormatEntry, AHasStdErrors, APrecision);
    // On cancel AReply keeps whatever the caller had in it.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    AReply = dialog.Reply();
    return true;
}
