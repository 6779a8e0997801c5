// Every input the fuzzers kept (the seeds and the inputs of faults found and
// mended) goes through its reader again in every test run.
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The folder carries the target's name from the table in FuzzTargets(), so renaming a target means
// renaming its folder.
QString CorpusFolder(const char *ATarget)
{
    return QStringLiteral(VEXA_FUZZ_CORPUS_DIR "/") + QLatin1String(ATarget);
}

class FuzzCorpus : public testing::TestWithParam<TFuzzTarget>
{
};

TEST_P(FuzzCorpus, EveryKeptInputIsReadOrRefusedCleanly)
{
    PrepareFuzzing();
    const TFuzzTarget &target = GetParam();
    const QDir folder(CorpusFolder(target.Name));
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    // An empty or mistyped folder would otherwise pass without having tested anything.
    ASSERT_FALSE(files.isEmpty()) << "no seeds in " << folder.path().toStdString();
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        QString problem;
        // An exception that escapes the reader is turned into a problem text, so the failure names
        // the input and the remaining files of the folder still run.
        try {
            problem = target.Run(input);
        } catch (const std::exception &e) {
            problem = QStringLiteral("raised ") + QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(problem.isEmpty())
            << target.Name << "/" << name.toStdString() << ": " << problem.toStdString();
    }
}

// The target's name becomes the end of the test's name, so it may hold just letters, digits and
// underscores and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Readers, FuzzCorpus, testing::ValuesIn(FuzzTargets()),
                         [](const testing::TestParamInfo<TFuzzTarget> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

} // namespace
