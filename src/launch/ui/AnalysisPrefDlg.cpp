/*
 * Lets the user change the settings of one analysis in a grid, then accept them for a run or save
 * them as an options file. FModel holds the state: the editors from MakeEditor write to it,
 * through RowChanged or straight from a panel, and ShowRows draws the grid from it. SetOperation
 * has to come before Activate, which ShowModal and RunOkWithoutWaiting call before the window
 * shows. The window is kept between analyses, so Activate sets again what depends on the current
 * one.
 */
#include "launch/ui/AnalysisPrefDlg.h"

#include "datamodel/ProcessPack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/SaveFileDialog.h"
#include "foundation/ui/WheelScrollsPage.h"
#include "launch/AnalysisOptionsFile.h"
#include "launch/AnalysisPrefTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace R = AnalysisPrefRow;
namespace P = AnalysisPrefChoice;

namespace {

const QColor HeaderText(31, 157, 156);
const QColor HeaderBack(231, 231, 231);

// A header is known by its name for the analysis row, and by the marker stored as its value for
// the others. ShowRows gives headers capitals, no value text and no editor.
bool IsHeaderRow(const TAnalysisSetting &ARow)
{
    return ARow.GetName() == R::Analysis || ARow.GetValueString() == P::HeaderValue;
}

} // namespace

TAnalysisPrefDlg::TAnalysisPrefDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("AnalysisPrefDlg"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Analysis Preferences"));

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("OptionsPageControl"));
    FGrid = new QTableWidget(0, 2, FPages);
    FGrid->setObjectName(QStringLiteral("OptionsChosenGrid"));
    FGrid->setHorizontalHeaderLabels({QStringLiteral("Option"), QStringLiteral("Setting")});
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setStretchLastSection(true);
    // Cells are not edited in place: changes come from the widgets laid over the second column, so
    // that each one passes through a handler that tells the model.
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The title is left empty because it names the analysis, which Activate fills in. Activate
    // also addresses the tabs by number (0 the grid, 1 the symbols, 2 the previous options), so
    // the order of the addTab calls must stay as it is.
    FPages->addTab(FGrid, QString());

    FDataSettingsPage = new QWidget(FPages);
    FDataSettingsPage->setObjectName(QStringLiteral("DataSettingsPage"));
    auto *form = new QFormLayout(FDataSettingsPage);
    FMissingSymbolEdit = new QLineEdit(QStringLiteral("?"), FDataSettingsPage);
    FIdenticalSymbolEdit = new QLineEdit(QStringLiteral("."), FDataSettingsPage);
    FGapSymbolEdit = new QLineEdit(QStringLiteral("-"), FDataSettingsPage);
    for (QLineEdit *edit : {FMissingSymbolEdit, FIdenticalSymbolEdit, FGapSymbolEdit})
        edit->setMaxLength(1);
    FMissingSymbolEdit->setObjectName(QStringLiteral("MissingSymbolEdit"));
    FIdenticalSymbolEdit->setObjectName(QStringLiteral("IdenticalSymbolEdit"));
    FGapSymbolEdit->setObjectName(QStringLiteral("GapSymbolEdit"));
    form->addRow(QStringLiteral("Missing Base"), FMissingSymbolEdit);
    form->addRow(QStringLiteral("Identical Base"), FIdenticalSymbolEdit);
    form->addRow(QStringLiteral("Gap Symbol"), FGapSymbolEdit);
    auto *defaults = new QPushButton(QStringLiteral("Restore Defaults"), FDataSettingsPage);
    defaults->setObjectName(QStringLiteral("DataSettingsDefaultsBtn"));
    connect(defaults, &QPushButton::clicked, this, &TAnalysisPrefDlg::DataSettingsDefaultsBtnClick);
    form->addRow(QString(), defaults);
    FDataTypeLabel = new QLabel(FDataSettingsPage);
    FDataTypeLabel->setObjectName(QStringLiteral("DataTypeLabel"));
    form->addRow(QStringLiteral("Data Type:"), FDataTypeLabel);
    auto *note = new QLabel(QStringLiteral("Please note that if missing, identical, or gap symbol "
                                           "options are specified in the 'Format' "
                                           "command of a .vex file, those options will override "
                                           "the options specified here, which are "
                                           "saved in the VEXA Analysis Options (.vao) file."),
                            FDataSettingsPage);
    note->setWordWrap(true);
    form->addRow(note);
    FPages->addTab(FDataSettingsPage, QStringLiteral("Gaps/Identical/Missing Data Treatment"));

    // A developer's page for the options of an earlier run; nothing fills it yet.
    auto *previous = new QWidget(FPages);
    previous->setObjectName(QStringLiteral("PrevOptSheet"));
    auto *previousLayout = new QVBoxLayout(previous);
    auto *previousList = new QTableWidget(0, 2, previous);
    previousList->setObjectName(QStringLiteral("PrevOptionVListEditor"));
    previousList->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    previousList->verticalHeader()->hide();
    previousList->horizontalHeader()->setStretchLastSection(true);
    previousLayout->addWidget(previousList);
    FPages->addTab(previous, QStringLiteral("Previous Options"));

    auto *buttons = new QHBoxLayout;
    FHelpButton = new QPushButton(QStringLiteral("Help"), this);
    FCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    FOkButton = new QPushButton(QStringLiteral("OK"), this);
    FSaveButton = new QPushButton(QStringLiteral("Save"), this);
    FOkButton->setObjectName(QStringLiteral("OkBtn"));
    FSaveButton->setObjectName(QStringLiteral("SaveSettingsBtn"));
    FCancelButton->setObjectName(QStringLiteral("CancelBtn"));
    FHelpButton->setObjectName(QStringLiteral("HelpBtn"));
    // The window is modal, so the main window's F1 cannot reach it.
    FHelpButton->setShortcut(QKeySequence::HelpContents);
    buttons->addStretch();
    for (QPushButton *b : {FHelpButton, FCancelButton, FOkButton, FSaveButton})
        buttons->addWidget(b);
    buttons->addStretch();
    connect(FOkButton, &QPushButton::clicked, this, &TAnalysisPrefDlg::OkBtnClick);
    connect(FSaveButton, &QPushButton::clicked, this, &TAnalysisPrefDlg::SaveSettingsBtnClick);
    connect(FCancelButton, &QPushButton::clicked, this, &TAnalysisPrefDlg::CancelBtnClick);
    // The analysis kind is read at the click, not when connecting, so the help topic follows the
    // current analysis. Without an OnHelp handler the button does nothing.
    connect(FHelpButton, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(TAnalysisPrefModel::HelpContext(FModel.AnalysisKind));
    });
    FOkButton->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addLayout(buttons);
    resize(560, 600);
}

TAnalysisPrefDlg::~TAnalysisPrefDlg() = default;

// ARequest may be null. Only the pointer is kept, and saving reads through it for the proposed
// file name, so the request must live as long as the window is in use for it.
void TAnalysisPrefDlg::SetOperation(TDistTreeDlgOption AOperation, const TProcessPack *ARequest)
{
    FModel.AnalysisKind = AOperation;
    FModel.ProcessPack = ARequest;
    // The divergence-time wizard hands its tree file in with the request;
    // a request without one leaves no file of an earlier run behind.
    FModel.UserTreeFileName = ARequest ? ARequest->TreeFileName : QString();
}

void TAnalysisPrefDlg::Activate()
{
    // OnEnvironment may adjust the environment before the model gets it. The model needs it before
    // its own Activate, and the rows can be drawn only after that.
    TAnalysisPrefEnvironment env = TAnalysisPrefEnvironment::Current();
    if (OnEnvironment)
        OnEnvironment(env);
    FModel.Environment = env;
    FModel.Activate();
    const bool proto = env.Prototyper;
    FPages->setTabText(0, TAnalysisPrefModel::AnalysisTitle(FModel.AnalysisKind));
    // The symbols page shows only in prototyper mode, and not for the two analyses that work from
    // branch lengths.
    FPages->setTabVisible(1, proto && FModel.AnalysisKind != dtdoRelTimeBLens &&
                                 FModel.AnalysisKind != dtdoCorrTestBlens);
    FPages->setTabVisible(2, env.Developer);
    FPages->setCurrentIndex(0);
    // The window is kept between analyses, and a title set while it is hidden
    // keeps the tab width of the previous one; setting it again once the window
    // shows measures it anew.
    QTimer::singleShot(0, FPages, [this] { FPages->setTabText(0, FPages->tabText(0)); });
    // OK and Save exclude each other: a prototyper session saves the options to a file, any other
    // accepts them for a run.
    FOkButton->setVisible(!proto);
    FSaveButton->setVisible(proto);
    FDataTypeLabel->setText(DataTypeToString(DataType));
    for (QLineEdit *edit : {FMissingSymbolEdit, FIdenticalSymbolEdit, FGapSymbolEdit})
        edit->setEnabled(DataType != snDistance);
    ShowRows();
}

// The grid row of a setting is its index in FModel.Settings(), because ShowRows lays out one row
// for each setting in that order. An unknown name gives -1. After the model's rows change, the
// index fits the grid again only once ShowRows has run.
int TAnalysisPrefDlg::GridRowOf(const QString &AName) const
{
    const auto &rows = FModel.Settings();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->GetName() == AName)
            return static_cast<int>(i);
    return -1;
}

// Null for an unknown name, and also for a row shown as plain text, such as a header or a
// read-only setting without a panel.
QWidget *TAnalysisPrefDlg::ValueEditor(const QString &AName) const
{
    const int row = GridRowOf(AName);
    return row < 0 ? nullptr : FGrid->cellWidget(row, 1);
}

void TAnalysisPrefDlg::ShowRows()
{
    // While this is set, RowChanged ignores what the editors report. An edit finished by the
    // removal of its editor thus cannot change the model, and with it the rows this loop is
    // reading.
    FRefreshing = true;
    const auto &rows = FModel.Settings();
    FGrid->clearContents();
    FGrid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TAnalysisSetting &row = *rows[static_cast<std::size_t>(r)];
        const bool header = IsHeaderRow(row);
        auto *name =
            new QTableWidgetItem(header ? row.GetDisplayName().toUpper() : row.GetDisplayName());
        // A header's stored value can be the marker that makes it a header, so it is never shown
        // as text.
        auto *value = new QTableWidgetItem(header ? QString() : row.GetDisplayValue());
        if (header) {
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
            name->setForeground(HeaderText);
            name->setBackground(HeaderBack);
            value->setBackground(HeaderBack);
        } else if (row.GetIsReadOnly()) {
            value->setBackground(palette().button());
        }
        // Tested apart from the read-only case, so a row can have both the grey background and the
        // grey text.
        if (row.GetDisplayValue() == AnalysisChoice::NotApplicable ||
            row.GetDisplayValue() == P::ThreadsLocked)
            value->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        FGrid->setItem(r, 0, name);
        FGrid->setItem(r, 1, value);
        if (QWidget *editor = header ? nullptr : MakeEditor(row)) {
            // A panel of check boxes paints only its boxes; the row's text must not show between
            // them.
            editor->setBackgroundRole(QPalette::Base);
            editor->setAutoFillBackground(true);
            TWheelScrollsPage::Guard(editor);
            FGrid->setCellWidget(r, 1, editor);
        }
    }
    // Done after the loop, so that the width fits the longest name, bold capitals included.
    FGrid->resizeColumnToContents(0);
    FRefreshing = false;
}

// Returns the widget for a row's value, or null where the plain text is enough. The widget has no
// parent yet; setCellWidget in ShowRows takes ownership. The three panels are chosen by name
// before the read-only test, so they appear even for a row that test would turn away.
QWidget *TAnalysisPrefDlg::MakeEditor(const TAnalysisSetting &ARow)
{
    const QString name = ARow.GetName();
    if (name == R::CodonPositions && FModel.CodonPanelShown())
        return MakeCodonPanel();
    if (name == R::LabelsToInclude && FModel.LabelsPanelShown())
        return MakeLabelsPanel();
    if (name == R::MaxExecutionTime)
        return MakeTimeLimitPanel();
    // Only an editable row that applies gets an editor.
    if (ARow.GetIsReadOnly() || !ARow.GetIsApplicable())
        return nullptr;
    // The casts below are unchecked: each setting type has to belong to the class it is cast to.
    switch (ARow.GetSettingType()) {
    case stPicklist: {
        const auto &pick = static_cast<const TPickListAnalysisSetting &>(ARow);
        auto *combo = new QComboBox;
        combo->addItems(pick.GetPickListItems());
        combo->setCurrentText(pick.GetDisplayValue());
        // textActivated comes only from the user's choice, so setting the current text above
        // reports nothing.
        connect(combo, &QComboBox::textActivated, this,
                [this, name](const QString &AText) { RowChanged(name, AText); });
        return combo;
    }
    case stInteger: {
        const auto &number = static_cast<const TIntegerAnalysisSetting &>(ARow);
        auto *spin = new QSpinBox;
        // The range has to precede the value, which is clamped to the range in force. A new spin
        // box runs from 0 to 99, so 500 set first would become 99 and stay so under a range of 1
        // to 1000.
        spin->setRange(number.GetMin(), number.GetMax());
        spin->setSingleStep(number.GetIncrement());
        spin->setValue(number.GetValue());
        // Reported when the edit ends, not at each keystroke: typing 1000 would otherwise pass 1,
        // 10 and 100 to the model, and a rebuild of the grid could take the editor away in
        // mid-number.
        connect(spin, &QSpinBox::editingFinished, this,
                [this, name, spin] { RowChanged(name, QString::number(spin->value())); });
        return spin;
    }
    case stFloat: {
        const auto &number = static_cast<const TFloatAnalysisSetting &>(ARow);
        auto *spin = new QDoubleSpinBox;
        // Decimals come first because range and value are rounded to them. With the default of
        // two, 0.001 would turn into 0.00.
        spin->setDecimals(number.GetPrecision());
        spin->setRange(number.GetMin(), number.GetMax());
        spin->setSingleStep(number.GetIncrement());
        spin->setValue(number.GetValue());
        connect(spin, &QDoubleSpinBox::editingFinished, this, [this, name, spin] {
            // Fixed notation with the editor's own decimals: 0.00001 at five decimals is passed on
            // as "0.00001", not as "1e-05".
            RowChanged(name, QString::number(spin->value(), 'f', spin->decimals()));
        });
        return spin;
    }
    // Any editable text setting that applies gets the tree file editor, so a text setting of
    // another kind would need a case of its own.
    case stString:
        return MakeTreeFileEditor(name, ARow.GetDisplayValue());
    default:
        return nullptr;
    }
}

// The file can be typed or browsed for. A typed name that is not found brings a warning but still
// goes to the model, and an empty one goes there without a warning; a browsed one that is not
// found is dropped and the row stays as it was.
QWidget *TAnalysisPrefDlg::MakeTreeFileEditor(const QString &AName, const QString &AValue)
{
    auto *panel = new QWidget;
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *edit = new QLineEdit(AValue, panel);
    edit->setObjectName(QStringLiteral("TreeFileNameEdit"));
    auto *browse = new QToolButton(panel);
    browse->setObjectName(QStringLiteral("TreeFileBrowseBtn"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Browse for a tree file"));
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    connect(edit, &QLineEdit::editingFinished, this, [this, AName, edit] {
        const QString file = edit->text().trimmed();
        if (!file.isEmpty() && !QFileInfo(file).isFile())
            ShowWarningMessage(QStringLiteral("The specified tree file was not found"));
        RowChanged(AName, file);
    });
    connect(browse, &QToolButton::clicked, this, [this, AName, edit] {
        const QString current = edit->text().trimmed();
        QString file;
        // A handler, if set, takes the place of the file dialog. The dialog opens in the folder of
        // the current file if that exists, else in the working folder.
        if (OnAskTreeFileName) {
            file = OnAskTreeFileName(current);
        } else {
            const QString folder = QFileInfo(current).isFile() ? QFileInfo(current).absolutePath()
                                                               : QDir::currentPath();
            file = QFileDialog::getOpenFileName(
                this, QStringLiteral("Open Tree File"), folder,
                QStringLiteral("Newick Files (*.nwk *.tre *.tree);;All Files (*)"));
        }
        if (file.isEmpty())
            return;
        if (!QFileInfo(file).isFile()) {
            ShowWarningMessage(QStringLiteral("The specified tree file was not found"));
            return;
        }
        // setText does not emit editingFinished, so the model has to be told separately.
        edit->setText(file);
        RowChanged(AName, file);
    });
    return panel;
}

QWidget *TAnalysisPrefDlg::MakeCodonPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("SelectCodonPosPanel"));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 0, 2, 0);
    // Captions, object names and the model's positions share one index: 0 to 2 are the codon
    // positions and 3 the noncoding sites. Reordering one list alone would tie a box to the wrong
    // position.
    const char *const captions[] = {"1st", "2nd", "3rd", "Noncoding Sites"};
    const char *const names[] = {"Pos1ChkBx", "Pos2ChkBx", "Pos3ChkBx", "NoncodingChkBx"};
    for (int i = 0; i < 4; ++i) {
        auto *box = new QCheckBox(QString::fromLatin1(captions[i]), panel);
        box->setObjectName(QString::fromLatin1(names[i]));
        box->setChecked(FModel.CodonPosition(i));
        connect(box, &QCheckBox::clicked, this, [this, i, box](bool AChecked) {
            // A message means the model refused the change, so the box is ticked again. setChecked
            // does not emit clicked, so this does not come back here.
            const QString message = FModel.SetCodonPosition(i, AChecked);
            if (!message.isEmpty()) {
                box->setChecked(true);
                ShowWarningMessage(message);
            }
        });
        layout->addWidget(box);
    }
    return panel;
}

QWidget *TAnalysisPrefDlg::MakeLabelsPanel()
{
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("ChkLBx"));
    // Filled before the signal is connected, so setting the first check states does not reach the
    // handler.
    for (const auto &[label, checked] : FModel.SiteLabels()) {
        auto *item = new QListWidgetItem(QString(label), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem *AItem) {
        if (FRefreshing || AItem->text().isEmpty())
            return;
        const QString message =
            FModel.SetSiteLabelChecked(AItem->text().at(0), AItem->checkState() == Qt::Checked);
        if (!message.isEmpty()) {
            // Unlike a check box's clicked, itemChanged also fires for changes made by code. The
            // flag keeps the restored tick from being taken for a new choice by the user.
            FRefreshing = true;
            AItem->setCheckState(Qt::Checked);
            FRefreshing = false;
            ShowWarningMessage(message);
        }
    });
    return list;
}

// This panel writes straight to the model without RowChanged, so its changes never rebuild the
// grid and both controls stay in place while in use.
QWidget *TAnalysisPrefDlg::MakeTimeLimitPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("MaxExecutionTimePanel"));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 0, 2, 0);
    auto *check = new QCheckBox(QStringLiteral("Give up after"), panel);
    check->setObjectName(QStringLiteral("MaxRuntimeCheckbox"));
    auto *hours = new QDoubleSpinBox(panel);
    hours->setObjectName(QStringLiteral("MaxExecutionTimeEdit"));
    hours->setToolTip(QStringLiteral("Stop execution after this many hours"));
    hours->setRange(0.0, 1.0e6);
    // The model keeps the hours as text. Text that is no number reads as 0 and a negative one is
    // raised to 0, so "-1" shows as 0. The signal is connected later, so the model's text stays
    // until the user changes the hours.
    hours->setValue(std::max(0.0, FModel.MaxExecutionHours.toDouble()));
    check->setChecked(FModel.HasTimeLimit);
    hours->setEnabled(FModel.HasTimeLimit);
    layout->addWidget(check);
    layout->addWidget(hours);
    layout->addWidget(new QLabel(QStringLiteral("hours"), panel));
    connect(check, &QCheckBox::toggled, this, [this, hours](bool AOn) {
        // Switching the limit off only clears the flag; the hours are kept and come back when it
        // is switched on again.
        FModel.HasTimeLimit = AOn;
        hours->setEnabled(AOn);
    });
    connect(hours, &QDoubleSpinBox::valueChanged, this,
            [this](double AValue) { FModel.MaxExecutionHours = QString::number(AValue); });
    return panel;
}

void TAnalysisPrefDlg::RowChanged(const QString &AName, const QString &AValue)
{
    if (FRefreshing)
        return;
    // ChangeRow returns true when the change calls for the rows to be drawn again; otherwise the
    // editor already shows the new value and stays.
    if (FModel.ChangeRow(AName, AValue))
        // The editor that reported the change is rebuilt; let its signal finish first.
        QTimer::singleShot(0, this, [this] { ShowRows(); });
}

int TAnalysisPrefDlg::ShowModal()
{
    Activate();
    return exec();
}

// Takes the same path as a click on OK, without an event loop of its own. After a successful
// Accept the window is already hidden by done(); after a refused one, close() takes it down once
// the warning has been shown.
void TAnalysisPrefDlg::RunOkWithoutWaiting()
{
    Activate();
    show();
    OkBtnClick();
    close();
}

void TAnalysisPrefDlg::OkBtnClick()
{
    // Finish an edit still open in the grid.
    if (QWidget *focus = FGrid->focusWidget())
        focus->clearFocus();
    // Has to follow the loss of focus, which makes a spin box or the tree file edit report its
    // value. Otherwise 500 typed over 100 could be accepted as 100. A message keeps the window
    // open for a correction.
    const QString message = FModel.Accept();
    if (!message.isEmpty()) {
        ShowWarningMessage(message);
        return;
    }
    done(IAnalysisPrefs::ResultOk);
}

void TAnalysisPrefDlg::CancelBtnClick()
{
    // The same result as after a saved file or a cancelled file name.
    done(2);
}

// The symbol edits are not connected to the model, so their text gets there only through this
// call.
void TAnalysisPrefDlg::ReadSymbolEdits()
{
    FModel.MissingSymbol = FMissingSymbolEdit->text();
    FModel.IdenticalSymbol = FIdenticalSymbolEdit->text();
    FModel.GapSymbol = FGapSymbolEdit->text();
}

void TAnalysisPrefDlg::DataSettingsDefaultsBtnClick()
{
    // The model decides what the defaults are; the edits then copy them, the reverse of
    // ReadSymbolEdits.
    FModel.RestoreDefaultSymbols();
    FMissingSymbolEdit->setText(FModel.MissingSymbol);
    FIdenticalSymbolEdit->setText(FModel.IdenticalSymbol);
    FGapSymbolEdit->setText(FModel.GapSymbol);
}

// Checks the symbols, asks for a name, confirms an overwrite and writes the file. A wrong symbol
// closes the window with ResultRetry and a cancelled name closes it with 2, while a declined
// overwrite or a failed write leaves it open for another try.
void TAnalysisPrefDlg::SaveSettingsBtnClick()
{
    // Both the check and the text written work from the model, so the edits have to be read first.
    ReadSymbolEdits();
    const QString invalid = FModel.ValidateSymbols(DataType);
    if (!invalid.isEmpty()) {
        FPages->setCurrentWidget(FDataSettingsPage);
        ShowWarningMessage(invalid);
        done(IAnalysisPrefs::ResultRetry);
        return;
    }
    const TAnalysisSetting *type = FModel.FindSetting(QString(AnalysisOption::SubstitutionsType));
    // Stands in when there is no request. It is declared outside the expression because request is
    // a reference and needs an object that lives to the end of the function.
    TProcessPack empty;
    const TProcessPack &request = FModel.ProcessPack ? *FModel.ProcessPack : empty;
    const QString proposed =
        request.DefaultResultFileName(type ? type->GetDisplayValue().toLower() : QString()) +
        QStringLiteral(".vao");
    QString name;
    if (OnAskSaveFileName) {
        name = OnAskSaveFileName(proposed);
    } else {
        TSaveFileRequest ask{QString(), proposed,
                             QStringLiteral("VEXA Analysis Options (.vao) (*.vao)")};
        ask.Extensions = SaveFormatExtensions(TSaveFormat::AnalysisOptions);
        // Asked below, about the file written.
        ask.AskOverwrite = false;
        name = AskSaveFileName(this, ask);
    }
    if (name.isEmpty()) {
        done(2);
        return;
    }
    // Changes the working folder of the whole program, even if the overwrite is then declined.
    // Browsing for a tree file falls back on this folder.
    QDir::setCurrent(QFileInfo(name).absolutePath());
    // The file name can differ from the one chosen, so the existence test, the question and the
    // write all use target.
    const QString target = AnalysisOptionsFileName(name);
    if (QFileInfo::exists(target) &&
        UserQuestions().AskYesNo(NamingTheFile(
            QStringLiteral(
                "A file by this name already exists.\r\nWould you like to overwrite it?"),
            target)) != TQuestionAnswer::Yes)
        return;
    // Only the program's own errors are caught here. Returning without done() keeps the settings
    // on screen, so the user can save them elsewhere.
    try {
        SaveAnalysisOptionsFile(
            target, FModel.BuildAnalysisOptionsText(DataType, FModel.ContainsCodingNuc()));
    } catch (const EVexaError &e) {
        ShowExceptionMessage(e);
        return;
    }
    done(2);
}
