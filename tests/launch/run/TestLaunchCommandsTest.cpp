/*
 * Runs the launchers of the sequence tests (neutrality, relative rate, MCL, pattern homogeneity)
 * on small data sets and checks the pages, matrices and messages they hand out. A test opens data,
 * chooses the distance options and calls a launcher; the results go to a recorder installed in
 * place of the result windows, and refusals to the message recorder. Two table-driven tests go
 * through several launchers in a row, one watching which windows take input and the other feeding
 * bad input. Recorders and preferences belong to the fixture, so what one launch leaves is still
 * there for the next unless it is cleared.
 */
#include "launch/run/TestLaunchers.h"

#include "LaunchTestSupport.h"
#include "ReferenceTable.h"

#include "datamodel/ProcessPack.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/DistanceLauncher.h"
#include "results/DisplayMatrix.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Keeps the pages and matrices the launchers show.
class TRecordingResults : public IDistanceMatrixWindows
{
public:
    // Installs itself for both kinds of result and keeps what was installed before. The viewer
    // function captures this object, so the object must not be moved or outlived by it.
    TRecordingResults()
    {
        FPreviousWindows = SetDistanceMatrixWindows(this);
        FPreviousViewer = SetTestResultPageViewer(
            [this](const QString &ATitle, const QString &AHtml, int AHelpContext) {
                Titles << ATitle;
                Pages << AHtml;
                HelpContexts << AHelpContext;
            });
    }
    // Puts both receivers back, so that no later launch reaches the destroyed recorder.
    ~TRecordingResults() override
    {
        SetDistanceMatrixWindows(FPreviousWindows);
        SetTestResultPageViewer(FPreviousViewer);
    }
    // Takes over the matrix, so it stays readable after the run and after other data are opened.
    // The caption joins the page titles in one list.
    void ShowDistanceMatrix(std::unique_ptr<TD_DisplayMatrix> AData, int,
                            const QString &ACaption) override
    {
        Matrices.push_back(std::move(AData));
        Titles << ACaption;
    }
    // Titles mixes pages and matrices in the order shown, while Pages and HelpContexts grow with
    // pages alone: after one page and one matrix there are two titles but one page.
    QStringList Titles, Pages;
    QList<int> HelpContexts; // the help page of each result page
    std::vector<std::unique_ptr<TD_DisplayMatrix>> Matrices;

private:
    IDistanceMatrixWindows *FPreviousWindows;
    TTestResultPageViewer FPreviousViewer;
};

class TestLaunch : public ::testing::Test
{
protected:
    void Open(const char *AFile, int ATaxa = -1)
    {
        // The data open before are closed first: each scope puts back what it found.
        Data.reset();
        // Without the reset above, the new scope would be built before the old one is destroyed,
        // and the old one would then put back its earlier state over the new data.
        Data = std::make_unique<TOpenSeqData>(NucleotideDataOf(QString::fromLatin1(AFile), ATaxa));
    }
    void OpenSequences(const std::vector<std::pair<QString, QByteArray>> &ATaxa,
                       bool AAmino = false)
    {
        TSeqDataBuilder builder(AAmino ? TSeqDataBuilder::Protein : TSeqDataBuilder::Nucleotide);
        for (const auto &[name, seq] : ATaxa)
            builder.Taxon(name, seq);
        // The data open before are closed first: each scope puts back what it found.
        Data.reset();
        Data = std::make_unique<TOpenSeqData>(builder.Build());
    }
    // Starts from an empty pack, so options of an earlier call do not linger. Anything else kept
    // in the pack, such as the number of replicates, has to be set after this call.
    void Dist(std::initializer_list<TDistType> ATypes)
    {
        Prefs.Dist = TDistPack();
        for (TDistType t : ATypes)
            Prefs.Dist.AddType(t);
    }
    QString Shown() const { return Messages.Shown.join('\n'); }

    // Members are destroyed from last to first, so the open data are closed while the preferences
    // and recorders still exist.
    TLaunchTestPrefs Prefs;
    TLaunchMessages Messages;
    TRecordingResults Results;
    TProgressWindows Windows;
    std::unique_ptr<TOpenSeqData> Data;
};

} // namespace

TEST_F(TestLaunch, NeutralityPageShowsDendroPysStatistics)
{
    Dist({gdOneNuc, gdNoOfDiff});
    Open("launch/population.fasta");
    ProcessTajimaNeutralityCommands(TProcessPack());
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Shown().toStdString();
    ASSERT_EQ(Results.Pages.size(), 1);
    EXPECT_EQ(Results.Titles[0], "Tajima's Test of Neutrality");
    EXPECT_EQ(Results.HelpContexts, QList<int>{3040});
    // DendroPy: 16 sequences, 600 sites, S = 289, D = -0.1568837692976495.
    for (const QStringList &row : ReadReferenceTable("launch/tajima_references.tsv", 6)) {
        // The table covers other files too. In a matching row column 3 holds S and column 5 holds
        // D.
        if (row[0] != "population.fasta")
            continue;
        EXPECT_TRUE(Results.Pages[0].contains(row[3])) << "S";
        // The page is searched for D with six decimals, so -0.1568837692976495 is looked for as
        // -0.156884.
        EXPECT_TRUE(Results.Pages[0].contains(QString::number(row[5].toDouble(), 'f', 6))) << "D";
    }
    EXPECT_TRUE(Windows.Alive.empty());
}

TEST_F(TestLaunch, RelativeRatePageNamesTheThreeTaxa)
{
    Dist({gdOneNuc, gdAll});
    Open("launch/population.fasta");
    // The entries are zero-based positions in the data: records 3 and 5 are compared, with record
    // 0 as the outgroup. They have to differ, or the launcher refuses them.
    Prefs.RelativeRate[0] = 3;
    Prefs.RelativeRate[1] = 5;
    Prefs.RelativeRate[2] = 0;
    ProcessTajimaClockTestCommands(TProcessPack());
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Shown().toStdString();
    ASSERT_EQ(Results.Pages.size(), 1);
    const QString &page = Results.Pages[0];
    EXPECT_EQ(Results.HelpContexts, QList<int>{3038});
    const auto records = ReadTestFastaRecords("launch/population.fasta");
    // Names are read from the file again, so the page is checked against the chosen records and
    // not merely for having three names.
    for (int i : {3, 5, 0})
        EXPECT_TRUE(page.contains(records[size_t(i)].first)) << i;
    EXPECT_TRUE(Windows.Alive.empty());
}

TEST_F(TestLaunch, MCLPageAndDisparityMatrixAreShown)
{
    Open("launch/nj_k80.fasta");
    Dist({gdOneNuc, gdMCL, gdPairwise});
    ProcessMCLCommands(dtdoMCLTsTvBias, TProcessPack());
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Shown().toStdString();
    ASSERT_EQ(Results.Pages.size(), 1);
    EXPECT_EQ(Results.Titles[0], "MCL Transition/Transversion Bias");
    EXPECT_EQ(Results.HelpContexts, QList<int>{3061});

    // The disparity test: probabilities with the disparity indices as they are.
    Dist({gdOneNuc, gdNoOfDiff, gdDisparityIndexTest, gdPairwise, gdMonteCarloTest});
    // Set after Dist, which has just replaced the pack.
    Prefs.Dist.SetBootReps(50);
    ProcessPatternHomogeneityCommands(dtdoDisparityIndexTest, TProcessPack());
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Shown().toStdString();
    ASSERT_EQ(Results.Matrices.size(), 1u);
    const TD_DisplayMatrix &m = *Results.Matrices[0];
    EXPECT_EQ(m.NoOfTaxa(), 14);
    // The matrix that usually holds distances holds probabilities here, and the one for standard
    // errors holds the disparity indices; the captions tell the two apart.
    EXPECT_EQ(m.FValueCaption, "Prob");
    EXPECT_EQ(m.FStdErrCaption, "ID");
    EXPECT_TRUE(m.FIsTest);
    // The last title is taken because the MCL page has already put its own at the front of the
    // list.
    EXPECT_TRUE(Results.Titles.last().endsWith(": Disparity Index Test"))
        << Results.Titles.last().toStdString();
    // Only cells below the diagonal are read, one for each pair: 14 taxa give 91. The values come
    // from random replicates, so the test checks their range and not exact numbers.
    for (int i = 1; i < 14; ++i)
        for (int j = 0; j < i; ++j) {
            EXPECT_GE(m.FDistMatrix[i][j], 0.0);
            EXPECT_LE(m.FDistMatrix[i][j], 1.0);
        }
    EXPECT_TRUE(Windows.Alive.empty());
}

// The main thread prepares the data and computes while it lets the window's
// events be handled, so that Stop is seen: meanwhile only the progress
// window takes input, and once a worker takes over the other windows are
// free again.
TEST_F(TestLaunch, OnlyTheProgressWindowTakesInputWhileTheMainThreadWorks)
{
    // Needed for the tree launch, whose result goes to the presenters and not to the page and
    // matrix recorder.
    TRecordingPresenters presenters;
    Open("launch/nj_k80.fasta");
    const struct
    {
        const char *Name;
        std::function<void()> Launch;
        // True where a worker thread takes over the computing after the main thread has prepared
        // the data.
        bool Worker;
    } launches[] = {
        {"pairwise distances",
         [&] {
             Dist({gdOneNuc, gdKimura2para, gdPairwise});
             ProcessDistanceCommands(dtdoPairwiseDist, TProcessPack());
         },
         false},
        {"neutrality test",
         [&] {
             Dist({gdOneNuc, gdNoOfDiff});
             ProcessTajimaNeutralityCommands(TProcessPack());
         },
         false},
        {"disparity index test",
         [&] {
             Dist({gdOneNuc, gdNoOfDiff, gdDisparityIndexTest, gdPairwise, gdMonteCarloTest});
             // Set on each launch, since Dist has emptied the pack again.
             Prefs.Dist.SetBootReps(20);
             ProcessPatternHomogeneityCommands(dtdoDisparityIndexTest, TProcessPack());
         },
         false},
        {"neighbor-joining tree",
         [&] {
             Dist({gdOneNuc, gdKimura2para, gdPairwise});
             Prefs.Tree.AddType(ttNJ);
             ProcessSeqDistTreeCommands(dtdoNJTree, TProcessPack());
         },
         true},
    };
    for (const auto &launch : launches) {
        SCOPED_TRACE(launch.Name);
        // The window recorder serves all four launches, so its count and list start afresh for
        // each.
        Windows.EventsWhileNotModal = 0;
        Windows.ModalAtRelease.clear();
        launch.Launch();
        // Needed for the tree, which may still be computing when its launch returns.
        ASSERT_TRUE(WaitForRuns());
        EXPECT_TRUE(Messages.Shown.isEmpty()) << Shown().toStdString();
        // An event handled while the progress window was not modal would mean that another window
        // could have taken input during the main thread's work.
        EXPECT_EQ(Windows.EventsWhileNotModal, 0);
        // Exactly one progress window is released per launch; the entry records whether it was
        // modal at that moment.
        ASSERT_EQ(Windows.ModalAtRelease.size(), 1u);
        // Checked for the worker's run only: its window must have stopped being modal before it
        // was released.
        if (launch.Worker)
            EXPECT_FALSE(Windows.ModalAtRelease[0])
                << "the worker's run keeps the other windows locked";
    }
    // Of the four launches only the tree reaches the presenters, once.
    EXPECT_EQ(presenters.Calls.size(), 1u);
}

TEST_F(TestLaunch, BadInputIsToldAndShowsNothing)
{
    // Nine sites, one short of the ten that the launchers ask for.
    const std::vector<std::pair<QString, QByteArray>> short9 = {
        {"a", "ACGTACGTA"}, {"b", "ACGTACGTC"}, {"c", "ACGAACGTG"}, {"d", "TCGAACGTG"}};
    // With 18 sites these are long enough, so the refusal can only come from their being amino
    // acids.
    const std::vector<std::pair<QString, QByteArray>> amino = {
        {"a", "MKVLAAGIVALLLAAGCS"}, {"b", "MKVLSAGIVALLLAVGCS"}, {"c", "MRVLAAGIVGLLLAAGCT"}};
    struct TCase
    {
        // Setup opens the data and sets the options, Launch calls the launcher; both run inside
        // the loop, so the cases do not disturb one another while the table is built.
        const char *Name;
        std::function<void()> Setup, Launch;
        QString Message;
    };
    const TCase cases[] = {
        {"neutrality on nine sites",
         [&] {
             OpenSequences(short9);
             Dist({gdOneNuc, gdNoOfDiff});
         },
         [] { ProcessTajimaNeutralityCommands(TProcessPack()); }, FewerThanTenSitesText()},
        {"MCL on nine sites",
         [&] {
             OpenSequences(short9);
             Dist({gdOneNuc, gdMCL, gdPairwise});
         },
         [] { ProcessMCLCommands(dtdoMCLComputePattern, TProcessPack()); },
         FewerThanTenSitesText()},
        {"disparity on nine sites",
         [&] {
             OpenSequences(short9);
             Dist({gdOneNuc, gdNoOfDiff, gdDisparityIndex, gdPairwise});
         },
         [] { ProcessPatternHomogeneityCommands(dtdoDisparityIndex, TProcessPack()); },
         FewerThanTenSitesText()},
        {"MCL of amino acids",
         [&] {
             OpenSequences(amino, true);
             Dist({gdAmino, gdPoisson, gdPairwise});
         },
         [] { ProcessMCLCommands(dtdoMCLComputePattern, TProcessPack()); },
         "Current MCL implementation is not available for Amino Acid sequences"},
        {"the same taxon twice",
         [&] {
             OpenSequences(short9);
             Dist({gdOneNuc, gdAll});
             // Taxon B becomes the first taxon, which is already among the three chosen.
             Prefs.RelativeRate[1] = 0;
         },
         [] { ProcessTajimaClockTestCommands(TProcessPack()); },
         "VEXA Encountered a problem in the Tajima Clock Test Details: The three selected taxa (A, "
         "B, and Outgroup) "
         "are not unique. Please ensure they are unique."},
    };
    for (const TCase &c : cases) {
        Messages.Shown.clear();
        // Put back before Setup, which may change it again: the last case sets it to 0, and the
        // others need no repeated taxon.
        Prefs.RelativeRate[1] = 1;
        c.Setup();
        c.Launch();
        // Comparing the whole list demands this one message and no second one.
        EXPECT_EQ(Messages.Shown, QStringList{c.Message}) << c.Name;
        // Results are not cleared between cases, so a page or matrix from any earlier case would
        // show here as well.
        EXPECT_TRUE(Results.Pages.isEmpty() && Results.Matrices.empty()) << c.Name;
        EXPECT_TRUE(Windows.Alive.empty()) << c.Name;
    }
}

TEST_F(TestLaunch, CompositionDistancesOfTranslatedCodingDataAreThoseOfTheProteins)
{
    // Each text has 54 bases, that is 18 codons, and translates to the protein of the same name
    // below: ATG AAA GTT CTG begins a as M K V L.
    const std::vector<std::pair<QString, QByteArray>> coding = {
        {"a", "ATGAAAGTTCTGGCTGCTGGTATTGTTGCTCTGCTGCTGGCTGCTGGTTGCTCT"},
        {"b", "ATGAAAGTTCTGTCTGCTGGTATTGTTGCTCTGCTGCTGGCTGTTGGTTGCTCT"},
        {"c", "ATGCGTGTTCTGGCTGCTGGTATTGTTGGTCTGCTGCTGGCTGCTGGTTGCACT"}};
    const std::vector<std::pair<QString, QByteArray>> proteins = {
        {"a", "MKVLAAGIVALLLAAGCS"}, {"b", "MKVLSAGIVALLLAVGCS"}, {"c", "MRVLAAGIVGLLLAAGCT"}};
    TSeqDataBuilder builder(TSeqDataBuilder::Coding);
    for (const auto &[name, seq] : coding)
        builder.Taxon(name, seq);
    // The domain runs from site 0 to site 53, both included, and so covers all 18 codons.
    builder.Domain(QStringLiteral("gene"), 0, 53, true);
    builder.CodeTable(
        QStringLiteral("FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"));
    Data.reset();
    Data = std::make_unique<TOpenSeqData>(builder.Build());
    // gdThreeNuc together with gdAmino asks for the coding data to be compared as amino acids; the
    // second launch needs gdAmino alone, as its data are proteins already.
    Dist({gdThreeNuc, gdAmino, gdNoOfDiff, gdCompositionDistance, gdPairwise});
    ProcessPatternHomogeneityCommands(dtdoCompositionDistance, TProcessPack());
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Shown().toStdString();
    ASSERT_EQ(Results.Matrices.size(), 1u);

    // Closes the coding data, while their matrix stays in Results as entry 0 for the comparison.
    OpenSequences(proteins, true);
    Dist({gdAmino, gdNoOfDiff, gdCompositionDistance, gdPairwise});
    ProcessPatternHomogeneityCommands(dtdoCompositionDistance, TProcessPack());
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Shown().toStdString();
    ASSERT_EQ(Results.Matrices.size(), 2u);
    // Three taxa give the pairs (1,0), (2,0) and (2,1); the distances must agree for each.
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_DOUBLE_EQ(Results.Matrices[0]->FDistMatrix[i][j],
                             Results.Matrices[1]->FDistMatrix[i][j])
                << i << j;
    // Two matrices full of zeros would agree too. Taxa a and c differ in composition, c having R,
    // G and T where a has K, A and S, so their distance must be positive.
    EXPECT_GT(Results.Matrices[1]->FDistMatrix[2][0], 0.0);
    EXPECT_TRUE(Windows.Alive.empty());
}
