#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// A written workbook as an independent reader sees it: the JSON that
// tests/data/tables/read_workbook.py prints for APath. ASkipped when the
// reader's module is not installed for /usr/bin/python3.
inline QJsonObject ReadWorkbookBack(const QString &APath, bool &ASkipped)
{
    ASkipped = false;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VEXA_TEST_DATA_DIR "/tables/read_workbook.py"), APath});
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "reader did not finish";
        return {};
    }
    ASkipped = p.exitCode() == 3 || p.error() == QProcess::FailedToStart;
    if (!ASkipped) {
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
