/*
 * Gives tests a progress window whose operations do nothing, so a test class derived from it
 * overrides just the calls it wants to observe.
 */
#pragma once

#include "foundation/RuntimeProgress.h"

// A progress window that shows nothing and is always visible; tests
// override what they watch.
class TNullProgressView : public IRuntimeProgressView
{
public:
    void SetCaption(const QString &) override {}
    void ShowWindow() override {}
    void HideWindow() override {}
    // Stays true even after HideWindow, since no state is kept.
    bool IsWindowVisible() const override { return true; }
    void SetGaugePosition(int) override {}
    void Refresh() override {}
    void StatusRowChanged(int, bool) override {}
    void StatusRowsRebuilt() override {}
    void SetAnalysisOptionsShown(bool) override {}
    void SetCommandLineOutputVisible(bool) override {}
    void AddCommandLineOutput(const QString &) override {}
    void SetMarqueeEnabled(bool) override {}
    void SetTimerInterval(int) override {}
    void SetStopEnabled(bool) override {}
    // No panel is ever created; a test that needs one must override this.
    IProgressPanelView *AddProgressPanel(const QString &, int) override { return nullptr; }
    void ProcessMessages() override {}
};
