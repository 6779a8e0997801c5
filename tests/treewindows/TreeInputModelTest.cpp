// The tree input window's model: name matching, hand mapping, the random
// trees (read by ape, tests/data/treeinput/make_references.sh), OK and the
// refusals that must leave the tree and the map as they were.
#include "ErrorMessageOf.h"
#include "ReferenceTable.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "treewindows/TreeInputModel.h"

#include <QFile>
#include <QTime>
#include <gtest/gtest.h>
#include <random>

namespace {

// VEXA_TEST_DATA_DIR has to expand to a string literal: it is joined to "/treeinput/" at compile
// time.
QString InputPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/treeinput/") + AName;
}

// "data=tree" for every data name, in data order.
QStringList MapLines(const TTreeInputModel &AModel)
{
    QStringList lines;
    for (const auto &[d, t] : AModel.DataNameMap())
        lines << d + QLatin1Char('=') + t;
    return lines;
}

// "tree>mapped" for the taxa in tree order, where MapLines follows data order. Taxa are numbered
// from 1 to NoOfOTUs() inclusive. A taxon without a data name shows the mark instead, as in
// "X><unmapped>".
QStringList MappedNames(const TTreeInputModel &AModel)
{
    QStringList names;
    for (int t = 1; t <= AModel.Tree().NoOfOTUs(); ++t)
        names << AModel.Tree().Node[t]->Name + QLatin1Char('>') + AModel.Tree().Node[t]->MappedName;
    return names;
}

std::function<quint32(quint32)> Seeded(unsigned ASeed)
{
    // The engine is held by a shared pointer, so copies of the returned function draw from one
    // sequence and don't each start again. The standard fixes the output of mt19937 for a given
    // seed, which lets the drawn trees be compared with committed text. AUpper must be above zero
    // because of the modulo.
    auto rng = std::make_shared<std::mt19937>(ASeed);
    return [rng](quint32 AUpper) { return quint32((*rng)() % AUpper); };
}

} // namespace

// Reading a tree is what runs the matching, so the data names are set first. Case, blanks and
// punctuation don't count: a_b and ab both come down to the taxon AB, which is a refusal and not a
// choice of one of them. A name such as α would have nothing left after that stripping, so it is
// compared whole, still without regard to case.
TEST(TreeInputModel, AutomaticMatchingTable)
{
    struct TCase
    {
        const char *Name;
        QStringList Data;
        const char *Tree;
        QStringList Map;   // data=tree after matching
        QStringList Taxa;  // tree>mapped for every taxon
        // A null Error means the tree must be accepted. When it is set, Map and Taxa are left
        // empty and aren't looked at.
        const char *Error; // or the message raised
    } cases[] = {
        {"exact",
         {"A", "B", "C"},
         "((A,B),C);",
         {"A=A", "B=B", "C=C"},
         {"A>A", "B>B", "C>C"},
         nullptr},
        {"blanks underscores punctuation and case",
         {"HomoSapiens", "Pan-troglodytes", "gorilla"},
         "((Homo_sapiens,'PAN troglodytes'),Gorilla);",
         {"HomoSapiens=Homo sapiens", "Pan-troglodytes=PAN troglodytes", "gorilla=Gorilla"},
         {"Homo sapiens>HomoSapiens", "PAN troglodytes>Pan-troglodytes", "Gorilla>gorilla"},
         nullptr},
        {"tree taxon matching nothing",
         {"A", "B"},
         "((A,B),X);",
         {"A=A", "B=B"},
         {"A>A", "B>B", "X><unmapped>"},
         nullptr},
        {"data name matching nothing",
         {"A", "B", "Q"},
         "((A,B),C);",
         {"A=A", "B=B", "Q="},
         {"A>A", "B>B", "C><unmapped>"},
         nullptr},
        {"two data names for one taxon",
         {"A", "a_b", "ab"},
         "((A,AB),C);",
         {},
         {},
         "Duplicate names found: ab"},
        {"names with no plain letters or digits compared whole",
         {"α", "Β", "γ"},
         "((Α,β),γ);",
         {"α=Α", "Β=β", "γ=γ"},
         {"Α>α", "β>Β", "γ>γ"},
         nullptr},
        {"one data name for two taxa",
         {"A", "B1"},
         "((A,B_1),B.1);",
         {},
         {},
         "Duplicate names found: B1"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeInputModel model;
        model.SetActiveDataNames(c.Data);
        // The text is decoded as UTF-8 because one row has Greek names. ErrorMessageOf gives "<no
        // error>" when the call raises nothing, so both outcomes can be compared as strings.
        const QString error = ErrorMessageOf([&] { model.ReadNewick(QString::fromUtf8(c.Tree)); });
        if (c.Error) {
            EXPECT_EQ(error, QLatin1String(c.Error));
            // Nothing of the refused tree is kept.
            EXPECT_FALSE(model.HasTree());
            for (const auto &[d, t] : model.DataNameMap())
                EXPECT_TRUE(t.isEmpty());
            // Without a tree there are no taxa to compare, so the checks below are for accepted
            // trees only.
            continue;
        }
        EXPECT_EQ(error, QStringLiteral("<no error>"));
        EXPECT_EQ(MapLines(model), c.Map);
        EXPECT_EQ(MappedNames(model), c.Taxa);
        // The highlight has to agree with the mapping in both directions: set on a taxon that is
        // unmapped and clear on one that holds a data name.
        for (int t = 1; t <= model.Tree().NoOfOTUs(); ++t)
            EXPECT_EQ(model.Tree().Node[t]->Highlighted,
                      model.Tree().Node[t]->MappedName == TTreeInputModel::UnmappedMark);
    }
}

TEST(TreeInputModel, HandMappingMovesANameAndUnmappedTaxaAreLeftOut)
{
    TTreeInputModel model;
    model.SetActiveDataNames({"A", "B", "C", "D"});
    model.ReadNewick(QStringLiteral("(((A,B),X),(Y,D));"));
    // The starting point for the steps below: C has no counterpart in the tree, and the taxa X and
    // Y have none in the data. An assert is used since the later expectations build on this map.
    ASSERT_EQ(MapLines(model), QStringList({"A=A", "B=B", "C=", "D=D"}));
    // C onto X, then onto Y: X is left unmapped.
    model.AssignDataName(QStringLiteral("C"), QStringLiteral("X"));
    EXPECT_EQ(model.TreeNameOfData(QStringLiteral("C")), QStringLiteral("X"));
    // A data name belongs to one taxon at most, so giving C to Y has to take it away from X as
    // well as fill in Y.
    model.AssignDataName(QStringLiteral("C"), QStringLiteral("Y"));
    EXPECT_EQ(MappedNames(model), QStringList({"A>A", "B>B", "X><unmapped>", "Y>C", "D>D"}));
    EXPECT_EQ(MapLines(model), QStringList({"A=A", "B=B", "C=Y", "D=D"}));
    // A taken by another data name: A's row loses it.
    model.AssignDataName(QStringLiteral("B"), QStringLiteral("A"));
    EXPECT_EQ(MapLines(model), QStringList({"A=", "B=A", "C=Y", "D=D"}));
    // The other half of the same move: data name B has left the taxon B for the taxon A, so the
    // taxon B now has nothing. Both sides of the map must change together.
    EXPECT_EQ(model.Tree().GetMappedName(model.TaxonOfTreeName(QStringLiteral("B"))),
              TTreeInputModel::UnmappedMark);
    // Unknown names change nothing.
    model.AssignDataName(QStringLiteral("nobody"), QStringLiteral("D"));
    // Here the data name is known and the taxon isn't. D must keep its old taxon, so the target
    // has to be looked up before the old link is cut.
    model.AssignDataName(QStringLiteral("D"), QStringLiteral("nothing"));
    EXPECT_EQ(MapLines(model), QStringList({"A=", "B=A", "C=Y", "D=D"}));
    model.UnmapTreeName(QStringLiteral("D"));
    EXPECT_EQ(MapLines(model), QStringList({"A=", "B=A", "C=Y", "D="}));

    // The two names counted are A, which lost its taxon to B, and D, which was unmapped by hand.
    // Taxa without a data name, such as X, don't enter into this count.
    EXPECT_EQ(model.OkQuestion(),
              QStringLiteral("2 names in the active data are not included in the tree. "
                             "Continue without using sequence data for those names?"));
    model.CollectUnmappedDataNames();
    EXPECT_EQ(model.UnmappedDataNames(), QStringList({"A", "D"}));
    // Taken before GetNewickTree, which removes the unmapped taxa from the model's own tree and
    // not just from the text it returns.
    const int taxa = model.Tree().NoOfOTUs();
    const QString newick = model.GetNewickTree();
    EXPECT_TRUE(model.TreeChanged);
    // The text is read back to see which names it carries. Of the taxa A, B, X, Y and D only A and
    // Y still have data names, and they are written under those names: A as B, and Y as C.
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(newick, nullptr, false));
    QStringList names = list.OTUNames;
    // Sorted so that the check is about which names are there and not about their order in the
    // tree.
    names.sort();
    EXPECT_EQ(names, QStringList({"B", "C"}));
    // Removed as one edit: one undo brings every taxon back.
    model.Tree().Undo();
    EXPECT_EQ(model.Tree().NoOfOTUs(), taxa);
}

TEST(TreeInputModel, OkQuestionAndTheFileNameHandedBack)
{
    TTreeInputModel model;
    model.SetActiveDataNames({"A", "B", "C"});
    model.ReadNewick(QStringLiteral("((A,B),C);"));
    EXPECT_TRUE(model.AllTaxaMapped());
    // An empty question means there is nothing to ask: every data name has its taxon.
    EXPECT_EQ(model.OkQuestion(), QString());
    model.UnmapTreeName(QStringLiteral("C"));
    EXPECT_EQ(model.OkQuestion(),
              QStringLiteral("1 name in the active data is not included in the tree. "
                             "Continue without using sequence data for that name?"));
    // Both the "::" part with its number and the " (edited)" mark are cut off, alone or together:
    // "/d/tree.nwk::2 (edited)" becomes "/d/tree.nwk". A name with neither comes back as it is.
    struct
    {
        const char *In, *Out;
    } names[] = {{"/d/tree.nwk", "/d/tree.nwk"},
                 {"/d/tree.nwk (edited)", "/d/tree.nwk"},
                 {"/d/tree.nwk::2 (edited)", "/d/tree.nwk"},
                 {"Randomly Generated Tree::1", "Randomly Generated Tree"}};
    for (const auto &n : names)
        EXPECT_EQ(TTreeInputModel::CleanTreeFileName(QLatin1String(n.In)), QLatin1String(n.Out))
            << n.In;
}

TEST(TreeInputModel, BadNewickAndTooSmallTreesLeaveTheTreeAndMapAlone)
{
    TTreeInputModel model;
    model.SetActiveDataNames({"A", "B", "C"});
    model.TreeFileName = QStringLiteral("first.nwk");
    model.ReadNewick(QStringLiteral("((A,B),C);"));
    // Unmapping C by hand makes the map differ from what automatic matching would give. If a
    // refused tree caused the names to be matched again, C would come back as "C=C" and the
    // comparison below would show it.
    model.UnmapTreeName(QStringLiteral("C"));
    const QStringList map = MapLines(model);
    const QStringList taxa = MappedNames(model);
    // Two texts that lack a closing parenthesis, an empty one, and one that is well formed but has
    // a single taxon. The same model takes them in turn, so damage from one would also show in the
    // next.
    for (const char *bad : {"((A,B),C;", "((A,B),(C,D);", "", "(A);"}) {
        SCOPED_TRACE(bad);
        const QString error = ErrorMessageOf([&] { model.ReadNewick(QLatin1String(bad)); });
        // Only the start of the message is fixed here; what follows it may differ with the kind of
        // mistake.
        EXPECT_TRUE(
            error.startsWith(QStringLiteral("There was an error reading in the newick tree.")))
            << error.toStdString();
        EXPECT_EQ(MapLines(model), map);
        EXPECT_EQ(MappedNames(model), taxa);
        EXPECT_EQ(model.TreeFileName, QStringLiteral("first.nwk"));
    }
    // The text is the one accepted above, so it is the lack of data names alone that gets it
    // refused.
    TTreeInputModel empty;
    EXPECT_EQ(ErrorMessageOf([&] { empty.ReadNewick(QStringLiteral("((A,B),C);")); }),
              QStringLiteral("Empty list of active data names"));
    EXPECT_FALSE(empty.HasTree());
}

TEST(TreeInputModel, RandomTreesMatchCommittedTextThatApeReadsAsBinary)
{
    // Starts at two taxa, the smallest tree, and each size also serves as the seed. The order
    // matters: the lines of random.nwk and the rows of random.ref are matched to these sizes by
    // position.
    const int sizes[] = {2, 3, 5, 8, 17, 100, 1000};
    QStringList texts;
    for (int n : sizes) {
        TTreeInputModel model;
        // In this mode a tree can be made without active data names, and none are set here. For
        // the same reason the text is taken with the tree's own names further down.
        model.TopologyEditorMode = true;
        model.NewTree(n, Seeded(unsigned(n)));
        ASSERT_EQ(model.Tree().NoOfOTUs(), n);
        EXPECT_EQ(model.TreeFileName, TTreeInputModel::RandomTreeName);
        texts << model.GetNewickTreeWithTreeNames();
    }
    const QString path = InputPath(QStringLiteral("random.nwk"));
    // With the variable set, the run writes the committed file afresh before comparing, so the
    // text comparison then agrees with itself. The verdicts in random.ref belong to the earlier
    // text and have to be made again along with it.
    if (qEnvironmentVariableIsSet("VEXA_WRITE_RANDOM_TREES")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write((texts.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    // The file written above is closed by now, since its QFile ends with the block, so its
    // contents are on hand for reading. The newline at the end would give an empty last part,
    // which the split below leaves out.
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), texts);
    const auto verdicts = ReadReferenceTable(QStringLiteral("treeinput/random.ref"), 3);
    // An assert, because the loop uses the row number as an index into sizes. In a row, field 1 is
    // the verdict on the tree being binary and field 2 the number of taxa.
    ASSERT_EQ(verdicts.size(), std::size(sizes));
    for (size_t i = 0; i < verdicts.size(); ++i) {
        EXPECT_EQ(verdicts[i][1], QStringLiteral("TRUE")) << i;
        EXPECT_EQ(verdicts[i][2].toInt(), sizes[i]) << i;
    }
}

TEST(TreeInputModel, RandomTreeNamesComeFromTheDataThenTaxonNumbers)
{
    TTreeInputModel model;
    model.SetActiveDataNames({"a", "b", "c", "d", "e"});
    // Asking for more names than the data has fills up with numbered ones. The number is the place
    // in the list, so after five data names the first is "Taxon 6" and not "Taxon 1".
    EXPECT_EQ(model.RandomTreeNames(7),
              QStringList({"a", "b", "c", "d", "e", "Taxon 6", "Taxon 7"}));
    // From scratch: the first two data names; from the data: all five.
    model.NewTree(2, Seeded(1));
    EXPECT_EQ(model.Tree().TreeNames(), QStringList({"a", "b"}));
    EXPECT_EQ(MapLines(model), QStringList({"a=a", "b=b", "c=", "d=", "e="}));
    // Zero stands for as many taxa as there are data names, here five.
    model.NewTree(0, Seeded(1));
    EXPECT_EQ(model.Tree().NoOfOTUs(), 5);
    EXPECT_TRUE(model.AllTaxaMapped());
    // Every node is used once: a complete binary tree.
    const auto tree = TTreeInputModel::RandomTopology(9, Seeded(3));
    // Nine taxa take the numbers 0 to 8 and the eight inner nodes 9 to 16, which makes 17.
    // Counting how often each one appears as a child shows whether the links form one tree.
    std::vector<int> used(17, 0);
    for (int k = 0; k < 8; ++k) {
        ++used[size_t(tree->NodeArray(k).des1)];
        ++used[size_t(tree->NodeArray(k).des2)];
    }
    // Eight inner nodes with two children give 16 links, so 16 nodes are used exactly once and one
    // is left over. That one is node 16, the root, which is nobody's child.
    EXPECT_EQ(std::count(used.begin(), used.end(), 1), 16);
    EXPECT_EQ(used[16], 0);
}

TEST(TreeInputModel, AddedAndRemovedTaxaKeepTheMapInStep)
{
    TTreeInputModel model;
    model.SetActiveDataNames({"A", "B", "C", "D"});
    model.ReadNewick(QStringLiteral("((A,B),C);"));
    // D dropped on C's branch becomes a user-added taxon mapped to D.
    model.Tree().FocusOnBranch(model.TaxonOfTreeName(QStringLiteral("C")));
    // The new taxon goes onto the branch in focus, so the focus has to be set before this call.
    // The taxon gets a made-up tree name, and D is linked to it as its data name.
    model.AddDataNameOnBranch(QStringLiteral("D"));
    EXPECT_EQ(model.TreeNameOfData(QStringLiteral("D")), QStringLiteral("<user added>-0"));
    EXPECT_TRUE(model.AllTaxaMapped());
    // D now has a taxon, so adding it a second time would put one data name on two taxa.
    EXPECT_EQ(
        ErrorMessageOf([&] { model.AddDataNameOnBranch(QStringLiteral("D")); }),
        QStringLiteral("Sorry, you may not add this OTU since it already has an association."));
    // A new node is unmapped until a name is given to it.
    model.AddNewNode();
    EXPECT_EQ(model.Tree().TreeNames().last(), QStringLiteral("New Node 1"));
    EXPECT_EQ(model.Tree().MappedNames().last(), TTreeInputModel::UnmappedMark);
    // Removing the name-focused taxon A frees data name A.
    model.Tree().NameFocusedIndex = model.TaxonOfTreeName(QStringLiteral("A"));
    ASSERT_TRUE(model.RemoveFocusedOTU());
    // Taxa count from 1, so 0 says that no taxon has this name.
    EXPECT_EQ(model.TaxonOfTreeName(QStringLiteral("A")), 0);
    // Removing a taxon may shift the numbers of those after it, yet the other rows must still name
    // their own taxa. The new node has no row, as it never received a data name.
    EXPECT_EQ(MapLines(model), QStringList({"A=", "B=B", "C=C", "D=<user added>-0"}));
}

// Both switches are needed for a near match. Alpa is one letter short of Alpha and Gamm one short
// of Gamma; with either switch off they stay unmapped, while the exact Beta is matched in all
// three cases. In 'A-l-p-h' the hyphens are dropped first, which leaves it one letter away from
// Alpha too.
TEST(TreeInputModel, NearestDataNamesInDeveloperModeOnly)
{
    struct TCase
    {
        const char *Name;
        bool Developer, Nearest;
        QStringList Data;
        const char *Tree;
        QStringList Taxa; // tree>mapped for every taxon
    } cases[] = {
        {"developer and nearest names",
         true,
         true,
         {"Alpha", "Beta", "Gamma"},
         "((Alpa,Beta),Gamm);",
         {"Alpa>Alpha", "Beta>Beta", "Gamm>Gamma"}},
        {"developer without nearest names",
         true,
         false,
         {"Alpha", "Beta", "Gamma"},
         "((Alpa,Beta),Gamm);",
         {"Alpa><unmapped>", "Beta>Beta", "Gamm><unmapped>"}},
        {"nearest names outside developer mode",
         false,
         true,
         {"Alpha", "Beta", "Gamma"},
         "((Alpa,Beta),Gamm);",
         {"Alpa><unmapped>", "Beta>Beta", "Gamm><unmapped>"}},
        {"compared without punctuation",
         true,
         true,
         {"Alpha", "Beta"},
         "(('A-l-p-h',Beta),Q);",
         {"A-l-p-h>Alpha", "Beta>Beta", "Q><unmapped>"}},
        // Aa is two edits from both: the first data name wins.
        {"ties go to the first data name",
         true,
         true,
         {"Aaxx", "Aayy", "Zzz"},
         "((Aa,Zzz),Aayy);",
         {"Aa>Aaxx", "Zzz>Zzz", "Aayy>Aayy"}},
        // Betx is nearest to Beta, which Beta holds: no data name for two taxa.
        {"a data name already held",
         true,
         true,
         {"Beta", "Gamma"},
         "((Beta,Betx),Gamma);",
         {"Beta>Beta", "Betx><unmapped>", "Gamma>Gamma"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeInputModel model;
        // Both switches are set before the tree is read, since the matching runs as part of the
        // reading.
        model.DeveloperMode = c.Developer;
        model.NearestNameMatching = c.Nearest;
        model.SetActiveDataNames(c.Data);
        model.ReadNewick(QLatin1String(c.Tree));
        EXPECT_EQ(MappedNames(model), c.Taxa);
        // The rows say the same as the taxa.
        for (int t = 1; t <= model.Tree().NoOfOTUs(); ++t) {
            const QString mapped = model.Tree().Node[t]->MappedName;
            if (mapped != TTreeInputModel::UnmappedMark)
                EXPECT_EQ(model.TreeNameOfData(mapped), model.Tree().Node[t]->Name);
        }
    }
}

TEST(TreeInputModel, EditHistoryRestoresTheTreeAndTheHandMapping)
{
    TTreeInputModel model;
    model.DeveloperMode = true;
    model.SetActiveDataNames({"A", "B", "C", "D", "E"});
    model.TreeFileName = QStringLiteral("five.nwk");
    model.ReadNewick(QStringLiteral("(((A,B),X),(D,E));"));
    // Automatic matching would never pair C with X. Finding this pair again after the restore
    // shows that the map itself was kept and not worked out anew from the names.
    model.AssignDataName(QStringLiteral("C"), QStringLiteral("X"));
    const QString tree = model.Tree().GetNewickTree();
    const QStringList map = MapLines(model), taxa = MappedNames(model);

    // An entry is added before the edit it names, so it holds the state to go back to. Added after
    // the removal, it would have lost X.
    model.AddHistoryEntry(TTreeInputModel::hkTaxonDeleted, QTime(9, 5, 7));
    model.Tree().NameFocusedIndex = model.TaxonOfTreeName(QStringLiteral("X"));
    ASSERT_TRUE(model.RemoveFocusedOTU());
    model.AddHistoryEntry(TTreeInputModel::hkRootPlaced, QTime(14, 30, 0));
    model.Tree().FocusOnBranch(model.TaxonOfTreeName(QStringLiteral("E")));
    model.Tree().MoveRoot();
    // Changes the map as well as the tree after the second entry: C takes the taxon E from the
    // data name E. The restore has to put both right.
    model.AssignDataName(QStringLiteral("C"), QStringLiteral("E"));
    ASSERT_EQ(model.History().size(), 2u);
    // The parts of the time are written without leading zeros: 9:5:7, not 09:05:07.
    EXPECT_EQ(model.History()[0].Text, QStringLiteral("A taxon was deleted at 9:5:7"));
    EXPECT_EQ(model.History()[1].Text, QStringLiteral("A root was placed at 14:30:0"));

    // Back to before the first edit: the later entry goes with it.
    model.RestoreHistoryEntry(0);
    // The restored entry goes too, not just the later one, because the state it described is the
    // current one again.
    EXPECT_TRUE(model.History().empty());
    EXPECT_EQ(model.Tree().GetNewickTree(), tree);
    EXPECT_EQ(MapLines(model), map);
    EXPECT_EQ(MappedNames(model), taxa);
    EXPECT_EQ(model.TreeFileName, QStringLiteral("five.nwk"));

    // A saved state naming a taxon the tree lacks is refused; nothing changes.
    TTreeInputSession bad = model.FillSession();
    // Rows are in data order and count from 0, so this is the row of C, which pointed to X. The
    // rest of the state is valid, so a restore that checked names while already copying would
    // leave a half-changed model.
    bad.NameMap[2].second = QStringLiteral("nobody");
    EXPECT_EQ(ErrorMessageOf([&] { model.RestoreSession(bad); }),
              QStringLiteral("The saved tree has no taxon named nobody."));
    EXPECT_EQ(MapLines(model), map);
    EXPECT_EQ(MappedNames(model), taxa);

    // Outside developer mode nothing is kept.
    TTreeInputModel plain;
    plain.SetActiveDataNames({"A", "B"});
    plain.ReadNewick(QStringLiteral("(A,B);"));
    plain.AddHistoryEntry(TTreeInputModel::hkNodeFlipped, QTime(1, 2, 3));
    EXPECT_TRUE(plain.History().empty());
}

// The wait window shows each step of the longer changes, in the order done.
TEST(TreeInputModel, LongerChangesReportTheirSteps)
{
    struct TCase
    {
        const char *Name;
        bool TopologyEditor;
        // Run with the recorder in place, after the loop has set up the model. Steps then has to
        // list what this call reports, complete and in order.
        std::function<void(TTreeInputModel &)> Change;
        QStringList Steps;
    };
    const TCase cases[] = {
        {"random tree of the data names",
         false,
         [](TTreeInputModel &M) { M.NewTree(0, Seeded(1)); },
         {"Adding Vexa supplied names", "Setting up empty tree", "Generating Random Tree",
          "Activating the random tree", "Mapping Vexa names to Tree names",
          "Removing non alphanumerics for matching", "Mapping Taxon 1/5",
          "Locating unmatched taxa"}},
        {"random tree in the topology editor",
         true,
         [](TTreeInputModel &M) { M.NewTree(6, Seeded(1)); },
         {"Adding random names to taxa pool.", "Setting up empty tree", "Generating Random Tree",
          "Activating the random tree"}},
        {"tree read from a file",
         false,
         [](TTreeInputModel &M) {
             TTreeList list;
             // A failed assert in here returns from the lambda only, not from the test. The lambda
             // must return void for it to compile.
             ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((a,b),(c,d),e);"), nullptr, false));
             M.TakeTreeList(list, QStringLiteral("five.nwk"));
         },
         {"Removing non alphanumerics for matching", "Mapping Taxon 1/5", "Locating unmatched taxa",
          "Setting up highlighting for unmatched taxa."}},
        {"matching counts the data names in fives",
         false,
         [](TTreeInputModel &M) {
             // Replaces the five names set by the loop. With eleven, a step is reported for names
             // 1, 6 and 11; with five, as in the other cases, for the first only.
             M.SetActiveDataNames({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
             M.ReadNewick(QStringLiteral("((a,b),(c,d),x);"));
         },
         {"Removing non alphanumerics for matching", "Mapping Taxon 1/11", "Mapping Taxon 6/11",
          "Mapping Taxon 11/11", "Locating unmatched taxa",
          "Setting up highlighting for unmatched taxa."}},
        {"saved state restored",
         false,
         [](TTreeInputModel &M) {
             // The recorder is taken off while the saved state is made, or the steps of reading
             // the tree would be listed before those of the restore. It is put back just before
             // the call under test.
             const auto report = M.OnStep;
             M.OnStep = nullptr;
             M.ReadNewick(QStringLiteral("((a,b),(c,d),e);"));
             const TTreeInputSession saved = M.FillSession();
             M.OnStep = report;
             M.RestoreSession(saved);
         },
         {"Loading tree from file.", "Mapping names", "Setting up highlighting"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeInputModel model;
        model.TopologyEditorMode = c.TopologyEditor;
        // The topology editor case does without data names and has NewTree supply its own.
        if (!c.TopologyEditor)
            model.SetActiveDataNames({"a", "b", "c", "d", "e"});
        QStringList steps;
        // Installed after the data names are set, so that anything reported by the setup stays out
        // of the list.
        model.OnStep = [&steps](const QString &AText) { steps << AText; };
        c.Change(model);
        EXPECT_EQ(steps, c.Steps);
    }
}
