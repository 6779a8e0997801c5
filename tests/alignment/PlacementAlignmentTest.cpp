/*
 * Checks the aligners that set a query against reference sequences for placement: the built-in one
 * pair by pair, MUSCLE pair by pair or as a profile, and the one installed for placement requests.
 * Their results share one layout: for reference k, counted from 0, item 2k is the aligned query
 * and item 2k + 1 the aligned reference, so each reference has its own gapped copy of the query.
 * The tests mainly compare rows with their gaps removed and demand equal lengths within a pair.
 * Options travel as "key=value" strings, which ReadClustalOptionsFromKeyList copies into a
 * TClustalWThread.
 */
#include "alignment/PlacementAlignment.h"
#include "UsageCountingAllowed.h"
#include "alignment/ClustalWThread.h"
#include "alignment/MuscleLink.h"
#include "launch/run/SarvikLauncher.h"

#include "ErrorMessageOf.h"

#include "datamodel/Sequences.h"
#include "foundation/TextFileIO.h"
#include "foundation/UsageStatistics.h"
#include "foundation/YesNoSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Takes its argument by value, because QString::remove changes the string it is called on.
QString Ungapped(QString s)
{
    return s.remove(QLatin1Char('-'));
}
} // namespace

TEST(PlacementAlignment, EachReferenceIsAlignedWithTheQueryOnItsOwn)
{
    // The query has 34 bases. The second reference is written with 30 and loses two more through
    // remove(12, 2), which leaves 28, six fewer than the query; the third has 38.
    const QString query = QStringLiteral("ATGGCGTACGTTAGCCGATAGGCTAACGTTAGCA");
    // The second reference lacks six bases of the query; the third has four more.
    const QStringList refs = {QStringLiteral("ATGGCGTACGTTAGCCGATAGGCTAACGTTAGCA"),
                              QStringLiteral("ATGGCGTACGTTGATAGGCTAACGTTAGCA").remove(12, 2),
                              QStringLiteral("ATGGCGTACGTTAGCCGATAAAAAGGCTAACGTTAGCA")};
    // The query is handed over with a gap after ATGG, which must not find its way into the result.
    const auto pairs =
        AlignQueryPairs("q", "ATGG-CGTACGTTAGCCGATAGGCTAACGTTAGCA", {"r0", "r1", "r2"}, refs, true);
    ASSERT_EQ(pairs->Count(), 6);
    for (int k = 0; k < 3; ++k) {
        const TSequence &q = *pairs->Items(2 * k);
        const TSequence &r = *pairs->Items(2 * k + 1);
        EXPECT_EQ(q.SeqName, "q");
        EXPECT_EQ(r.SeqName, QStringLiteral("r%1").arg(k));
        EXPECT_EQ(q.SeqData().size(), r.SeqData().size()) << k;
        EXPECT_EQ(Ungapped(q.SeqData()), query) << k;
        EXPECT_EQ(Ungapped(r.SeqData()), refs[k]) << k;
    }
    // The first reference equals the query, so this pair needs no gap at all. As both rows are
    // equally long, this also shows that the gap passed in with the query was dropped.
    EXPECT_EQ(pairs->Items(1)->SeqData(), query);
    // Items 2 and 3 are the pair with the shorter reference, where the gaps belong in the
    // reference alone.
    EXPECT_FALSE(pairs->Items(2)->SeqData().contains('-'));
    EXPECT_TRUE(pairs->Items(3)->SeqData().contains('-'));

    // A side without residues is an error, not an empty result. For a reference the message names
    // the one concerned.
    EXPECT_TRUE(ErrorMessageOf([] {
                    AlignQueryPairs("q", "---", {"r"}, {"ACGT"}, true);
                }).contains("no residues"));
    EXPECT_TRUE(ErrorMessageOf([] {
                    AlignQueryPairs("q", "ACGT", {"r"}, {"--"}, true);
                }).contains("r holds no"));
}

TEST(PlacementAlignment, MuscleAlignsEachPairOrAllReferencesWithTheQueryLast)
{
    if (FindMuscleProgram().isEmpty())
        GTEST_SKIP() << "muscle3 is not installed";
    const QString query = QStringLiteral("ATGGCGTACGTTAGCCGATAGGCTAACGTTAGCA");
    const QStringList refs = {QStringLiteral("ATGGCGTACGTTGATAGGCTAACGTTAGCA"),
                              QStringLiteral("ATGGCGTACGTTAGCCGATAAAAAGGCTAACGTTAGCA"),
                              QStringLiteral("ATGGCCTACGTTAGCCGTTAGGCTAACGTTAGCA")};
    const QStringList names = {"r0", "r1", "r2"};
    // One and three references are both tried, since a profile of a single sequence is an edge
    // case. The list of names stays three long even then.
    for (int refCount : {1, 3}) {
        for (bool profile : {false, true}) {
            SCOPED_TRACE(profile ? "profile" : "pairwise");
            const QStringList r = refs.mid(0, refCount);
            QStringList said;
            const auto hear = [&](const QString &AName, const QString &AValue) {
                said << AName + "|" + AValue;
            };
            // Only the pairwise call gets a gap in its query; both must return the same residues.
            const auto pairs = profile ? AlignQueryByMuscleProfile("q", query, names, r, true, hear)
                                       : AlignQueryByMusclePairwise("q", "ATGG-" + query.mid(4),
                                                                    names, r, true, hear);
            ASSERT_EQ(pairs->Count(), 2 * refCount);
            // The pairwise path ends with a blank status, which replaces the text shown during the
            // work.
            const QStringList expected =
                profile
                    ? QStringList{"status|Waiting for MUSCLE to perform profile alignment",
                                  "status|Reading profile alignment"}
                    : QStringList{"status|Performing pairwise alignments using MUSCLE", "status| "};
            EXPECT_EQ(said, expected);
            for (int k = 0; k < refCount; ++k) {
                const TSequence &q = *pairs->Items(2 * k);
                const TSequence &ref = *pairs->Items(2 * k + 1);
                EXPECT_EQ(q.SeqName, "q");
                EXPECT_EQ(ref.SeqName, names[k]);
                EXPECT_EQ(q.SeqData().size(), ref.SeqData().size());
                EXPECT_EQ(Ungapped(q.SeqData()), query);
                EXPECT_EQ(Ungapped(ref.SeqData()), refs[k]);
            }
        }
    }
    // The pair as "muscle3 -in pair.fa -out pair.out -seqtype DNA" aligns it by hand.
    const auto pair = AlignQueryByMusclePairwise("q", query, {"r1"}, {refs[1]}, true);
    // The reference has four A more than the query, so the query row gets four gaps and the
    // reference row none.
    EXPECT_EQ(pair->Items(0)->SeqData(), "ATGGCGTACGTTAGCCGAT----AGGCTAACGTTAGCA");
    EXPECT_EQ(pair->Items(1)->SeqData(), "ATGGCGTACGTTAGCCGATAAAAAGGCTAACGTTAGCA");
    EXPECT_TRUE(ErrorMessageOf([] {
                    AlignQueryByMuscleProfile("q", "ACGT", {"r"}, {"---"}, true);
                }).contains("r holds no"));
}

// Keys are matched without regard to letter case or blanks, so "DNA Weight Matrix" and
// "dnaweightmatrix" set the same option, and blanks around '=' do no harm. The return value tells
// whether gaps in the input are to be reset. It is true unless KeepPredefinedGaps is switched on:
// "True" gives false, while "False", "0" and an absent key give true.
TEST(PlacementAlignment, TheBuiltInAlignersOptionsComeFromTheRequestsKeys)
{
    struct Case
    {
        QStringList Keys;
        std::function<bool(const TClustalWThread &)> Check;
        bool ResetGaps;
    };
    const Case cases[] = {
        {{"DNAPWGapOpeningPenalty=12.5", "DNAMAGapExtensionPenalty = 3.25"},
         [](const TClustalWThread &A) { return A.DNAPWGapOpen == 12.5 && A.DNAGapExtend == 3.25; },
         true},
        // The option files spell the DNA matrix key with blanks and name the matrix by its caption.
        {{"DNA Weight Matrix=ClustalW (1.6)"},
         [](const TClustalWThread &A) { return A.DNAMatrixName() == "clustalw"; },
         true},
        {{"dnaweightmatrix=IUB"},
         [](const TClustalWThread &A) { return A.DNAMatrixName() == "iub"; },
         true},
        {{"ProteinWeightMatrix=PAM", "Residue-specificPenalties=OFF", "GapSeperationDistance=7"},
         [](const TClustalWThread &A) {
             return A.ProteinMatrixName() == "pam" && !A.ResidueSpecificPenalty &&
                    A.GapSeparationDistance == 7;
         },
         true},
        {{"UseNegativeMatrix=ON", "DelayDivergentCutoff=40", "KeepPredefinedGaps=True"},
         [](const TClustalWThread &A) { return A.UseNegativeMatrix && A.DivergentCutoff == 40; },
         false},
        {{"KeepPredefinedGaps=False"}, [](const TClustalWThread &) { return true; }, true},
        {{"KeepPredefinedGaps=0"}, [](const TClustalWThread &) { return true; }, true},
        {{"DataType=snNucleotide", "containsCodingNuc=False"},
         [](const TClustalWThread &A) { return A.IsDNA; },
         true},
        {{"DataType=cDNA", "containsCodingNuc=true"},
         [](const TClustalWThread &A) { return !A.IsDNA; },
         true},
    };
    for (const Case &c : cases) {
        TClustalWThread aligner;
        // Set before the keys are read, so the cDNA case shows that DataType together with
        // containsCodingNuc=true can turn it off again.
        aligner.IsDNA = true;
        const bool reset = ReadClustalOptionsFromKeyList(aligner, c.Keys);
        EXPECT_TRUE(c.Check(aligner)) << c.Keys.join(';').toStdString();
        EXPECT_EQ(reset, c.ResetGaps) << c.Keys.join(';').toStdString();
    }
    TClustalWThread aligner;
    // "half" is no number. The value must raise an error and not be passed over in favour of the
    // default.
    EXPECT_FALSE(ErrorMessageOf([&] {
                     ReadClustalOptionsFromKeyList(aligner, {"TransitionWeightNEdit=half"});
                 }).contains("<no error>"));
}

namespace {
// The aligner the placement uses, as the program installs it.
TPlacementAligner InstalledQueryAligner()
{
    InstallQueryAligner();
    // SetPlacementAligner hands back the aligner it replaces. Setting an empty one thus fetches
    // what was just installed and leaves none behind for other tests.
    TPlacementAligner installed = SetPlacementAligner({});
    return installed;
}
} // namespace

TEST(PlacementAlignment, TheClustalWPathTakesTheRequestsOptionsAndReportsEachPair)
{
    const TPlacementAligner aligner = InstalledQueryAligner();
    ASSERT_TRUE(aligner);
    TPlacementAlignment a;
    a.Method = TPlacementAlignment::ClustalW;
    a.QueryName = QStringLiteral("q");
    // The first reference lacks AA in the middle and has AA more near the end.
    a.Query = QStringLiteral("AACCGGTTAACCGGTTAACC");
    a.ReferenceNames = {"r0", "r1"};
    a.References = {QStringLiteral("AACCGGTTCCGGTTAAAACC"), QStringLiteral("AACCGGTTAACCGGTTAACC")};
    QStringList said;
    a.ReportStatus = [&said](const QString &AName, const QString &AValue) {
        said << AName + QLatin1Char('|') + AValue;
    };
    // Without settings the default penalties apply. They make it cheaper to open gaps around the
    // shifted AA than to accept the mismatches between.
    const auto gapped = aligner(a);
    ASSERT_EQ(gapped->Count(), 4);
    // Pairs are counted from 1 in the status text, although the results are indexed from 0.
    EXPECT_EQ(said, (QStringList{"status|ClustalW aligning pair: 1",
                                 "status|ClustalW aligning pair: 2"}));
    // Gaps that cost more than any mismatch leave the equal lengths as they are.
    a.Settings = {"DNAPWGapOpeningPenalty=100", "DNAPWGapExtensionPenalty=100",
                  "DNAMAGapOpeningPenalty=100", "DNAMAGapExtensionPenalty=100"};
    // Query and first reference are both 20 bases long, so an alignment without gaps is possible,
    // and the high penalties make it the best one.
    const auto ungapped = aligner(a);
    ASSERT_EQ(ungapped->Count(), 4);
    EXPECT_TRUE(gapped->Items(0)->SeqData().contains('-'))
        << gapped->Items(0)->SeqData().toStdString();
    EXPECT_EQ(ungapped->Items(0)->SeqData(), a.Query);
    EXPECT_EQ(ungapped->Items(1)->SeqData(), a.References[0]);
    // Replaces the earlier settings as a whole. The error from reading the option has to reach the
    // caller of the installed aligner.
    a.Settings = {"TransitionWeightNEdit=half"};
    EXPECT_TRUE(ErrorMessageOf([&] { aligner(a); }).contains("half"));
}

// Each pair the built-in aligner aligns counts one use, by the kind of data,
// when the user allows usage counting.
TEST(PlacementAlignment, EachBuiltInPairCountsOneUseOfTheAligner)
{
    QTemporaryDir dir;
    const QString countsFile = AllowUsageCounting(dir.path());
    // Uses are counted per pair and not per call: two references add 2 under dna, and the protein
    // call below adds 1 under aminoAcid.
    AlignQueryPairs("q", "ACGTACGTAC", {"r0", "r1"}, {"ACGTACGTAC", "ACGTTCGTAC"}, true);
    AlignQueryPairs("q", "MKVLAW", {"r0"}, {"MKVLSW"}, false);
    // The lines are read into memory before the file is removed, so the checks at the end no
    // longer need it.
    const QStringList counts = ReadTextFileLines(countsFile);
    QFile::remove(countsFile);
    LoadYesNoSettings(QString());
    EXPECT_TRUE(counts.contains("clustalWAlign;;dna=2")) << counts.join('\n').toStdString();
    EXPECT_TRUE(counts.contains("clustalWAlign;;aminoAcid=1")) << counts.join('\n').toStdString();
}
