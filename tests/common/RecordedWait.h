#pragma once

#include "foundation/PleaseWait.h"

#include <QStringList>

// What the wait windows of a test showed: "caption|action" of each shown
// window, and how many are open.
struct TWaitRecord
{
    QStringList Shown;
    int Open = 0;
};

// A wait window that records instead of showing; install it with
// SetPleaseWaitViewFactory.
class TRecordedWait : public IPleaseWaitView
{
public:
    TRecordedWait(TWaitRecord &ARecord, TPleaseWait &AWait) : FRecord(ARecord), FWait(AWait) {}
    ~TRecordedWait() override { HideWindow(); }
    void ShowWindow() override
    {
        FRecord.Shown << FWait.Caption() + QLatin1Char('|') + FWait.Action();
        ++FRecord.Open;
        FOpen = true;
    }
    void HideWindow() override
    {
        if (FOpen)
            --FRecord.Open;
        FOpen = false;
    }
    void SetCaption(const QString &) override {}
    void SetAction(const QString &) override {}
    void SetCancelShown(bool) override {}
    void ProcessMessages() override {}

private:
    TWaitRecord &FRecord;
    TPleaseWait &FWait;
    bool FOpen = false;
};
