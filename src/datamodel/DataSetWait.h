#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The small wait window that the data set's passes show around long work,
// as the data set sees it. The ui library registers a factory that makes the
// real window; without one the passes run without a window.
class IWaitIndicator
{
public:
    virtual ~IWaitIndicator() = default;
    virtual void SetCaption(const QString &ACaption) = 0;
    virtual void SetAction(const QString &AText) = 0;
    virtual void SetPercentDone(int APercent) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

using TWaitIndicatorFactory = std::function<std::unique_ptr<IWaitIndicator>()>;
// Returns the previous factory.
TWaitIndicatorFactory SetWaitIndicatorFactory(TWaitIndicatorFactory AFactory);

// One pass's wait window: shown (at 0 %) only when ASteps div 100 exceeds
// AThreshold; it moves one percent every ASteps div 100 steps and closes when
// the object goes.
class TPassWait
{
public:
    TPassWait(const QString &ACaption, const QString &AAction, std::int64_t ASteps, std::int64_t AThreshold);
    ~TPassWait();
    TPassWait(const TPassWait &) = delete;
    TPassWait &operator=(const TPassWait &) = delete;

    bool Shown() const { return FWait != nullptr; }
    void StepsDone(std::int64_t ADone);

private:
    std::unique_ptr<IWaitIndicator> FWait;
    std::int64_t FStepsPerPercent = 1;
    int FPercent = 0;
};

// The caption of the site-attribute passes' wait windows.
QString SiteAttributesWaitCaption();
