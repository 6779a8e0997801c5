/*
 * Gives the numeric tests their expected values from a tab-separated file, and a check for calls
 * that must raise an error. The file is read once, at the first lookup, into rows grouped by their
 * leading name; later lookups share that table.
 */
#include "NumericTestSupport.h"

#include "foundation/ErrorMessages.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

QHash<QString, TReferenceRows> ReadReferenceFile()
{
    QHash<QString, TReferenceRows> rows;
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/numerics/reference_values.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << qPrintable(file.fileName());
        return rows;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        std::vector<double> values;
        for (int i = 1; i < fields.size(); ++i) {
            bool ok = false;
            values.push_back(fields[i].toDouble(&ok));
            if (!ok)
                ADD_FAILURE() << "not a number in " << qPrintable(line);
        }
        rows[fields[0]].push_back(std::move(values));
    }
    return rows;
}

} // namespace

const TReferenceRows &ReferenceRows(const QString &AName)
{
    // Both objects are static because the function returns references into them, which have to
    // stay valid for the whole test run.
    static const QHash<QString, TReferenceRows> all = ReadReferenceFile();
    static const TReferenceRows none;
    const auto it = all.constFind(AName);
    if (it == all.constEnd()) {
        ADD_FAILURE() << "no reference values named " << qPrintable(AName);
        return none;
    }
    return *it;
}

void ExpectNumericError(const std::function<void()> &ACall, const QString &AMessage)
{
    // Only EVexaError is caught here. An exception of another type leaves this function, and gtest
    // reports it as a failure of the calling test.
    try {
        ACall();
        ADD_FAILURE() << "no exception; expected \"" << qPrintable(AMessage) << "\"";
    } catch (const EVexaError &e) {
        EXPECT_EQ(e.message(), AMessage);
        EXPECT_EQ(e.helpContext(), 0) << qPrintable(AMessage);
    }
}
