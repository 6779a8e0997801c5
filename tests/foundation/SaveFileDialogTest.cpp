#include "foundation/ui/SaveFileDialog.h"
#include "foundation/FileKinds.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaWindowInfo.h"

#include "FixedAnswers.h"
#include "SaveDialogDriver.h"
#include "TestFiles.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString DefaultQuestion = QStringLiteral("%1 already exists.\nDo you want to replace it?");

QStringList Of(TSaveFormat AFormat)
{
    return SaveFormatExtensions(AFormat);
}

} // namespace

// Every save dialog turns the name typed into the file written by one rule:
// a name that ends in exactly one of its format's extensions is kept as
// typed; any other gets the format's extension added, so no typed name is
// cut and no other file than the one asked about is written.
TEST(SaveFileDialog, EveryFormatSettlesNamesByOneRule)
{
    struct Case
    {
        const char *Dialog;
        TSaveFormat Format;
        const char *Typed;
        const char *Written;
    };
    using F = TSaveFormat;
    const Case cases[] = {
        {"data session", F::DataSession, "n1.txt", "n1.txt.vdsx"},
        {"data session", F::DataSession, "n1", "n1.vdsx"},
        {"data session", F::DataSession, "n1.VDSX", "n1.VDSX.vdsx"},
        {"FASTA export", F::Fasta, "n1.txt", "n1.txt.fas"},
        {"FASTA export", F::Fasta, "n1.fasta", "n1.fasta"},
        {"FASTA export", F::Fasta, ".hidden", ".hidden.fas"},
        {"PNG image", F::Png, "n1.txt", "n1.txt.png"},
        {"PNG image", F::Png, "n1.", "n1.png"},
        {"tree session", F::TreeSession, "n1.txt", "n1.txt.vtsx"},
        {"tree session", F::TreeSession, ".hidden", ".hidden.vtsx"},
        {"tree session", F::TreeSession, "dir.v1/tree", "dir.v1/tree.vtsx"},
        {"tree session", F::TreeSession, ".vtsx", ".vtsx.vtsx"},
        {"Newick export", F::Newick, "n1.txt", "n1.txt.nwk"},
        {"Newick export", F::Newick, "n1.tre", "n1.tre"},
        {"NEXUS export", F::Nexus, "n1.nex", "n1.nex"},
        {"alignment session", F::AlignmentSession, "n1.fas", "n1.fas.vas"},
        {"analysis options", F::AnalysisOptions, "n1.txt", "n1.txt.vao"},
        {"spreadsheet", F::Xlsx, "n1.xls", "n1.xls.xlsx"},
        {"trace", F::Scf, "n1.ab1", "n1.ab1.scf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Dialog) + ": " + c.Typed);
        const QString folder = QStringLiteral("/data/");
        EXPECT_EQ(SavedFileName(folder + QLatin1String(c.Typed), SaveFormatExtensions(c.Format)),
                  folder + QLatin1String(c.Written));
    }
    // A page of plain text is saved as typed; a known format by its rule.
    EXPECT_EQ(SaveExtensionsOfName(QStringLiteral("Caption.txt")), QStringList());
    EXPECT_EQ(SaveExtensionsOfName(QStringLiteral("Newick Export.nwk")),
              SaveFormatExtensions(F::Newick));
    EXPECT_EQ(SavedFileName(QStringLiteral("n1.txt"), {}), QStringLiteral("n1.txt"));
    // A save that adds an extension of its own keeps the others of its format.
    EXPECT_EQ(SaveExtensionsWith(QStringLiteral(".nex")),
              (QStringList{QStringLiteral(".nex"), QStringLiteral(".nexus")}));
    EXPECT_EQ(SaveExtensionsWith(QStringLiteral(".phy")), QStringList{QStringLiteral(".phy")});
}

// In the real dialog, the question names the file that will be written, and
// that file is the one returned, whatever extension the rule gives it.
TEST(SaveFileDialog, AsksAboutTheFileThatWillBeWritten)
{
    struct Case
    {
        const char *Name;
        QStringList Extensions;
        const char *Question; // empty: the usual question
        const char *Typed;
        QStringList Existing;
        const char *Written;
        const char *Asked; // empty: no question
    };
    const Case cases[] = {
        {"FASTA typed with another extension",
         Of(TSaveFormat::Fasta),
         "",
         "exp.txt",
         {"exp.txt", "exp.txt.fas"},
         "exp.txt.fas",
         "exp.txt.fas already exists.\nDo you want to replace it?"},
        {"FASTA: only the typed name exists",
         Of(TSaveFormat::Fasta),
         "",
         "exp.txt",
         {"exp.txt"},
         "exp.txt.fas",
         ""},
        {"NEXUS extension typed is kept",
         Of(TSaveFormat::Nexus),
         "",
         "a.nex",
         {"a.nex", "a.nexus"},
         "a.nex",
         "a.nex already exists.\nDo you want to replace it?"},
        {"tree session without extension",
         Of(TSaveFormat::TreeSession),
         "The file exists. Overwrite?",
         "tree",
         {"tree", "tree.vtsx"},
         "tree.vtsx",
         "The file exists. Overwrite?\n\ntree.vtsx"},
        {"spreadsheet typed as .xlsx",
         Of(TSaveFormat::Xls),
         "",
         "t.xlsx",
         {"t.xlsx", "t.xlsx.xls"},
         "t.xlsx.xls",
         "t.xlsx.xls already exists.\nDo you want to replace it?"},
        {"name as typed",
         {},
         "",
         "notes.txt",
         {"notes.txt"},
         "notes.txt",
         "notes.txt already exists.\nDo you want to replace it?"},
        {"a new file",
         Of(TSaveFormat::TreeSession),
         "The file exists. Overwrite?",
         "new",
         {},
         "new.vtsx",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        for (const QString &f : c.Existing)
            WriteFileBytes(dir.filePath(f), "old");
        TSaveFileRequest request{QStringLiteral("Save"), dir.path() + QLatin1Char('/'),
                                 QStringLiteral("Files (*.*)")};
        request.Extensions = c.Extensions;
        request.OverwriteQuestion = QLatin1String(c.Question);
        TFixedAnswers answers(TQuestionAnswer::Yes);
        TSaveDialogDriver driver({dir.filePath(QLatin1String(c.Typed))});
        EXPECT_EQ(AskSaveFileName(nullptr, request), dir.filePath(QLatin1String(c.Written)));
        const QStringList asked = answers.Asked + driver.Boxes;
        EXPECT_EQ(asked, *c.Asked ? QStringList{QLatin1String(c.Asked)} : QStringList())
            << asked.join(QLatin1Char('|')).toStdString();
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
    request.Extensions = Of(TSaveFormat::TreeSession);
    request.OverwriteQuestion = QStringLiteral("The file exists. Overwrite?");
    {
        TFixedAnswers answers(TQuestionAnswer::No);
        TSaveDialogDriver driver(
            {dir.filePath(QStringLiteral("tree")), dir.filePath(QStringLiteral("other"))});
        EXPECT_EQ(AskSaveFileName(nullptr, request), dir.filePath(QStringLiteral("other.vtsx")));
        EXPECT_EQ(answers.Asked,
                  QStringList{QStringLiteral("The file exists. Overwrite?\n\ntree.vtsx")});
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

// A proposed name without a folder is offered beside the active data, then in
// the folder last saved to, and typing just a name saves it there: never in
// the program's working folder, which the user cannot see.
TEST(SaveFileDialog, StartsWhereTheUserLastSavedElseBesideTheData)
{
    QTemporaryDir data, other, working;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(working.path());
    SetLastSaveFolder(QString());
    SetActiveDataFileName(data.filePath(QStringLiteral("primates.fas")));
    const auto ask = [](const QString &AProposed, const QString &ATyped, QString &AStarted) {
        TFixedAnswers answers(TQuestionAnswer::Yes);
        TSaveDialogDriver driver({ATyped});
        const QString file = AskSaveFileName(
            nullptr, {QStringLiteral("Save"), AProposed, QStringLiteral("Text (*.txt)")});
        AStarted = driver.Started.value(0);
        return file;
    };
    QString started;
    EXPECT_EQ(ask(QStringLiteral("n1.txt"), QStringLiteral("n1.txt"), started),
              data.filePath(QStringLiteral("n1.txt")));
    EXPECT_EQ(started, data.path() + QStringLiteral("|n1.txt"));
    // The user goes elsewhere: the next save starts there.
    EXPECT_EQ(ask(QString(), other.filePath(QStringLiteral("x.txt")), started),
              other.filePath(QStringLiteral("x.txt")));
    EXPECT_EQ(started, data.path() + QStringLiteral("|"));
    EXPECT_EQ(ask(QStringLiteral("y.txt"), QStringLiteral("y.txt"), started),
              other.filePath(QStringLiteral("y.txt")));
    EXPECT_EQ(started, other.path() + QStringLiteral("|y.txt"));
    // A proposal in a folder that has gone starts there too.
    EXPECT_EQ(
        ask(data.filePath(QStringLiteral("gone/tree.vtsx")), QStringLiteral("tree.vtsx"), started),
        other.filePath(QStringLiteral("tree.vtsx")));
    EXPECT_EQ(started, other.path() + QStringLiteral("|tree.vtsx"));
    // A new run without data starts in the documents folder.
    SetLastSaveFolder(QString());
    SetActiveDataFileName(QString());
    const QString documents = QDir(GetMyDocumentsFolder()).absolutePath();
    EXPECT_EQ(ask(QStringLiteral("z.txt"), QStringLiteral("z.txt"), started),
              QDir(documents).filePath(QStringLiteral("z.txt")));
    EXPECT_EQ(started, documents + QStringLiteral("|z.txt"));
    EXPECT_TRUE(QDir(working.path()).isEmpty());
    QDir::setCurrent(previous);
    SetLastSaveFolder(QString());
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
