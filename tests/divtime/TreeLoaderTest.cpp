// The wizard's tree step: a chosen Newick file read into the record, its
// text kept, a tree with extra taxa settled by the resolver, and every
// failure told as text.
#include "TestFiles.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/TreeLoader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the file dialog: it hands back Answer and keeps the title, extension and filter of
// the latest call, so a test can compare them after the load. A null Answer plays the user
// cancelling. The filter index and start directory are not recorded.
class TScriptedDialog : public ITreeFileDialog
{
public:
    QString Answer;
    QString Title, Ext, Filter;
    QString GetOpenFileName(const QString &ATitle, const QString &ADefaultExt,
                            const QString &AFilter, int, const QString &) override
    {
        Title = ATitle;
        Ext = ADefaultExt;
        Filter = AFilter;
        return Answer;
    }
};

// googletest builds a new fixture for each test, so directory, dialog and record start fresh. The
// directory goes with the fixture, and paths from Write are good only within the test that made
// them.
class TreeLoader : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a directory to write to.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Write(const char *AName, const char *AText)
    {
        const QString path = FDir.filePath(QString::fromLatin1(AName));
        WriteFileBytes(path, QByteArray(AText));
        return path;
    }
    // A record over the data's taxa, of which AUsed take part.
    void SetTaxa(const QStringList &AData, const QStringList &AUsed)
    {
        // Replaces both taxon lists but leaves UserTreeFile and the tree list alone, so a second
        // call within one test still sees the results of the earlier load.
        FInfo.MyTaxaNames = std::make_unique<QStringList>(AData);
        FInfo.MyUsedOtuInfos.clear();
        for (const QString &name : AUsed) {
            TOtuInfo otu;
            otu.Name = name;
            FInfo.MyUsedOtuInfos.push_back(otu);
        }
    }
    QTemporaryDir FDir;
    TScriptedDialog FDialog;
    TAnalysisInfo FInfo;
};

// A resolver for trees that need none.
TUserTreeResolver NotAsked()
{
    // ADD_FAILURE marks the test failed without returning, which a lambda with a bool result
    // needs; the fatal ASSERT macros would not compile here. The false then makes the load end as
    // refused.
    return [](TAnalysisInfo &, const QString &) {
        ADD_FAILURE() << "the resolver was asked";
        return false;
    };
}

} // namespace

TEST_F(TreeLoader, FailuresEndAsMessages)
{
    SetTaxa({"a", "b", "c"}, {"a", "b", "c"});
    struct TCase
    {
        const char *what;
        QString file;
        QString messages;
    };
    const QString oh = QStringLiteral("Oh no! An error has occurred: ");
    // "((a,b),c;" lacks a closing bracket, while "((a,b),z);" is well formed but names z, which is
    // not among a, b and c. Both end in the same text, so the message has to mention format and
    // names alike.
    const TCase cases[] = {
        {"cancelled", QString(), QStringLiteral("No tree file specified\r\n")},
        {"missing", FDir.filePath(QStringLiteral("gone.nwk")),
         oh + QStringLiteral("The specified tree file does not exist\r\n")},
        {"not a tree", Write("bad.nwk", "((a,b),c;"),
         oh + QStringLiteral("Failed to load the tree file. Please check that the file is "
                             "formatted correctly and taxa "
                             "names match those in the sequence data\r\n")},
        {"unknown taxon", Write("other.nwk", "((a,b),z);"),
         oh + QStringLiteral("Failed to load the tree file. Please check that the file is "
                             "formatted correctly and taxa "
                             "names match those in the sequence data\r\n")},
    };
    // One record passes through all the cases, so the UserTreeFile check also shows that no failed
    // attempt leaves a file name behind for the next. The loader is new each time, which keeps the
    // messages of one case out of another.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        FDialog.Answer = c.file;
        TGuiTreeLoader loader(FDialog, NotAsked());
        EXPECT_FALSE(loader.LoadUserTree(FInfo));
        EXPECT_EQ(loader.GetMessages(), c.messages);
        EXPECT_TRUE(FInfo.UserTreeFile.isEmpty());
    }
    // The dialog holds the arguments of the last call, the one for the unknown taxon.
    EXPECT_EQ(FDialog.Title, QStringLiteral("Please select the newick tree file to load"));
    EXPECT_EQ(FDialog.Ext, QStringLiteral("NWK"));
    EXPECT_EQ(FDialog.Filter, QStringLiteral("Newick Files|*.nwk;*.tre|All Files|*.*"));

    // Without data names only the format is blamed.
    TAnalysisInfo bare;
    FDialog.Answer = Write("bad2.nwk", "((a,b),c;");
    TGuiTreeLoader loader(FDialog, NotAsked());
    EXPECT_FALSE(loader.LoadUserTree(bare));
    EXPECT_EQ(loader.GetMessages(),
              oh + QStringLiteral("Failed to load the tree file. Please check that the file is "
                                  "formatted correctly\r\n"));
}

TEST_F(TreeLoader, ATreeOverTheUsedTaxaIsLoadedAsItIs)
{
    SetTaxa({"a", "b", "c", "d"}, {"a", "b", "c", "d"});
    // The file lists the taxa as d, b, a, c, so the OTUNames check below would fail if numbering
    // followed the file instead of the data.
    FDialog.Answer = Write("four.tre", "((d:0.4,b:0.2)90:0.1,(a:0.1,c:0.3):0.2);");
    TGuiTreeLoader loader(FDialog, NotAsked());
    ASSERT_TRUE(loader.LoadUserTree(FInfo)) << loader.GetMessages().toStdString();
    EXPECT_EQ(loader.GetMessages(), QString());
    EXPECT_EQ(FInfo.UserTreeFile, FDialog.Answer);
    ASSERT_TRUE(FInfo.MyOriTreeList());
    EXPECT_EQ(FInfo.MyOriTreeList()->NoOfOTUs(), 4);
    // Taxa are numbered as in the data.
    EXPECT_EQ(FInfo.MyOriTreeList()->OTUNames, QStringList({"a", "b", "c", "d"}));
    // The file says d:0.4, so the kept text is written out anew with eight decimals and is not a
    // copy of the file's.
    EXPECT_TRUE(FInfo.UserTreeNewick.contains(QStringLiteral("d:0.40000000")));
}

TEST_F(TreeLoader, ExtraTaxaAreSettledByTheResolverAndLabelsLostWithANote)
{
    // b is in the data but not used, and the file below has it. That one extra taxon is what
    // brings in the resolver.
    SetTaxa({"a", "b", "c", "d", "e"}, {"a", "c", "d", "e"});
    FDialog.Answer = Write("five.nwk", "(((a:1,b:2)'x':1,c:3)'y':1,(d:1,e:1)'z':2);");
    // As the topology editor does: the tree over the used taxa, here also
    // without e, which then leaves the analysis.
    QString askedFor;
    TGuiTreeLoader loader(FDialog, [&askedFor](TAnalysisInfo &AInfo, const QString &AFile) {
        askedFor = AFile;
        // Lengths are as pruning leaves them: without b, a's branch takes in its parent's, 1 + 1 =
        // 2; without e, d gets 1 + 2 = 3. The loader builds its tree from this text once the
        // resolver returns true.
        AInfo.UserTreeNewick = QStringLiteral("((a:2,c:3):1,d:3);");
        // e is last in the used list, so dropping the last entry leaves a, c and d, the same taxa
        // as in the new tree.
        AInfo.MyUsedOtuInfos.pop_back();
        return true;
    });
    ASSERT_TRUE(loader.LoadUserTree(FInfo)) << loader.GetMessages().toStdString();
    EXPECT_EQ(askedFor, FDialog.Answer);
    EXPECT_EQ(loader.GetMessages(),
              QStringLiteral("Note - Unused taxa were pruned from the tree. During this process, "
                             "all internal node labels in the tree were lost\r\n"));
    EXPECT_EQ(FInfo.UserTreeFile, FDialog.Answer);
    TTreeList &trees = *FInfo.MyOriTreeList();
    ASSERT_EQ(trees.NoOfOTUs(), 3);
    EXPECT_EQ(trees.OTUNames, QStringList({"a", "c", "d"}));
    // Branch 0 belongs to the first taxon, a. Its 2.0 comes from the resolver's text; the file
    // gave it 1.
    EXPECT_DOUBLE_EQ(trees.Items(0)->BLen(0), 2.0);

    // A tree over some of the data's taxa, none unused: no pruning, no note.
    SetTaxa({"a", "b", "c", "d", "e"}, {"b", "c", "e"});
    // a and d are missing from this tree but are not used either, so a tree smaller than the data
    // needs no resolver by itself.
    FDialog.Answer = Write("three.nwk", "((e:1,b:1):1,c:1);");
    TGuiTreeLoader subset(FDialog, NotAsked());
    EXPECT_TRUE(subset.LoadUserTree(FInfo)) << subset.GetMessages().toStdString();
    EXPECT_EQ(subset.GetMessages(), QString());
}

TEST_F(TreeLoader, ARefusedResolutionFails)
{
    SetTaxa({"a", "b", "c", "d"}, {"a", "b", "c"});
    // d is not among the used taxa, so the resolver is asked. File and names are otherwise in
    // order, which leaves its false as the reason for the failure.
    FDialog.Answer = Write("four.nwk", "((a,b),(c,d));");
    TGuiTreeLoader loader(FDialog, [](TAnalysisInfo &, const QString &) { return false; });
    EXPECT_FALSE(loader.LoadUserTree(FInfo));
    EXPECT_EQ(loader.GetMessages(),
              QStringLiteral("Oh no! An error has occurred: failed to parse tree file\r\n"));
    EXPECT_TRUE(FInfo.UserTreeFile.isEmpty());
}
