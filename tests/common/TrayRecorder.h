#pragma once

// Records what windows tell the main window's tray while it lives.
#include "foundation/VexaWindowInfo.h"

#include <QList>
#include <QObject>

class TTrayRecorder : public IWindowTrayHandler
{
public:
    TTrayRecorder() { RegisterWindowTrayHandler(this); }
    ~TTrayRecorder() override { RegisterWindowTrayHandler(nullptr); }
    void ProcessTrayItem(const TVexaTrayItem &AItem) override
    {
        (AItem.Opened ? Opened : Closed) << AItem.Form;
    }
    QList<QObject *> Opened, Closed;
};
