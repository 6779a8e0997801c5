/*
 * Shows progress for a long pass and opens nothing for a short one. The constructor decides once
 * whether a window exists; without one, StepsDone and the destructor do nothing.
 */
#include "datamodel/DataSetWait.h"

#include "foundation/PleaseWait.h"
#include "foundation/VexaVersion.h"

#include <algorithm>

TPassWait::TPassWait(const QString &ACaption, const QString &AAction, std::int64_t ASteps,
                     std::int64_t AThreshold)
{
    const std::int64_t perPercent = ASteps / 100;
    if (perPercent <= AThreshold)
        return;
    FStepsPerPercent = perPercent;
    FWait = std::make_unique<TPleaseWait>();
    if (!ACaption.isEmpty()) // else the window keeps its own caption
        FWait->SetCaption(ACaption);
    FWait->SetAction(AAction);
    FWait->SetPercentDone(0);
    FWait->Show();
}

TPassWait::~TPassWait()
{
    if (FWait)
        FWait->Hide();
}

void TPassWait::StepsDone(std::int64_t ADone)
{
    if (!FWait)
        return;
    // ADone is the total so far, not an increment. The divisor was rounded down, so the quotient
    // can pass 100: 199 steps give 1 per percent, and 199 done would read 199 without the cap.
    const int percent = int(std::min<std::int64_t>(100, ADone / FStepsPerPercent));
    if (percent != FPercent) {
        FPercent = percent;
        FWait->SetPercentDone(percent);
    }
}

QString SiteAttributesWaitCaption()
{
    return WindowCaptionPrefix() + QStringLiteral(": Updating site attributes");
}
