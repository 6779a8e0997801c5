/*
 * Drives an optional wait window through a view built by a registered factory. The factory must be
 * set before a TPleaseWait is constructed, because the view is requested once, in the constructor.
 * Without a view the setters still record their values and nothing is displayed.
 */
#include "foundation/PleaseWait.h"

#include "foundation/MainThreadTask.h"
#include "foundation/ProgramFlags.h"

#include <QCoreApplication>

namespace {

TPleaseWaitViewFactory &RegisteredFactory()
{
    static TPleaseWaitViewFactory factory;
    return factory;
}

} // namespace

void SetPleaseWaitViewFactory(TPleaseWaitViewFactory AFactory)
{
    RegisteredFactory() = std::move(AFactory);
}

TPleaseWait::TPleaseWait(QObject *AOwner) : TPleaseWait(AOwner, RegisteredFactory()) {}

TPleaseWait::TPleaseWait(QObject *AOwner, const TPleaseWaitViewFactory &AFactory)
{
    if (AFactory)
        FView = AFactory(*this, AOwner);
}

TPleaseWait::~TPleaseWait() = default;

void TPleaseWait::Show()
{
    if (FView) {
        // In prototyper mode the window stays hidden, but pending messages are still processed.
        if (!IsPrototyper)
            FView->ShowWindow();
        const TMainThreadTask task;
        FView->ProcessMessages();
    }
}

void TPleaseWait::Hide()
{
    if (FView) {
        FView->HideWindow();
        const TMainThreadTask task;
        FView->ProcessMessages();
    }
}

void TPleaseWait::SetCaption(const QString &ACaption)
{
    // Stored even without a view, so Caption() gives the same answer either way.
    FCaption = ACaption;
    if (FView)
        FView->SetCaption(ACaption);
}

void TPleaseWait::SetAction(const QString &AText)
{
    FAction = AText;
    if (FView)
        FView->SetAction(AText);
}

void TPleaseWait::SetCancelAllowed(bool AAllowed)
{
    FCancelAllowed = AAllowed;
    if (FView)
        FView->SetCancelShown(AAllowed);
}
