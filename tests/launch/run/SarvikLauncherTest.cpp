/*
 * Drives the placement of one query sequence on a tree of reference sequences, first through its
 * two text helpers and then through whole launches of ProcessSarvikCommands. The fixture opens
 * eight references, writes the query and the reference tree to temporary files and installs its
 * own aligner, which pairs sequences that are already aligned. A launch is waited for until it has
 * presented a result or shown a message and its runs have ended, and the tests then read what the
 * recorders kept. The active file name and the aligner are shared by the whole program, so each
 * test puts them back.
 */
#include "launch/run/SarvikLauncher.h"

#include "LaunchTestSupport.h"

#include "datamodel/ProcessPack.h"
#include "datamodel/Sequences.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/run/AnalysisLaunchers.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

TEST(SarvikNewick, TheQueryJoinsTheTreeAtItsRootAndGoesLast)
{
    // One variable takes each result, so every successful call must replace the text of the call
    // before.
    QString text;
    ASSERT_TRUE(AddTaxonToNewickTree(QStringLiteral("  (A,B);\n"), QStringLiteral("Q"), text));
    EXPECT_EQ(text, "((A,B),Q);");
    // The tree ends at its first semicolon: the trailing "[x];" is dropped, while the branch
    // lengths inside the tree stay as written.
    ASSERT_TRUE(
        AddTaxonToNewickTree(QStringLiteral("((A:1,B:2):1,C:3);[x];"), QStringLiteral("Q"), text));
    EXPECT_EQ(text, "(((A:1,B:2):1,C:3),Q);");
    // A tree without its closing semicolon is refused.
    EXPECT_FALSE(AddTaxonToNewickTree(QStringLiteral("(A,B)"), QStringLiteral("Q"), text));
    // The last reference moves to the front and the query goes to the end, so a, b, c with q gives
    // c, a, b, q.
    EXPECT_EQ(PlacementTaxaNames({"a", "b", "c"}, "q"), (QStringList{"c", "a", "b", "q"}));
}

namespace {

// Kimura's two-parameter distance of two aligned nucleotide texts without gaps.
double Kimura2P(const QByteArray &A, const QByteArray &B)
{
    // Two different bases of the same class are a transition, others a transversion. Whatever is
    // not A or G counts as a pyrimidine, so the texts must hold plain upper-case bases.
    const auto purine = [](char c) { return c == 'A' || c == 'G'; };
    double ts = 0, tv = 0;
    // Only the length of A is read, so B must be at least as long.
    for (qsizetype k = 0; k < A.size(); ++k) {
        if (A[k] == B[k])
            continue;
        (purine(A[k]) == purine(B[k]) ? ts : tv) += 1;
    }
    // With 10 transitions and 5 transversions in 100 sites, P is 0.1 and Q is 0.05; the logarithms
    // are taken of 0.75 and 0.9, and the distance is about 0.1438 + 0.0263 = 0.1702. Both
    // arguments must stay above zero.
    const double P = ts / A.size(), Q = tv / A.size();
    return -0.5 * std::log(1 - 2 * P - Q) - 0.25 * std::log(1 - 2 * Q);
}

class SarvikLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Records 0 to 7 become the references, one for each leaf of the tree written below, and
        // record 13 the query, so the file needs at least 14 records.
        const auto records = ReadTestFastaRecords("launch/nj_k80.fasta");
        TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
        for (int i = 0; i < 8; ++i) {
            builder.Taxon(records[size_t(i)].first, records[size_t(i)].second);
            Sequences[records[size_t(i)].first] = records[size_t(i)].second;
        }
        Data = std::make_unique<TOpenSeqData>(builder.Build());
        Query = records[13].second;
        // Stored under the name the query file gives it, so that the matrix test can look up all
        // nine taxa by name.
        Sequences["query"] = Query;
        // The placement reads its query from the file the main window names.
        const QString queryFile = Dir.filePath("query.fas");
        Write(queryFile, ">query\n" + Query + "\n");
        PreviousFile = GetActiveDataFileName();
        SetActiveDataFileName(queryFile);
        const QString treeFile = Dir.filePath("refs.nwk");
        Write(treeFile, "((T0,T1),(T2,T3),((T4,T5),(T6,T7)));\n");
        for (TDistType t : {gdOneNuc, gdKimura2para, gdPairwise})
            Prefs.Dist.AddType(t);
        for (TTreeType t : {ttUserTree, ttBLens})
            Prefs.Tree.AddType(t);
        Prefs.Tree.SetTreeFile(treeFile);
        Request.AddProcessType(ppClustalW);
        // The function captures this fixture, so it must not stay installed once the fixture is
        // gone.
        PreviousAligner =
            SetPlacementAligner([this](const TPlacementAlignment &A) { return Align(A); });
    }
    void TearDown() override
    {
        // Runs are waited for first, because one still going could call the aligner or read the
        // active file name while they are put back.
        EXPECT_TRUE(WaitForRuns());
        SetPlacementAligner(PreviousAligner);
        SetActiveDataFileName(PreviousFile);
    }
    // Returns void because ASSERT_TRUE needs it; a failure leaves only this function, not SetUp.
    // The file is closed when f goes out of scope, so the text is written by the time the caller
    // goes on.
    static void Write(const QString &AFile, const QByteArray &AText)
    {
        QFile f(AFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AText);
    }
    // The sequences are aligned already: each pair as it is, or as a case spoils it.
    std::unique_ptr<TSequenceList> Align(const TPlacementAlignment &A)
    {
        ++Alignments;
        Asked = A;
        auto pairs = std::make_unique<TSequenceList>();
        // DropPairs cuts references off the end: with eight references and a value of 2, six pairs
        // come back.
        for (qsizetype k = 0; k < A.References.size() - DropPairs; ++k) {
            auto query = std::make_unique<TSequence>();
            query->SeqName = A.QueryName;
            // An all-gap query of the same length in the first pair leaves that pair with no site
            // to compare.
            query->SetSeqData(k == 0 && GappedQuery ? QString(A.Query.size(), QLatin1Char('-'))
                                                    : A.Query);
            auto reference = std::make_unique<TSequence>();
            reference->SeqName = A.ReferenceNames[k];
            reference->SetSeqData(A.References[k]);
            // The query goes before its reference, so pair k sits at positions 2k and 2k + 1 of
            // the list.
            pairs->Add(std::move(query));
            pairs->Add(std::move(reference));
        }
        return pairs;
    }
    void Launch()
    {
        ProcessSarvikCommands(Request);
        // The first wait ends at a presentation or a message, whichever comes; the second lets the
        // run finish, so that the tests see its windows and threads released.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return !Presenters.Calls.empty() || !Messages.Shown.isEmpty(); }));
        ASSERT_TRUE(WaitForRuns());
    }

    QTemporaryDir Dir;
    TLaunchTestPrefs Prefs;
    TLaunchMessages Messages;
    TRecordingPresenters Presenters;
    TProgressWindows Windows;
    std::unique_ptr<TOpenSeqData> Data;
    TProcessPack Request;
    QByteArray Query;
    std::map<QString, QByteArray> Sequences;
    QString PreviousFile;
    TPlacementAligner PreviousAligner;
    int Alignments = 0;
    TPlacementAlignment Asked;
    int DropPairs = 0;
    bool GappedQuery = false;
};

} // namespace

TEST_F(SarvikLaunch, TheQueryIsTheLastTaxonOfTheMatrixNamesAndTree)
{
    Launch();
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
    ASSERT_EQ(Presenters.Names(), QStringList{"ShowDistanceTreesInExplorer"});
    const TAnalysisInfo &info = *Presenters.Calls[0].Info;
    const QStringList &names = *info.MyTaxaNames;
    ASSERT_EQ(names.size(), 9);
    EXPECT_EQ(names.last(), "query");
    ASSERT_EQ(info.MyD.size(), 9u);
    // The matrix in use and the original one must be equal after the run.
    EXPECT_EQ(info.MyD, info.MyOriD);
    // Every cell is the distance of the two taxa its row and column name.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            EXPECT_NEAR(info.MyD[size_t(i)][size_t(j)],
                        i == j ? 0.0 : Kimura2P(Sequences[names[i]], Sequences[names[j]]), 1e-9)
                << names[i].toStdString() << "," << names[j].toStdString();
    ASSERT_GE(info.MyOriTreeList()->NoOfTrees(), 1);
    const TTreeList &trees = *info.MyOriTreeList();
    EXPECT_EQ(trees.Items(0)->NoOfOTUs(), 9);
    EXPECT_TRUE(Windows.Alive.empty());
}

TEST_F(SarvikLaunch, AQueryThatCannotBePlacedIsToldAndNothingRuns)
{
    const struct
    {
        const char *Name;
        bool NoAligner;
        int Drop;
        bool Gapped;
        const char *Message;
    } cases[] = {
        {"no aligner named in the request", true, 0, false,
         "Sarvik analysis is not yet supported for the visual version of VEXA."},
        {"pairs missing from the alignment", false, 2, false,
         "The query could not be aligned with every reference sequence."},
        {"a pair without a common site", false, 0, true, "No common sites found"},
    };
    for (const auto &c : cases) {
        // The rows share one fixture. A message left from the row before would end the wait in
        // Launch at once and spoil the count below.
        Messages.Shown.clear();
        Alignments = 0;
        Request = TProcessPack();
        if (!c.NoAligner)
            Request.AddProcessType(ppClustalW);
        DropPairs = c.Drop;
        GappedQuery = c.Gapped;
        Launch();
        ASSERT_EQ(Messages.Shown.size(), 1) << c.Name;
        EXPECT_TRUE(Messages.Shown[0].contains(QLatin1String(c.Message)))
            << c.Name << ": " << Messages.Shown[0].toStdString();
        // A request without an aligner is turned down before any alignment; the other two failures
        // show only in the pairs that one call returned.
        EXPECT_EQ(Alignments, c.NoAligner ? 0 : 1) << c.Name;
        EXPECT_TRUE(Presenters.Calls.empty()) << c.Name;
        EXPECT_EQ(TThreadTerminator::LiveCount(), 0) << c.Name;
        EXPECT_TRUE(Windows.Alive.empty()) << c.Name;
    }
}

// The aligner gets the request's settings, which hold the ClustalW options,
// and reports through the run's progress.
TEST_F(SarvikLaunch, TheAlignerGetsTheRequestsSettings)
{
    Request.Settings = {QStringLiteral("DNAPWGapOpeningPenalty=12.5"),
                        QStringLiteral("ProteinWeightMatrix=PAM")};
    Launch();
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
    EXPECT_EQ(Asked.Method, TPlacementAlignment::ClustalW);
    EXPECT_EQ(Asked.Settings, Request.Settings);
    EXPECT_TRUE(Asked.ReportStatus);
}
