/*
 * Waits on conditions while keeping the Qt event loop turning, and writes files into a test's
 * temporary directory.
 */
#pragma once

// Small helpers shared by the foundation's tests.

#include "RecordingMessageSink.h"
#include "foundation/ErrorMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Handles events until ACondition holds; false when the bound passed first.
inline bool WaitFor(const std::function<bool()> &ACondition, int AMilliseconds = 10000)
{
    QDeadlineTimer deadline(AMilliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // bound of 0.
    while (!ACondition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

inline QString WriteTestFile(const QTemporaryDir &ADir, const QString &AName,
                             const QByteArray &ABytes)
{
    const QString path = ADir.filePath(AName);
    QFile f(path);
    // An ASSERT macro cannot be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(ABytes);
    return path;
}
