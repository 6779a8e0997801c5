#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Ends the program with AWhat when the scope has not ended within ASeconds:
// a deadlock then fails the test instead of hanging the whole run.
class TWatchdog
{
public:
    TWatchdog(int ASeconds, const char *AWhat)
        : FThread([this, ASeconds, AWhat] {
              std::unique_lock lock(FLock);
              if (!FChanged.wait_for(lock, std::chrono::seconds(ASeconds),
                                     [this] { return FDone; })) {
                  std::fprintf(stderr, "%s\n", AWhat);
                  std::abort();
              }
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard lock(FLock);
            FDone = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    TWatchdog(const TWatchdog &) = delete;
    TWatchdog &operator=(const TWatchdog &) = delete;

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FDone = false;
    std::thread FThread;
};
