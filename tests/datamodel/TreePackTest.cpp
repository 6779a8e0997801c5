/*
 * Exercises TTreePack, an ordered list of tree-analysis flags with the numbers, tree file and
 * stream form that go with it. Packs are built either by PackFrom, which feeds an operation and
 * "Name=Value" option lines to SetupFromOptions, or by hand with AddType and the setters. The
 * results are read back through the getters, through Flags as a list whose order counts, and
 * through the texts derived from the flags. Written and ReadInto carry a pack through its byte
 * layout, where the tests pin field offsets, two versions and the refusal of damaged input.
 * Several expected values are exact texts or bytes, so a change of wording or field order in the
 * pack shows up here.
 */
#include "datamodel/TreePack.h"

#include "PackTestSupport.h"
#include "foundation/ErrorMessages.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using packtest::Flags;
using packtest::ReadInto;
using packtest::Written;

// Starts from a new pack on each call, so a number that no option line sets shows the value a pack
// has by default instead of one left by an earlier setup.
TTreePack PackFrom(TDistTreeDlgOption AOperation, const QStringList &ALines)
{
    TTreePack pack;
    pack.SetupFromOptions(AOperation, ALines);
    return pack;
}

} // namespace

// The option lines ask for a bootstrap with 100 replications, yet the count stays at -1 and no
// test name appears before the parenthesis. For these operations the lines are therefore ignored
// altogether, not merely stripped of their flags.
TEST(TreePack, OperationsWithoutATreeLeaveThePackEmpty)
{
    for (TDistTreeDlgOption op : {dtdoPairwiseDist, dtdoCompositionDistance, dtdoMPPredictLivingSeq,
                                  dtdoRelTimeBLens, dtdoAlign, dtdoCorrTestBlens}) {
        const TTreePack pack = PackFrom(
            op, {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=100"});
        // The loop runs over several operations with the same expectations, so the operation name
        // is added to the message to tell which one failed.
        EXPECT_FALSE(pack.IsValid()) << DistTreeDlgOptionName(op).toStdString();
        EXPECT_EQ(pack.TreeMethodName(), "None");
        EXPECT_EQ(pack.TestAttributes(), " (-1 replications)");
    }
}

// The operation contributes the leading flags and the lines add theirs after them. An empty line
// list, as for dtdoEpML, thus shows the operation's own flags alone, while lines that carry only
// numbers, such as a search level or a replication count, add no flag.
TEST(TreePack, SetupFromOptionLines)
{
    struct Case
    {
        const char *what;
        TDistTreeDlgOption op;
        QStringList lines;
        // Expected flags in slot order with repeats kept. The interior-branch case lists ttCPTest
        // twice because the operation and the "Test of Phylogeny" line each add it, whereas two
        // initial-tree rows in the last case still give a single ttUseInitialTree.
        std::vector<TTreeType> flags;
    };
    const Case cases[] = {
        {"ML tree with bootstrap",
         dtdoMLTree,
         {"Initial Tree for ML=Make initial tree automatically (Neighbor Joining)",
          "ML Heuristic Method=Nearest-Neighbor-Interchange (NNI)",
          "Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=500"},
         {ttML, ttInferTree, ttUseInitialTree, ttNJ, ttNNI, ttDtSearch, ttBootstrap}},
        {"ML tree from BioNJ, fast SPR",
         dtdoMLTree,
         {"Initial Tree for ML=Make initial tree automatically (BioNJ)",
          "ML Heuristic Method=Subtree-Pruning-Regrafting - Fast (SPR level 3)",
          "Test of Phylogeny=None"},
         {ttML, ttInferTree, ttUseInitialTree, ttBioNJ, ttSPRFast, ttDtSearch}},
        {"evolutionary probabilities",
         dtdoEpML,
         {},
         {ttML, ttAncState, ttPredictLivingSeq, ttUserTree}},
        {"database ancestral states", dtdoMPInferAncSeqDrova, {}, {ttMP, ttAncState, ttUserTree}},
        {"ME tree",
         dtdoMETree,
         {"Initial Tree for ME=Obtain initial tree by Neighbor-Joining",
          "ME Heuristic Method=Close-Neighbor-Interchange (CNI)", "ME Search Level=2",
          "Test of Phylogeny=Interior-branch test"},
         {ttME, ttInferTree, ttUseInitialTree, ttNJ, ttCNI, ttDtSearch, ttCPTest}},
        {"MP min-mini on nucleotides",
         dtdoMPTree,
         {"MP Search Method=Min-Mini Heuristic", "MP Search level=2",
          "Max No. of Trees to Retain=100", "Substitutions Type=Nucleotide"},
         {ttMP, ttInferTree, ttMPMinMini, ttNucParsim}},
        {"MP random-tree CNI",
         dtdoMPTree,
         {"MP Search Method=Close-Neighbor-Interchange (CNI) on Random Trees"},
         {ttMP, ttInferTree, ttDtSearch, ttRandomAddition}},
        {"MCL pattern on amino acids",
         dtdoMCLComputePattern,
         {"Substitutions Type=Amino acid"},
         {ttMCL, ttPattern, ttAminoParsim}},
        {"ML user tree with clock",
         dtdoMLComputeUserTreeBLens,
         {"Tree to Use=Use tree from file", "Keep user tree branch lengths=Yes",
          "User Tree File=/data/t.nwk", "Assume Molecular Clock=Yes",
          "Double Optimize Branch Lengths=Yes (More accurate)"},
         {ttML, ttBLens, ttUseInitialTree, ttKeepUserTreeBLens, ttUserTree, ttClock,
          ttOptimizePreBLens}},
        {"interior-branch test",
         dtdoOLSInteriorBranchTest,
         {"Test of Phylogeny=Interior-branch test"},
         {ttUseOLS, ttCPTest, ttCPTest}},
        {"RelTime by least squares",
         dtdoRelTimeLS,
         {"Tree to Use=Use tree from file"},
         {ttUseOLS, ttUseInitialTree, ttUserTree}},
        {"texts are compared exactly",
         dtdoMLTree,
         {"Test of Phylogeny=bootstrap method", "Assume Molecular Clock=yes"},
         {ttML, ttInferTree}},
        {"one flag for several initial-tree rows",
         dtdoMLTree,
         {"Tree to Use=Automatic (Neighbor-joining tree)",
          "Initial Tree for ML=Use Topology Editor"},
         {ttML, ttInferTree, ttUseInitialTree, ttUserTree}},
    };
    for (const Case &c : cases) {
        // Names the case in failure output, since all rows share the one expectation below.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Flags(PackFrom(c.op, c.lines)), c.flags);
    }
}

// Where a number ends up depends on the search method as well as on its own line, and a missing
// line differs from an unreadable one: without a retain line MaxTrees is 1, while "abc" turns it
// into -1.
TEST(TreePack, NumbersFromOptionLines)
{
    const TTreePack ml = PackFrom(
        dtdoMLTree, {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=500",
                     "ML Heuristic Method=Nearest-Neighbor-Interchange (NNI)"});
    EXPECT_EQ(ml.BootReps(), 500);
    // No option line supplies the seed, so only its range of 0 to 999 can be checked.
    EXPECT_GE(ml.RandSeed(), 0);
    EXPECT_LE(ml.RandSeed(), 999);
    EXPECT_EQ(ml.HeuristicMethod(), "Nearest-Neighbor-Interchange (NNI)");
    EXPECT_EQ(ml.TestAttributes(), "Felsenstein's Bootstrap (500 replications)");
    EXPECT_EQ(ml.TestType(), ttBootstrap);

    // For a TBR search the level goes to SearchLevel and the number of random additions is taken
    // over, while SearchFactor keeps its unset value of -1.
    const TTreePack tbr =
        PackFrom(dtdoMPTree,
                 {"MP Search Method=Tree-Bisection-Reconnection (TBR)", "MP Search level=3",
                  "No. of Initial Trees (random addition)=10", "Max No. of Trees to Retain=100"});
    EXPECT_EQ(tbr.SearchLevel(), 3);
    EXPECT_EQ(tbr.RandomAddReps(), 10);
    EXPECT_EQ(tbr.MaxTrees(), 100);
    EXPECT_EQ(tbr.SearchFactor(), -1.0);
    EXPECT_EQ(tbr.MPSearchName(), "TBR");

    // The same "MP Search level=2" line now lands in SearchFactor as 2.0, and the 10 random
    // additions are dropped, leaving -1, because Min-Mini does not start from random addition
    // trees.
    const TTreePack minMini =
        PackFrom(dtdoMPTree,
                 {"MP Search Method=Min-Mini Heuristic", "MP Search level=2",
                  "No. of Initial Trees (random addition)=10", "Max No. of Trees to Retain=abc"});
    EXPECT_EQ(minMini.SearchFactor(), 2.0);
    EXPECT_EQ(minMini.RandomAddReps(), -1);
    EXPECT_EQ(minMini.MaxTrees(), -1);

    // The ME search level is also stored as the search factor, and it takes effect here without a
    // heuristic method line.
    const TTreePack me = PackFrom(dtdoMETree, {"ME Search Level=2"});
    EXPECT_EQ(me.SearchFactor(), 2.0);
    EXPECT_EQ(me.MaxTrees(), 1);

    // Text that is not a number gives -1, the same value as a pack for which no replications were
    // set.
    const TTreePack badReps = PackFrom(dtdoNJTree, {"No. of Bootstrap Replications=many"});
    EXPECT_EQ(badReps.BootReps(), -1);

    // Both lines write the one TreeFile field, and with this order of lines the initial tree file
    // is what remains.
    TTreePack files = PackFrom(dtdoMLTree, {"User Tree File=/a.nwk", "Initial Tree File=/b.nwk"});
    EXPECT_EQ(files.TreeFile(), "/b.nwk");
    // A second setup without file lines does not reset the path, so a reused pack carries its tree
    // file over from the setup before.
    files.SetupFromOptions(dtdoMLTree, {});
    EXPECT_EQ(files.TreeFile(), "/b.nwk");
}

// The method is taken from the leading flag: ttInferTree followed by ttML yields "None"
// throughout, although ttML is present. Code that builds a pack by hand must therefore add the
// method flag first.
TEST(TreePack, NamesOfTheMethodAndSearch)
{
    struct Case
    {
        std::vector<TTreeType> flags;
        // FullName adds the search in parentheses for MP and ME but not for NJ, even though
        // MPSearchName still reports "Branch-&-Bound" there. With ttLeadingTaxon the two differ as
        // well: FullName says "Leading Taxon algorithm" and MPSearchName says "CNI".
        const char *acronym, *method, *fullName, *mpSearch, *mpInitial;
    };
    const Case cases[] = {
        {{ttMP, ttBranchBound},
         "MP",
         "Maximum Parsimony",
         "Maximum Parsimony (Branch-&-Bound)",
         "Branch-&-Bound",
         ""},
        {{ttMP, ttInferTree, ttMPMinMini},
         "MP",
         "Maximum Parsimony",
         "Maximum Parsimony (Min-Mini)",
         "Min-Mini",
         "Min-Mini"},
        {{ttME, ttDtSearch, ttLeadingTaxon},
         "ME",
         "Minimum Evolution",
         "Minimum Evolution (Leading Taxon algorithm)",
         "CNI",
         ""},
        {{ttMP, ttInferTree, ttRandomAddition},
         "MP",
         "Maximum Parsimony",
         "Maximum Parsimony",
         "",
         "Random Addition"},
        {{ttNJ, ttBranchBound}, "NJ", "Neighbor-Joining", "Neighbor-Joining", "Branch-&-Bound", ""},
        {{ttUseOLS}, "None", "Least Squares", "Least Squares", "", ""},
        {{ttFourCluster}, "4-C", "Four-cluster analysis", "Four-cluster analysis", "", ""},
        {{ttUPGMA}, "UPGMA", "UPGMA", "UPGMA", "", ""},
        {{ttInferTree, ttML}, "None", "None", "None", "", ""},
    };
    for (const Case &c : cases) {
        TTreePack pack;
        for (TTreeType t : c.flags)
            pack.AddType(t);
        SCOPED_TRACE(c.fullName);
        EXPECT_EQ(pack.NameAcronym(), QString(c.acronym));
        EXPECT_EQ(pack.TreeMethodName(), QString(c.method));
        EXPECT_EQ(pack.FullName(), QString(c.fullName));
        EXPECT_EQ(pack.MPSearchName(), QString(c.mpSearch));
        EXPECT_EQ(pack.MPInitialTreesMethod(), QString(c.mpInitial));
    }
    TTreePack fourCluster;
    fourCluster.AddType(ttFourCluster);
    EXPECT_EQ(fourCluster.TreeMethodCitation(), "None");
    // The replication count is put into the text of the four-cluster analysis too, without any
    // separate test flag such as ttBootstrap.
    fourCluster.SetBootReps(10);
    EXPECT_EQ(fourCluster.TestAttributes(), "4-cluster analysis (10 replications)");
}

// The argument of InitialTreeCaption selects the distance model named in the text: true gives JTT,
// false gives Maximum Composite Likelihood. A pack whose method was never set describes
// Neighbor-Joining.
TEST(TreePack, InitialTreeCaptionsAndTheAcceptedMethods)
{
    TTreePack pack;
    pack.AddType(ttML);
    EXPECT_EQ(pack.InitialTreeCaption(true),
              "Initial tree(s) for the heuristic search were obtained by applying the "
              "Neighbor-Joining method to a "
              "matrix of pairwise distances estimated using a JTT model.");
    pack.SetMLInitialTreesMethod(1);
    EXPECT_EQ(
        pack.InitialTreeCaption(false),
        "Initial tree(s) for the heuristic search were obtained by applying the BioNJ method to a "
        "matrix of "
        "pairwise distances estimated using the Maximum Composite Likelihood (MCL) approach.");
    pack.SetMLInitialTreesMethod(3);
    EXPECT_EQ(pack.InitialTreeCaption(false),
              "Initial tree(s) for the heuristic search were obtained automatically by "
              "applying the Maximum Parsimony method.");
    // The expected text ends in a space after "value.", which is part of the comparison.
    pack.SetMLInitialTreesMethod(4);
    EXPECT_EQ(pack.InitialTreeCaption(true),
              "Initial tree(s) for the heuristic search were obtained automatically by applying "
              "Neighbor-Join and BioNJ "
              "algorithms to a matrix of pairwise distances estimated using a JTT model, and then "
              "selecting the "
              "topology with superior log likelihood value. ");
    // The accepted values have a gap: 1, 3 and 4 pass above, but 2 between them is refused like
    // the values outside the range.
    for (int refused : {2, -1, 5}) {
        try {
            pack.SetMLInitialTreesMethod(refused);
            // Reached only if the setter did not throw. It records the failure without leaving the
            // loop, so the remaining values are still tried.
            ADD_FAILURE() << refused;
        } catch (const EVexaError &e) {
            EXPECT_EQ(e.message(), "Invalid value given for TTreePack.FMLInitialTreesMethod.");
        }
        // The setter must check before it stores, so the 4 set earlier survives each refusal.
        EXPECT_EQ(pack.MLInitialTreesMethod(), 4);
    }
    // A user tree takes precedence over the method, which is still 4 at this point.
    pack.AddType(ttUserTree);
    EXPECT_EQ(pack.InitialTreeCaption(true),
              "A user-specified tree was used as an initial tree in the heuristic search.");
}

// AddType reports a refusal by returning false, not by throwing, both when the slots are full and
// when the pack is frozen. Callers that ignore the result lose the flag silently.
TEST(TreePack, SlotsFreezingReplacingAndCopying)
{
    TTreePack pack;
    // Equal flags each take a slot of their own, so adding ttNJ repeatedly is enough to fill all
    // 11.
    for (int i = 0; i < TTreePack::SlotCount; ++i)
        EXPECT_TRUE(pack.AddType(ttNJ));
    EXPECT_FALSE(pack.AddType(ttBootstrap));
    EXPECT_EQ(pack.Count(), 11);
    // Replacement covers every occurrence: no ttNJ is left, and the last slot, index 10, holds
    // ttME.
    pack.ReplaceType(ttNJ, ttME);
    EXPECT_FALSE(pack.DoesContain(ttNJ));
    EXPECT_EQ(pack.TypeAt(10), ttME);

    TTreePack frozen;
    frozen.AddType(ttML);
    frozen.SetFrozen(true);
    EXPECT_FALSE(frozen.AddType(ttBootstrap));
    EXPECT_EQ(frozen.Count(), 1);

    TTreePack source =
        PackFrom(dtdoMPTree, {"MP Search Method=Subtree-Pruning-Regrafting (SPR)",
                              "MP Search level=2", "No. of Initial Trees (random addition)=5",
                              "Max No. of Trees to Retain=50", "User Tree File=/u.nwk"});
    source.SetGlobalClock(true);
    source.SetGlobalClockLevel(2);
    source.SetTvWeight(3);
    source.SetMLInitialTreesMethod(3);
    TTreePack copy;
    // Given a value other than the source's 3, so that the check after Assign can tell "left
    // alone" from "copied". Assign leaves this one field as it was in the target.
    copy.SetMLInitialTreesMethod(1);
    copy.Assign(source);
    EXPECT_EQ(Flags(copy), Flags(source));
    EXPECT_EQ(copy.SearchLevel(), 2);
    EXPECT_EQ(copy.RandomAddReps(), 5);
    EXPECT_EQ(copy.MaxTrees(), 50);
    EXPECT_EQ(copy.TreeFile(), "/u.nwk");
    EXPECT_TRUE(copy.GlobalClock());
    EXPECT_EQ(copy.GlobalClockLevel(), 2);
    EXPECT_EQ(copy.TvWeight(), 3);
    EXPECT_EQ(copy.MLInitialTreesMethod(), 1);

    // Clear keeps the tree file, the initial-tree method and the clock.
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.MaxTrees(), 1);
    EXPECT_EQ(copy.TreeFile(), "/u.nwk");
    EXPECT_TRUE(copy.GlobalClock());
    EXPECT_EQ(copy.MLInitialTreesMethod(), 1);
}

// Fixes the stored layout byte by byte, so files written earlier stay readable. Writing is
// compared with the literal bytes and reading starts from the same bytes, which keeps a matching
// error in both directions from going unnoticed.
TEST(TreePack, StreamLayoutIsTheGoldenBytes)
{
    TTreePack pack;
    for (TTreeType t : {ttML, ttInferTree, ttBootstrap})
        pack.AddType(t);
    pack.SetBootReps(500);
    pack.SetRandSeed(77);
    pack.SetRandomAddReps(10);
    // Must follow the AddType calls, because a frozen pack refuses new flags. The numeric setters
    // after it still work, as the 100 trees in the stream show.
    pack.SetFrozen(true);
    pack.SetMaxTrees(100);
    pack.SetSearchFactor(2.0);
    pack.SetSearchLevel(3);
    pack.SetTvWeight(-1);
    pack.SetMLInitialTreesMethod(4);
    // Integers are little-endian, so f4010000 is 0x1f4, or 500. After the 4-byte version come 11
    // one-byte flag slots, padded with zeros, then the numbers. That puts the frozen byte at
    // offset 27, the flag count at 48 and the initial-tree method at 52, for 56 bytes in total.
    const QByteArray expected = QByteArray::fromHex("02000000"
                                                    "060820"
                                                    "0000000000000000"
                                                    "f4010000"
                                                    "4d000000"
                                                    "0a000000"
                                                    "01"
                                                    "64000000"
                                                    "0000000000000040"
                                                    "03000000"
                                                    "ffffffff"
                                                    "03000000"
                                                    "04000000");
    ASSERT_EQ(expected.size(), TTreePack::StreamSize);
    // Compared as hex text so that a mismatch prints readable digits.
    EXPECT_EQ(Written(pack).toHex(), expected.toHex());

    TTreePack reader;
    reader.SetTreeFile("/kept.nwk");
    ReadInto(reader, expected);
    EXPECT_EQ(Flags(reader), Flags(pack));
    EXPECT_EQ(reader.BootReps(), 500);
    EXPECT_EQ(reader.RandSeed(), 77);
    EXPECT_EQ(reader.RandomAddReps(), 10);
    EXPECT_TRUE(reader.Frozen());
    EXPECT_EQ(reader.MaxTrees(), 100);
    EXPECT_EQ(reader.SearchFactor(), 2.0);
    EXPECT_EQ(reader.SearchLevel(), 3);
    EXPECT_EQ(reader.TvWeight(), -1);
    EXPECT_EQ(reader.MLInitialTreesMethod(), 4);
    // The tree file is not part of the stream, so reading leaves the path the pack already had.
    EXPECT_EQ(reader.TreeFile(), "/kept.nwk");
}

TEST(TreePack, AFirstVersionStreamEndsBeforeTheInitialTreeMethod)
{
    QByteArray bytes = QByteArray::fromHex("01000000"
                                           "0508000000000000000000"
                                           "64000000"
                                           "05000000"
                                           "ffffffff"
                                           "00"
                                           "0a000000"
                                           "000000000000f0bf"
                                           "ffffffff"
                                           "ffffffff"
                                           "02000000");
    // Version 1 is the same layout without the final 4-byte method, hence 52 bytes instead of 56.
    // The assertion stops the test if the literal itself has the wrong length.
    ASSERT_EQ(bytes.size(), TTreePack::StreamSizeVersion1);
    bytes += QByteArray::fromHex("deadbeef"); // what follows belongs to the next item of the file
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader reader(buffer);
    TTreePack pack;
    // The stream has no value for this field, so the 3 set here must still be there after reading.
    pack.SetMLInitialTreesMethod(3);
    pack.ReadFromFile(reader);
    EXPECT_EQ(Flags(pack), (std::vector<TTreeType>{ttMP, ttInferTree}));
    EXPECT_EQ(pack.BootReps(), 100);
    EXPECT_EQ(pack.MaxTrees(), 10);
    EXPECT_EQ(pack.MLInitialTreesMethod(), 3);
    // Only the four added bytes remain, which proves that the reader did not take them for an
    // initial-tree method.
    EXPECT_EQ(reader.Remaining(), 4);
}

TEST(TreePack, DamagedStreamsAreRefusedAndChangeNothing)
{
    TTreePack source = PackFrom(dtdoMLTree, {"Test of Phylogeny=Bootstrap method"});
    const QByteArray good = Written(source);
    // Returns true when reading throws EVexaError. The pack is given ttUPGMA and 9 replications
    // first, so that a load which stored some fields before failing would be caught: reading has
    // to validate the whole stream before changing the pack.
    auto refused = [](const QByteArray &ABytes) {
        TTreePack pack;
        pack.AddType(ttUPGMA);
        pack.SetBootReps(9);
        try {
            ReadInto(pack, ABytes);
        } catch (const EVexaError &e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_EQ(Flags(pack), std::vector<TTreeType>{ttUPGMA});
            EXPECT_EQ(pack.BootReps(), 9);
            return true;
        }
        return false;
    };
    // Includes length 52, which would be complete for version 1 but is too short here because the
    // version field says 2.
    for (int length = 0; length < good.size(); ++length)
        EXPECT_TRUE(refused(good.left(length))) << "truncated to " << length;
    // A first-version stream cut inside its last field.
    QByteArray first = good.left(TTreePack::StreamSizeVersion1 - 1);
    first.replace(0, 4, QByteArray::fromHex("01000000"));
    EXPECT_TRUE(refused(first));

    struct Damage
    {
        const char *what;
        // Byte position in the version 2 layout. Offset 4 is the first flag, where 0x33 is ordinal
        // 51, and offset 14 is the eleventh slot, which must be zero because this pack has only
        // three flags.
        int offset;
        QByteArray bytes;
    };
    const Damage damages[] = {
        {"newer version", 0, QByteArray::fromHex("03000000")},
        {"version 0", 0, QByteArray::fromHex("00000000")},
        {"ordinal past the enumeration", 4, QByteArray::fromHex("33")},
        {"flag beyond the count", 14, QByteArray::fromHex("01")},
        {"frozen neither 0 nor 1", 27, QByteArray::fromHex("02")},
        {"count beyond the slots", 48, QByteArray::fromHex("0c000000")},
        {"negative count", 48, QByteArray::fromHex("ffffffff")},
        {"initial-tree method 2", 52, QByteArray::fromHex("02000000")},
    };
    for (const Damage &d : damages) {
        QByteArray bytes = good;
        // Overwrites as many bytes as it inserts, so the length stays valid and the refusal can
        // only come from the changed value.
        bytes.replace(d.offset, d.bytes.size(), d.bytes);
        EXPECT_TRUE(refused(bytes)) << d.what;
    }
}

// Properties are looked up by name regardless of case, as "testattributes" shows, and an unknown
// name gives an empty result instead of an error.
TEST(TreePack, PublishedPropertiesByName)
{
    const TTreePack pack = PackFrom(
        dtdoMPTree, {"MP Search Method=Tree-Bisection-Reconnection (TBR)",
                     "Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=100"});
    // The count has to be raised together with the list when a property is published; the loop
    // then checks that each listed name can really be read.
    EXPECT_EQ(TTreePack::PublishedPropertyNames().size(), 28);
    for (const QString &name : TTreePack::PublishedPropertyNames())
        EXPECT_TRUE(pack.PublishedProperty(name).has_value()) << name.toStdString();
    EXPECT_EQ(pack.PublishedProperty("TreeMethodCitation")->toString(), "Eck_Dayhoff_1966");
    EXPECT_EQ(pack.PublishedProperty("testattributes")->toString(),
              "Felsenstein's Bootstrap (100 replications)");
    // An enumeration is published as the name of its value, not as its ordinal.
    EXPECT_EQ(pack.PublishedProperty("TestType")->toString(), "ttBootstrap");
    EXPECT_EQ(pack.PublishedProperty("BootReps")->toInt(), 100);
    EXPECT_FALSE(pack.PublishedProperty("Method").has_value());
}
