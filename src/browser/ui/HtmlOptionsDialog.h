#pragma once

#include "browser/FormReading.h"
#include "foundation/HtmlOptionsPages.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QStatusBar;
class QTimer;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;
class TFormReaderDispatcher;
class TPleaseWait;

// The one window that shows the program's HTML option pages. An opener sets
// its callbacks and DomProcedure, loads a page with its preset script and
// returns; when the user presses OK the page checks itself, its fields are
// read and the reply reaches ReplyCallback. Every loading is an opening of
// its own: a reply to a request of an earlier opening, or one that comes
// after its request was given up, is dropped. Modeless, on top, main thread.
class THtmlOptionsDialog : public QWidget
{
    Q_OBJECT
public:
    using TReplyCallback = std::function<void(const TProcessMessage &AReply)>;
    using TNotify = std::function<void()>;

    explicit THtmlOptionsDialog(QWidget *AParent = nullptr);
    ~THtmlOptionsDialog() override;

    // The request that reads this page's fields.
    QString DomProcedure;
    // Called with every task reply; kept until an opener replaces it.
    TReplyCallback ReplyCallback;
    // Called when the user cancels, then cleared.
    TNotify CancelCallback;
    // Set by an opener whose work goes on after the page comes up: the next
    // activation shows a busy window for about a second in its place.
    bool ShowWaitOnActivate = false;
    // The busy window, while it is up.
    TPleaseWait *BusyWindow() const { return FBusy.get(); }

    // Listeners of the next Cancel or task reply, called once with AReceiver
    // alive (none when it has gone).
    void AddListeners(QObject *AReceiver, TNotify ACancel, TNotify AReply);

    // Shows the window and loads APage (relative to the private folder) with
    // AScript in place of its preset placeholder. Raises EVexaError when the
    // page is missing or its copy cannot be written.
    void LoadTemplatePage(const QString &APage, const QString &AScript, const QString &ACaption,
                          int AWidth, int AHeight, int AHelpContext);

    bool FormValidated() const { return FFormValidated; }
    int HelpContext() const { return FHelpContext; }
    // The section of the help topic that Help and F1 open; LoadTemplatePage
    // clears it.
    void SetHelpSection(const QString &ASection) { FHelpSection = ASection; }
    // The topic Help and F1 open, with its section.
    QString HelpTopic() const;
    QUrl PageAddress() const { return FPageAddress; }
    const QStringList &TemporaryPages() const { return FTemporaryPages; }
    QString StatusText() const;
    quint64 Opening() const { return FOpening; }
    // How long a request waits for the page's answer (milliseconds).
    void SetReplyTimeout(int AMilliseconds) { FReplyTimeout = AMilliseconds; }
    bool IsLoading() const { return FLoading; }

    QWebEngineView *Chromium1 = nullptr;
    QWidget *BottomPanel = nullptr;
    QWidget *ButtonsPanel = nullptr;
    QToolButton *HelpButtonImg = nullptr;
    QToolButton *CancelButtonImg = nullptr;
    QToolButton *OkButtonImg = nullptr;
    QStatusBar *OptionsDlgStatusBar = nullptr;

public slots:
    void OkButtonImgClick();
    void CancelButtonImgClick();
    void HelpButtonImgClick();
    // Submits the form, as OK does, without asking for the fields.
    void ExecuteJavascript();

signals:
    // A page load has ended (true when it succeeded).
    void PageLoaded(bool AOk);
    // A reply was dropped because it belonged to an earlier opening or came too late.
    void StaleReplyDropped(const QString &AName);

protected:
    bool event(QEvent *AEvent) override;
    // Return presses OK, the window's default button.
    void keyPressEvent(QKeyEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    struct TListener
    {
        QPointer<QObject> Receiver;
        TNotify Cancel, Reply;
    };
    bool SendRequest(const QString &AName);
    void ProcessMessageReceived(const TProcessMessage &AReply);
    void HandleValidationReply(const TProcessMessage &AReply);
    void ShowFailure(const QString &AText);
    void CallListeners(bool ACancel);
    void CenterButtons();
    void FormActivate();
    void BusyTimerTick();

    QWebEngineProfile *FProfile = nullptr;
    TFormReaderDispatcher *FReader = nullptr;
    QTimer *FReplyTimer = nullptr;
    QTimer *FBusyTimer = nullptr;
    std::unique_ptr<TPleaseWait> FBusy;
    bool FActivationPending = true;
    std::vector<TListener> FListeners;
    QStringList FTemporaryPages;
    QUrl FPageAddress;
    int FHelpContext = 6013;
    QString FHelpSection;
    int FReplyTimeout = 15000;
    bool FFormValidated = false;
    bool FLoading = false;
    quint64 FOpening = 0;
    quint64 FRequestSerial = 0;
    quint64 FPendingSerial = 0;
};

// The option pages through the shared dialog, for openers below the browser.
class THtmlOptionsPagesService : public IHtmlOptionsPages
{
public:
    bool OpenOptionsPage(const THtmlOptionsPageRequest &ARequest, QObject *AContext,
                         std::function<void(const QStringList &AReply)> AOnReply) override;
};

// The program's one options dialog, made on first use; DestroySharedHtmlOptionsDialog
// frees it (its page copies go with it).
THtmlOptionsDialog *SharedHtmlOptionsDialog();
void DestroySharedHtmlOptionsDialog();

// The message shown when a page does not answer a request in time.
QString OptionsPageNoAnswerMessage();
