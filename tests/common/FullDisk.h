#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

// Runs AWrite as on a full disk: this process may write no file beyond
// 4 KiB, and a write past that fails instead of ending the process.
template <class F> void OnFullDisk(F AWrite)
{
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    AWrite();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
}
