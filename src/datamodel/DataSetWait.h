#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class TPleaseWait;

// One pass's wait window (the foundation's TPleaseWait, which shows nothing
// until the ui library registers its window): opened at 0 % only when ASteps
// div 100 exceeds AThreshold; it moves one percent every ASteps div 100 steps
// and closes when the object goes.
class TPassWait
{
public:
    TPassWait(const QString &ACaption, const QString &AAction, std::int64_t ASteps,
              std::int64_t AThreshold);
    ~TPassWait();
    TPassWait(const TPassWait &) = delete;
    TPassWait &operator=(const TPassWait &) = delete;

    bool Shown() const { return FWait != nullptr; }
    void StepsDone(std::int64_t ADone);

private:
    std::unique_ptr<TPleaseWait> FWait;
    std::int64_t FStepsPerPercent = 1;
    int FPercent = 0;
};

// The caption of the site-attribute passes' wait windows.
QString SiteAttributesWaitCaption();
