/*
 * Checks how TGroupInfo turns "taxon=group" lines into group names and outgroup flags on a tree
 * list, on taxon records, or on both. Each test gets a fresh fixture with two five-leaf trees and
 * three records, builds a TGroupInfo over one or both, and changes the groups through it. Results
 * are read from the trees and records themselves, so a change that reaches one side but not the
 * other shows up. Taxa are addressed by zero-based index in the order Alpha, Beta, Gamma, Delta,
 * Eps.
 */
#include "datamodel/GroupInfo.h"
#include "TreeTestSupport.h"
#include "datamodel/OtuInfo.h"
#include "foundation/ErrorMessages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Groups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTrees.ImportFromNewick(
            QStringLiteral(
                "((Alpha,Beta),(Gamma,(Delta,Eps)));((Alpha,Gamma),(Beta,(Delta,Eps)));"),
            nullptr, false));
        // Three of the trees' five taxa get a record, so indices 3 and 4 have a flag in the trees
        // but no TOtuInfo.
        for (const char *name : {"Alpha", "Beta", "Gamma"}) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Name = QString::fromUtf8(name);
            FTaxa.push_back(otu.get());
            FOwned.push_back(std::move(otu));
        }
    }
    bool MarkedInEveryTree(int ATaxon) const
    {
        for (int t = 0; t < FTrees.NoOfTrees(); ++t)
            if (!FTrees.Items(t)->IsOutgroupMember(ATaxon))
                return false;
        return true;
    }
    TTreeList FTrees;
    std::vector<std::unique_ptr<TOtuInfo>> FOwned;
    // Points into FOwned, which keeps the records alive.
    std::vector<TOtuInfo *> FTaxa;
};

TEST_F(Groups, GroupsFileAssignsWhatItCanAndReportsTheRest)
{
    struct Case
    {
        const char *name;
        QStringList lines;
        const char *rejected; // empty: accepted whole
        std::vector<int> outgroup;
        QStringList groupLines;
    };
    const std::vector<Case> cases = {
        {"plain",
         {"Alpha=outgroup", "Beta=ingroup", "Gamma=ingroup"},
         "",
         {0},
         {"Alpha=outgroup", "Beta=ingroup", "Gamma=ingroup"}},
        {"letter case of names and groups",
         {"alpha=OutGroup", "DELTA=x"},
         "",
         {0},
         {"Alpha=OutGroup", "Delta=x"}},
        {"stray blanks and blank lines",
         {"  Beta =  outgroup ", "", "   ", "Eps=outgroup"},
         "",
         {1, 4},
         {"Beta=outgroup", "Eps=outgroup"}},
        {"unknown taxa and lines without =",
         {"Alpha=outgroup", "Zeta=outgroup", "Gamma", "Eps=outgroup"},
         "invalid taxon name in groups file: Zeta=outgroup, Gamma",
         {0, 4},
         {"Alpha=outgroup", "Eps=outgroup"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TGroupInfo groups(&FTrees);
        // No case puts Delta in the outgroup, so a load that kept old flags would fail at t = 3.
        FTrees.SetIsOutgroupMember(3, true); // cleared by every load
        QString error;
        try {
            groups.LoadFromLines(c.lines);
        } catch (const EVexaError &E) {
            error = E.message();
        }
        // The usable lines take effect even when the load throws: the last case reports Zeta and
        // Gamma yet still marks 0 and 4.
        EXPECT_EQ(error, QString::fromUtf8(c.rejected));
        for (int t = 0; t < FTrees.NoOfOTUs(); ++t) {
            const bool expected =
                std::find(c.outgroup.begin(), c.outgroup.end(), t) != c.outgroup.end();
            EXPECT_EQ(MarkedInEveryTree(t), expected) << t;
            EXPECT_EQ(groups.IsOutgroupMember(t), expected) << t;
        }
        // The stored lines take the taxon's spelling from the trees ("alpha" becomes "Alpha") and
        // keep the group's spelling from the input.
        EXPECT_EQ(groups.GroupNames(), c.groupLines);
    }
}

TEST_F(Groups, GroupsFileFromDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("groups.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Without QIODevice::Text the CR LF pairs reach the disk as written; a CR left on the group
    // would keep it from matching "outgroup".
    f.write("Gamma=outgroup\r\nDelta=outgroup\r\n");
    f.close();
    TGroupInfo groups(&FTrees);
    groups.LoadFromFile(path);
    EXPECT_TRUE(MarkedInEveryTree(2));
    EXPECT_TRUE(MarkedInEveryTree(3));
    EXPECT_FALSE(MarkedInEveryTree(0));
    EXPECT_THROW(groups.LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))), EVexaError);
}

TEST_F(Groups, OutgroupLinesFollowTheFlags)
{
    TGroupInfo groups;
    groups.SetTaxaList(&FTaxa);
    EXPECT_EQ(groups.Count(), 3);
    groups.SetGroupNames({"alpha=Apes", "Beta=OUTGROUP"});
    EXPECT_EQ(FTaxa[0]->GroupName, QStringLiteral("Apes"));
    EXPECT_TRUE(FTaxa[1]->IsOutgroup);
    EXPECT_TRUE(groups.IsOutgroupMember(1));
    // Three records give indices 0 to 2; an index on either side of that range answers false.
    EXPECT_FALSE(groups.IsOutgroupMember(3));
    EXPECT_FALSE(groups.IsOutgroupMember(-1));

    // A flagged taxon without a line gets one; a cleared one loses its line.
    groups.SetIsOutgroupMember(2, true);
    EXPECT_EQ(FTaxa[2]->GroupName, QStringLiteral("outgroup"));
    groups.SetIsOutgroupMember(1, false);
    EXPECT_EQ(FTaxa[1]->GroupName, QString());
    // Here the line keeps the caller's spelling "alpha", unlike lines loaded against the trees.
    EXPECT_EQ(groups.GetTaxaGroupsList(), QStringList({"alpha=Apes", "Gamma=outgroup"}));
    std::vector<bool> flags;
    groups.GetOutgroupFlags(flags);
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true}));

    try {
        groups.SetGroupNames({});
        FAIL();
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(), QStringLiteral("Cannot set group names from empty list"));
    }
    // The refused call leaves the two earlier lines in place.
    EXPECT_EQ(groups.GroupNames().size(), 2);

    groups.SetOutgroupTaxa({" Alpha "});
    EXPECT_TRUE(FTaxa[0]->IsOutgroup);
    // SetOutgroupTaxa replaces the outgroup instead of adding to it, so Gamma, flagged above, is
    // cleared.
    EXPECT_FALSE(FTaxa[2]->IsOutgroup);
    groups.ClearOutgroup();
    EXPECT_FALSE(FTaxa[0]->IsOutgroup);
    // Clearing leaves the name empty; the earlier "Apes" does not come back.
    EXPECT_EQ(FTaxa[0]->GroupName, QString());
}

TEST_F(Groups, TreesAndTaxaKeptInStep)
{
    TGroupInfo groups(&FTrees);
    groups.SetTaxaList(&FTaxa);
    // With both sources set, the count follows the five tree leaves, not the three records.
    EXPECT_EQ(groups.Count(), 5);
    groups.SetGroupNames({"Delta=outgroup", "Eps=outgroup"});
    EXPECT_TRUE(MarkedInEveryTree(3));
    EXPECT_TRUE(MarkedInEveryTree(4));
    groups.SetIsOutgroupMember(0, true);
    EXPECT_TRUE(MarkedInEveryTree(0));
    EXPECT_TRUE(FTaxa[0]->IsOutgroup);

    FTaxa[0]->IsOutgroup = false;
    FTaxa[1]->IsOutgroup = true;
    // The records are the source here: index 3 has none, so it loses both its mark and its line.
    groups.MarkOutgroupFromOtuInfos();
    EXPECT_FALSE(MarkedInEveryTree(0));
    EXPECT_TRUE(MarkedInEveryTree(1));
    EXPECT_FALSE(MarkedInEveryTree(3));
    EXPECT_EQ(groups.GroupNames(), QStringList({"Beta=outgroup"}));

    TGroupInfo copy;
    copy.Assign(groups);
    ASSERT_NE(copy.TreeList(), nullptr);
    EXPECT_NE(copy.TreeList(), &FTrees);
    EXPECT_EQ(copy.TreeList()->NoOfTrees(), 2);
    // Assign duplicates the trees but shares the taxon list pointer, so marking Gamma in the copy
    // leaves FTrees unchanged.
    EXPECT_EQ(copy.TaxaList(), &FTaxa);
    copy.SetIsOutgroupMember(2, true);
    EXPECT_FALSE(FTrees.Items(0)->IsOutgroupMember(2));
    TGroupInfo noTrees;
    copy.Assign(noTrees);
    EXPECT_EQ(copy.TreeList(), nullptr);
}

} // namespace
