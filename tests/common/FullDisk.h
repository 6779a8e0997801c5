#pragma once

#include "ErrorMessageOf.h"
#include "TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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

// Runs AWrite on a file that holds "old", as on a full disk. A failure it
// reports names the file and a reason; either way the old content stays and
// no temporary file is left beside it. Returns the message of the error it
// raised ("<no error>" for none).
inline QString WriteOverAFileOnFullDisk(const std::function<void(const QString &)> &AWrite)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.txt"));
    WriteFileBytes(file, "old");
    QString message;
    OnFullDisk([&] { message = ErrorMessageOf([&] { AWrite(file); }); });
    if (message != QLatin1String("<no error>")) {
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("Unknown error"))) << message.toStdString();
    }
    EXPECT_EQ(ReadFileBytes(file), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "a temporary file was left behind";
    return message;
}
