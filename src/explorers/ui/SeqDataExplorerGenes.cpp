// The sequence data explorer's genes and domains: the site popup, the
// organizer dialog, the genetic code and the mutation diagnosis query.
#include "explorers/ui/SeqDataExplorer.h"

#include "app/VexaMainState.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "explorers/GeneDomainList.h"
#include "explorers/SeqGridModel.h"
#include "explorers/ui/BirdsEyeStrip.h"
#include "explorers/ui/GeneDomainDlg.h"
#include "explorers/ui/GeneDomainPropertiesDlg.h"
#include "explorers/ui/SeqGridView.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PleaseWait.h"
#include "foundation/PrivateFolder.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaVersion.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// Each caption becomes an item of the diagnose menu, in this order, and an empty string becomes a
// separator. The chosen item's text goes unchanged into DiagnosisQueryLines, so rewording a
// caption also changes what the query is built from.
const char *const DiagnoseItems[] = {"All",
                                     "",
                                     "A (Alanine)",
                                     "R (Arginine)",
                                     "N (Asparagine)",
                                     "D (Aspartic Acid)",
                                     "C (Cysteine)",
                                     "Q (Glutamine)",
                                     "E (Glutamic Acid)",
                                     "G (Glycine)",
                                     "H (Histidine)",
                                     "I (Isoleucine)",
                                     "L (Leucine)",
                                     "K (Lysine)",
                                     "M (Methionine)",
                                     "F (Phenylalanine)",
                                     "P (Proline)",
                                     "S (Serine)",
                                     "T (Threonine)",
                                     "W (Tryptophan)",
                                     "Y (Tyrosine)",
                                     "V (Valine)"};

} // namespace

// Builds both dialogs, their hooks, the site popup and the diagnose button. FToolbar must exist by
// now, since the button is created on it. The dialogs and menus are children of the window, which
// deletes them.
void TV_SeqDataExplorer::CreateGeneDomainCommands()
{
    FGeneDomainDlg = new TGeneDomainDlg(FData, this);
    // The editor works on the organizer dialog's own list, so the dialog has to be created first.
    FPropertiesEditor = new TGenesDomainsPropertiesEditor(FData, FGeneDomainDlg->List(), this);
    FGeneDomainDlg->PropertiesEditor = FPropertiesEditor;
    // The editor's own topic is ignored: help from either dialog opens the organizer's topic.
    // OpenHelpTopic is read when help is asked for, so a handler replaced later still takes
    // effect.
    FPropertiesEditor->OpenHelpTopic = [this](const QString &) {
        OpenHelpTopic(HelpTopic(TGeneDomainDlg::HelpContext));
    };
    FGeneDomainDlg->OpenHelpTopic = FPropertiesEditor->OpenHelpTopic;
    ExecPropertiesEditor = [](TGenesDomainsPropertiesEditor &AEditor) {
        return AEditor.exec() == QDialog::Accepted;
    };
    // Reports true however the dialog was closed. What was changed in it is judged afterwards by
    // the IsDirty flag of the domain marks, not by this result.
    ExecGeneDomainDlg = [](TGeneDomainDlg &ADialog) {
        ADialog.exec();
        return true;
    };
    // The dialog's own edits go through the explorer's editor hook, so one
    // replacement serves both.
    FGeneDomainDlg->ExecPropertiesEditor = [this](TGenesDomainsPropertiesEditor &AEditor) {
        // The hook is looked up at each call, so a replacement set after construction is used; an
        // empty hook counts as cancelled.
        return ExecPropertiesEditor && ExecPropertiesEditor(AEditor);
    };

    // Registers an action and binds it to a member function; the checked flag that triggered
    // carries is dropped. The popup below fetches these actions by name, and Action returns null
    // for an unknown name, so the names in both places must match.
    auto command = [this](const char *AName, const char *ACaption, const char *AHint,
                          void (TV_SeqDataExplorer::*AHandler)()) {
        QAction *a = AddAction(AName, ACaption, "", false, AHint);
        connect(a, &QAction::triggered, this, [this, AHandler] { (this->*AHandler)(); });
        return a;
    };
    command("ActionAddGene", "&Add Gene Info", "Define a new gene and coordinates",
            &TV_SeqDataExplorer::ActionAddGeneExecute);
    command("ActionDeleteGene", "&Delete Gene Info", "Delete the selected gene information",
            &TV_SeqDataExplorer::ActionDeleteGeneExecute);
    command("ActionEditDomain", "Edit D&omain Info",
            "Edit the information for the currently selected domain",
            &TV_SeqDataExplorer::ActionEditDomainExecute);
    command("ActionAddDomain", "Add Do&main Info", "Define a new domain and coordinates",
            &TV_SeqDataExplorer::ActionAddDomainExecute);
    command("ActionDeleteDomain", "De&lete Domain Info",
            "Delete the information for the selected domain",
            &TV_SeqDataExplorer::ActionDeleteDomainExecute);
    FSitePopup = new QMenu(this);
    FSitePopup->setObjectName(QStringLiteral("AddEditGeneDomains"));
    for (const char *name : {"ActionAddGene", "ActionDeleteGene", "", "ActionEditDomain",
                             "ActionAddDomain", "ActionDeleteDomain"}) {
        if (*name)
            FSitePopup->addAction(Action(QLatin1String(name)));
        else
            FSitePopup->addSeparator();
    }

    FDiagnoseMenu = new QMenu(this);
    FDiagnoseMenu->setObjectName(QStringLiteral("DiagnoseMenu"));
    for (const char *item : DiagnoseItems) {
        if (!*item) {
            FDiagnoseMenu->addSeparator();
            continue;
        }
        QAction *a = FDiagnoseMenu->addAction(QString::fromLatin1(item));
        // Captures the item itself, so one handler serves the whole menu and reads the choice from
        // the item's text.
        connect(a, &QAction::triggered, this, [this, a] { DiagnoseButtonClick(a); });
    }
    FDiagnoseButton = new QToolButton(FToolbar);
    FDiagnoseButton->setObjectName(QStringLiteral("DiagnoseButton"));
    FDiagnoseButton->setText(QStringLiteral("&Diagnose"));
    FDiagnoseButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(FDiagnoseButton, &QToolButton::clicked, this,
            [this] { FDiagnoseMenu->popup(QCursor::pos()); });
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, not
    // through the widget. It stays hidden until SetDiagnosisIds receives an alignment id.
    FToolbar->addWidget(FDiagnoseButton)->setVisible(false);
}

// In the translated view a grid site is a codon, and FirstPosSites maps it to the nucleotide where
// that codon starts: with entries 0, 3, 6, site 2 gives 6. In the other views, or for a site
// outside the list, including -1, the site comes back unchanged.
int TV_SeqDataExplorer::NucSiteOf(int ASite) const
{
    if (FData.IsTranslatedView() && FData.FirstPosSites && ASite >= 0 &&
        ASite < FData.FirstPosSites->Count())
        return FData.FirstPosSites->Items(ASite);
    return ASite;
}

// Has to run before any of the popup's commands, because they take no site of their own and read
// GeneDomainPopupSite. The mark is looked up by the grid site; only the start of a new gene or
// domain is converted with NucSiteOf.
void TV_SeqDataExplorer::AddEditGeneDomainsPopup(int ASite)
{
    GeneDomainPopupSite = ASite;
    const TSitePopupStates s = SitePopupStates(FData.GetSiteDomainMark(ASite));
    Action(QStringLiteral("ActionAddGene"))->setEnabled(s.AddGene);
    Action(QStringLiteral("ActionDeleteGene"))->setEnabled(s.DeleteGene);
    Action(QStringLiteral("ActionEditDomain"))->setEnabled(s.EditDomain);
    Action(QStringLiteral("ActionAddDomain"))->setEnabled(s.AddDomain);
    Action(QStringLiteral("ActionDeleteDomain"))->setEnabled(s.DeleteDomain);
}

// Shared last step of the add, edit and delete commands. The strip and the grid are refreshed in
// any case, while the costlier data update runs only when the marks are dirty.
void TV_SeqDataExplorer::ApplyGeneDomainChanges()
{
    if (FStrip->isVisible())
        FStrip->Relayout(FData.DomainMarks.get());
    if (FData.DomainMarks && FData.DomainMarks->IsDirty) {
        ApplyDataInfoChanges();
        // Cleared only after the update has returned: if ApplyDataInfoChanges throws, the flag
        // stays set and the next call tries again.
        FData.DomainMarks->IsDirty = false;
    }
    RedrawGrid();
}

// Refuses a site whose mark is already a gene; a site marked by a domain passes. The new gene
// reaches the organizer dialog only after OK, so cancelling leaves the data set's genes as they
// were.
void TV_SeqDataExplorer::ActionAddGeneExecute()
{
    try {
        FPropertiesEditor->SetEditingGene(true);
        const TDomainInfo *mark = FData.GetSiteDomainMark(GeneDomainPopupSite);
        if (mark && mark->IsGene) {
            ShowMessage(QStringLiteral("cannot add a gene to a gene"));
            return;
        }
        auto gene = FGeneDomainDlg->List().NewGene(NucSiteOf(GeneDomainPopupSite));
        // Set before SetDomain, so the editor opens with the gene as non-coding and the user can
        // still change that.
        gene->IsCoding = false;
        FPropertiesEditor->SetDomain(gene.get());
        if (!ExecPropertiesEditor(*FPropertiesEditor))
            return;
        // Copies the editor's values into the gene. This must come before AddDomain, which takes
        // the pointer over and leaves gene empty.
        FPropertiesEditor->GetDomain(*gene);
        FGeneDomainDlg->AddDomain(std::move(gene));
        ApplyGeneDomainChanges();
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred") + e.message());
    }
}

// Follows the same steps as adding a gene. Past the check the mark is either a gene, handed to
// NewDomain for the new domain, or null for a site without a mark.
void TV_SeqDataExplorer::ActionAddDomainExecute()
{
    try {
        FPropertiesEditor->SetEditingGene(false);
        TDomainInfo *mark = FData.GetSiteDomainMark(GeneDomainPopupSite);
        if (mark && mark->IsDomain()) {
            ShowMessage(QStringLiteral("cannot add a domain to another domain"));
            return;
        }
        auto domain = FGeneDomainDlg->List().NewDomain(mark, NucSiteOf(GeneDomainPopupSite));
        // Without a gene at the site the domain starts as non-coding; otherwise it keeps what
        // NewDomain set.
        if (!mark)
            domain->IsCoding = false;
        FPropertiesEditor->SetDomain(domain.get());
        if (!ExecPropertiesEditor(*FPropertiesEditor))
            return;
        FPropertiesEditor->GetDomain(*domain);
        FGeneDomainDlg->AddDomain(std::move(domain));
        ApplyGeneDomainChanges();
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred") + e.message());
    }
}

// Works on the existing record rather than a new one, so ApplyDomainEdit takes the place of the
// GetDomain and AddDomain pair used when adding.
void TV_SeqDataExplorer::ActionEditDomainExecute()
{
    try {
        FPropertiesEditor->SetEditingGene(false);
        TDomainInfo *mark = FData.GetSiteDomainMark(GeneDomainPopupSite);
        if (!mark) {
            ShowMessage(QStringLiteral("Oh no! Domain info was not found at those coordinates"));
            return;
        }
        FPropertiesEditor->SetDomain(mark);
        if (!ExecPropertiesEditor(*FPropertiesEditor))
            return;
        FGeneDomainDlg->ApplyDomainEdit(*mark);
        FGeneDomainDlg->RefreshGrid();
        ApplyGeneDomainChanges();
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred") + e.message());
    }
}

// Does nothing, without a message, when the site has no mark or its mark is a gene. Any answer but
// Yes keeps the domain.
void TV_SeqDataExplorer::ActionDeleteDomainExecute()
{
    TDomainInfo *mark = FData.GetSiteDomainMark(GeneDomainPopupSite);
    if (!mark || mark->IsGene)
        return;
    if (UserQuestions().AskYesNo(
            QStringLiteral("Are you sure you want to delete the domain named ") + mark->Name) !=
        TQuestionAnswer::Yes)
        return;
    FGeneDomainDlg->RemoveDomain(mark);
    ApplyGeneDomainChanges();
}

void TV_SeqDataExplorer::ActionDeleteGeneExecute()
{
    TDomainInfo *mark = FData.GetSiteDomainMark(GeneDomainPopupSite);
    // A click on a domain means the gene it belongs to, a click on a gene means that gene. No
    // mark, or a domain without a parent gene, gives null and ends in the message below.
    TDomainInfo *gene = mark && mark->IsDomain() ? mark->ParentGene : mark;
    if (!gene) {
        ShowMessage(QStringLiteral("Oh no! No gene info was found for those coordinates"));
        return;
    }
    if (UserQuestions().AskYesNo(QStringLiteral("Are you sure you want to delete the gene named ") +
                                 gene->GeneName) != TQuestionAnswer::Yes)
        return;
    FGeneDomainDlg->RemoveDomain(gene);
    ApplyGeneDomainChanges();
}

// Runs the organizer dialog and then brings the explorer up to date. Unlike ApplyGeneDomainChanges
// it redraws the grid only when the marks are dirty, and it shows a wait window during the update.
void TV_SeqDataExplorer::ActionEditGenesDomainsExecute()
{
    try {
        if (!ExecGeneDomainDlg || !ExecGeneDomainDlg(*FGeneDomainDlg))
            return;
        if (FStrip->isVisible())
            FStrip->Relayout(FData.DomainMarks.get());
        if (FData.DomainMarks && FData.DomainMarks->IsDirty) {
            TPleaseWait wait(this);
            wait.SetAction(QStringLiteral("Genes/Domains"));
            wait.SetCaption(WindowCaptionPrefix() + QStringLiteral(": Updating..."));
            wait.Show();
            ApplyDataInfoChanges();
            FData.DomainMarks->IsDirty = false;
            RedrawGrid();
        }
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + e.message());
    }
}

// Offers the current genetic code, or "Standard" when none is named, and changes nothing when
// cancelled.
void TV_SeqDataExplorer::ActionSelectCodeTableExecute()
{
    IGeneticCodeDialog *dialog = DataOpenHooks().GeneticCode;
    if (!dialog) {
        NotBuiltYet(Action(QStringLiteral("ActionSelectCodeTable"))->text());
        return;
    }
    TGeneticCodeChoice choice;
    choice.SetCodeTableName(FData.CodeTableName.isEmpty() ? QStringLiteral("Standard")
                                                          : FData.CodeTableName);
    if (!dialog->ExecuteGeneticCode(choice))
        return;
    FData.CodeTableName = choice.GetCodeTableName();
    FData.SetCodeTable(choice.GetCodeTable());
    // Comes after the data set was updated, because the main window's state is given the name and
    // table read back from it. A main window of another type is skipped.
    if (auto *main = dynamic_cast<TVexaMainState *>(DataOpenHooks().MainWindow))
        main->SetCodeTable(FData.CodeTableName, FData.GetCodeTable());
    FState.UpdateCodeTable(FData, this);
}

// The button's visibility depends on the alignment id alone; the gene id is only stored for the
// query. The toolbar's actions are searched because the one that addWidget returned is not kept.
void TV_SeqDataExplorer::SetDiagnosisIds(const QString &AAlignmentId, const QString &AGeneId)
{
    FDiagnosisAlignmentId = AAlignmentId;
    FDiagnosisGeneId = AGeneId;
    for (QAction *a : FToolbar->actions())
        if (FToolbar->widgetForAction(a) == FDiagnoseButton)
            a->setVisible(!AAlignmentId.isEmpty());
}

// The diagnose button names the site that a diagnosis would ask about.
void TV_SeqDataExplorer::UpdateDiagnoseButtonCaption()
{
    if (FDiagnosisAlignmentId.isEmpty())
        return;
    // CurrentSite counts from 0 and the caption from 1, so site 0 reads "Site#1".
    const QString caption = QStringLiteral(" Diagnose Variant (Site#") +
                            QString::number(CurrentSite() + 1) + QStringLiteral(") ");
    FDiagnoseButton->setText(caption);
    // The width is fixed, so it has to be set again with each caption as the number of digits
    // grows; 45 pixels are added to the text's width.
    FDiagnoseButton->setFixedWidth(FToolbar->fontMetrics().horizontalAdvance(caption) + 45);
}

// Accepts only items of the diagnose menu; null or a foreign action is ignored.
void TV_SeqDataExplorer::DiagnoseButtonClick(QAction *ASender)
{
    if (!ASender || !FDiagnoseMenu->actions().contains(ASender))
        return;
    try {
        // Checked before the query file is written, so no file is left behind when there is
        // nothing to hand it to.
        if (!ProcessMutationDataFile) {
            NotBuiltYet(QStringLiteral("Mutation Explorer"));
            return;
        }
        // Sites in the query count from 1. If CurrentSite gives -1, the sum 0 is raised to 1.
        const int site = std::max(CurrentSite() + 1, 1);
        const QStringList lines = DiagnosisQueryLines(FDiagnosisGeneId, site, ASender->text());
        const QString fileName =
            WriteDiagnosisQueryFile(PrivateTempFolder(), FDiagnosisAlignmentId, site, lines);
        ProcessMutationDataFile(fileName);
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral("An error occurred when querying mutation data: ") +
                    e.message());
    }
}

void TV_SeqDataExplorer::GoToSite(int ASite)
{
    // The name columns come before the sites: with two of them, site 1 is column 2. The current
    // row is kept but is at least 1. ASite is not range-checked here.
    FGrid->SetCurrentCell(ASite + FModel->VisibleNameColumns() - 1,
                          std::max(FGrid->CurrentRow(), 1));
}
