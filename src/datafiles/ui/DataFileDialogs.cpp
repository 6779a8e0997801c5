/*
 * Puts the questions that opening a data file raises into windows: modal dialogs, or an HTML page
 * whose answer comes later. The two Execute calls finish their question before they return, while
 * ShowInputDataOptions returns at once and passes the answer on through the file info's reply.
 * FPending holds the info between the request and the delayed dialog.
 */
#include "datafiles/ui/DataFileDialogs.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datafiles/ui/InputDataOptionsDlg.h"
#include "datafiles/ui/SelectGeneticCodeDlg.h"

#include <QTimer>

TDataFileDialogs::TDataFileDialogs(QWidget *AParentWindow) : FParent(AParentWindow) {}

bool TDataFileDialogs::ExecuteGeneticCode(TGeneticCodeChoice &AChoice)
{
    TSelectGeneticCodeDlg dialog(AChoice, FParent);
    return dialog.exec() == QDialog::Accepted;
}

bool TDataFileDialogs::ExecuteInputDataOptions(TDataFileInfo &AInfo)
{
    TInputDataOptionsDlg dialog(FParent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.Options().ApplyTo(AInfo);
    return true;
}

bool TDataFileDialogs::ShowInputDataOptions(std::shared_ptr<TDataFileInfo> AInfo)
{
    // A FASTA file says nothing of its kind; its residues tell which tab to open on.
    const TSnTokenCode guess = AInfo && AInfo->FileKind() == dfkFasta
                                   ? GuessFastaFileDataType(AInfo->FileName)
                                   : snNoToken;
    // The page answers later; without the browser the dialog asks once the opener has returned.
    if (IHtmlOptionsPages *pages = HtmlOptionsPages()) {
        // Drops a question still queued for the modal fallback; its timer then finds nothing to
        // ask.
        FPending.reset();
        return pages->OpenOptionsPage(InputDataOptionsPageRequest(guess), this,
                                      [AInfo](const QStringList &AReply) {
                                          if (AInfo->ResumeOnReply())
                                              AInfo->InputDataOptionsReply(AReply);
                                      });
    }
    // A later question replaces one not yet answered.
    FPending = std::move(AInfo);
    // With this as context, the call is dropped when this object is destroyed first. Two requests
    // made before the event loop runs start two timers: the first asks for the newer info, the
    // second finds FPending empty and returns.
    QTimer::singleShot(0, this, [this, guess] {
        std::shared_ptr<TDataFileInfo> info = std::move(FPending);
        if (!info)
            return;
        TInputDataOptionsDlg dialog(FParent);
        if (guess != snNoToken) {
            TInputDataOptions options = dialog.Options();
            options.DataType = guess;
            dialog.SetOptions(options);
        }
        if (dialog.exec() == QDialog::Accepted && info->ResumeOnReply())
            info->InputDataOptionsReply(dialog.Options().ReplyArgs());
    });
    return true;
}

void InstallDataFileDialogs(TDataFileDialogs &ADialogs)
{
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.GeneticCode = &ADialogs;
    hooks.OptionsDialog = &ADialogs;
    hooks.OptionsPage = &ADialogs;
    SetDataOpenHooks(hooks);
}
