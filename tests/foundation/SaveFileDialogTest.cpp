#include "foundation/ui/SaveFileDialog.h"
#include "foundation/FileKinds.h"

#include "FixedAnswers.h"
#include "SaveDialogDriver.h"
#include "TestFiles.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString DefaultQuestion = QStringLiteral("%1 already exists.\nDo you want to replace it?");

// The rules the program's save dialogs settle names by.
QString ReplaceByFas(const QString &A)
{
    return ReplacedFileExtension(A, QStringLiteral(".fas"));
}
QString KeepNexusOrAdd(const QString &A)
{
    return QFileInfo(A).suffix().isEmpty() ? A + QStringLiteral(".nexus") : A;
}
QString AddVtsx(const QString &A)
{
    return WithDefaultExtension(A, QStringLiteral(".vtsx"));
}
QString ReplaceByXls(const QString &A)
{
    return ReplacedFileExtension(A, QStringLiteral(".xls"));
}

} // namespace

// In the real dialog, the question names the file that will be written, and
// that file is the one returned, whatever extension the rule gives it.
TEST(SaveFileDialog, AsksAboutTheFileThatWillBeWritten)
{
    struct Case
    {
        const char *Name;
        QString (*Rule)(const QString &);
        const char *Question; // empty: the usual question
        const char *Typed;
        QStringList Existing;
        const char *Written;
        const char *Asked; // empty: no question
    };
    const Case cases[] = {
        {"FASTA typed with another extension",
         ReplaceByFas,
         "",
         "exp.fasta",
         {"exp.fasta", "exp.fas"},
         "exp.fas",
         "exp.fas already exists.\nDo you want to replace it?"},
        {"FASTA: only the typed name exists",
         ReplaceByFas,
         "",
         "exp.fasta",
         {"exp.fasta"},
         "exp.fas",
         ""},
        {"NEXUS extension typed is kept",
         KeepNexusOrAdd,
         "",
         "a.nex",
         {"a.nex", "a.nexus"},
         "a.nex",
         "a.nex already exists.\nDo you want to replace it?"},
        {"tree session without extension",
         AddVtsx,
         "The file exists. Overwrite?",
         "tree",
         {"tree", "tree.vtsx"},
         "tree.vtsx",
         "The file exists. Overwrite?"},
        {"spreadsheet typed as .xlsx",
         ReplaceByXls,
         "",
         "t.xlsx",
         {"t.xlsx", "t.xls"},
         "t.xls",
         "t.xls already exists.\nDo you want to replace it?"},
        {"name as typed",
         nullptr,
         "",
         "notes.txt",
         {"notes.txt"},
         "notes.txt",
         "notes.txt already exists.\nDo you want to replace it?"},
        {"a new file", AddVtsx, "The file exists. Overwrite?", "new", {}, "new.vtsx", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        for (const QString &f : c.Existing)
            WriteFileBytes(dir.filePath(f), "old");
        TSaveFileRequest request{QStringLiteral("Save"), dir.path() + QLatin1Char('/'),
                                 QStringLiteral("Files (*.*)")};
        if (c.Rule)
            request.FinalName = c.Rule;
        request.OverwriteQuestion = QLatin1String(c.Question);
        TFixedAnswers answers(TQuestionAnswer::Yes);
        TSaveDialogDriver driver({dir.filePath(QLatin1String(c.Typed))});
        EXPECT_EQ(AskSaveFileName(nullptr, request), dir.filePath(QLatin1String(c.Written)));
        const QStringList asked = answers.Asked + driver.Boxes;
        EXPECT_EQ(asked, *c.Asked ? QStringList{QLatin1String(c.Asked)} : QStringList());
        EXPECT_EQ(driver.Dialogs, 1);
    }
}

// No at the question brings the dialog back at the file it would have
// replaced; Cancel there writes nothing. A caller that asks its own question
// gets none from the dialog.
TEST(SaveFileDialog, NoChoosesAgainAndCancelEnds)
{
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("tree.vtsx")), "old");
    TSaveFileRequest request{QStringLiteral("Save"), dir.path() + QLatin1Char('/'), QString()};
    request.FinalName = AddVtsx;
    request.OverwriteQuestion = QStringLiteral("The file exists. Overwrite?");
    {
        TFixedAnswers answers(TQuestionAnswer::No);
        TSaveDialogDriver driver(
            {dir.filePath(QStringLiteral("tree")), dir.filePath(QStringLiteral("other"))});
        EXPECT_EQ(AskSaveFileName(nullptr, request), dir.filePath(QStringLiteral("other.vtsx")));
        EXPECT_EQ(answers.Asked, QStringList{QStringLiteral("The file exists. Overwrite?")});
        ASSERT_EQ(driver.Started.size(), 2) << driver.Started.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(driver.Started[1], dir.path() + QStringLiteral("|tree.vtsx"));
    }
    {
        TFixedAnswers answers(TQuestionAnswer::No);
        TSaveDialogDriver driver({dir.filePath(QStringLiteral("tree"))});
        EXPECT_EQ(AskSaveFileName(nullptr, request), QString());
        EXPECT_EQ(driver.Dialogs, 2);
    }
    {
        request.AskOverwrite = false;
        TFixedAnswers answers(TQuestionAnswer::No);
        TSaveDialogDriver driver({dir.filePath(QStringLiteral("tree"))});
        EXPECT_EQ(AskSaveFileName(nullptr, request), dir.filePath(QStringLiteral("tree.vtsx")));
        EXPECT_TRUE(answers.Asked.isEmpty() && driver.Boxes.isEmpty());
    }
}

// Every save dialog of the program goes through the one that settles the name
// before it asks: no window opens a save dialog of its own.
TEST(SaveFileDialog, NoWindowOpensASaveDialogOfItsOwn)
{
    const QString src = QStringLiteral(VEXA_TEST_DATA_DIR "/../../src");
    ASSERT_TRUE(QFileInfo(src).isDir());
    const QRegularExpression own(
        QStringLiteral(R"(getSaveFileName|AcceptSave|DontConfirmOverwrite)"));
    QStringList offenders;
    int files = 0;
    for (QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        ++files;
        if (path.endsWith(QLatin1String("foundation/ui/SaveFileDialog.cpp")))
            continue;
        const QString text = QString::fromUtf8(ReadFileBytes(path));
        if (own.match(text).hasMatch())
            offenders << QDir(src).relativeFilePath(path);
    }
    EXPECT_GT(files, 100);
    EXPECT_EQ(offenders, QStringList());
}
