/*
 * Runs the main window's help actions and its citation and bug-report buttons. Execute picks by
 * name between help topics shown by the form, a dialog, the example files and web pages, which go
 * out through FDialogs.OpenUrl. The citation page prefers an embedded browser window and otherwise
 * appears in a text dialog built on the spot. Failures handled here end in the form's message box,
 * each route choosing its own wording.
 */
#include "app/ui/MainHelpActions.h"

#include "app/EmbeddedBrowser.h"
#include "app/ExampleFiles.h"
#include "app/HelpFiles.h"
#include "app/MainFileRoutes.h"
#include "app/MainWindowLayout.h"
#include "app/WebAddresses.h"
#include "app/ui/MainDataActions.h"
#include "app/ui/ThirdPartyForm.h"
#include "app/ui/VexaForm.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaVersion.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString OnNoPrefix = QStringLiteral("On no! An error has occurred: ");

} // namespace

TMainHelpActions::TMainHelpActions(TVexaForm &AForm, TMainActionDialogs &ADialogs)
    : QObject(&AForm), FForm(AForm), FDialogs(ADialogs)
{
}

// True means that the name matched, even if the page failed to open or the user cancelled. False
// comes only from the last else, when nothing has been run.
bool TMainHelpActions::Execute(const QString &AName)
{
    if (AName == QLatin1String("FirstTimeUserAction"))
        FForm.ShowHelpContext(6013);
    else if (AName == QLatin1String("TutorialAction"))
        FForm.ShowHelpContext(6000);
    else if (AName == QLatin1String("DisplayHelpContentsAction"))
        FForm.DisplayHelpContentsActionExecute();
    else if (AName == QLatin1String("ThirdPartyToolsAction"))
        ThirdPartyToolsActionExecute();
    else if (AName == QLatin1String("ExampleFilesAction"))
        ExampleFilesActionExecute();
    else if (AName == QLatin1String("VEXAWebsiteAction"))
        OpenAddress(WebSiteUrl(), QStringLiteral("failed to open url: "));
    else if (AName == QLatin1String("DatreeWebsiteAction"))
        OpenAddress(DatreeWebSiteUrl(), QStringLiteral("failed to open url: "));
    else if (AName == QLatin1String("OnlineManualAction"))
        OpenAddress(ManualAddress(), QStringLiteral("failed to open "));
    else if (AName == QLatin1String("VexaCCOnlineManualAction"))
        OpenAddress(CommandLineManualUrl(), QStringLiteral("failed to open "));
    else
        return false;
    return true;
}

void TMainHelpActions::Run(const QString &APrefix, const std::function<void()> &AWork)
{
    try {
        AWork();
    } catch (const EVexaError &e) {
        FForm.ShowMessage(APrefix + e.message());
    } catch (const std::exception &e) {
        FForm.ShowMessage(APrefix + QString::fromLocal8Bit(e.what()));
    }
}

// AFailure is joined directly to the address, so it must end with a space, as "failed to open "
// does. The failure is a false result, not an exception, and is reported here without Run.
void TMainHelpActions::OpenAddress(const QString &AAddress, const QString &AFailure)
{
    if (!FDialogs.OpenUrl(QUrl(AAddress)))
        FForm.ShowMessage(AFailure + AAddress);
}

void TMainHelpActions::ThirdPartyToolsActionExecute()
{
    Run(OnNoPrefix, [this] {
        // exec() returns only when the dialog is closed, so the form can live on the stack and is
        // destroyed before Run returns.
        TThirdPartyForm form(&FForm);
        form.exec();
    });
}

void TMainHelpActions::CitationBtnClick()
{
    FForm.HidePopupMenus();
    const QString page = GetCitationHtml(WebSiteUrl());
    try {
        if (IEmbeddedBrowser *browser = FForm.EmbeddedBrowser()) {
            IBrowserWindow *window =
                browser->NewBrowserWindowOwned(IEmbeddedBrowser::CitationMode, &FForm, false);
            // A browser that is present but yields no window counts as an error, not as a reason
            // to use the text view; the throw goes to the handler at the end.
            if (!window)
                throw EVexaError(QStringLiteral("Failed to create chromium browser"));
            window->Widget()->show();
            window->LoadHtmlString(page);
            // Keeps the text dialog below from opening as well.
            return;
        }
        // Without the embedded browser the page is simple enough for a text view.
        QDialog dialog(&FForm);
        dialog.setObjectName(QStringLiteral("CitationDialog"));
        dialog.setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Citation"));
        auto *layout = new QVBoxLayout(&dialog);
        auto *text = new QTextBrowser(&dialog);
        // Clicked links open in the user's browser; without this the text view would try to load
        // them itself.
        text->setOpenExternalLinks(true);
        text->setHtml(page);
        layout->addWidget(text);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        // The Close button has the reject role, so the box emits rejected() and not accepted().
        // Without this connection the button would not close the dialog.
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        dialog.resize(560, 360);
        dialog.exec();
    } catch (const std::exception &e) {
        // One handler serves both kinds of exception because both get the report lines. The cast
        // gives null for anything but an EVexaError, and what() is used then. The box shows the
        // message first, then the report, one entry per line.
        const auto *vexaError = dynamic_cast<const EVexaError *>(&e);
        FForm.ShowMessage((vexaError ? vexaError->message() : QString::fromLocal8Bit(e.what())) +
                          QLatin1Char('\n') + ExceptionReportLines(&e).join(QLatin1Char('\n')));
    }
}

void TMainHelpActions::BugReportBtnClick()
{
    FForm.HidePopupMenus();
    // The fixed text only: the reason would not help someone about to report a bug.
    if (!FDialogs.OpenUrl(QUrl(BugReportPageAddress())))
        FForm.ShowMessage(QStringLiteral(
            "Oh no! An error occurred so that the requested operation could not be completed"));
}

void TMainHelpActions::ExampleFilesActionExecute()
{
    // Tested before anything is copied, so this mode leaves the user's folders untouched.
    if (IsPrototyper) {
        FForm.ShowMessage(QStringLiteral("Cannot open example files in PROTOTYPE mode. Click the "
                                         "ANALYZE button to unlock this feature"));
        return;
    }
    Run(OnNoPrefix, [this] {
        const TExampleFiles examples;
        // A failed copy only warns, since usable files may already be in the folder. The check of
        // the folder below decides whether to go on, so a user without the folder can see both
        // messages.
        if (!examples.CopyExampleFiles())
            FForm.ShowMessage(QStringLiteral(
                "Some or all example files may be missing. Please make sure that you have "
                "permission to copy files to the Documents directory"));
        const QString folder = examples.ExamplesFolder();
        if (!QDir(folder).exists()) {
            FForm.ShowMessage(
                QStringLiteral("Oh no! The example files directory (") + folder +
                QStringLiteral(
                    ") does not exist. Please ensure that you have permission to write to "
                    "this directory"));
            return;
        }
        // Starts in the examples folder instead of the current directory; a chosen file then opens
        // by its extension like any other data file, and a cancelled dialog ends quietly.
        const QString file = FDialogs.OpenFile(
            {QLatin1String(OpenFileDialogTitle), QLatin1String(OpenFileDialogFilter), folder});
        if (!file.isEmpty())
            FForm.State().OpenFileByExtension(file, LowerCaseExtension(file), 2);
    });
}
