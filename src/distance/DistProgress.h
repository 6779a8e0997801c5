#pragma once

class QString;

// What a distance engine reports while it runs: the progress window, the
// callback of the thread that runs the engine, or a recorder in a test.
// Called only from the thread that started the computation.
class IDistProgress
{
public:
    virtual ~IDistProgress() = default;
    // Sets the value of the status row AName, adding the row when missing.
    virtual void SetStatus(const QString &AName, const QString &AValue) = 0;
    // Moves the gauge to APercent (0..100); returns true when the user asked to stop.
    virtual bool Progress(int APercent) = 0;
};
