#pragma once

#include "FixedAnswers.h"
#include "QtPrinters.h"

// Helpers shared by the result-presentation tests.

#include "../foundation/FoundationTestHelpers.h"
#include "../foundation/ScopedConfigFolder.h"

#include "foundation/UserQuestions.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <ostream>

#include <gtest/gtest.h>

// Readable test failures for texts.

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

// A private folder of its own with the template AName holding AText; the
// constants, citations and disclaimer still come from the bundle.
class TTemplateFolder
{
public:
    void Write(const QString &AName, const QString &AText)
    {
        const QString folder = Config.PrivateRoot() + QStringLiteral("Private/Templates/");
        QDir().mkpath(folder);
        QFile file(folder + AName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(AText.toUtf8());
    }
    ScopedConfigFolder Config;
};
