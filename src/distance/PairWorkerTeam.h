#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads of one computation's pair loops, made once and given one job
// after another. Member 0 is the calling thread. Whatever a member throws is
// caught on that member; when every member has ended the job, the first
// exception caught is raised again on the caller, so nothing escapes a
// worker thread and no thread is left running when the caller unwinds.
class TPairWorkerTeam
{
public:
    // AMembers members, the caller included; fewer when the system cannot
    // create more threads.
    explicit TPairWorkerTeam(int AMembers);
    ~TPairWorkerTeam();
    TPairWorkerTeam(const TPairWorkerTeam &) = delete;
    TPairWorkerTeam &operator=(const TPairWorkerTeam &) = delete;

    int Size() const { return static_cast<int>(FHelpers.size()) + 1; }
    // Runs AJob(member) on every member and waits for all of them.
    void Run(const std::function<void(int AMember)> &AJob);
    // True once a member of the running job has thrown: the others may end early.
    bool Failed() const { return FFailed.load(std::memory_order_relaxed); }

private:
    void HelperLoop(int AMember);
    void RunMember(int AMember);

    std::vector<std::thread> FHelpers;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    const std::function<void(int)> *FJob = nullptr;
    unsigned long FGeneration = 0;
    int FRunning = 0;
    bool FQuit = false;
    std::atomic<bool> FFailed{false};
    std::exception_ptr FFirstError;
};
