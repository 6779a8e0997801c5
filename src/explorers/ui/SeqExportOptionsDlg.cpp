/*
 * Asks for the options of a sequence data export and returns them as a list of strings. Ask is the
 * way in: it builds the dialog from the presets, runs it modally and fills the caller's list from
 * Reply only when the user accepts. The constructor sets the defaults and hides or disables what
 * the presets or the chosen format rule out. Reply reads the controls in a fixed order, so a new
 * option affects both the form and the list.
 */
#include "explorers/ui/SeqExportOptionsDlg.h"

#include "datafiles/ExportSeqDataThread.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/WheelScrollsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The help topic that both the Help button and the help key ask for.
constexpr int HelpContext = 3501;
// Check boxes enter the reply as these two words.
QString Flag(bool AValue)
{
    return AValue ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

TSeqExportOptionsDlg::TSeqExportOptionsDlg(QWidget *AParent,
                                           const SeqExplorerFiles::TSeqExportPagePresets &APresets)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("TSeqExportOptionsDlg"));
    setWindowTitle(QStringLiteral("Sequence Data Export Options"));
    auto *form = new QFormLayout;
    TitleEdit = new QLineEdit(APresets.Title, this);
    TitleEdit->setObjectName(QStringLiteral("seqdata_export_title"));
    form->addRow(QStringLiteral("Title"), TitleEdit);
    DescriptionEdit = new QPlainTextEdit(this);
    DescriptionEdit->setObjectName(QStringLiteral("seqdata_export_description"));
    // The page's field is one line: line breaks and tabs become blanks.
    QString description = APresets.Description;
    // The pair is replaced before the single line feed, so a Windows line break gives one blank: a
    // line break between a and b leaves "a b" with no carriage return behind.
    description.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    description.replace(QLatin1Char('\t'), QLatin1Char(' '));
    DescriptionEdit->setPlainText(description);
    DescriptionEdit->setFixedHeight(3 * fontMetrics().height() + 8);
    form->addRow(QStringLiteral("Description"), DescriptionEdit);
    FormatBox = new QComboBox(this);
    FormatBox->setObjectName(QStringLiteral("seqdata_export_format"));
    // Items are added in the order of the enum because the box index is used below as a
    // TExportFormat value. Skipping or sorting entries would break the default format and the
    // interleaving rule.
    for (int f = efNexusPaup4; f <= efCsv; ++f)
        FormatBox->addItem(SeqExportFormatName(TExportFormat(f)));
    // MatchFixedString without the case flag ignores case, so a preset need not match the capitals
    // of the format name. An unknown or empty format falls back to efVexa.
    const int preset = FormatBox->findText(APresets.Format, Qt::MatchFixedString);
    FormatBox->setCurrentIndex(preset >= 0 ? preset : efVexa);
    form->addRow(QStringLiteral("Format"), FormatBox);
    SitesPerLineBox = new QSpinBox(this);
    SitesPerLineBox->setObjectName(QStringLiteral("sites_per_line"));
    SitesPerLineBox->setRange(1, 100000);
    SitesPerLineBox->setValue(80);
    form->addRow(QStringLiteral("Sites per line"), SitesPerLineBox);
    InterleavedBox = new QCheckBox(QStringLiteral("Interleaved"), this);
    InterleavedBox->setObjectName(QStringLiteral("interleaved"));
    InterleavedBox->setChecked(true);
    form->addRow(QString(), InterleavedBox);
    SiteNumbersBox = new QComboBox(this);
    SiteNumbersBox->setObjectName(QStringLiteral("site_numbers"));
    SiteNumbersBox->addItems({QStringLiteral("None"), QStringLiteral("for Each Site"),
                              QStringLiteral("At The End Of Line")});
    form->addRow(QStringLiteral("Site numbers"), SiteNumbersBox);

    auto *positions = new QGroupBox(QStringLiteral("Codon positions"), this);
    auto *positionRow = new QHBoxLayout(positions);
    const char *names[4][2] = {{"first_position", "1st"},
                               {"second_position", "2nd"},
                               {"third_position", "3rd"},
                               {"noncoding_positions", "Non-Coding"}};
    // The order of the names is also the order in which Reply lists the boxes.
    for (int i = 0; i < 4; ++i) {
        PositionBoxes[i] = new QCheckBox(QLatin1String(names[i][1]), positions);
        PositionBoxes[i]->setObjectName(QLatin1String(names[i][0]));
        PositionBoxes[i]->setChecked(true);
        // Without a choice of bases the boxes are locked but remain checked, so Reply gives "true"
        // for all four.
        PositionBoxes[i]->setEnabled(APresets.ChooseBases);
        positionRow->addWidget(PositionBoxes[i]);
    }
    form->addRow(positions);
    MissingBox = new QComboBox(this);
    MissingBox->setObjectName(QStringLiteral("missing_data"));
    MissingBox->addItems({QStringLiteral("Include Sites With Missing/Ambiguous Data And Gaps"),
                          QStringLiteral("Exclude Sites With Missing/Ambiguous Data And Gaps"),
                          QStringLiteral("Exclude Sites With Missing/Ambiguous Data Only"),
                          QStringLiteral("Exclude Sites With Alignment Gaps Only")});
    form->addRow(QStringLiteral("Missing data"), MissingBox);
    SitesToIncludeBox = new QGroupBox(QStringLiteral("Sites to include"), this);
    SitesToIncludeBox->setObjectName(QStringLiteral("sites_to_include_box"));
    auto *includeRow = new QHBoxLayout(SitesToIncludeBox);
    SitesToIncludeChoice = new QComboBox(SitesToIncludeBox);
    SitesToIncludeChoice->setObjectName(QStringLiteral("sites_to_include"));
    SitesToIncludeChoice->addItems({QStringLiteral("All Sites"),
                                    QStringLiteral("Only Highlighted Sites"),
                                    QStringLiteral("Only Un-highlighted Sites")});
    includeRow->addWidget(SitesToIncludeChoice);
    form->addRow(SitesToIncludeBox);
    // Hiding the group is also what tells Reply to leave the choice empty.
    if (!APresets.HasHighlightedSites)
        SitesToIncludeBox->hide();
    // FASTA is never interleaved, XLS and XLSX always are.
    const auto follow = [this](int AFormat) {
        // Only the access to the box changes, not its check mark. After a switch to FASTA and back
        // the user's setting is still there, and Reply reports it even while the box is locked.
        const bool fixed = AFormat == efFasta || AFormat == efXls || AFormat == efXlsx;
        InterleavedBox->setEnabled(!fixed);
    };
    connect(FormatBox, &QComboBox::currentIndexChanged, this, follow);
    // The signal comes only with a later change, so the rule is applied once by hand for the
    // format already chosen.
    follow(FormatBox->currentIndex());

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { emit helpRequested(HelpContext, QString()); });
    // Button and key emit the same signal, and the connection below opens the topic for both.
    AddHelpKey(this, [this] { emit helpRequested(HelpContext, QString()); });
    // The help system shows the topic; a listener may ask for more.
    connect(this, &TSeqExportOptionsDlg::helpRequested, this,
            [](int AContext, const QString &) { OpenHelpContext(AContext); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

// The entries carry no labels, so their order is their meaning: title, description, format, sites
// per line, interleaved, site numbers, the codon position flags, missing data and sites to
// include. With four position flags that makes twelve entries.
QStringList TSeqExportOptionsDlg::Reply() const
{
    QStringList reply{TitleEdit->text(),
                      DescriptionEdit->toPlainText(),
                      FormatBox->currentText(),
                      QString::number(SitesPerLineBox->value()),
                      Flag(InterleavedBox->isChecked()),
                      SiteNumbersBox->currentText()};
    for (const QCheckBox *box : PositionBoxes)
        reply << Flag(box->isChecked());
    reply << MissingBox->currentText();
    // Ask calls this after the dialog has closed, when isVisible would be false for every control.
    // isVisibleTo tells instead whether the group itself was hidden. In that case an empty string
    // keeps the place in the list.
    reply << (SitesToIncludeBox->isVisibleTo(this) ? SitesToIncludeChoice->currentText()
                                                   : QString());
    return reply;
}

// Returns false on cancel and then leaves AReply as it was.
bool TSeqExportOptionsDlg::Ask(QWidget *AParent,
                               const SeqExplorerFiles::TSeqExportPagePresets &APresets,
                               QStringList &AReply)
{
    TSeqExportOptionsDlg dialog(AParent, APresets);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The controls are read while the dialog object still exists; it ends with this function.
    AReply = dialog.Reply();
    return true;
}
