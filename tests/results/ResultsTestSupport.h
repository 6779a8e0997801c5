#pragma once

#include "FixedAnswers.h"
#include "QtPrinters.h"
#include "WorkbookReadBack.h"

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
