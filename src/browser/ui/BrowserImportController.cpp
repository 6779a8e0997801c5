/*
 * Carries recognised web text into the alignment explorer, asking the user where needed. Detection
 * stores the kind and data type, the import parses into FSeqs, and the target is then checked and
 * prepared. FASTA records go in at once, while GenBank records wait in FSeqs until the name page
 * replies or is cancelled. The page's callbacks share ownership of the controller, so it must be
 * held by a shared_ptr.
 */
#include "browser/ui/BrowserImportController.h"

#include "browser/ui/ChromiumBrowser.h"
#include "browser/ui/HtmlOptionsDialog.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PleaseWait.h"
#include "foundation/UserQuestions.h"

#include <QCoreApplication>

namespace {

const char NoImportTargetMessage[] =
    "The Alignment Explorer is not available, so no sequences can be added.";

} // namespace

TBrowserImportController::TBrowserImportController(THtmlOptionsDialog *ADialog) : FDialog(ADialog)
{
}

TBrowserImportController::~TBrowserImportController() = default;

// Has to succeed before PrepareTarget runs, which relies on FDataType. ALines may come back with
// fewer lines.
bool TBrowserImportController::HasSequenceData(QStringList &ALines)
{
    FKind = SequenceTextKind(ALines);
    if (FKind == TSequenceTextKind::None)
        return false;
    FDataType = DetectSequenceDataType(ALines, FKind == TSequenceTextKind::Fasta);
    return true;
}

bool TBrowserImportController::PrepareTarget(IWebImportTarget &ATarget)
{
    if (ATarget.IsAligning()) {
        ShowWarningMessage(ImportWhileAligningMessage());
        return false;
    }
    // Comes after the aligning test, so a refused import leaves the explorer's view as it was.
    ATarget.ShowSequencePage();
    if (ATarget.IsEmpty()) {
        // Only an empty explorer takes its type from the import: 2 makes it DNA, 3 protein. One
        // that holds data keeps its type.
        ATarget.SetIsDNA(FDataType == 2);
        return true;
    }
    // Asks only when the types differ; any answer but Yes stops the import.
    if (ATarget.IsDNA() && FDataType == 3)
        return UserQuestions().AskYesNo(ProteinIntoDnaQuestion()) == TQuestionAnswer::Yes;
    if (!ATarget.IsDNA() && FDataType == 2)
        return UserQuestions().AskYesNo(DnaIntoProteinQuestion()) == TQuestionAnswer::Yes;
    return true;
}

void TBrowserImportController::ImportToAlignmentExplorer(QStringList &ALines)
{
    // The name page, when it comes up, stands aside for a moment while the
    // explorer takes the sequences; the request ends with this operation.
    struct TWaitRequest
    {
        // A QPointer becomes null if the dialog is destroyed during the import, so the destructor
        // does not write to a dead object. Using a destructor clears the flag on every return
        // below.
        QPointer<THtmlOptionsDialog> Dialog;
        explicit TWaitRequest(THtmlOptionsDialog *ADialog) : Dialog(ADialog)
        {
            if (Dialog)
                Dialog->ShowWaitOnActivate = true;
        }
        ~TWaitRequest()
        {
            if (Dialog)
                Dialog->ShowWaitOnActivate = false;
        }
    } waitRequest(FDialog);
    // A kind found by an earlier HasSequenceData call is reused; otherwise detection runs here.
    if (FKind == TSequenceTextKind::None && !HasSequenceData(ALines)) {
        ShowWarningMessage(NoSequenceDataMessage());
        return;
    }
    IWebImportTarget *target = WebImportTarget();
    if (!target) {
        ShowWarningMessage(QLatin1String(NoImportTargetMessage));
        return;
    }
    // Parse first: a damaged record refuses the whole text before the
    // explorer is touched.
    try {
        FSeqs =
            FKind == TSequenceTextKind::Fasta ? ParseFastaText(ALines) : ParseGenBankText(ALines);
    } catch (const EVexaError &e) {
        FSeqs.clear();
        ShowWarningMessage(e.message());
        return;
    }
    // Text can be recognised and still hold no whole record, such as GenBank text without its
    // closing "//".
    if (FSeqs.empty()) {
        ShowWarningMessage(NoSequenceDataMessage());
        return;
    }
    if (!PrepareTarget(*target)) {
        FSeqs.clear();
        return;
    }
    if (FKind == TSequenceTextKind::Fasta) {
        // Moving leaves null pointers behind in FSeqs, so it is cleared before anything else can
        // use it. The explorer is brought up to date once, after the last record.
        for (auto &seq : FSeqs)
            target->AddSequence(std::move(seq));
        FSeqs.clear();
        target->ShowWithData();
        return;
    }
    // FSeqs keeps the records while the page is up; the empty test above guarantees the first
    // record that the presets are made from.
    ShowSequenceNameOptions();
}

void TBrowserImportController::ShowSequenceNameOptions()
{
    if (!FDialog) {
        FSeqs.clear();
        ShowWarningMessage(QLatin1String(NoImportTargetMessage));
        return;
    }
    // Keeps the controller alive for the callbacks, as ImportSequencesFromLines gives up its own
    // reference when it returns.
    std::shared_ptr<TBrowserImportController> self = shared_from_this();
    THtmlOptionsDialog *dialog = FDialog;
    dialog->ReplyCallback = [self, dialog](const TProcessMessage &AReply) {
        dialog->ReplyCallback = nullptr;
        dialog->CancelCallback = nullptr;
        self->SequenceNameOptionsReply(AReply);
    };
    // Cancelling discards the waiting records, so none of them reaches the explorer.
    dialog->CancelCallback = [self, dialog] {
        dialog->ReplyCallback = nullptr;
        self->FSeqs.clear();
    };
    dialog->DomProcedure = QLatin1String(SequenceNamePage::DomProcedure);
    try {
        dialog->LoadTemplatePage(QLatin1String(SequenceNamePage::PageFile),
                                 SequenceNamePresetScript(*FSeqs.front()),
                                 QLatin1String(SequenceNamePage::Caption), SequenceNamePage::Width,
                                 SequenceNamePage::Height, SequenceNamePage::HelpContext);
    } catch (const EVexaError &e) {
        // A page that failed to load will bring no reply. Clearing the callbacks also ends their
        // hold on the controller.
        dialog->ReplyCallback = nullptr;
        dialog->CancelCallback = nullptr;
        FSeqs.clear();
        dialog->hide();
        ShowWarningMessage(e.message());
    }
}

void TBrowserImportController::SequenceNameOptionsReply(const TProcessMessage &AReply)
{
    if (FDialog)
        FDialog->hide();
    // Held locally from here, so the records are released on every way out, errors included.
    TSequenceVector seqs = std::move(FSeqs);
    FSeqs.clear();
    // Looked up again because the target may have changed while the page was open.
    IWebImportTarget *target = WebImportTarget();
    try {
        const TSequenceNameChoices choices = SequenceNameChoicesFromReply(AReply);
        if (!target)
            throw EVexaError(QLatin1String(NoImportTargetMessage));
        // Naming dereferences every record, so it must finish before the loop moves them away.
        ApplySequenceNames(seqs, choices);
        for (auto &seq : seqs)
            target->AddSequence(std::move(seq));
        target->ShowWithData();
    } catch (const EVexaError &e) {
        ShowWarningMessage(QStringLiteral("Oh no! An error has occurred: ") + e.message());
    }
}

void ImportSequencesFromLines(THtmlOptionsDialog *ADialog, QStringList ALines)
{
    // Shown until the sequences are in, or the name page or a message has come up.
    auto wait = std::make_unique<TPleaseWait>(LastCreatedBrowser());
    wait->SetCaption(QStringLiteral("Add to AlnExplorer"));
    wait->SetAction(QStringLiteral("Exporting sequences to AlnExplorer..."));
    wait->SetPercentDone(0);
    wait->Show();
    // Lets the wait window paint before the work blocks this thread. User input is held back so
    // that a click cannot start something else in the middle.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto controller = std::make_shared<TBrowserImportController>(ADialog);
    if (!controller->HasSequenceData(ALines)) {
        ShowWarningMessage(NoSequenceDataInLinesMessage());
        return;
    }
    controller->ImportToAlignmentExplorer(ALines);
}
