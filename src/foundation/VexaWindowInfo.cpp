/*
 * Keeps two unowned pointers and one fallback string as file-level state, and the functions choose
 * between them at the moment of each call. A registered object must be unregistered before it is
 * destroyed, or the next call would go through a dangling pointer.
 */
#include "foundation/VexaWindowInfo.h"

namespace {

IWindowTrayHandler *TrayHandler = nullptr;
IActiveDataWindow *DataWindow = nullptr;
QString DataFileNameWithoutWindow;

void Notify(bool AOpened, QObject *AForm)
{
    if (!TrayHandler)
        return;
    const TVexaTrayItem item(AOpened, AForm);
    TrayHandler->ProcessTrayItem(item);
}

} // namespace

void RegisterWindowTrayHandler(IWindowTrayHandler *AHandler)
{
    TrayHandler = AHandler;
}

void NotifyWindowOpened(QObject *AForm)
{
    Notify(true, AForm);
}

void NotifyWindowClosed(QObject *AForm)
{
    Notify(false, AForm);
}

void RegisterActiveDataWindow(IActiveDataWindow *AWindow)
{
    // The fallback name is neither passed to the new window nor cleared, so it shows again once
    // the window is removed.
    DataWindow = AWindow;
}

QString GetActiveDataFileName()
{
    return DataWindow ? DataWindow->DataFileName() : DataFileNameWithoutWindow;
}

void SetActiveDataFileName(const QString &AFileName)
{
    if (DataWindow)
        DataWindow->SetDataFileName(AFileName);
    else
        DataFileNameWithoutWindow = AFileName;
}

QString GetActiveDataTitle()
{
    return DataWindow ? DataWindow->DataTitle() : QString();
}
