#pragma once

#include "foundation/UsageStatistics.h"
#include "foundation/YesNoSettings.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Loads a settings file in AFolder whose user allows usage counting, and
// returns the counts file, removed so that a test starts from no counts.
inline QString AllowUsageCounting(const QString &AFolder)
{
    const QString settingsFile = AFolder + QStringLiteral("/Settings.ini");
    {
        QFile file(settingsFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray usage = TYesNoSettings::UsageDataText.toUtf8();
        file.write("[settings]\n" + usage + "=True\n\n[checked]\n" + usage + "=True\n");
    }
    LoadYesNoSettings(settingsFile);
    EXPECT_TRUE(UsageDataCollectionAllowed());
    const QString countsFile = TUsageStatistics().FileName();
    QFile::remove(countsFile);
    return countsFile;
}
