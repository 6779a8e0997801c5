/*
 * Carries out main-window actions that arrive by name. Execute matches the name and starts a
 * handler; work wrapped in Run has its exceptions turned into a message box under the caller's
 * prefix. Files and addresses go through the functions in FDialogs, while the work itself goes to
 * the form, its State(), or the window interfaces that DataOpenHooks() holds at the moment of the
 * call. The databank, record and BLAST actions try an embedded browser window first and fall back
 * to the user's own browser.
 */
#include "app/ui/MainDataActions.h"

#include "app/EmbeddedBrowser.h"
#include "app/MainActions.h"
#include "app/MainFileRoutes.h"
#include "app/WebAddresses.h"
#include "app/ui/VexaForm.h"
#include "datafiles/DataFileInfo.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/ProgramFlags.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QStringList>

namespace {

const QString ErrorPrefix = QStringLiteral("Oh no! An error has occurred: ");
const QString WebBrowserErrorPrefix =
    QStringLiteral("Oh no! An error occurred when displaying the web browser: ");

} // namespace

TMainActionDialogs TMainActionDialogs::Real(QWidget *AParent)
{
    // The lambdas live on in the returned struct and may outlast AParent. QPointer turns null when
    // the widget is destroyed, so a later dialog opens without a parent instead of using a
    // dangling pointer.
    QPointer<QWidget> parent(AParent);
    TMainActionDialogs dialogs;
    dialogs.OpenFile = [parent](const TOpenRequest &ARequest) {
        return QFileDialog::getOpenFileName(parent, ARequest.Title, ARequest.Folder,
                                            QtFileDialogFilter(ARequest.Filter));
    };
    dialogs.ChooseFolder = [parent](const QString &AStart) {
        return QFileDialog::getExistingDirectory(
            parent, QStringLiteral("Select a folder of sequence alignments"), AStart);
    };
    dialogs.OpenUrl = [](const QUrl &AUrl) { return QDesktopServices::openUrl(AUrl); };
    dialogs.PrinterSetup = [parent] {
        static QPrinter printer; // the choice holds for the rest of the run
        QPageSetupDialog dialog(&printer, parent);
        dialog.exec();
    };
    return dialogs;
}

// The form is the QObject parent and deletes this object with itself. FDialogs is a reference, not
// a copy: the struct must stay alive as long as actions can run, and a function replaced in it
// takes effect at the next action.
TMainDataActions::TMainDataActions(TVexaForm &AForm, TMainActionDialogs &ADialogs)
    : QObject(&AForm), FForm(AForm), FDialogs(ADialogs)
{
}

// True means that the name was recognised, not that the action succeeded: a cancelled dialog, a
// reported failure and an early return without active data give true as well. Names are compared
// with case.
bool TMainDataActions::Execute(const QString &AName)
{
    using THandler = void (TMainDataActions::*)();
    // THandler has one signature, so the table can hold only handlers without arguments. Actions
    // that need an argument, their own prefix or a hook are matched one by one below it.
    static const std::pair<const char *, THandler> handlers[] = {
        {"OpenFileAction", &TMainDataActions::OpenFileActionExecute},
        {"DataOpenAFileAction", &TMainDataActions::DataOpenAFileActionExecute},
        {"OpenTreeSessionAction", &TMainDataActions::OpenTreeSessionActionExecute},
        {"DisplayNewickTreeAction", &TMainDataActions::DisplayNewickTreeActionExecute},
        {"SaveDataAction", &TMainDataActions::SaveDataActionExecute},
        {"CloseDataAction", &TMainDataActions::CloseDataActionExecute},
        {"SelectTaxaGroupAction", &TMainDataActions::SelectTaxaGroupActionExecute},
        {"SelectGeneDomainAction", &TMainDataActions::SelectGeneDomainActionExecute},
        {"DataPrinterSetupAction", &TMainDataActions::DataPrinterSetupActionExecute},
        {"ShowBrowserAction", &TMainDataActions::ShowBrowserActionExecute},
        {"QueryDatabankAction", &TMainDataActions::QueryDatabankActionExecute},
        {"BLASTAction", &TMainDataActions::BLASTActionExecute},
    };
    for (const auto &[name, handler] : handlers)
        if (AName == QLatin1String(name)) {
            (this->*handler)();
            return true;
        }
    // This name and DataSelectGeneticCodeAction do the same work; only the prefix of the error
    // message differs.
    if (AName == QLatin1String("SelectGeneticCodeAction")) {
        SelectGeneticCode(
            QStringLiteral("Oh no! An error occurred when selecting a genetic code: "));
        return true;
    }
    if (AName == QLatin1String("DataSelectGeneticCodeAction")) {
        SelectGeneticCode(ErrorPrefix);
        return true;
    }
    if (AName == QLatin1String("ExploreDataAction")) {
        FForm.ExploreDataActionExecute();
        return true;
    }
    if (AName == QLatin1String("ExportDataAction")) {
        FForm.ExportDataActionExecute();
        return true;
    }
    if (AName == QLatin1String("ConcatenateFilesAction")) {
        Run(ErrorPrefix, [this] { FForm.ConcatenateFilesActionExecute(); });
        return true;
    }
    // Windows of later parts of the program.
    if (AName == QLatin1String("ConvertToVexaFormatAction")) {
        Run(QStringLiteral("Oh no! An error occurred when converting to the VEXA format: "),
            [this] {
                // The editor is looked up when the action runs, so one registered later is still
                // found. A null pointer and a false result both lead to the NotBuilt message, and
                // the order of the test keeps the call off a null pointer.
                ITextEditorWindow *editor = DataOpenHooks().TextEditor;
                if (!editor || !editor->ShowFormatConverter())
                    NotBuilt(QStringLiteral("ConvertToVexaFormatAction"));
            });
        return true;
    }
    if (AName == QLatin1String("OpenTextEditorAction")) {
        Run(QStringLiteral("Oh no! An error occurred: "), [this] {
            ITextEditorWindow *editor = DataOpenHooks().TextEditor;
            if (!editor || !editor->ShowTextEditor(true))
                NotBuilt(QStringLiteral("OpenTextEditorAction"));
        });
        return true;
    }
    if (AName == QLatin1String("BuildAlignmentAction")) {
        Run(QStringLiteral("Oh no! An error occurred when activating the Alignment Explorer: "),
            [this] {
                // Only a null pointer leads to NotBuilt here; no result of BuildAlignment is
                // examined.
                if (IAlignmentWindows *windows = DataOpenHooks().Alignment)
                    windows->BuildAlignment();
                else
                    NotBuilt(QStringLiteral("BuildAlignmentAction"));
            });
        return true;
    }
    if (AName == QLatin1String("EditSequencerAction")) {
        Run(QStringLiteral("Oh no! An error has occurred: "), [this] {
            if (IAlignmentWindows *windows = DataOpenHooks().Alignment)
                windows->EditSequencerFiles();
            else
                NotBuilt(QStringLiteral("EditSequencerAction"));
        });
        return true;
    }
    if (AName == QLatin1String("OpenAlignmentAction")) {
        Run(QStringLiteral("Oh no! An error occurred when activating the Alignment Explorer: "),
            [this] {
                if (IAlignmentWindows *windows = DataOpenHooks().Alignment)
                    windows->OpenAlignmentSession();
                else
                    NotBuilt(QStringLiteral("OpenAlignmentAction"));
            });
        return true;
    }
    // Six names reduce to the two arguments of one call. For example, "AlignCodonsClustalAction"
    // matches the fifth entry and ends in SaveAlignerOptions(false, snCoding).
    const struct
    {
        const char *Name;
        bool Muscle;
        TSnTokenCode Type;
    } alignerOptions[] = {
        {"AlignDnaMuscleAction", true, snNucleotide},
        {"AlignCodonsMuscleAction", true, snCoding},
        {"AlignProteinMuscleAction", true, snProtein},
        {"AlignDnaClustalAction", false, snNucleotide},
        {"AlignCodonsClustalAction", false, snCoding},
        {"AlignProteinClustalAction", false, snProtein},
    };
    for (const auto &a : alignerOptions)
        if (AName == QLatin1String(a.Name)) {
            // The lambda holds references to the table entry and to AName. That works because Run
            // calls it before returning; it must not be stored or queued.
            Run(QStringLiteral("Oh no! An error occurred and the requested operation could not "
                               "be completed: "),
                [this, &a, &AName] {
                    IAlignmentWindows *windows = DataOpenHooks().Alignment;
                    if (!windows || !windows->SaveAlignerOptions(a.Muscle, a.Type))
                        NotBuilt(AName);
                });
            return true;
        }
    if (AName == QLatin1String("EditTreeAction")) {
        Run(QStringLiteral("Oh no! An error occurred when opening the tree topology editor: "),
            [this] {
                ITreeExplorerWindows *trees = DataOpenHooks().TreeExplorer;
                if (!trees || !trees->ShowTopologyEditor())
                    NotBuilt(QStringLiteral("EditTreeAction"));
            });
        return true;
    }
    // No name matched and nothing has been run, so the caller can still try the name elsewhere.
    return false;
}

// Calls AWork at once and does not rethrow what it catches, so the caller carries on after a
// failure as after a success. Steps that must not follow a failure therefore belong inside AWork.
void TMainDataActions::Run(const QString &APrefix, const std::function<void()> &AWork)
{
    // EAbort ends the work without a message. Its handler stands first so that a more general one
    // cannot take it and show a box.
    try {
        AWork();
    } catch (const EAbort &) {
    } catch (const EVexaError &e) {
        FForm.ShowMessage(APrefix + e.message());
    } catch (const std::exception &e) {
        // what() gives plain bytes, which are read in the system's local 8-bit encoding;
        // EVexaError is caught earlier so that its own message() is used instead.
        FForm.ShowMessage(APrefix + QString::fromLocal8Bit(e.what()));
    }
}

void TMainDataActions::NotBuilt(const QString &AActionName)
{
    // A name that FindMainAction does not know gives null, and the raw action name then stands in
    // for the caption.
    const TMainActionInfo *info = FindMainAction(AActionName);
    FForm.ShowMessage(
        NotYetBuiltActionMessage(info ? QString::fromLatin1(info->Caption) : AActionName));
}

void TMainDataActions::OpenFileActionExecute()
{
    // In prototyper mode the action ends silently, before a dialog appears.
    if (IsPrototyper)
        return;
    Run(QStringLiteral("Oh no! An error occurred when opening the data file: "), [this] {
        const QString file =
            FDialogs.OpenFile({QLatin1String(OpenFileDialogTitle),
                               QLatin1String(OpenFileDialogFilter), QDir::currentPath()});
        // An empty name means that the user cancelled, which is not an error and needs no message.
        if (!file.isEmpty())
            FForm.State().OpenFileByExtension(file, LowerCaseExtension(file), 2);
    });
}

void TMainDataActions::DataOpenAFileActionExecute()
{
    Run(QStringLiteral("On no! An error occurred when opening a file: "), [this] {
        const QString file =
            FDialogs.OpenFile({QLatin1String(OpenFileDialogTitle),
                               QLatin1String(OpenFileDialogFilter), QDir::currentPath()});
        if (file.isEmpty())
            return;
        // Called before the file is opened, so the choice is passed on even when the opening then
        // throws.
        FForm.State().RememberDataFileChoice(file);
        FForm.State().OpenFileByExtension(file, LowerCaseExtension(file), 2);
    });
}

void TMainDataActions::OpenTreeSessionActionExecute()
{
    Run(QStringLiteral("Oh no! An error occurred when loading a tree session: "), [this] {
        const QString file =
            FDialogs.OpenFile({QLatin1String(TreeSessionDialogTitle),
                               QLatin1String(TreeSessionDialogFilter), QDir::currentPath()});
        if (file.isEmpty())
            return;
        // A false result is raised as an exception so that Run reports it under the prefix above.
        // The throw also skips the change of folder below.
        if (!FForm.OpenTreeFileInExplorer(file))
            throw EVexaError(QStringLiteral("no tree explorer is available to show ") + file);
        // Reached only after the tree has opened. It moves the current directory of the whole
        // process, and the dialogs that pass QDir::currentPath() start there next time: after
        // /data/trees/a.vts they start in /data/trees.
        QDir::setCurrent(QFileInfo(file).absolutePath());
    });
}

void TMainDataActions::DisplayNewickTreeActionExecute()
{
    Run(QStringLiteral("Oh no! An error occurred when displaying a newick tree: "), [this] {
        // The folder is empty here, unlike in the other file actions, which leaves the starting
        // place to the file dialog.
        const QString file = FDialogs.OpenFile(
            {QLatin1String(NewickDialogTitle), QLatin1String(NewickDialogFilter), QString()});
        // The empty test comes first, so a cancelled dialog neither calls the form nor counts as a
        // failure.
        if (!file.isEmpty() && !FForm.OpenNewickTreeFile(file))
            throw EVexaError(QStringLiteral("no tree explorer is available to show ") + file);
    });
}

void TMainDataActions::SaveDataActionExecute()
{
    Run(QStringLiteral("Oh no! An error occurred when saving data: "),
        [this] { FForm.State().SaveDataSession(true); });
}

void TMainDataActions::CloseDataActionExecute()
{
    Run(ErrorPrefix, [this] {
        TVexaMainState &state = FForm.State();
        if (!state.HasActiveData())
            return;
        // Prototyper mode closes the data directly with CloseData. Otherwise the state's own close
        // action takes over, and the return keeps the two from running one after the other.
        if (IsPrototyper) {
            state.CloseData();
            return;
        }
        state.CloseDataActionExecute();
    });
}

void TMainDataActions::CloseDataBtnClick()
{
    Run(ErrorPrefix, [this] {
        // The program's one options window (its page may belong to the data
        // about to close) goes away before the close question.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("HtmlOptionsDialog") && window->isVisible())
                window->hide();
        FForm.HidePopupMenus();
        // This has a Run of its own, so a failure while closing is reported there and does not
        // reach the outer Run, which covers the hiding steps above. Those steps happen even when
        // there is no active data.
        CloseDataActionExecute();
    });
}

void TMainDataActions::SelectGeneticCode(const QString &AErrorPrefix)
{
    TVexaMainState &state = FForm.State();
    if (!state.HasActiveData())
        return;
    Run(AErrorPrefix, [&] {
        TGeneticCodeChoice choice;
        // Kept so that the choice can be put back after the dialog has worked on it.
        const QString previous = state.CodeTableName(); // "Standard" before any choice
        choice.SetCodeTableName(previous);
        IGeneticCodeDialog *dialog = DataOpenHooks().GeneticCode;
        // Without a dialog, or when it returns false, the choice goes back to the previous name,
        // whatever the dialog changed. The steps below still run: with "Standard" before and a
        // cancelled dialog, "Standard" and its table are simply set again.
        if (!dialog || !dialog->ExecuteGeneticCode(choice))
            choice.SetCodeTableName(previous);
        const QString name = choice.GetCodeTableName();
        const QString table = choice.GetCodeTable();
        state.SetCodeTable(name, table);
        IDataExplorerWindows *explorers = DataOpenHooks().Explorers;
        ISeqDataExplorer *explorer = explorers ? explorers->ActiveSeqDataExplorer() : nullptr;
        // The state has the new code by now; the loaded sequences follow only when an explorer is
        // active and both globals are set. Without the Explorers hook, explorer is null and this
        // block is skipped. The name and table are stored first because UpdateCodeTable is handed
        // the data object that carries them.
        if (explorer && D_InputSeqData && VS_SeqDataExplorer) {
            D_InputSeqData->CodeTableName = name;
            D_InputSeqData->SetCodeTable(table);
            VS_SeqDataExplorer->UpdateCodeTable(*D_InputSeqData, explorer);
        }
    });
}

// Returns silently without active data. A missing Explorers hook and a false result from
// SelectTaxaGroups both end in NotBuilt.
void TMainDataActions::SelectTaxaGroupActionExecute()
{
    if (!FForm.State().HasActiveData())
        return;
    Run(ErrorPrefix, [this] {
        IDataExplorerWindows *explorers = DataOpenHooks().Explorers;
        if (!explorers || !explorers->SelectTaxaGroups())
            NotBuilt(QStringLiteral("SelectTaxaGroupAction"));
    });
}

// Takes the same steps as SelectTaxaGroupActionExecute, with SelectGenesDomains as the call.
void TMainDataActions::SelectGeneDomainActionExecute()
{
    if (!FForm.State().HasActiveData())
        return;
    Run(ErrorPrefix, [this] {
        IDataExplorerWindows *explorers = DataOpenHooks().Explorers;
        if (!explorers || !explorers->SelectGenesDomains())
            NotBuilt(QStringLiteral("SelectGeneDomainAction"));
    });
}

void TMainDataActions::DataPrinterSetupActionExecute()
{
    Run(QStringLiteral("Oh no! An error occurred when setting up a printer: "),
        [this] { FDialogs.PrinterSetup(); });
}

// The result is also null when an embedded browser exists but NewBrowserWindowOwned returns null,
// so callers must test the window itself. A new window is requested on each call.
IBrowserWindow *TMainDataActions::NewWebBrowserWindow(bool AHidden)
{
    IEmbeddedBrowser *browser = FForm.EmbeddedBrowser();
    return browser
               ? browser->NewBrowserWindowOwned(IEmbeddedBrowser::WebBrowserMode, &FForm, AHidden)
               : nullptr;
}

// Throws on failure, so it has to be called inside Run, which puts its prefix before "failed to
// open url: " and the address.
void TMainDataActions::OpenInUserBrowser(const QString &AAddress)
{
    if (!FDialogs.OpenUrl(QUrl(AAddress)))
        throw EVexaError(QStringLiteral("failed to open url: ") + AAddress);
}

void TMainDataActions::ShowBrowserActionExecute()
{
    Run(QStringLiteral("Oh no! An error occurred when launching the internal web browser: "),
        [this] {
            // Shown without a tray button: an empty page is no work to come back to.
            IBrowserWindow *window = NewWebBrowserWindow(true);
            // There is no address to hand to the user's own browser here, so a missing window is
            // reported as an error instead of starting the fallback.
            if (!window)
                throw EVexaError(QStringLiteral("the embedded browser is not available"));
            // The window was requested with AHidden true, so it is shown explicitly here.
            window->Widget()->show();
        });
}

void TMainDataActions::QueryDatabankActionExecute()
{
    // The menu action has no way to ask for proteins; callers that need them use
    // QueryGenBank(false).
    QueryGenBank(true);
}

void TMainDataActions::QueryGenBank(bool ANucleotide)
{
    Run(WebBrowserErrorPrefix, [this, ANucleotide] {
        if (IBrowserWindow *window = NewWebBrowserWindow(false))
            window->QueryGenBank(ANucleotide);
        else // without the embedded browser the page opens in the user's own browser
            OpenInUserBrowser(
                QueryGenBankAddress(WebLinkAddress(QStringLiteral("QUERY")), ANucleotide));
    });
}

void TMainDataActions::ShowGenBankRecord(const QString &AAccession, bool ANucleotide)
{
    // Both routes get the same accession and flag. Only the fallback needs the "QUERY" base
    // address, because it has to build the whole address itself.
    Run(WebBrowserErrorPrefix, [this, &AAccession, ANucleotide] {
        if (IBrowserWindow *window = NewWebBrowserWindow(false))
            window->ShowGenBankRecords(AAccession, ANucleotide);
        else
            OpenInUserBrowser(GenBankRecordsAddress(WebLinkAddress(QStringLiteral("QUERY")),
                                                    AAccession, ANucleotide));
    });
}

void TMainDataActions::BLASTActionExecute()
{
    // The menu action has no sequence to offer, so it passes an empty one and asks for a
    // nucleotide search.
    BlastSequence(QString(), true);
}

void TMainDataActions::BlastSequence(const QString &ASequence, bool ANucleotide)
{
    // The window takes the flag as it is, while the fallback turns it into a link name: true looks
    // up "BLASTn" and false "BLASTp", and the sequence is then joined to that address.
    Run(WebBrowserErrorPrefix, [this, &ASequence, ANucleotide] {
        if (IBrowserWindow *window = NewWebBrowserWindow(false))
            window->DoBlastSearch(ASequence, ANucleotide);
        else
            OpenInUserBrowser(BlastSearchAddress(
                WebLinkAddress(ANucleotide ? QStringLiteral("BLASTn") : QStringLiteral("BLASTp")),
                ASequence));
    });
}
