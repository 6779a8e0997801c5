/*
 * Implements two linked dialogs for editing one gene or domain record: a form with name, sites and
 * coding options, and a sequence grid for picking a start or end site. SetDomain loads a record
 * into the form, PickSite runs the grid dialog and writes the pick back to the field, TryAccept
 * checks the fields, and GetDomain hands the result to the caller's record. Sites are zero-based
 * in records and one-based on screen, with a negative value meaning undefined. The form keeps a
 * working copy for the picker's title and starting site, while the picker gets the real record,
 * because the site marks are compared with it by address.
 */
#include "explorers/ui/GeneDomainPropertiesDlg.h"

#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "explorers/GeneDomainList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ui/HelpKey.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Zero-based site to the number shown: 0 gives "1", 11 gives "12". An undefined site gives an
// empty field, which GetDomain turns back into -1.
QString SiteText(int ASite)
{
    return ASite < 0 ? QString() : QString::number(ASite + 1);
}

// A domain with a gene name reads "Domain (Gene)"; a gene or a domain without one is just its
// name. A null record is a site that belongs to none.
QString RecordDescription(const TDomainInfo *ADomain)
{
    if (!ADomain)
        return QStringLiteral("Independent");
    const QString name = ADomain->IsGene ? ADomain->GeneName : ADomain->Name;
    if (!ADomain->IsGene && !ADomain->GeneName.isEmpty())
        return name + QStringLiteral(" (") + ADomain->GeneName + QLatin1Char(')');
    return name;
}

} // namespace

// The picker's sequences: column 0 the taxon names, then one column per site.
class TSitePickModel : public QAbstractTableModel
{
public:
    // Stores the references and nothing more: the form is still being constructed when it passes
    // itself here, so its members must not be read yet.
    TSitePickModel(TD_InputSeqData &AData, TSitePickForm &AForm) : FData(AData), FForm(AForm) {}

    int rowCount(const QModelIndex & = {}) const override { return FData.NoOfTaxa; }
    int columnCount(const QModelIndex & = {}) const override { return Sites() + 1; }
    // No marks count as no sites. The model then has the name column alone, and callers that
    // compare a site with this count never reach the marks.
    int Sites() const { return FData.DomainMarks ? FData.DomainMarks->NoOfSites() : 0; }

    // Shared by the name column and the status bar, giving "Name {Group}" or just the name when
    // there is no group. A null taxon gives an empty text.
    static QString TaxonText(const TOtuInfo *AOtu)
    {
        if (!AOtu)
            return QString();
        QString text = AOtu->Name;
        if (!AOtu->GroupName.isEmpty())
            text += QStringLiteral(" {") + AOtu->GroupName + QLatin1Char('}');
        return text;
    }

    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        const TOtuInfo *otu = FData.OtuInfos ? FData.OtuInfos->Otu(AIndex.row()) : nullptr;
        if (!otu)
            return {};
        if (AIndex.column() == 0)
            return ARole == Qt::DisplayRole ? QVariant(TaxonText(otu)) : QVariant();
        // Column 1 is site 0, so a column number equals the one-based site number shown in the
        // spin box.
        const int site = AIndex.column() - 1;
        if (ARole == Qt::DisplayRole)
            return QString(QLatin1Char(otu->SeqData()[site]));
        if (ARole == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (ARole != Qt::BackgroundRole && ARole != Qt::ForegroundRole)
            return {};
        const TDomainInfo *m = FData.DomainMarks->Items(site);
        // Read from the form at each call, so the colours follow whichever record the form was
        // last given.
        const TDomainInfo *e = FForm.EditedDomain;
        QColor back = Qt::white, fore = Qt::black;
        // The edited record's own sites must be tested first: a domain shares its parent gene with
        // itself and would otherwise be coloured as its own sibling.
        if (m && e && m == e) {
            // Sibling domains come next, red with grey text. The test that the parent is set
            // matters, since two records without a gene would otherwise match on their null
            // parents.
            back = Qt::yellow;
        } else if (m && e && e->ParentGene && m->ParentGene == e->ParentGene) {
            back = Qt::red;
            fore = QColor(0x80, 0x80, 0x80);
        } else if (m && e && m == e->ParentGene) {
            // Sites marked with the parent gene itself, not with one of its domains, are orange.
            back = QColor(255, 165, 0);
            fore = Qt::white;
        } else if (m) {
            // A site of any other record, or any marked site while no record is being edited.
            back = Qt::red;
            fore = Qt::white;
        }
        return ARole == Qt::BackgroundRole ? QVariant(back) : QVariant(fore);
    }

    // The model sends no signal when marks or records change, so a full reset is what makes the
    // view ask for sizes, letters and colours again.
    void Refresh()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TD_InputSeqData &FData;
    TSitePickForm &FForm;
};

TSitePickForm::TSitePickForm(TD_InputSeqData &AData, QWidget *AParent)
    : QDialog(AParent), FData(AData), FModel(std::make_unique<TSitePickModel>(AData, *this))
{
    setObjectName(QStringLiteral("SitePickForm"));
    setWindowTitle(QStringLiteral("Pick Start or End Site for a Domain"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QHBoxLayout;
    UndefinedChkBx = new QCheckBox(QStringLiteral("Leave Domain Undefined"), this);
    SiteNumSE = new QSpinBox(this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    panel->addWidget(UndefinedChkBx);
    panel->addWidget(new QLabel(QStringLiteral("Site #"), this));
    panel->addWidget(SiteNumSE);
    panel->addStretch();
    panel->addWidget(cancel);
    panel->addWidget(ok);
    layout->addLayout(panel);
    SeqGrid = new QTableView(this);
    // The view does not take ownership of the model; FModel keeps it.
    SeqGrid->setModel(FModel.get());
    SeqGrid->horizontalHeader()->hide();
    SeqGrid->verticalHeader()->hide();
    SeqGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SeqGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPixelSize(10);
    SeqGrid->setFont(font);
    layout->addWidget(SeqGrid, 1);
    StatusBar = new QStatusBar(this);
    FPanels[0] = new QLabel(this);
    FPanels[0]->setMinimumWidth(200);
    FPanels[1] = new QLabel(this);
    FPanels[1]->setMinimumWidth(40);
    StatusBar->addWidget(FPanels[0]);
    StatusBar->addWidget(FPanels[1], 1);
    layout->addWidget(StatusBar);
    resize(700, 360);
    connect(ok, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The grid and the spin box drive each other. A move to column 5 sets the box to 5, whose
    // handler finds column 5 already current and just scrolls. The exchange ends there, because
    // setting an unchanged value emits no signal.
    connect(
        SeqGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &ACurrent) { CellChanged(ACurrent.column(), ACurrent.row()); });
    connect(SiteNumSE, &QSpinBox::valueChanged, this, [this](int AValue) {
        // An emptied box names no site, so the grid stays where it is.
        if (SiteNumSE->text().isEmpty())
            return;
        const int sites = FModel->Sites();
        // Setting the lower value runs this handler again with a number that has a column, hence
        // the return.
        if (AValue > sites) {
            SiteNumSE->setValue(sites);
            return;
        }
        // Keeps the current taxon row; with no current cell the row is -1 and the first row is
        // used.
        const int row = std::max(SeqGrid->currentIndex().row(), 0);
        if (SeqGrid->currentIndex().column() != AValue)
            SeqGrid->setCurrentIndex(FModel->index(row, AValue));
        SeqGrid->scrollTo(FModel->index(row, AValue));
    });
    // Runs after the grid has its font and model, since the cell sizes and the site range are
    // taken from them.
    SetupGrid();
}

// Defined here because TSitePickModel is complete only in this source file, and the unique_ptr
// needs the complete type to delete it.
TSitePickForm::~TSitePickForm() = default;

// Sizes the cells to one letter of the grid's font, with the name column ten cells wide, and
// limits the spin box to the site numbers.
void TSitePickForm::SetupGrid()
{
    const QFontMetrics fm(SeqGrid->font());
    const int width = fm.horizontalAdvance(QLatin1Char('W')) + 4;
    SeqGrid->horizontalHeader()->setDefaultSectionSize(width);
    // The header's own minimum may be wider than one letter, so it is lowered along with the
    // default size.
    SeqGrid->horizontalHeader()->setMinimumSectionSize(width);
    SeqGrid->verticalHeader()->setDefaultSectionSize(fm.height() + 2);
    SeqGrid->setColumnWidth(0, 10 * width);
    // With no sites the upper limit is still 1, so the range is never reversed.
    SiteNumSE->setRange(1, std::max(FModel->Sites(), 1));
    SiteNumSE->setValue(1);
}

// Takes a zero-based site: 5 makes column 6 current and puts 6 in the spin box. A negative site
// falls back to the first one. Choosing a site also clears the undefined mark, which would
// otherwise make PickedSite return -1.
void TSitePickForm::SelectSite(int ASite)
{
    UndefinedChkBx->setChecked(false);
    const int col = ASite < 0 ? 1 : ASite + 1;
    const int row = std::max(SeqGrid->currentIndex().row(), 0);
    SeqGrid->setCurrentIndex(FModel->index(row, col));
    SeqGrid->scrollTo(FModel->index(row, col), QAbstractItemView::PositionAtTop);
    // Needed besides the grid's signal, as CellChanged leaves the box alone when the column equals
    // the last one it saw.
    SiteNumSE->setValue(col);
}

// The zero-based site of the current column, or -1 when the domain is marked undefined. The name
// column, or no current cell at all, counts as column 1 and so gives site 0.
int TSitePickForm::PickedSite() const
{
    if (UndefinedChkBx->isChecked())
        return -1;
    return std::max(SeqGrid->currentIndex().column(), 1) - 1;
}

bool TSitePickForm::TryAccept()
{
    // An undefined pick has nothing to check and nothing to return.
    if (UndefinedChkBx->isChecked())
        return false;
    // An empty text means the site is accepted. Otherwise the reason is shown and the dialog stays
    // open for another pick.
    const QString refusal = CheckPickedSite(FData, EditedDomain, PickedSite(), PickingStart);
    if (!refusal.isEmpty()) {
        MessageSink().ShowInformation(windowTitle(), refusal);
        return false;
    }
    accept();
    return true;
}

// Panel 0 holds the taxon and panel 1 the record at the current site; the index is not checked.
QString TSitePickForm::StatusPanelText(int AIndex) const
{
    return FPanels[AIndex]->text();
}

void TSitePickForm::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    FModel->Refresh();
    // An invalid index has column -1 and the names are column 0. Both are moved to column 1, so
    // that a site column is current.
    if (SeqGrid->currentIndex().column() <= 0)
        SeqGrid->setCurrentIndex(FModel->index(std::max(SeqGrid->currentIndex().row(), 0), 1));
    UpdateDomainPanel();
}

// Remembers the last row and column, so moving along a row does not look up the taxon again, and
// moving down a column leaves the site number and record panel as they are.
void TSitePickForm::CellChanged(int ACol, int ARow)
{
    if (ARow != FLastRow && FData.OtuInfos && ARow >= 0)
        FPanels[0]->setText(TSitePickModel::TaxonText(FData.OtuInfos->Otu(ARow)));
    // Moving onto the name column keeps the last site number, as column 0 stands for no site.
    if (ACol != FLastCol && ACol >= 1) {
        SiteNumSE->setValue(ACol);
        UpdateDomainPanel();
    }
    FLastRow = ARow;
    FLastCol = ACol;
}

void TSitePickForm::UpdateDomainPanel()
{
    const int site = std::max(SeqGrid->currentIndex().column(), 1) - 1;
    // Also covers absent marks: the count is then 0, the test fails and the marks are not
    // dereferenced.
    if (site < FModel->Sites())
        FPanels[1]->setText(RecordDescription(FData.DomainMarks->Items(site)));
}

// ---- the properties editor ----

TGenesDomainsPropertiesEditor::TGenesDomainsPropertiesEditor(TD_InputSeqData &AData,
                                                             const TGeneDomainList &AList,
                                                             QWidget *AParent)
    : QDialog(AParent), FData(AData), FList(AList), FWorkingCopy(std::make_unique<TDomainInfo>())
{
    setObjectName(QStringLiteral("GenesDomainsPropertiesEditor"));
    setWindowTitle(QStringLiteral("Genes and Domains Properties"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    GenePropertiesTab = CreatePage(true);
    DomainPropertiesTab = CreatePage(false);
    layout->addWidget(PageControl1);
    auto *panel = new QHBoxLayout;
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setDefault(true);
    panel->addWidget(HelpBtn);
    panel->addStretch();
    panel->addWidget(CancelBtn);
    panel->addWidget(OkBtn);
    layout->addLayout(panel);
    connect(OkBtn, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The callback is tested when help is asked for, not here, so it can be set after
    // construction. The button and the help key share this handler.
    const auto showHelp = [this] {
        if (OpenHelpTopic)
            OpenHelpTopic(QString::number(HelpContext));
    };
    connect(HelpBtn, &QPushButton::clicked, this, showHelp);
    AddHelpKey(this, showHelp);
    FSitePicker = new TSitePickForm(AData, this);
    // Held as a replaceable function, so PickSite can be run without opening a modal window.
    ExecSitePicker = [](TSitePickForm &APicker) { return APicker.exec() == QDialog::Accepted; };
    SetEditingGene(true);
}

TGenesDomainsPropertiesEditor::~TGenesDomainsPropertiesEditor() = default;

// Builds the same form for either kind of record and stores its widgets in the gene or the domain
// members, depending on AGene. The other methods then choose between the two sets by the editing
// mode.
QWidget *TGenesDomainsPropertiesEditor::CreatePage(bool AGene)
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    auto *name = new QLineEdit(page);
    // The edit and button are passed as references to pointers, so one call creates the row and
    // hands both widgets back for the connections below.
    auto siteRow = [page, form](const QString &ALabel, QLineEdit *&AEdit, QPushButton *&AButton) {
        auto *row = new QHBoxLayout;
        AEdit = new QLineEdit(page);
        AButton = new QPushButton(QStringLiteral("..."), page);
        AButton->setFixedWidth(32);
        row->addWidget(AEdit);
        row->addWidget(AButton);
        form->addRow(ALabel, row);
    };
    form->addRow(AGene ? QStringLiteral("Gene Name") : QStringLiteral("Domain Name"), name);
    QLineEdit *from = nullptr, *to = nullptr;
    QPushButton *fromBtn = nullptr, *toBtn = nullptr;
    siteRow(QStringLiteral("From Site"), from, fromBtn);
    siteRow(QStringLiteral("To Site"), to, toBtn);
    auto *used = new QCheckBox(QStringLiteral("Is Used"), page);
    auto *coding = new QCheckBox(QStringLiteral("Is Coding"), page);
    auto *startLabel = new QLabel(QStringLiteral("Codon Start"), page);
    auto *start = new QComboBox(page);
    start->addItems(
        {QStringLiteral("1st Site"), QStringLiteral("2nd Site"), QStringLiteral("3rd Site")});
    form->addRow(QString(), used);
    form->addRow(QString(), coding);
    form->addRow(startLabel, start);
    // The codon start can be chosen only while the coding box is checked and coding is allowed.
    // FCodingAllowed is read at each toggle, so later changes to it count.
    connect(coding, &QCheckBox::toggled, start,
            [this, start](bool AOn) { start->setEnabled(AOn && FCodingAllowed); });
    connect(fromBtn, &QPushButton::clicked, this, [this, AGene] { PickSite(AGene, true); });
    connect(toBtn, &QPushButton::clicked, this, [this, AGene] { PickSite(AGene, false); });
    if (AGene) {
        GeneNameEdit = name, GeneFromSiteEdit = from, GeneToSiteEdit = to,
        GeneSiteFromBtn = fromBtn, GeneSiteToBtn = toBtn, GeneIsUsedCheckbox = used,
        GeneIsCodingCheckBox = coding, GeneCodonStartLabel = startLabel,
        GeneCodonStartComboBox = start;
    } else {
        DomainNameEdit = name, DomainFromSiteEdit = from, DomainToSiteEdit = to,
        DomainSiteFromBtn = fromBtn, DomainSiteToBtn = toBtn, DomainIsUsedCheckBox = used,
        DomainIsCodingCheckBox = coding, DomainCodonStartLabel = startLabel,
        DomainCodonStartComboBox = start;
    }
    return page;
}

// Clearing the tab widget removes its pages without deleting them, which is why both can be added
// again on every switch.
void TGenesDomainsPropertiesEditor::SetEditingGene(bool AValue)
{
    FEditingGene = AValue;
    // Only the page of the current mode is there to be seen.
    PageControl1->clear();
    if (AValue)
        PageControl1->addTab(GenePropertiesTab, QStringLiteral("Gene Properties"));
    else
        PageControl1->addTab(DomainPropertiesTab, QStringLiteral("Domain Properties"));
    // The page without a tab is still a child widget, so it is hidden explicitly.
    GenePropertiesTab->setVisible(AValue);
    DomainPropertiesTab->setVisible(!AValue);
    PageControl1->setCurrentIndex(0);
}

void TGenesDomainsPropertiesEditor::SetCodingAllowed(bool AValue)
{
    if (AValue == FCodingAllowed)
        return;
    FCodingAllowed = AValue;
    for (QWidget *w : {static_cast<QWidget *>(GeneIsCodingCheckBox),
                       static_cast<QWidget *>(DomainIsCodingCheckBox),
                       static_cast<QWidget *>(GeneCodonStartLabel),
                       static_cast<QWidget *>(DomainCodonStartLabel)})
        w->setEnabled(AValue);
    // The codon lists depend on their check boxes too, so allowing coding does not enable a list
    // whose box is unchecked.
    GeneCodonStartComboBox->setEnabled(AValue && GeneIsCodingCheckBox->isChecked());
    DomainCodonStartComboBox->setEnabled(AValue && DomainIsCodingCheckBox->isChecked());
}

// Loads a record into the page of its kind. The pointer is kept but not owned, so the record has
// to outlive its use here. The fields and the working copy take the changes; the record gets them
// when GetDomain is called with it.
void TGenesDomainsPropertiesEditor::SetDomain(TDomainInfo *ARecord)
{
    FWorkingCopy->Assign(*ARecord);
    FWorkingCopy->ParentGene = ARecord->ParentGene;
    FEditedDomain = ARecord;
    SetEditingGene(ARecord->IsGene);
    SetCodingAllowed(FData.IsNuc);
    // Holds back repainting until all the fields are filled.
    setUpdatesEnabled(false);
    const bool gene = ARecord->IsGene;
    (gene ? GeneNameEdit : DomainNameEdit)->setText(gene ? ARecord->GeneName : ARecord->Name);
    (gene ? GeneFromSiteEdit : DomainFromSiteEdit)->setText(SiteText(ARecord->FromSite));
    (gene ? GeneToSiteEdit : DomainToSiteEdit)->setText(SiteText(ARecord->ToSite));
    (gene ? GeneIsUsedCheckbox : DomainIsUsedCheckBox)->setChecked(ARecord->IsUsed);
    QCheckBox *coding = gene ? GeneIsCodingCheckBox : DomainIsCodingCheckBox;
    coding->setChecked(ARecord->IsCoding);
    QComboBox *start = gene ? GeneCodonStartComboBox : DomainCodonStartComboBox;
    // The list has three entries, 0 to 2, so a value outside them is brought to the nearest one.
    start->setCurrentIndex(std::clamp(int(ARecord->CodonStart), 0, 2));
    // Set directly because the toggled signal is not sent when the box already had the record's
    // state, for example when two coding records are loaded in turn.
    start->setEnabled(FCodingAllowed && coding->isChecked());
    setUpdatesEnabled(true);
}

// Copies the fields into ARecord without checking them, so TryAccept should have passed first.
// Only the name of the edited kind is written: a gene's GeneName or a domain's Name.
void TGenesDomainsPropertiesEditor::GetDomain(TDomainInfo &ARecord) const
{
    const bool gene = FEditingGene;
    const QString name = (gene ? GeneNameEdit : DomainNameEdit)->text();
    if (gene)
        ARecord.GeneName = name;
    else
        ARecord.Name = name;
    // The field "12" becomes site 11. An empty or non-numeric text converts to 0 and so becomes
    // -1, the undefined site.
    ARecord.FromSite = (gene ? GeneFromSiteEdit : DomainFromSiteEdit)->text().trimmed().toInt() - 1;
    ARecord.ToSite = (gene ? GeneToSiteEdit : DomainToSiteEdit)->text().trimmed().toInt() - 1;
    ARecord.IsUsed = (gene ? GeneIsUsedCheckbox : DomainIsUsedCheckBox)->isChecked();
    const QCheckBox *coding = gene ? GeneIsCodingCheckBox : DomainIsCodingCheckBox;
    // A disabled box or list does not speak for the record, so the coding flag and codon start
    // already in ARecord are kept.
    if (coding->isEnabled())
        ARecord.IsCoding = coding->isChecked();
    const QComboBox *start = gene ? GeneCodonStartComboBox : DomainCodonStartComboBox;
    if (start->isEnabled())
        ARecord.CodonStart = start->currentIndex();
}

// Closes the dialog only when both checks leave no message; otherwise it shows the message and
// puts the focus on the field at fault.
bool TGenesDomainsPropertiesEditor::TryAccept()
{
    const bool gene = FEditingGene;
    // The order matters: check.Field is an index into this array, 0 for the name, 1 for the start
    // and 2 for the end.
    QLineEdit *fields[3] = {gene ? GeneNameEdit : DomainNameEdit,
                            gene ? GeneFromSiteEdit : DomainFromSiteEdit,
                            gene ? GeneToSiteEdit : DomainToSiteEdit};
    TPropertiesCheck check =
        CheckPropertiesFields(gene, fields[0]->text(), fields[1]->text(), fields[2]->text());
    // Runs only after the fields themselves pass, so an earlier message is not overwritten.
    // Without a loaded record there is nothing to compare the sites with.
    if (check.Message.isEmpty() && FEditedDomain) {
        // Typed sites get the same range and overlap checks as picked ones.
        check.Message = FList.CheckSites(FEditedDomain, fields[1]->text().trimmed().toInt() - 1,
                                         fields[2]->text().trimmed().toInt() - 1);
        // A refused range puts the focus on the start field. Setting it with no message is
        // harmless, as the index is read only when there is one.
        check.Field = 1;
    }
    if (!check.Message.isEmpty()) {
        ShowMessage(check.Message);
        fields[check.Field]->setFocus();
        return false;
    }
    accept();
    return true;
}

void TGenesDomainsPropertiesEditor::PickSite(bool AGene, bool AStart)
{
    QLineEdit *from = AGene ? GeneFromSiteEdit : DomainFromSiteEdit;
    QLineEdit *to = AGene ? GeneToSiteEdit : DomainToSiteEdit;
    // An end site is picked relative to a start, so the start field must be filled first.
    if (!AStart && from->text().trimmed().isEmpty()) {
        ShowMessage(AGene ? QStringLiteral("Please identify a gene start site first")
                          : QStringLiteral("Please identify a domain start site first"));
        return;
    }
    TSitePickForm &picker = *FSitePicker;
    // The real record, not the working copy: the grid finds its sites by comparing the marks with
    // this pointer.
    picker.EditedDomain = FEditedDomain;
    picker.PickingStart = AStart;
    const QString name = AGene ? FWorkingCopy->GeneName : FWorkingCopy->Name;
    picker.setWindowTitle(
        (AStart ? QStringLiteral("Start site for ") : QStringLiteral("End site for ")) + name);
    if (AStart) {
        if (FWorkingCopy->FromSite >= 0)
            picker.SelectSite(FWorkingCopy->FromSite);
    } else {
        // The end falls back to the start, then to the first site. With FromSite 99 and ToSite -1
        // the call gets 99, which is column 100.
        picker.SelectSite(FWorkingCopy->ToSite >= 0     ? FWorkingCopy->ToSite
                          : FWorkingCopy->FromSite >= 0 ? FWorkingCopy->FromSite
                                                        : 0);
    }
    // Cancelling leaves both the field and the working copy as they were.
    if (!ExecSitePicker || !ExecSitePicker(picker))
        return;
    const int site = picker.PickedSite();
    if (site < 0)
        return;
    (AStart ? from : to)->setText(SiteText(site));
    (AStart ? FWorkingCopy->FromSite : FWorkingCopy->ToSite) = site;
}

void TGenesDomainsPropertiesEditor::ShowMessage(const QString &AText)
{
    MessageSink().ShowInformation(windowTitle(), AText);
}
