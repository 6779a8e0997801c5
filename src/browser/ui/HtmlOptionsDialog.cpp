/*
 * Shows the program's local HTML option pages in one shared window and brings the user's answer
 * back to the code that opened it. Opening writes a temporary copy of the page with the opener's
 * script inserted and loads that copy. OK submits the form, asks the page whether it validated,
 * and only after a "true" sends the opener's DomProcedure, whose reply goes to ReplyCallback.
 * Replies come asynchronously, so an opening count and a request serial decide whether one still
 * counts. Cancel, closing the window or opening another page reports to CancelCallback instead.
 */
#include "browser/ui/HtmlOptionsDialog.h"

#include "app/HelpFiles.h"
#include "browser/OptionPageFiles.h"
#include "browser/ui/FormReaderDispatcher.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PleaseWait.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Relative to the private folder. The form reader gets this folder as the one whose files it may
// read, so a page kept elsewhere would load but not answer.
const char OptionPageFolder[] = "Private/OptionsDialogs/vexa_web_dialogs/";

// Option pages load their scripts and styles from their own folder and
// nothing from the network.
class TLocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Called for the requests of the whole profile, the page itself included, so the list must
    // keep the scheme the page is loaded under. An "https" script, for example, is blocked while a
    // "file" style sheet beside the page passes.
    void interceptRequest(QWebEngineUrlRequestInfo &AInfo) override
    {
        static const QStringList allowed = {QStringLiteral("file"), QStringLiteral("local"),
                                            QStringLiteral("data"), QStringLiteral("blob"),
                                            QStringLiteral("about")};
        if (!allowed.contains(AInfo.requestUrl().scheme()))
            AInfo.block(true);
    }
};

// What the page says when Return is pressed where it does not break a line
// or press a button of the page's own.
const char DefaultKeyMessage[] = "vexa:default-button";

// OK is the window's default button, as in every other dialog: Return on the
// page presses it, except in a box of several lines and on the page's own
// buttons and links, which take Return themselves.
const char DefaultKeyScript[] = R"((function () {
  document.addEventListener('keydown', function (AEvent) {
    if (AEvent.key !== 'Enter' || AEvent.defaultPrevented || AEvent.isComposing)
      return;
    var target = AEvent.target;
    var tag = target && target.tagName ? target.tagName.toUpperCase() : '';
    if (tag === 'TEXTAREA' || tag === 'BUTTON' || tag === 'A' || (target && target.isContentEditable))
      return;
    AEvent.preventDefault();
    console.info('vexa:default-button');
  }, true);
})();)";

// The page's file inputs use the program's dialogs.
class TOptionsPage : public QWebEnginePage
{
public:
    // Installs the key script on the page object rather than on one document, so it is injected
    // again into each option page loaded later. It runs in the main frame only: Return inside a
    // subframe does not reach it.
    TOptionsPage(QWebEngineProfile *AProfile, QObject *AParent) : QWebEnginePage(AProfile, AParent)
    {
        QWebEngineScript keys;
        keys.setName(QStringLiteral("vexa-default-button"));
        keys.setSourceCode(QLatin1String(DefaultKeyScript));
        keys.setInjectionPoint(QWebEngineScript::DocumentReady);
        keys.setWorldId(QWebEngineScript::MainWorld);
        keys.setRunsOnSubFrames(false);
        scripts().insert(keys);
    }
    QString LastChosenFile;
    // Return pressed on the page where it presses OK.
    std::function<void()> OnDefaultKey;

protected:
    // The console is the channel from the key script to the program. The script spells the message
    // out as a literal, so that text and DefaultKeyMessage must change together, or Return on the
    // page stops pressing OK.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel ALevel, const QString &AMessage,
                                  int ALine, const QString &ASource) override
    {
        // The signal is consumed here and not logged; without a handler it passes on as an
        // ordinary console message.
        if (AMessage == QLatin1String(DefaultKeyMessage) && OnDefaultKey) {
            OnDefaultKey();
            return;
        }
        QWebEnginePage::javaScriptConsoleMessage(ALevel, AMessage, ALine, ASource);
    }

    // Answers a file input of the page. An empty list means the user cancelled, and LastChosenFile
    // then keeps its earlier value, from which the download prompt takes the name it proposes.
    QStringList chooseFiles(FileSelectionMode AMode, const QStringList &AOldFiles,
                            const QStringList &AAcceptedMimeTypes) override
    {
        const QString filter =
            QtFilter(FileDialogFilter(AAcceptedMimeTypes, [](const QString &AType) {
                QStringList extensions;
                const QMimeDatabase db;
                const bool wild = AType.endsWith(QLatin1String("/*"));
                for (const QMimeType &m : db.allMimeTypes())
                    if (wild
                            ? m.name().startsWith(AType.left(AType.size() - 1), Qt::CaseInsensitive)
                            : m.inherits(AType))
                        extensions << m.suffixes();
                return extensions;
            }));
        const QString start = AOldFiles.isEmpty() ? QString() : AOldFiles.first();
        QStringList chosen;
        if (AMode == FileSelectOpenMultiple)
            chosen = QFileDialog::getOpenFileNames(QWebEngineView::forPage(this), QString(), start,
                                                   filter);
        else {
            const QString one = QFileDialog::getOpenFileName(QWebEngineView::forPage(this),
                                                             QString(), start, filter);
            if (!one.isEmpty())
                chosen << one;
        }
        if (!chosen.isEmpty())
            LastChosenFile = chosen.first();
        return chosen;
    }

private:
    // Rewrites name and pattern pairs into Qt's form: "Text|*.txt;*.csv|All|*.*" becomes "Text
    // (*.txt *.csv);;All (*.*)". A last name without a pattern is left out by the loop's bound.
    static QString QtFilter(const QString &APairs)
    {
        const QStringList parts = APairs.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QStringList filters;
        for (int i = 0; i + 1 < parts.size(); i += 2)
            filters << parts[i] + QStringLiteral(" (") +
                           QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                           QLatin1Char(')');
        return filters.join(QStringLiteral(";;"));
    }
};

QToolButton *ImageButton(const QString &AName, const QString &AText, int AWidth, QWidget *AParent)
{
    auto *button = new QToolButton(AParent);
    button->setObjectName(AName);
    button->setText(AText);
    button->setFixedSize(AWidth, 30);
    button->setAutoRaise(true);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #b9c4cc; border-radius: 4px; "
                       "background: white; } QToolButton:hover { background: #dbe9f5; }"));
    return button;
}

} // namespace

namespace {
// The guarded pointer turns null by itself when the dialog is deleted, so the next request makes a
// new one instead of using a dead window.
QPointer<THtmlOptionsDialog> &SharedDialog()
{
    static QPointer<THtmlOptionsDialog> dialog;
    return dialog;
}
} // namespace

// The dialog has no parent, so no other window frees it; DestroySharedHtmlOptionsDialog does.
THtmlOptionsDialog *SharedHtmlOptionsDialog()
{
    if (!SharedDialog())
        SharedDialog() = new THtmlOptionsDialog();
    return SharedDialog();
}

void DestroySharedHtmlOptionsDialog()
{
    delete SharedDialog().data();
}

// Returns once the page has been asked for, not when the user has answered; the answer comes
// through AOnReply or the request's OnCancel. On false neither is called for this request, and the
// user has already seen the warning.
bool THtmlOptionsPagesService::OpenOptionsPage(
    const THtmlOptionsPageRequest &ARequest, QObject *AContext,
    std::function<void(const QStringList &AReply)> AOnReply)
{
    THtmlOptionsDialog *dialog = SharedHtmlOptionsDialog();
    // A page still waiting for its answer gives the window up as on Cancel, so
    // that its opener (which may have disabled itself meanwhile) hears of it.
    if (dialog->CancelCallback) {
        // Taken out and cleared before the call, so that the earlier opener finds the dialog
        // without callbacks and cannot be told twice.
        const auto cancel = std::move(dialog->CancelCallback);
        dialog->CancelCallback = nullptr;
        dialog->ReplyCallback = nullptr;
        cancel();
    }
    // Both callbacks outlive this call. When the context object is destroyed before the answer, or
    // was null from the start, the opener's function is not run.
    QPointer<QObject> context(AContext);
    QPointer<THtmlOptionsDialog> guard(dialog);
    // Hides the window and clears both callbacks before the opener runs, so an opener that asks
    // for another page at once does not have its new callbacks wiped afterwards. Assigning null to
    // ReplyCallback from inside it works because ProcessMessageReceived calls a copy.
    dialog->ReplyCallback = [guard, context, AOnReply](const TProcessMessage &AReply) {
        if (!guard)
            return;
        guard->hide();
        guard->ReplyCallback = nullptr;
        guard->CancelCallback = nullptr;
        if (context && AOnReply)
            AOnReply(AReply.Texts());
    };
    dialog->CancelCallback = [guard, context, onCancel = ARequest.OnCancel] {
        if (!guard)
            return;
        guard->ReplyCallback = nullptr;
        // Closing the window calls this without clearing it: the opener hears once.
        guard->CancelCallback = nullptr;
        if (context && onCancel)
            onCancel();
    };
    // Needed before OK can be pressed: OkButtonImgClick throws while this is blank.
    dialog->DomProcedure = ARequest.DomProcedure;
    try {
        dialog->LoadTemplatePage(ARequest.Page, ARequest.Script, ARequest.Caption, ARequest.Width,
                                 ARequest.Height, ARequest.HelpContext);
        // Must follow LoadTemplatePage, which clears the help section of the page before.
        dialog->SetHelpSection(ARequest.HelpSection);
    } catch (const EVexaError &e) {
        // The window was shown before the file was looked for, so it has to be hidden again. With
        // the callbacks cleared, the next opening does not report a cancel for a page that never
        // appeared.
        dialog->ReplyCallback = nullptr;
        dialog->CancelCallback = nullptr;
        dialog->hide();
        ShowWarningMessage(e.message());
        return false;
    }
    return true;
}

QString OptionsPageNoAnswerMessage()
{
    return QStringLiteral(
        "The options page did not answer. Please press OK again, or Cancel and open the options "
        "again.");
}

// Builds the window once; later openings change only its size, title, page and help topic. The
// view, its page and the form reader stay the same objects, so connections made here hold for all
// pages.
THtmlOptionsDialog::THtmlOptionsDialog(QWidget *AParent) : QWidget(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("HtmlOptionsDialog"));
    setWindowTitle(QStringLiteral("VEXA Export Options"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(350, 551);
    setMinimumWidth(350);

    // A profile made without a storage name is off the record: cookies and cache are not kept on
    // disk.
    FProfile = new QWebEngineProfile(this);
    FProfile->setUrlRequestInterceptor(new TLocalOnlyInterceptor(FProfile));
    FProfile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Lets the page, itself a file, reach the other files it needs; the line above and the
    // interceptor keep it from remote addresses.
    FProfile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    connect(FProfile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *ADownload) {
                // The cast relies on the view holding the TOptionsPage set below. A page that read
                // "/data/tree.nwk" thus proposes "tree.nwk" in the home folder.
                const auto *page = static_cast<TOptionsPage *>(Chromium1->page());
                const QString proposed =
                    QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation))
                        .filePath(QFileInfo(page->LastChosenFile).fileName());
                const QString chosen =
                    AskSaveFileName(this, {QStringLiteral("Save As"), proposed, QString()});
                if (chosen.isEmpty()) {
                    ADownload->cancel();
                    return;
                }
                // Folder and name have to be set before accept, after which Qt no longer lets them
                // change.
                ADownload->setDownloadDirectory(QFileInfo(chosen).absolutePath());
                ADownload->setDownloadFileName(QFileInfo(chosen).fileName());
                ADownload->accept();
            });

    Chromium1 = new QWebEngineView(this);
    Chromium1->setObjectName(QStringLiteral("Chromium1"));
    // The view is the page's parent, so deleting the view deletes the page as well.
    auto *page = new TOptionsPage(FProfile, Chromium1);
    page->setBackgroundColor(Qt::white);
    // From the event loop: OK may run the page's scripts again.
    page->OnDefaultKey = [this] {
        QTimer::singleShot(0, this, &THtmlOptionsDialog::OkButtonImgClick);
    };
    Chromium1->setPage(page);
    // Tied to this one page object. Pages are changed by loading a new address into it, so the
    // reader needs no renewal, but replacing the page would leave it with a dead pointer.
    FReader = new TFormReaderDispatcher(
        page, GetPrivateFile(QLatin1String(OptionPageFolder), false), this);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setFixedHeight(45);
    BottomPanel->setAutoFillBackground(true);
    BottomPanel->setStyleSheet(QStringLiteral("#BottomPanel { background: white; }"));
    ButtonsPanel = new QWidget(BottomPanel);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    // The fixed buttons take 90 + 115 + 115 = 320 pixels and the side margins 16, which leaves 14
    // of the 350 for spacing and the stretch. A wider caption needs a wider panel, and then a
    // wider minimum for the window.
    ButtonsPanel->setFixedSize(350, 42);
    ButtonsPanel->setStyleSheet(QStringLiteral("#ButtonsPanel { background: #f7f8f8; }"));
    auto *buttons = new QHBoxLayout(ButtonsPanel);
    buttons->setContentsMargins(8, 6, 8, 6);
    HelpButtonImg =
        ImageButton(QStringLiteral("HelpButtonImg"), QStringLiteral("Help"), 90, ButtonsPanel);
    CancelButtonImg =
        ImageButton(QStringLiteral("CancelButtonImg"), QStringLiteral("Cancel"), 115, ButtonsPanel);
    OkButtonImg =
        ImageButton(QStringLiteral("OkButtonImg"), QStringLiteral("OK"), 115, ButtonsPanel);
    buttons->addWidget(HelpButtonImg);
    buttons->addStretch();
    buttons->addWidget(CancelButtonImg);
    buttons->addWidget(OkButtonImg);
    connect(HelpButtonImg, &QToolButton::clicked, this, &THtmlOptionsDialog::HelpButtonImgClick);
    connect(CancelButtonImg, &QToolButton::clicked, this,
            &THtmlOptionsDialog::CancelButtonImgClick);
    connect(OkButtonImg, &QToolButton::clicked, this, &THtmlOptionsDialog::OkButtonImgClick);

    OptionsDlgStatusBar = new QStatusBar(this);
    OptionsDlgStatusBar->setObjectName(QStringLiteral("OptionsDlgStatusBar"));
    OptionsDlgStatusBar->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Chromium1, 1);
    layout->addWidget(BottomPanel);
    layout->addWidget(OptionsDlgStatusBar);

    // Ctrl+J only submits the form; unlike OK it does not ask for the validation result.
    auto *submit = new QAction(this);
    submit->setObjectName(QStringLiteral("ExecuteJavascript"));
    submit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(submit, &QAction::triggered, this, &THtmlOptionsDialog::ExecuteJavascript);
    addAction(submit);

    // F1 anywhere in the window, the page included, opens the page's topic.
    auto *help = new QAction(this);
    help->setObjectName(QStringLiteral("FormHelp"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    connect(help, &QAction::triggered, this, &THtmlOptionsDialog::HelpButtonImgClick);
    addAction(help);

    FBusyTimer = new QTimer(this);
    FBusyTimer->setInterval(100);
    // Drives the wait window that FormActivate may start, one step every 100 ms.
    connect(FBusyTimer, &QTimer::timeout, this, &THtmlOptionsDialog::BusyTimerTick);
    FReplyTimer = new QTimer(this);
    FReplyTimer->setSingleShot(true);
    // Setting the serial to 0 gives the request up: serials start above 0, so an answer that still
    // arrives matches nothing and is dropped. The window stays open for another OK.
    connect(FReplyTimer, &QTimer::timeout, this, [this] {
        if (!FPendingSerial)
            return;
        FPendingSerial = 0;
        ShowWarningMessage(OptionsPageNoAnswerMessage());
    });

    connect(
        page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &AInfo) {
            // The blank page a new view starts with may finish after ours was asked for.
            if (AInfo.url() != FPageAddress)
                return;
            // Started and failed return early. Any other status, a stopped load included, sets the
            // bar to "Idle", and the signal is true only for a load that succeeded.
            switch (AInfo.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                FLoading = true;
                OptionsDlgStatusBar->showMessage(QStringLiteral("Loading"));
                return;
            case QWebEngineLoadingInfo::LoadFailedStatus:
                FLoading = false;
                OptionsDlgStatusBar->showMessage(QStringLiteral("Error: ") + AInfo.errorString());
                emit PageLoaded(false);
                return;
            default:
                break;
            }
            FLoading = false;
            OptionsDlgStatusBar->showMessage(QStringLiteral("Idle"));
            const double level = HighDensityZoomLevel(logicalDpiX(), 0);
            // The zoom is set only while the factor is still 1.0, so a factor changed earlier,
            // here or otherwise, is left alone on the next load.
            if (level != 0 && qFuzzyCompare(Chromium1->zoomFactor(), 1.0))
                Chromium1->setZoomFactor(ZoomFactorOfLevel(level));
            emit PageLoaded(AInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        });
    // Leaving a link reports an empty address, which is ignored; the last address stays on the bar
    // until another message replaces it.
    connect(page, &QWebEnginePage::linkHovered, this, [this](const QString &AUrl) {
        if (!AUrl.trimmed().isEmpty())
            OptionsDlgStatusBar->showMessage(AUrl);
    });
}

THtmlOptionsDialog::~THtmlOptionsDialog()
{
    // The page goes before its profile.
    delete Chromium1;
    Chromium1 = nullptr;
    // The copies are kept for the dialog's whole life, since the shown page may still load from
    // beside its copy; one collects for each opening until here.
    for (const QString &file : std::as_const(FTemporaryPages))
        if (QFileInfo(file).isFile())
            QFile::remove(file);
}

QString THtmlOptionsDialog::StatusText() const
{
    return OptionsDlgStatusBar->currentMessage();
}

void THtmlOptionsDialog::AddListeners(QObject *AReceiver, TNotify ACancel, TNotify AReply)
{
    FListeners.push_back({AReceiver, std::move(ACancel), std::move(AReply)});
}

// Each listener hears one outcome, cancel or reply, and is then forgotten. The list is emptied
// before the calls, so a listener that registers again while it runs is kept for the next outcome.
void THtmlOptionsDialog::CallListeners(bool ACancel)
{
    const std::vector<TListener> listeners = std::move(FListeners);
    FListeners.clear();
    for (const TListener &l : listeners) {
        const TNotify &notify = ACancel ? l.Cancel : l.Reply;
        if (l.Receiver && notify)
            notify();
    }
}

// Throws EVexaError when the page is missing, cannot be read or its copy cannot be made. By then
// the window is already visible and the old requests are void, so the caller must hide it, as
// OpenOptionsPage does.
void THtmlOptionsDialog::LoadTemplatePage(const QString &APage, const QString &AScript,
                                          const QString &ACaption, int AWidth, int AHeight,
                                          int AHelpContext)
{
    // A new opening number makes every reply to the previous page stale, even one already on its
    // way.
    ++FOpening;
    FPendingSerial = 0;
    FReplyTimer->stop();
    if (!isVisible())
        show();
    Chromium1->setVisible(true);
    FHelpContext = AHelpContext;
    FHelpSection.clear();
    resize(AWidth, AHeight);
    setWindowTitle(ACaption);

    const QString file = GetPrivateFile(APage, false);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        throw EVexaError(MissingOptionPageMessage(APage));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw EVexaError(MissingOptionPageMessage(APage));
    const QString text = InsertPresetScript(QString::fromUtf8(in.readAll()), AScript);
    in.close();

    // The copy sits beside the page so that its relative links still resolve.
    const QString copy = NextAvailableFileName(file);
    // Made new: a name taken since it was found free is not written through.
    if (!CreateFileWith(copy, text.toUtf8()))
        throw EVexaError(QStringLiteral("The options page could not be written to ") + copy +
                         QStringLiteral(": another file took its name"));
    // Recorded only after the file was created, so the destructor does not remove a file that
    // another program put under that name.
    FTemporaryPages << copy;

    // Set before loading starts, because the loadingChanged handler ignores events for any other
    // address.
    FPageAddress = QUrl(OptionPageAddress(copy));
    Chromium1->stop();
    Chromium1->load(FPageAddress);
}

// Sends AName and accepts only the newest answer. With OK pressed twice, serials 5 and 6 go out;
// the answer to 5 finds 6 pending and is dropped, the answer to 6 is used. False means that the
// page may not be read, and nothing is then left pending.
bool THtmlOptionsDialog::SendRequest(const QString &AName)
{
    const quint64 opening = FOpening;
    const quint64 serial = ++FRequestSerial;
    QPointer<THtmlOptionsDialog> self(this);
    const bool sent =
        FReader->SendProcessMessage(AName, [self, opening, serial](const TProcessMessage &AReply) {
            if (!self)
                return;
            if (opening != self->FOpening || serial != self->FPendingSerial) {
                emit self->StaleReplyDropped(AReply.Name);
                return;
            }
            // Cleared before the reply is handled, because handling a validation reply sends the
            // next request at once; clearing afterwards would erase that new serial.
            self->FPendingSerial = 0;
            self->FReplyTimer->stop();
            self->ProcessMessageReceived(AReply);
        });
    // A name that is no known request counts as sent but gets no answer, so no timer is started
    // for it. Setting the serial after sending is in time, as replies come later from the event
    // loop.
    if (sent && FindFormRequest(AName)) {
        FPendingSerial = serial;
        FReplyTimer->start(FReplyTimeout);
    }
    return sent;
}

// Relies on the page having jQuery under "$"; the result of the call is not looked at.
void THtmlOptionsDialog::ExecuteJavascript()
{
    Chromium1->page()->runJavaScript(QStringLiteral("$(\"form\").submit()"));
}

// First half of OK: submits the form, then asks for its validation state. The values themselves
// are requested in HandleValidationReply. DomProcedure must be set, or this throws.
void THtmlOptionsDialog::OkButtonImgClick()
{
    ExecuteJavascript();
    if (DomProcedure.trimmed().isEmpty())
        throw EVexaError(
            QStringLiteral("DOM procedure not set. This is a bug in the VEXA software"));
    if (!SendRequest(QLatin1String(FormRequestNames::CheckFormValidated)))
        ShowWarningMessage(QStringLiteral("Failed to send message to renderer process"));
}

void THtmlOptionsDialog::ProcessMessageReceived(const TProcessMessage &AReply)
{
    // A reply carries its request's name with "-complete" added. The validation answer is handled
    // inside the dialog; any other is the result of DomProcedure and goes to the opener, then to
    // the listeners.
    if (AReply.Name ==
        QLatin1String(FormRequestNames::CheckFormValidated) + QStringLiteral("-complete")) {
        HandleValidationReply(AReply);
        return;
    }
    // A copy: the opener may replace or clear its callback while it runs.
    if (const TReplyCallback callback = ReplyCallback)
        callback(AReply);
    CallListeners(false);
}

void THtmlOptionsDialog::ShowFailure(const QString &AText)
{
    ShowWarningMessage(QStringLiteral("Oh no! An error has occurred: ") + AText);
    hide();
}

void THtmlOptionsDialog::HandleValidationReply(const TProcessMessage &AReply)
{
    const QString value = AReply.Text(0);
    if (value.contains(QLatin1String(RenderProcessErrorMarker))) {
        ShowFailure(value);
        return;
    }
    // Spaces and case do not matter, so " TRUE " counts as true; an empty answer or "1" is an
    // error and hides the window.
    const QString flag = value.trimmed().toLower();
    if (flag != QLatin1String("true") && flag != QLatin1String("false")) {
        ShowFailure(QStringLiteral("\"") + value +
                    QStringLiteral("\" is not a valid boolean value"));
        return;
    }
    // The form is not valid: the window stays open so that the user can correct the entries and
    // press OK again.
    if (flag == QLatin1String("false"))
        return;
    // From here on closing the window no longer counts as a cancel in closeEvent; the next
    // showEvent resets the flag.
    FFormValidated = true;
    if (!SendRequest(DomProcedure))
        ShowWarningMessage(QStringLiteral("failed to send message to renderer"));
}

void THtmlOptionsDialog::CancelButtonImgClick()
{
    ++FOpening; // nothing that the page still sends is applied
    FPendingSerial = 0;
    FReplyTimer->stop();
    hide();
    if (CancelCallback) {
        // Moved out before the call, so a callback that opens another page can store a new one
        // without losing it, and this one runs once.
        const TNotify cancel = std::move(CancelCallback);
        CancelCallback = nullptr;
        cancel();
    }
    CallListeners(true);
}

QString THtmlOptionsDialog::HelpTopic() const
{
    const QString topic = MapHelpContextToTopic(FHelpContext);
    // A section is appended as an anchor: topic "export.htm" with section "csv" gives
    // "export.htm#csv".
    return FHelpSection.isEmpty() ? topic : topic + QLatin1Char('#') + FHelpSection;
}

void THtmlOptionsDialog::HelpButtonImgClick()
{
    ShowContextHelp(HelpTopic());
}

// Runs at each showing, also when the wait window ends, so the window is centred on the primary
// screen again and counts as not validated.
void THtmlOptionsDialog::showEvent(QShowEvent *AEvent)
{
    FFormValidated = false;
    FActivationPending = true;
    OptionsDlgStatusBar->showMessage(QStringLiteral("Ready"));
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(AEvent);
    // The page takes the keys, so that Return presses OK; left to Qt, the
    // first button (Help) would have the focus.
    if (Chromium1)
        Chromium1->setFocus(Qt::OtherFocusReason);
    // The window manager activates the window later, when the opener has
    // already cleared its request: showing counts as the activation.
    FormActivate();
}

bool THtmlOptionsDialog::event(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(AEvent);
}

void THtmlOptionsDialog::keyPressEvent(QKeyEvent *AEvent)
{
    // The keypad's Enter carries the keypad modifier, which is masked out so that it acts like
    // Return; with Shift, Ctrl or Alt the key goes to the base class.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A tool button lets Return through to here: the one the user moved
        // to (Cancel, Help) is pressed, not OK behind it.
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (focused && isAncestorOf(focused))
            focused->click();
        else
            OkButtonImgClick();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

// Called from both showEvent and window activation; the pending flag lets only the first of them
// act. ShowWaitOnActivate is a request for one time and is cleared even when no wait window was
// made.
void THtmlOptionsDialog::FormActivate()
{
    if (!FActivationPending)
        return;
    FActivationPending = false;
    if (ShowWaitOnActivate && isVisible() && !FBusy) {
        FBusy = std::make_unique<TPleaseWait>(this);
        FBusy->SetPercentDone(0);
        FBusyTimer->start();
    }
    ShowWaitOnActivate = false;
}

// Hides the dialog behind a wait window that counts from 0 in steps of 10. Ten ticks bring it to
// 100 and the eleventh shows the dialog again, so the wait lasts about 1.1 seconds.
void THtmlOptionsDialog::BusyTimerTick()
{
    if (!FBusy) {
        FBusyTimer->stop();
        return;
    }
    FBusy->SetCancelAllowed(false);
    if (FBusy->PercentDone() >= 100) {
        FBusyTimer->stop();
        // Freed before show, whose showEvent runs FormActivate again; the request flag is already
        // clear, so no second wait starts.
        FBusy.reset();
        show();
        return;
    }
    if (isVisible())
        hide();
    FBusy->Show();
    FBusy->SetPercentDone(FBusy->PercentDone() + 10);
}

void THtmlOptionsDialog::closeEvent(QCloseEvent *AEvent)
{
    // A copy: the callback may clear itself.
    if (!FFormValidated && CancelCallback)
        if (const TNotify cancel = CancelCallback)
            cancel();
    QWidget::closeEvent(AEvent);
}

void THtmlOptionsDialog::resizeEvent(QResizeEvent *AEvent)
{
    // A resize arms FormActivate again, so a wait requested for a window that is already visible
    // can start at its next activation.
    FActivationPending = true;
    QWidget::resizeEvent(AEvent);
    CenterButtons();
}

void THtmlOptionsDialog::CenterButtons()
{
    // Back to the left edge when a page is no wider than the buttons, or
    // they keep the place a wider page gave them and lose their right end.
    const int free = BottomPanel->width() - ButtonsPanel->width();
    // In a panel 500 wide, 150 pixels are free and the buttons start at 75; with 300 the
    // difference is -50 and they start at 0.
    ButtonsPanel->move(free > 0 ? qRound(free / 2.0) : 0, 0);
}
