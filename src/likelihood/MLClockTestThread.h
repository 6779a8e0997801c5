#pragma once

#include "likelihood/MLSearchThread.h"

// The likelihood-ratio test of the molecular clock on the record's user tree
// with its outgroup. A finished test leaves in the record the two log
// likelihoods and the other published texts, the user tree and the clock
// tree in MyOriTreeList (value name "LogL"), the clock tree's result table in
// RelTimeTable and the analyzer with its two model records.
//
// The thread takes no run marker of the main window: the launcher takes
// exactly one for the run and its terminator gives it back, so the count of
// running ML analyses cannot be raised twice and left raised.
//
// A stop ends the run cancelled, a failure ends it failed (the message in
// ExceptionMessage, for the terminator to show); either way TestDone stays
// false, the record's texts are left as they were and the analyzer is freed.
class TMLClockTestThread : public TMLTreeThread
{
    Q_OBJECT
public:
    explicit TMLClockTestThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                                QObject *AParent = nullptr);
    ~TMLClockTestThread() override;

    // True: the user tree's branch lengths and model parameters are optimised; false: branch
    // lengths only.
    bool OptimizeParamsFlag = true;
    // Set once the test ran to its end; the terminator shows the result only then.
    bool TestDone() const { return FTestDone.load(); }
    void ForgetAnalyzer() override;

protected:
    void Execute() override;
    bool Initialize() override;
    void Search() override;

private:
    std::atomic<bool> FTestDone{false};
};
