#pragma once

// Small helpers shared by the foundation's tests.

#include "foundation/ErrorMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Collects every box the error routines would show.
class RecordingMessageSink : public IMessageSink
{
public:
    RecordingMessageSink() : previous(SetMessageSink(this)) {}
    ~RecordingMessageSink() override { SetMessageSink(previous); }
    void ShowWarning(const QString &m, int) override { shown.append(m); }
    void ShowError(const QString &m, int) override { shown.append(m); }
    void ShowInformation(const QString &, const QString &m) override { shown.append(m); }
    QStringList shown;
    IMessageSink *previous;
};

// Handles events until ACondition holds; false when the bound passed first.
inline bool WaitFor(const std::function<bool()> &ACondition, int AMilliseconds = 10000)
{
    QDeadlineTimer deadline(AMilliseconds);
    while (!ACondition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

inline QString WriteTestFile(const QTemporaryDir &ADir, const QString &AName, const QByteArray &ABytes)
{
    const QString path = ADir.filePath(AName);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(ABytes);
    return path;
}
