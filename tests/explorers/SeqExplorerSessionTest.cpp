// Saving a data session from the sequence data explorer: the offered name,
// the extension rule and the file written.
#include "ExplorerTestSupport.h"

#include "explorers/SeqExplorerFiles.h"
#include "explorers/ui/ExplorerDialogs.h"
#include "foundation/VexaWindowInfo.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

TEST(SeqExplorerSession, NamesGetTheExtensionUnlessItIsExactlyVdsx)
{
    const std::pair<const char *, const char *> cases[] = {{"mydata", "mydata.vdsx"},
                                                           {"mydata.VDSX", "mydata.VDSX.vdsx"},
                                                           {"data.txt", "data.txt.vdsx"},
                                                           {"/a/b.vdsx", "/a/b.vdsx"}};
    for (const auto &[typed, written] : cases)
        EXPECT_EQ(SeqExplorerFiles::WithSessionExtension(typed), written) << typed;
}

TEST(SeqExplorerSession, SaveOffersTheDataFileNameAndWritesTheFile)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("alpha"), "ACGT")
                                 .Taxon(QStringLiteral("beta"), "ACGA"),
                             false);
    QTemporaryDir dir;
    QStringList offered;
    f.Window->AskSessionFileName = [&](const QString &AOffered) {
        offered << AOffered;
        return dir.filePath("mydata.VDSX");
    };
    SetActiveDataFileName(QStringLiteral("/data/primates.fas"));
    f.Action("ActionSaveSession")->trigger();
    EXPECT_EQ(offered, QStringList{"primates.vdsx"});
    EXPECT_TRUE(QFileInfo(dir.filePath("mydata.VDSX.vdsx")).size() > 0)
        << f.Sink.shown.join('\n').toStdString();
    // Data opened from memory: no name is offered; a cancel writes nothing.
    SetActiveDataFileName(QString());
    f.Window->AskSessionFileName = [&](const QString &AOffered) {
        offered << AOffered;
        return QString();
    };
    f.Action("ActionSaveSession")->trigger();
    EXPECT_EQ(offered.last(), "");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// The data menu's commands say what they do when the mouse rests on them.
TEST(SeqExplorerSession, DataCommandsCarryTheirHints)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("alpha"), "ACGT")
                                 .Taxon(QStringLiteral("beta"), "ACGA"),
                             false);
    const struct
    {
        const char *Action, *Hint;
    } hints[] = {{"ActionSaveSession", "Save the current data to a VEXA session file"},
                 {"ActionEditGroups", "Edit/Select taxa groups"},
                 {"ActionFindSeqName", "Find sequence by name"}};
    for (const auto &h : hints)
        EXPECT_EQ(f.Action(h.Action)->toolTip(), h.Hint) << h.Action;
}

// The session's save dialog lists its file kind in the dialog's own form, not
// as the raw "caption|patterns" text.
TEST(SeqExplorerSession, TheSaveDialogShowsItsFilterAsAFileKind)
{
    QTemporaryDir dir;
    QStringList filters;
    QTimer::singleShot(0, [&filters] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        dialog->reject();
    });
    EXPECT_EQ(AskDataSessionFileName(nullptr, dir.path(), QStringLiteral("data.vdsx")), QString());
    EXPECT_EQ(filters, QStringList{"VEXA Session file (*.vdsx *.vex)"});
}
