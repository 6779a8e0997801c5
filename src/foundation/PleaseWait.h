#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QObject;
class TPleaseWait;

// The small "Please Wait..." window, as the wait indicator sees it.
class IPleaseWaitView
{
public:
    virtual ~IPleaseWaitView() = default;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    virtual void SetCaption(const QString &ACaption) = 0;
    virtual void SetAction(const QString &AText) = 0;
    // The Cancel button is shown only to callers that read Cancelled.
    virtual void SetCancelShown(bool AShown) = 0;
    virtual void ProcessMessages() = 0;
};

using TPleaseWaitViewFactory =
    std::function<std::unique_ptr<IPleaseWaitView>(TPleaseWait &AWait, QObject *AOwner)>;
// The ui library registers the window; without one nothing is shown.
void SetPleaseWaitViewFactory(TPleaseWaitViewFactory AFactory);

// Shown around short blocking operations. Not shown in the prototyper mode.
class TPleaseWait
{
public:
    explicit TPleaseWait(QObject *AOwner = nullptr);
    TPleaseWait(QObject *AOwner, const TPleaseWaitViewFactory &AFactory);
    ~TPleaseWait();
    TPleaseWait(const TPleaseWait &) = delete;
    TPleaseWait &operator=(const TPleaseWait &) = delete;

    void Show();
    void Hide();
    void SetCaption(const QString &ACaption);
    void SetAction(const QString &AText);
    QString Caption() const { return FCaption; }
    QString Action() const { return FAction; }
    void SetPercentDone(int AValue) { FPercentDone = AValue; }
    int PercentDone() const { return FPercentDone; }

    // A caller that checks Cancelled during its work offers the Cancel button.
    void SetCancelAllowed(bool AAllowed);
    bool CancelAllowed() const { return FCancelAllowed; }
    bool Cancelled() const { return FCancelled.load(); }
    // The Cancel button.
    void Cancel() { FCancelled.store(true); }

private:
    std::unique_ptr<IPleaseWaitView> FView;
    QString FCaption;
    QString FAction;
    int FPercentDone = 0;
    bool FCancelAllowed = false;
    std::atomic<bool> FCancelled{false};
};
