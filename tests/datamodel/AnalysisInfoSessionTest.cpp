/*
 * Writes an analysis record as a session block and reads it back, for a range of session versions
 * and for empty, old, truncated and damaged blocks. The RecordBlock fixture fills one record with
 * recognisable values; SessionBytes turns it into bytes and ReadBlock feeds those to a second
 * record. Writer and reader must be given the same version, because the version decides which
 * parts the block contains. The tests also check how many bytes remain unread, since a part
 * skipped or read twice shows up there first.
 */
#include "SessionBytes.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/GroupInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Returns what the record says about the block. ALeft, if given, receives the unread byte count
// even when reading failed, so look at the result first.
bool ReadBlock(const QByteArray &ABytes, int AVersion, TAnalysisInfo &AInfo,
               qint64 *ALeft = nullptr)
{
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader reader(buffer);
    const bool ok = AInfo.ReadFromSessionFile(reader, AVersion);
    if (ALeft)
        *ALeft = reader.Remaining();
    return ok;
}

// The values differ from a new record's defaults wherever a test has to tell a restored value from
// one that was never read.
class RecordBlock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FInfo.MergeRates = true;
        FInfo.ClockType = ctLocal;
        FInfo.ClockLevel = clTwoStdErr;
        FInfo.InitialUsrOperation = dtdoEpML;
        FInfo.SiteCoverageCutoff = 95;
        // The empty row in the middle shows whether blank entries keep their place; dropping it
        // would move "row 3" up. The empty taxon name further down serves the same purpose.
        FInfo.RelTimeTable = std::make_unique<QStringList>(QStringList{"row 1", "", "row 3"});
        FInfo.NoOfSeqs = 3;
        FInfo.NoOfSites = 1200;
        FInfo.NoOfStates = 4;
        FInfo.NoOfInfoSites = 17;
        FInfo.ConstContribute = 2;
        FInfo.TvWeight = 3;
        FInfo.SearchFactor = 5;
        FInfo.SearchLevel = 6;
        FInfo.NoOfGps = 2;
        FInfo.MyGroupIndices = {0, 1, -1};
        FInfo.AuxValue = 77;
        FInfo.AuxArray = {9};
        // Uses both halves of the word, so a block that kept just the low 16 bits would come back
        // as 0x5678.
        FInfo.Flags = 0x12345678;
        FInfo.MyTaxaNames = std::make_unique<QStringList>(QStringList{"a", "", "c"});
        FInfo.AuxArray2 = {4, 5};
        FInfo.BootReps = 500;
        FInfo.NoOfReps = 10;
        FInfo.ValidReps = 9;
        TGeneDupsInfo &g = FInfo.EnsureGeneDupsInfo();
        g.GeneTreeRooted = true;
        g.NumGeneDups = 4;
        g.GeneDupsRootIndex = 6;

        auto trees = std::make_unique<TTreeList>();
        ASSERT_TRUE(trees->ImportFromNewick(QStringLiteral("((a,b),c);"), nullptr, false));
        FInfo.SetMyOriTreeList(std::move(trees));
        FInfo.GroupInfo().SetTreeList(FInfo.MyOriTreeList());
        FInfo.GroupInfo().SetGroupNames({"c=outgroup", "a=apes"});

        // A sampling time on tip a, with equal bounds of 2010. The kind matters: it is what
        // session versions below CalibrationKindSessionVersion do not bring back.
        auto tip = std::make_unique<TCalibrationTime>(true);
        tip->TaxonA = tip->TaxonB = tip->MRCAName = QStringLiteral("a");
        tip->MinTime = tip->MaxTime = 2010;
        tip->NodeId = 0;
        FCalibrations.Add(std::move(tip));
        // The record gets a plain pointer; the list itself stays a member of the fixture.
        FInfo.MyCalibrations = &FCalibrations;
    }
    TAnalysisInfo FInfo;
    TCalibrations FCalibrations;
};

TEST_F(RecordBlock, ReadsBackUnderEveryVersionThreshold)
{
    // Chosen as neighbours around each change of layout: 601/603 for the options, 603/604 for gene
    // duplications, 605/606 for the RelTime table and 699/700 for the outgroup marks.
    for (const int version :
         {601, 603, 604, 605, 606, 699, 700, 1001, CalibrationKindSessionVersion}) {
        SCOPED_TRACE(version);
        const QByteArray bytes =
            SessionBytes([&](TSessionWriter &F) { FInfo.WriteToSessionFile(F, version); });
        TAnalysisInfo back;
        auto trees = std::make_unique<TTreeList>();
        ASSERT_TRUE(trees->ImportFromNewick(QStringLiteral("((a,b),c);"), nullptr, false));
        // The reading record has its own tree of the same taxa before the block is read, so that
        // taxon 2 is c on both sides.
        back.SetMyOriTreeList(std::move(trees));
        back.GroupInfo().SetTreeList(back.MyOriTreeList());
        qint64 left = -1;
        ASSERT_TRUE(ReadBlock(bytes, version, back, &left));
        // Zero bytes left means that reader and writer agree on the layout; a surplus would be
        // taken for the start of whatever follows in the session.
        EXPECT_EQ(left, 0);

        // Where the version carries no options, the expected values are those of a new record, not
        // those of the fixture.
        const bool options = version > 601;
        EXPECT_EQ(back.MergeRates, options);
        EXPECT_EQ(back.ClockType, options ? ctLocal : ctUnknown);
        EXPECT_EQ(back.ClockLevel, options ? clTwoStdErr : clUnknown);
        EXPECT_EQ(back.InitialUsrOperation, options ? dtdoEpML : dtdoPairwiseDist);
        EXPECT_EQ(back.SiteCoverageCutoff, options ? 95 : 0);
        ASSERT_EQ(back.MyCalibrations != nullptr, options);
        if (options) {
            ASSERT_EQ(back.MyCalibrations->Count(), 1);
            // Older versions do restore the calibration and its times, but as one that is not a
            // sampling time.
            EXPECT_EQ(back.MyCalibrations->GetCalibration(0)->IsSampleTime,
                      version >= CalibrationKindSessionVersion);
            EXPECT_DOUBLE_EQ(back.MyCalibrations->GetCalibration(0)->MinTime, 2010.0);
        }
        ASSERT_EQ(back.RelTimeTable != nullptr, version > 605);
        if (version > 605) {
            EXPECT_EQ(*back.RelTimeTable, QStringList({"row 1", "", "row 3"}));
        }
        EXPECT_EQ(back.NoOfSeqs, 3);
        EXPECT_EQ(back.NoOfSites, 1200);
        EXPECT_EQ(back.TvWeight, 3);
        EXPECT_EQ(back.NoOfGps, 2);
        EXPECT_EQ(back.MyGroupIndices, (TIntArray{0, 1, -1}));
        EXPECT_EQ(back.AuxValue, 77);
        EXPECT_EQ(back.AuxArray, (TIntArray{9}));
        EXPECT_EQ(back.Flags, 0x12345678u);
        EXPECT_EQ(*back.MyTaxaNames, QStringList({"a", "", "c"})) << "empty names keep their place";
        EXPECT_EQ(back.GroupInfo().GroupNames(), QStringList({"c=outgroup", "a=apes"}));
        EXPECT_EQ(back.AuxArray2, (TIntArray{4, 5}));
        EXPECT_EQ(back.BootReps, 500);
        EXPECT_EQ(back.ValidReps, 9);
        ASSERT_EQ(back.GeneDupsInfo() != nullptr, version > 603);
        if (version > 603) {
            EXPECT_TRUE(back.GeneDupsInfo()->GeneTreeRooted);
            EXPECT_EQ(back.GeneDupsInfo()->NumGeneDups, 4);
            EXPECT_EQ(back.GeneDupsInfo()->GeneDupsRootIndex, 6);
        }
        // Below version 700 the text "c=outgroup" comes back among the group names while the mark
        // on taxon 2 does not, so the names alone must not be taken as proof of a mark.
        EXPECT_EQ(back.GroupInfo().IsOutgroupMember(2), version > 699);
        EXPECT_FALSE(back.GroupInfo().IsOutgroupMember(0));
    }
}

TEST_F(RecordBlock, CalibrationsTakeTheRecordsTreeAndTaxa)
{
    TCalibrations list;
    // A count set by hand is kept underneath: the record's count hides it while a record is
    // attached, and 99 returns once SetInfo(nullptr) detaches it.
    list.SetNoOfTaxa(99);
    list.SetInfo(&FInfo);
    EXPECT_EQ(list.GetNoOfTaxa(), FInfo.NoOfTaxa());
    ASSERT_NE(list.GetTreeList(), nullptr);
    // The calibrations must work on a tree list of their own, not on the record's pointer, though
    // with the same three taxa.
    EXPECT_NE(list.GetTreeList(), FInfo.MyOriTreeList());
    EXPECT_EQ(list.GetTreeList()->NoOfOTUs(), 3);
    list.SetInfo(nullptr);
    EXPECT_EQ(list.GetNoOfTaxa(), 99);
}

TEST_F(RecordBlock, EmptyPartsAndTheOldFlagsWord)
{
    TAnalysisInfo empty;
    const QByteArray bytes =
        SessionBytes([&](TSessionWriter &F) { empty.WriteToSessionFile(F, 1001); });
    // Options, no calibrations, no RelTime table ... no gene duplications,
    // outgroup block of no taxa.
    EXPECT_EQ(bytes.mid(8, 5), QByteArray("\0\0\0\0\0", 5));
    EXPECT_EQ(bytes.right(6), QByteArray("\0\1\0\0\0\0", 6));
    TAnalysisInfo back;
    back.AuxArray = {1, 2};
    ASSERT_TRUE(ReadBlock(bytes, 1001, back));
    EXPECT_EQ(back.MyCalibrations, nullptr);
    EXPECT_EQ(back.GeneDupsInfo(), nullptr);
    EXPECT_EQ(back.AuxArray, (TIntArray{1, 2})) << "a stored length of 0 leaves the array";

    // A block of layout mark 1 carries the low 16 bits of the flags only.
    const QByteArray old = SessionBytes([](TSessionWriter &F) {
        F.WriteInt32(1);
        for (int i = 0; i < 11; ++i) // taxa, sites, two reserved, counts, search settings
            F.WriteInt32(0);
        F.WriteInt32(0); // empty group indices
        F.WriteInt32(0); // aux value
        F.WriteInt32(0); // empty aux array
        // Low byte first, so 34 12 reads as 0x1234. Layout mark 1 has two bytes here instead of
        // the full flags word.
        F.WriteBytes(QByteArray("\x34\x12", 2));
        for (int i = 0; i < 6; ++i) // names, groups, second aux array, replicates
            F.WriteInt32(0);
    });
    TAnalysisInfo fromOld;
    // Starts with all bits set to show that reading replaces the word: the upper half has to end
    // up zero, not merge into 0xFFFF1234.
    fromOld.Flags = 0xFFFFFFFF;
    qint64 left = -1;
    ASSERT_TRUE(ReadBlock(old, 601, fromOld, &left));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(fromOld.Flags, 0x1234u);
}

TEST_F(RecordBlock, TruncatedOrDamagedBlocksAreRefused)
{
    const int version = CalibrationKindSessionVersion;
    const QByteArray bytes =
        SessionBytes([&](TSessionWriter &F) { FInfo.WriteToSessionFile(F, version); });
    // Tries each proper prefix, the empty one included. A reader that filled missing bytes with
    // defaults would accept some of them, above all a cut in the very last field.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        TAnalysisInfo back;
        EXPECT_FALSE(ReadBlock(bytes.left(cut), version, back)) << cut;
    }
    QByteArray badOrdinal = bytes;
    // 9 is no clock type; the reader has to check the stored ordinal instead of casting it to the
    // enumeration.
    badOrdinal[1] = char(9); // clock type
    TAnalysisInfo back;
    EXPECT_FALSE(ReadBlock(badOrdinal, version, back));
    QByteArray hugeCount = bytes;
    // Makes the block promise far more calibrations than the one it holds, which the reader has to
    // refuse.
    hugeCount[8] = char(0x40); // calibration count
    TAnalysisInfo back2;
    EXPECT_FALSE(ReadBlock(hugeCount, version, back2));
}

} // namespace
