/*
 * Holds a set of analysis settings read from a JSON file and lets the user edit them in a
 * two-column grid. TAppOptionsModel owns the settings and writes them out as option lines or
 * command-line flags; TAppOptions shows one grid row per setting, at the same index. Edits go
 * through the delegate straight into the setting object, and a callback then refreshes the cell
 * text and the note. Because rows and settings are matched by index alone, the grid has to be
 * rebuilt whenever the list of settings changes.
 */
#include "alignment/ui/AppOptions.h"

#include "app/HelpFiles.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/AnalysisSettings.h"
#include "datamodel/ProcessPack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/ProcessTypes.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/WheelScrollsPage.h"
#include "launch/AnalysisOptionsFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <climits>

namespace {

// The pen of the cell borders.
const QColor GridLineColor(197, 197, 197);

// RefreshGrid compares display values with this text to grey out a name, and GetGeneticCodeTable
// returns it for an inapplicable code.
const QString NotApplicableText = QStringLiteral("Not Applicable");

// Two texts joined by " = ", each padded to AWidth (never cut).
QString OptionLine(const QString &AName, const QString &AValue, int AWidth)
{
    // With a width of 8, "gap" and "-" give "gap" and five spaces, " = ", then "-" and seven
    // spaces.
    return AName.leftJustified(AWidth) + QStringLiteral(" = ") + AValue.leftJustified(AWidth);
}

// The cell editors by setting kind; values go back into the setting.
class TSettingDelegate : public QStyledItemDelegate
{
public:
    // AModel is kept by reference and must outlive the delegate; AChanged receives the row of each
    // committed edit.
    TSettingDelegate(TAppOptionsModel &AModel, std::function<void(int)> AChanged, QObject *AParent)
        : QStyledItemDelegate(AParent), FModel(AModel), FChanged(std::move(AChanged))
    {
    }

    // Gives the setting behind a value cell, or nullptr for the name column, a row outside the
    // list or a read-only setting. The editor methods below all start here, so a null result means
    // that nothing is opened, read or written.
    TAnalysisSetting *SettingAt(const QModelIndex &AIndex) const
    {
        if (AIndex.column() != 1 || AIndex.row() < 0 || AIndex.row() >= int(FModel.Settings.size()))
            return nullptr;
        TAnalysisSetting *s = FModel.Settings[AIndex.row()].get();
        return s->GetIsReadOnly() ? nullptr : s;
    }

    // The setting's type tag picks both the editor and the unchecked static_cast, so a tag has to
    // agree with the real class. setEditorData and setModelData later tell the kind from the
    // editor's widget class instead.
    QWidget *createEditor(QWidget *AParent, const QStyleOptionViewItem &,
                          const QModelIndex &AIndex) const override
    {
        TAnalysisSetting *s = SettingAt(AIndex);
        if (!s)
            return nullptr;
        // The wheel over an open editor scrolls the grid; it changes no value.
        switch (s->GetSettingType()) {
        case stInteger: {
            auto *i = static_cast<TIntegerAnalysisSetting *>(s);
            auto *e = new QSpinBox(AParent);
            e->setObjectName(QStringLiteral("IntegerSpinEdit"));
            // The spin box clamps to this range, so a typed value outside it cannot reach the
            // setting.
            e->setRange(i->GetMin(), i->GetMax());
            e->setSingleStep(i->GetIncrement());
            TWheelScrollsPage::Guard(e);
            return e;
        }
        case stFloat: {
            auto *f = static_cast<TFloatAnalysisSetting *>(s);
            auto *e = new QDoubleSpinBox(AParent);
            e->setObjectName(QStringLiteral("FloatSpinEdit"));
            // A double spin box rounds its limits and value to this many decimals: a minimum of
            // 0.001 needs at least three of them, or it would become 0.
            e->setDecimals(f->GetPrecision());
            e->setRange(f->GetMin(), f->GetMax());
            e->setSingleStep(f->GetIncrement());
            TWheelScrollsPage::Guard(e);
            return e;
        }
        case stPicklist: {
            auto *p = static_cast<TPickListAnalysisSetting *>(s);
            auto *e = new QComboBox(AParent);
            e->setObjectName(QStringLiteral("FPicklistComboBx"));
            e->addItems(p->GetPickListItems());
            e->setToolTip(p->GetDescription());
            TWheelScrollsPage::Guard(e);
            return e;
        }
        default:
            return nullptr; // strings are not edited
        }
    }

    void setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const override
    {
        TAnalysisSetting *s = SettingAt(AIndex);
        if (!s)
            return;
        if (auto *e = qobject_cast<QSpinBox *>(AEditor))
            e->setValue(static_cast<TIntegerAnalysisSetting *>(s)->GetValue());
        else if (auto *e = qobject_cast<QDoubleSpinBox *>(AEditor))
            e->setValue(static_cast<TFloatAnalysisSetting *>(s)->GetValue());
        else if (auto *e = qobject_cast<QComboBox *>(AEditor))
            e->setCurrentIndex(static_cast<TPickListAnalysisSetting *>(s)->GetItemIndex());
    }

    // Writes to the setting and leaves the item model alone; the cell's text changes only when
    // FChanged leads to CellChanged.
    void setModelData(QWidget *AEditor, QAbstractItemModel *,
                      const QModelIndex &AIndex) const override
    {
        TAnalysisSetting *s = SettingAt(AIndex);
        if (!s)
            return;
        if (auto *e = qobject_cast<QSpinBox *>(AEditor))
            static_cast<TIntegerAnalysisSetting *>(s)->SetValue(e->value());
        else if (auto *e = qobject_cast<QDoubleSpinBox *>(AEditor))
            static_cast<TFloatAnalysisSetting *>(s)->SetValue(e->value());
        else if (auto *e = qobject_cast<QComboBox *>(AEditor)) {
            // A combo box without a choice reports -1, which must not become the setting's index;
            // the setting then keeps its value.
            if (e->currentIndex() >= 0)
                static_cast<TPickListAnalysisSetting *>(s)->SetItemIndex(e->currentIndex());
        }
        FChanged(AIndex.row());
    }

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        // The standard painting comes first, since its background would otherwise cover the lines
        // drawn below.
        QStyledItemDelegate::paint(APainter, AOption, AIndex);
        const QRect r = AOption.rect;
        APainter->save();
        const TAppOptionsModel::TBoxEdges box = FModel.ValueBoxEdges(AIndex.row(), AIndex.column());
        APainter->setPen(GridLineColor);
        if (box.Left)
            APainter->drawLine(r.topLeft(), r.bottomLeft());
        if (box.Right)
            APainter->drawLine(r.topRight(), r.bottomRight());
        if (box.Top)
            APainter->drawLine(r.topLeft(), r.topRight());
        if (box.Bottom)
            APainter->drawLine(r.bottomLeft(), r.bottomRight());
        // The current row stands out with red edges above and below.
        const auto *view = qobject_cast<const QAbstractItemView *>(AOption.widget);
        // Both columns of the current row pass this test, so the red lines run across the whole
        // row. They are drawn after the grey box and cover its top and bottom edges.
        if (view && view->currentIndex().isValid() && view->currentIndex().row() == AIndex.row()) {
            APainter->setPen(Qt::red);
            APainter->drawLine(r.topLeft(), r.topRight());
            APainter->drawLine(r.bottomLeft(), r.bottomRight());
        }
        APainter->restore();
    }

private:
    // Not owned; it is the model of the window whose grid uses this delegate.
    TAppOptionsModel &FModel;
    std::function<void(int)> FChanged;
};

} // namespace

// ---- the settings ----

TAppOptionsModel::TAppOptionsModel() = default;
TAppOptionsModel::~TAppOptionsModel() = default;

void TAppOptionsModel::ClearSettings()
{
    Settings.clear();
}

// A section heading is known only by the marker in its display value, not by a type of its own.
bool TAppOptionsModel::IsSectionRow(const TAnalysisSetting &ASetting)
{
    return ASetting.GetDisplayValue() == QLatin1String(SectionValue);
}

// A row outside the list is simply not editable, which lets ValueBoxEdges ask about the row above
// row 0.
bool TAppOptionsModel::IsEditableRow(int ARow) const
{
    if (ARow < 0 || ARow >= int(Settings.size()))
        return false;
    const TAnalysisSetting &s = *Settings[size_t(ARow)];
    return !s.GetIsReadOnly() && s.GetIsApplicable();
}

// Only value cells of editable rows get a box. If rows 3 and 4 are editable and row 2 is not, row
// 3 gets all four edges, while row 4 gets left, right and bottom and uses the bottom line of row 3
// as its top.
TAppOptionsModel::TBoxEdges TAppOptionsModel::ValueBoxEdges(int ARow, int AColumn) const
{
    TBoxEdges edges;
    if (AColumn != 1 || !IsEditableRow(ARow))
        return edges;
    edges.Left = edges.Right = edges.Bottom = true;
    // A run of editable settings shares one line between two boxes.
    edges.Top = !IsEditableRow(ARow - 1);
    return edges;
}

// Compares names exactly, including case, and returns the first match or nullptr. The model keeps
// ownership, so the pointer is dead once the settings are cleared or loaded again.
TAnalysisSetting *TAppOptionsModel::FindSetting(const QString &AName) const
{
    for (const auto &s : Settings)
        if (s->GetName() == AName)
            return s.get();
    return nullptr;
}

// Replaces the whole set. The data type is changed and the old settings are dropped before the
// file is looked at, so a failed load does not bring them back; entries read before the failing
// one stay in the list. AFailure is written only when the result is false.
bool TAppOptionsModel::LoadSettingsFromJson(const QString &AFileName, TSnTokenCode ADataType,
                                            QString &AFailure)
{
    DataType = ADataType;
    ClearSettings();
    try {
        if (!QFileInfo::exists(AFileName))
            throw EVexaError(QStringLiteral("Missing JSON file: ") + AFileName);
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EVexaError(QStringLiteral("Failed to parse JSON file"));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw EVexaError(QStringLiteral("Failed to parse JSON file"));
        const QJsonObject root = doc.object();
        const QJsonValue count = root.value(QStringLiteral("Count"));
        if (!count.isDouble())
            throw EVexaError(QStringLiteral("failed to parse JSON settings"));
        const int n = count.toInt();
        // The entries are numbered from 0 and each one must be there: a Count of 3 needs
        // FSettings-0, FSettings-1 and FSettings-2. Their numbers give the order of the rows.
        for (int i = 0; i < n; ++i) {
            const QJsonValue entry = root.value(QStringLiteral("FSettings-") + QString::number(i));
            if (!entry.isObject())
                throw EVexaError(QStringLiteral("failed to parse JSON settings"));
            // The factory takes JSON text, so the parsed entry is turned back into a compact
            // string first.
            std::unique_ptr<TAnalysisSetting> setting = CreateAnalysisSettingFromJson(
                QString::fromUtf8(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact)));
            if (!setting)
                throw EVexaError(QStringLiteral("Failed to load analysis setting from JSON"));
            Settings.push_back(std::move(setting));
        }
        return true;
    } catch (const EVexaError &e) {
        AFailure = e.message();
        return false;
    }
}

// Replaces ALines with the full listing: header, data settings, process types, then every setting,
// including the read-only and inapplicable ones. The longest setting name sets the width of both
// columns.
void TAppOptionsModel::GetOptionLines(QStringList &ALines, const TProcessPack &AProcessPack) const
{
    const int w = GetLongestSettingNameLength(Settings);
    // Only %1 is replaced, in both places: a width of 20 gives "%-20s = %-20s", a printf-style
    // pattern for the header.
    const QString format = QStringLiteral("%-%1s = %-%1s").arg(w);
    ALines.clear();
    WriteAnalysisOptionsHeader(ALines, format);
    ALines << QStringLiteral("[ DataSettings ]");
    // Both coding types are listed as nucleotide data, and containsCodingNuc tells them apart from
    // plain nucleotides. Other types, such as protein, get no containsCodingNuc line.
    const bool coding = DataType == snCoding || DataType == snCodingDna;
    ALines << OptionLine(QStringLiteral("datatype"),
                         coding ? SnTokenCodeName(snNucleotide) : SnTokenCodeName(DataType), w);
    if (DataType == snNucleotide)
        ALines << OptionLine(QStringLiteral("containsCodingNuc"), QStringLiteral("False"), w);
    else if (coding)
        ALines << OptionLine(QStringLiteral("containsCodingNuc"), QStringLiteral("True"), w);
    ALines << OptionLine(QStringLiteral("missingBaseSymbol"), QStringLiteral("?"), w)
           << OptionLine(QStringLiteral("identicalBaseSymbol"), QStringLiteral("."), w)
           << OptionLine(QStringLiteral("gapSymbol"), QStringLiteral("-"), w);
    ALines << QStringLiteral("[ ProcessTypes ]");
    // Process types are counted from 1, so the loop includes Count().
    for (int i = 1; i <= AProcessPack.Count(); ++i)
        ALines << OptionLine(ProcessTypeName(AProcessPack.ProcessType(i)), QStringLiteral("true"),
                             w);
    ALines << QStringLiteral("[ AnalysisSettings ]");
    for (const auto &s : Settings)
        ALines << OptionLine(s->GetName(), s->GetDisplayValue(), w);
    if (HasSetting(QStringLiteral("Genetic Code")))
        ALines << OptionLine(QStringLiteral("GeneticCodeTable"), GetGeneticCodeTable(), w);
}

// Appends one flag=value line per setting the user can change and leaves what is already in
// ALines, unlike GetOptionLines, which clears it first.
void TAppOptionsModel::GetCommandLineSettings(QStringList &ALines) const
{
    for (const auto &s : Settings) {
        if (!s->GetIsApplicable() || s->GetIsReadOnly())
            continue;
        if (s->GetSettingType() == stPicklist) {
            const QString value =
                static_cast<const TPickListAnalysisSetting &>(*s).GetLongCmdFlagValue();
            // A pick list may carry a separate value for the command line; when that is blank, the
            // line below writes the displayed text instead.
            if (!value.trimmed().isEmpty()) {
                ALines << s->GetLongCmdFlag() + QLatin1Char('=') + value;
                continue;
            }
        }
        ALines << s->GetLongCmdFlag() + QLatin1Char('=') + s->GetDisplayValue();
    }
}

// Looks the table up by the name the setting displays. The result is empty without a "Genetic
// Code" setting and "Not Applicable" when the setting does not apply.
QString TAppOptionsModel::GetGeneticCodeTable() const
{
    const TAnalysisSetting *code = FindSetting(QStringLiteral("Genetic Code"));
    if (!code)
        return {};
    if (!code->GetIsApplicable())
        return NotApplicableText;
    TGeneticCodeChoice choice;
    choice.SetCodeTableName(code->GetDisplayValue());
    return choice.GetCodeTable();
}

// ---- the window ----

TAppOptions::TAppOptions(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("AppOptions"));
    setObjectName(QStringLiteral("TAppOptions"));
    OptionsGrid = new QTableWidget(0, 2, this);
    OptionsGrid->setObjectName(QStringLiteral("OptionsGrid"));
    OptionsGrid->setHorizontalHeaderLabels({QStringLiteral("Option"), QStringLiteral("Setting")});
    OptionsGrid->verticalHeader()->hide();
    OptionsGrid->horizontalHeader()->setStretchLastSection(true);
    OptionsGrid->horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: rgb(170,170,170); color: black; }"));
    OptionsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    OptionsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    OptionsGrid->setStyleSheet(
        QStringLiteral("QTableWidget { gridline-color: rgb(197,197,197); }"));
    // With every trigger on, a single click or a typed key opens the editor of an editable cell.
    OptionsGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The grid does not take ownership of a delegate through this call; the parent argument is
    // what ties its lifetime to the grid.
    OptionsGrid->setItemDelegate(new TSettingDelegate(
        Model, [this](int ARow) { CellChanged(ARow); }, OptionsGrid));
    // The red edges follow the current row.
    connect(OptionsGrid, &QTableWidget::currentCellChanged, OptionsGrid->viewport(),
            qOverload<>(&QWidget::update));

    HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
    ResetBtn = new QPushButton(QStringLiteral("&Restore Defaults"), this);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    OkBtn = new QPushButton(QStringLiteral("&Compute"), this);
    OkBtn->setToolTip(QStringLiteral("Launch the analysis with the current settings"));
    OkBtn->setDefault(true);
    connect(HelpBtn, &QPushButton::clicked, this, &TAppOptions::HelpActionExecute);
    AddHelpKey(this, [this] { HelpActionExecute(); });
    connect(ResetBtn, &QPushButton::clicked, this, &TAppOptions::RestoreDefaultsActionExecute);
    connect(CancelBtn, &QPushButton::clicked, this, &TAppOptions::CancelActionExecute);
    connect(OkBtn, &QPushButton::clicked, this, &TAppOptions::ComputeActionExecute);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {HelpBtn, ResetBtn, CancelBtn, OkBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    NoteLabel = new QLabel(this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    NoteLabel->setWordWrap(true);
    NoteLabel->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(OptionsGrid);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);
    // The default way to report a failed load. The message sink is fetched when the failure
    // happens, not when the window is built.
    ShowFailure = [this](const QString &AMessage) { MessageSink().ShowError(AMessage, 0); };
}

// Left to Qt, the child grid would be deleted by the QWidget base destructor, which runs after the
// members of this class are destroyed. Deleting it here also takes it off the parent's list, so it
// is not deleted twice.
TAppOptions::~TAppOptions()
{
    // An open cell editor commits its value when the grid goes; the grid must go
    // while the settings it writes into are still here.
    delete OptionsGrid;
}

bool TAppOptions::LoadSettingsFromJson(const QString &AFileName, TSnTokenCode ADataType)
{
    QString failure;
    const bool ok = Model.LoadSettingsFromJson(AFileName, ADataType, failure);
    // Done on failure too, and before the message, so that the grid no longer shows rows of
    // settings that are gone.
    RefreshGrid();
    if (!ok && ShowFailure)
        ShowFailure(QStringLiteral(
                        "Oh no! Loading settings from JSON failed with the following message: ") +
                    failure);
    return ok;
}

void TAppOptions::ClearSettings()
{
    Model.ClearSettings();
    RefreshGrid();
}

// Rebuilds every row from the model. Row r must stand for Settings[r], since the delegate and
// CellChanged use the row number as the index.
void TAppOptions::RefreshGrid()
{
    const int n = int(Model.Settings.size());
    OptionsGrid->clearContents();
    OptionsGrid->setRowCount(n);
    const QColor teal(31, 157, 156), grey(192, 192, 192);
    for (int r = 0; r < n; ++r) {
        const TAnalysisSetting &s = *Model.Settings[r];
        const bool section = TAppOptionsModel::IsSectionRow(s);
        const QString value = s.GetDisplayValue();
        // The two trailing spaces keep the right-aligned name off the column border.
        auto *name = new QTableWidgetItem(
            (section ? s.GetDisplayName().trimmed() : s.GetDisplayName()) + QStringLiteral("  "));
        name->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A section's display value is only its marker, so the cell stays empty.
        auto *cell = new QTableWidgetItem(section ? QString() : value);
        const bool editable = !s.GetIsReadOnly();
        // Strings are shown but not editable, in step with createEditor, which has no editor for
        // them.
        cell->setFlags(editable && s.GetSettingType() != stString
                           ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable)
                           : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        const QColor background = section             ? QColor(231, 231, 231)
                                  : s.GetIsReadOnly() ? QColor(248, 248, 247)
                                                      : QColor(Qt::white);
        name->setBackground(background);
        cell->setBackground(background);
        QFont nameFont = OptionsGrid->font();
        // A setting whose value is "Analysis" gets the heading style too, but not the section
        // background. This test comes before the grey one, so a heading is never greyed.
        if (section || value == QLatin1String("Analysis")) {
            nameFont.setBold(true);
            name->setForeground(teal);
        } else if (value == NotApplicableText) {
            name->setForeground(grey);
        }
        if (s.GetIndentLevel() == 2)
            nameFont.setItalic(true);
        name->setFont(nameFont);
        QFont valueFont = OptionsGrid->font();
        if (!s.GetIsApplicable()) {
            cell->setForeground(grey);
        } else {
            valueFont.setItalic(true);
            cell->setForeground(Qt::black);
        }
        cell->setFont(valueFont);
        if (!s.GetDescription().isEmpty())
            cell->setToolTip(s.GetDescription());
        OptionsGrid->setItem(r, 0, name);
        OptionsGrid->setItem(r, 1, cell);
    }
    UpdateNote();
}

// Asks NoteText, when one is set, for a text on the current settings. An empty text hides the
// label, so it takes no room in the layout.
void TAppOptions::UpdateNote()
{
    const QString text = NoteText ? NoteText(Model) : QString();
    NoteLabel->setText(text);
    NoteLabel->setVisible(!text.isEmpty());
}

// Reads the text back from the setting, so the cell shows the value as the setting holds and
// formats it. The note is asked for again because it may depend on the changed value.
void TAppOptions::CellChanged(int ARow)
{
    if (ARow < 0 || ARow >= int(Model.Settings.size()))
        return;
    if (QTableWidgetItem *cell = OptionsGrid->item(ARow, 1))
        cell->setText(Model.Settings[ARow]->GetDisplayValue());
    UpdateNote();
}

// Fits the window to the current rows and note, so it is of use only after RefreshGrid has filled
// the grid.
void TAppOptions::AutoSizeWindow()
{
    OptionsGrid->resizeColumnToContents(0);
    // A measured width of 120 gives 130 and is raised to 150; 180 gives 190.
    OptionsGrid->setColumnWidth(0, qMax(OptionsGrid->columnWidth(0) + 10, 150));
    int valueWidth = OptionsGrid->fontMetrics().horizontalAdvance(QStringLiteral("Setting"));
    for (const auto &s : Model.Settings)
        valueWidth =
            qMax(valueWidth, OptionsGrid->fontMetrics().horizontalAdvance(s->GetDisplayValue()));
    OptionsGrid->setColumnWidth(1, qMax(200, valueWidth + 10));
    // With columns of 190 and 270 this gives 500, unless the layout itself needs more; the extra
    // 40 leaves room around the grid.
    const int width = qMax(minimumSizeHint().width(),
                           OptionsGrid->columnWidth(0) + OptionsGrid->columnWidth(1) + 40);
    // Rows are measured as the grid lays them out (their fonts differ), so
    // every row of the set is in sight without scrolling when the screen allows.
    int gridHeight =
        OptionsGrid->horizontalHeader()->sizeHint().height() + 2 * OptionsGrid->frameWidth() + 2;
    for (int r = 0; r < OptionsGrid->rowCount(); ++r)
        gridHeight += OptionsGrid->rowHeight(r);
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    int height =
        margins.top() + gridHeight + spacing + OkBtn->sizeHint().height() + margins.bottom();
    // isHidden is asked rather than isVisible because a label in a window not yet shown is never
    // visible, and its height would be left out. The text wraps, so its height depends on the
    // width it gets.
    if (!NoteLabel->isHidden())
        height += NoteLabel->heightForWidth(width - margins.left() - margins.right()) + spacing;
    const QScreen *screen = this->screen();
    // Keeps 60 pixels of the screen's usable height free; 900 stands in when no screen is known.
    // If the rows need more, the window is cut to this height and the grid scrolls.
    const int room = screen ? screen->availableGeometry().height() - 60 : 900;
    resize(width, qMin(height, room));
}

void TAppOptions::HelpActionExecute()
{
    // The options page of the kind of data the settings are for; codons are
    // aligned as their translation, with the protein options.
    constexpr int DnaOptionsHelpContext = 2028, ProteinOptionsHelpContext = 2029;
    ShowContextHelp(MapHelpContextToTopic(
        Model.DataType == snNucleotide ? DnaOptionsHelpContext : ProteinOptionsHelpContext));
}

void TAppOptions::CancelActionExecute()
{
    done(ResultCancel);
}

// The callback runs while the window is still open. The grid is not reloaded here: the window
// closes, and its result tells the caller that defaults were asked for.
void TAppOptions::RestoreDefaultsActionExecute()
{
    if (ResetCallback)
        ResetCallback(Model.DataType);
    done(ResultRestoreDefaults);
}

void TAppOptions::ComputeActionExecute()
{
    // An editor still open keeps its value.
    QWidget *editor = QApplication::focusWidget();
    if (editor && editor != OptionsGrid && OptionsGrid->isAncestorOf(editor)) {
        // The focus may sit in a part of the editor, such as the line edit inside a spin box. The
        // view knows only the widget it placed on its viewport, so the loop climbs to that one.
        while (editor->parentWidget() && editor->parentWidget() != OptionsGrid->viewport())
            editor = editor->parentWidget();
        // The signal runs setModelData before it returns, so the setting holds the typed value by
        // the time done() ends the dialog.
        emit OptionsGrid->itemDelegate()->commitData(editor);
    }
    done(ResultOk);
}
