/*
 * Checks the alignment session format from its single bytes up to an opened file. SmallSession
 * builds one fixed session; the tests turn it into bytes or a file and compare these with zlib's
 * CRC, with the expected order of fields, with what the readers give back and with the data that
 * OpenDataFile puts in D_InputSeqData. Most damaged files are made by patching those bytes, some
 * at fixed offsets, so a change of the header layout has to be followed there and in the
 * field-by-field test.
 */
#include "OpenDataTestSupport.h"

#include "datafiles/AlignmentSessionFile.h"
#include "datafiles/OpenDataFile.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// An independent CRC to hold AlignmentSessionCrc against; 0 is zlib's starting value.
std::uint32_t ZlibCrc(const QByteArray &ABytes)
{
    return std::uint32_t(
        crc32(0L, reinterpret_cast<const Bytef *>(ABytes.constData()), uInt(ABytes.size())));
}

// Builds a session whose two sequences have equal length, 9 sites for nucleotides and 4 for
// protein, as opening it requires. Several grid fields get distinct values, so that a field read
// from the wrong place shows up.
TAlignmentSession SmallSession(bool ANucleotide)
{
    TAlignmentSession s;
    TAlignmentSessionGrid &g = s.Grid;
    g.Title = "My alignment";
    g.IsDNA = ANucleotide;
    g.IsProteinCoding = ANucleotide;
    g.CodeTableName = "Vertebrate Mitochondrial";
    g.CodeTable = "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG";
    if (ANucleotide)
        g.Sequences = {{"seq one", "info", "AB123", "ATGAAACCC", 3, "one.ab1"},
                       {"seq two", "", "", "ATGAAGCC-", 0, ""}};
    else
        g.Sequences = {{"p1", "", "", "MKVL", 0, ""}, {"p2", "", "", "MK-L", 0, ""}};
    g.SearchMotif = "AAA";
    g.FontName = "DejaVu Sans Mono";
    g.FontStyle = 5;
    g.FirstVisibleColumn = 2;
    g.SelectionBottom = 7;
    g.HighlightFrequent = true;
    g.FrequencyThreshold = 60;
    s.Clustal.ProteinMatrix = "blosum";
    s.Clustal.DivergentCutoff = 25;
    return s;
}

// Puts a fresh CRC trailer on ABody.
QByteArray WithCrc(const QByteArray &ABody)
{
    // The four bytes go last and little-endian, as the writer puts them. A body altered on purpose
    // passes the CRC check this way, and the open gets as far as the fault under test.
    QByteArray bytes = ABody;
    QByteArray crc(4, '\0');
    qToLittleEndian(ZlibCrc(ABody), crc.data());
    return bytes + crc;
}

} // namespace

TEST(AlignmentSessionFile, CrcIsTheStandardCrc32)
{
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(AlignmentSessionCrc("123456789"), 0xCBF43926u);
    const QByteArray bytes = AlignmentSessionBytes(SmallSession(true));
    // The trailer covers all bytes before it, header included, but not itself.
    const QByteArray body = bytes.left(bytes.size() - 4);
    EXPECT_EQ(AlignmentSessionCrc(body), ZlibCrc(body));
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(bytes.constData() + bytes.size() - 4),
              ZlibCrc(body));
}

// A save stopped after any sequence leaves the session saved before, and
// no partial file beside it; one that is not stopped is heard after every
// sequence and writes the same bytes as a save without a stop.
TEST(AlignmentSessionFile, AStoppedSaveLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("kept.vas");
    const TAlignmentSession before = SmallSession(false);
    ASSERT_TRUE(WriteAlignmentSessionFile(file, before));
    const QByteArray saved = AlignmentSessionBytes(before);
    const TAlignmentSession after = SmallSession(true);
    // 0 must come last, because that save replaces the file which the stopped ones have to leave
    // alone. ADone starts at 1, so 0 never matches and never stops.
    for (int stopAt : {1, 2, 0}) {
        SCOPED_TRACE(stopAt);
        QList<QPair<int, int>> heard;
        const bool written = WriteAlignmentSessionFile(file, after, [&](int ADone, int ACount) {
            heard << qMakePair(ADone, ACount);
            return ADone == stopAt;
        });
        EXPECT_EQ(written, stopAt == 0);
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), stopAt == 0 ? AlignmentSessionBytes(after) : saved);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.vas"});
        // Stopping at 2 comes after the last sequence and still discards the save, although it
        // hears as many calls as the full one.
        EXPECT_EQ(heard.size(), stopAt == 0 ? 2 : stopAt);
        EXPECT_EQ(heard.value(0), qMakePair(1, 2));
    }
}

// Reads the bytes with plain stream calls in the written order, since a writer and a reader that
// share a mistake would still agree with each other.
TEST(AlignmentSessionFile, LayoutFieldByField)
{
    const TAlignmentSession session = SmallSession(true);
    QByteArray bytes = AlignmentSessionBytes(session);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader in(buffer);
    EXPECT_EQ(in.ReadBytes(4, "m"), "#VAS");
    EXPECT_EQ(in.ReadInt32("v"), 1001);
    // This platform number sits at bytes 8 to 11, after the 4-byte magic and the file version; the
    // damaged-file test patches it there.
    EXPECT_EQ(in.ReadInt32("p"), 2);
    EXPECT_EQ(in.ReadInt32("g"), 1001);
    EXPECT_EQ(in.ReadString("t", 100), "My alignment");
    EXPECT_EQ(in.ReadByte("n"), 1);
    EXPECT_EQ(in.ReadByte("c"), 1);
    EXPECT_EQ(in.ReadString("t", 100), "Vertebrate Mitochondrial");
    EXPECT_EQ(in.ReadString("t", 100).size(), 64);
    EXPECT_EQ(in.ReadInt32("r"), 0);
    EXPECT_EQ(in.ReadInt32("r"), 0);
    EXPECT_EQ(in.ReadInt32("n"), 2);
    EXPECT_EQ(in.ReadString("s", 100), "seq one");
    EXPECT_EQ(in.ReadString("s", 100), "info");
    EXPECT_EQ(in.ReadString("s", 100), "AB123");
    EXPECT_EQ(in.ReadString("s", 100), "ATGAAACCC");
    EXPECT_EQ(in.ReadInt32("s"), 3);
    EXPECT_EQ(in.ReadString("s", 100), "one.ab1");
    EXPECT_EQ(in.ReadInt32("s"), 0);
    // The second sequence has the same fields in the same order: three strings, the residues, a
    // number, the trace file and another number.
    for (int i = 0; i < 3; ++i)
        in.ReadString("s", 100);
    EXPECT_EQ(in.ReadString("s", 100), "ATGAAGCC-");
    in.ReadInt32("s");
    in.ReadString("s", 100);
    in.ReadInt32("s");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(in.ReadInt32("r"), 0);
    EXPECT_EQ(in.ReadString("m", 100), "AAA");
    // The length is given because the block starts with a zero byte, at which a plain literal
    // would end.
    EXPECT_EQ(in.ReadBytes(6, "o"), QByteArray("\x00\x01\x01\x00\x01\x01", 6));
    EXPECT_EQ(in.ReadString("f", 100), "DejaVu Sans Mono");
    EXPECT_EQ(in.ReadInt32("f"), 0);
    EXPECT_EQ(in.ReadInt32("f"), 10);
    EXPECT_EQ(in.ReadInt32("f"), 5); // four bytes from grid version 113 on
    EXPECT_EQ(in.ReadInt32("c"), 2);
    for (int i = 0; i < 4; ++i)
        in.ReadInt32("p");
    EXPECT_EQ(in.ReadInt32("p"), 7);
    EXPECT_EQ(in.ReadByte("h"), 1);
    EXPECT_EQ(in.ReadInt32("h"), 60);
    // The Clustal names are stored with a closing zero byte that counts in their length, 4 for
    // iub; ReadClustalSessionOptions gives blosum back without it.
    EXPECT_EQ(in.ReadString("e", 100), QByteArray("iub\0", 4));
    EXPECT_EQ(in.ReadString("e", 100), QByteArray("blosum\0", 7));
    EXPECT_DOUBLE_EQ(in.ReadDouble("d"), 15.0);
    for (int i = 0; i < 7; ++i)
        in.ReadDouble("d");
    EXPECT_EQ(in.ReadInt32("d"), 25);
    EXPECT_DOUBLE_EQ(in.ReadDouble("w"), 0.5);
    in.ReadBytes(4, "flags");
    EXPECT_EQ(in.ReadInt32("g"), 4);
    EXPECT_EQ(in.ReadByte("r"), 0);
    EXPECT_EQ(in.Remaining(), 4); // the CRC
}

TEST(AlignmentSessionFile, WriterAndReaderAgreeForEveryGridVersion)
{
    // The versions lie around the changes of layout: 109 has no highlighting fields, 112 has them,
    // and from 113 on the font style takes four bytes. Writer and reader both go by GridVersion.
    for (std::int32_t version : {109, 112, 113, 1001}) {
        SCOPED_TRACE(version);
        TAlignmentSession written = SmallSession(true);
        written.Grid.GridVersion = version;
        written.Grid.FontStyle = 9;
        QByteArray bytes = AlignmentSessionBytes(written);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader in(buffer);
        // Skips magic, file version and platform, 4 bytes each, as the grid reader starts at the
        // grid version.
        in.ReadBytes(12, "header");
        TAlignmentSession read;
        ReadAlignmentSessionGrid(in, read.Grid, true);
        ReadClustalSessionOptions(in, read.Clustal);
        EXPECT_EQ(in.Remaining(), 4);
        const TAlignmentSessionGrid &g = read.Grid;
        EXPECT_EQ(g.Title, written.Grid.Title);
        EXPECT_EQ(g.Sequences.size(), 2u);
        EXPECT_EQ(g.Sequences[0].TraceFile, "one.ab1");
        EXPECT_EQ(g.FontStyle, 9);
        // Below 110 the highlighting is not stored: the session was written with true and 60 but
        // comes back with false and 0.
        EXPECT_EQ(g.HighlightFrequent, version >= 110);
        EXPECT_EQ(g.FrequencyThreshold, version >= 110 ? 60 : 0);
        EXPECT_EQ(read.Clustal.ProteinMatrix, "blosum");
        EXPECT_EQ(read.Clustal.DivergentCutoff, 25);
    }
}

TEST_F(OpenDataTest, AlignmentSessionOpensAsData)
{
    const QString file = Dir.filePath("coding.vas");
    WriteAlignmentSessionFile(file, SmallSession(true));
    ASSERT_TRUE(OpenDataFile(file)) << W.Messages.join('|').toStdString();
    ASSERT_TRUE(D_InputSeqData);
    EXPECT_EQ(OpenNames(), QStringList({"seq one", "seq two"}));
    EXPECT_EQ(OpenSequence(1), "ATGAAGCC-");
    EXPECT_TRUE(D_InputSeqData->IsNuc && D_InputSeqData->IsCoding);
    EXPECT_EQ(D_InputSeqData->CodeTableName, "Vertebrate Mitochondrial");
    EXPECT_EQ(D_InputSeqData->GetCodeTable(), SmallSession(true).Grid.CodeTable);
    EXPECT_EQ(W.ActiveInfo.last(), file + "|fasta file||" + QString::number(snNucleotide));
    EXPECT_TRUE(W.Questions.isEmpty());

    // Protein sessions open as protein data with the fixed symbols, explorers even without being
    // asked.
    const QString protein = Dir.filePath("protein.VASX");
    // The extension is accepted in upper case and with the final X.
    WriteAlignmentSessionFile(protein, SmallSession(false));
    IsPrototyper = true;
    ASSERT_TRUE(OpenDataFile(protein, false));
    EXPECT_TRUE(D_InputSeqData->IsAmino);
    EXPECT_EQ(D_InputSeqData->GapSym, '-');
    EXPECT_EQ(D_InputSeqData->MissSym, '?');
    EXPECT_EQ(D_InputSeqData->IdenSym, '.');
    EXPECT_EQ(W.ExplorerCaptions.size(), 2);
}

TEST_F(OpenDataTest, DamagedAlignmentSessions)
{
    // Valid data is opened first, so that each refused file can be seen to leave it in place; the
    // pointer is compared to show that the data was not replaced.
    ASSERT_TRUE(OpenDataFile(
        WriteFile("good.vex", "#vexa\n!Title g;\n!Format DataType=DNA;\n#A AC\n#B AG\n")));
    TD_InputSeqData *before = D_InputSeqData;
    const QByteArray bytes = AlignmentSessionBytes(SmallSession(true));
    const QByteArray body = bytes.left(bytes.size() - 4);

    // One residue changed: the CRC fails; No keeps the open data, Yes reads the file anyway.
    QByteArray flipped = bytes;
    // The second base of the first sequence turns from T to C, ATGAAACCC to ACGAAACCC, while the
    // stored CRC stays the old one.
    const qsizetype residue = flipped.indexOf("ATGAAACCC");
    flipped[residue + 1] = 'C';
    const QString flippedFile = WriteFile("flipped.vas", flipped);
    EXPECT_FALSE(OpenDataFile(flippedFile));
    ASSERT_EQ(W.Questions.size(), 1);
    EXPECT_TRUE(W.Questions[0].startsWith(
        "Cyclic Redundancy Check (CRC) has failed for this alignment session file."));
    EXPECT_EQ(D_InputSeqData, before);
    W.Answers = {TQuestionAnswer::Yes};
    ASSERT_TRUE(OpenDataFile(flippedFile));
    EXPECT_EQ(OpenSequence(0), "ACGAAACCC");
    // The accepted file replaced the data, so the checks that follow need the new pointer.
    before = D_InputSeqData;
    W.Questions.clear();

    // Version 110 ends without a CRC and is read without the check.
    QByteArray old = body;
    // Bytes 4 to 7 hold the file version; 0x6e is 110, little-endian. The grid keeps its own
    // version, 1001.
    old.replace(4, 4, QByteArray("\x6e\x00\x00\x00", 4));
    ASSERT_TRUE(OpenDataFile(WriteFile("old.vas", old)));
    EXPECT_TRUE(W.Questions.isEmpty());
    before = D_InputSeqData;

    TAlignmentSession empty = SmallSession(true);
    empty.Grid.Sequences.clear();
    const QString emptyFile = Dir.filePath("empty.vas");
    WriteAlignmentSessionFile(emptyFile, empty);
    W.Messages.clear();
    EXPECT_FALSE(OpenDataFile(emptyFile));
    EXPECT_TRUE(W.Messages.isEmpty()); // nothing to open, nothing to say
    EXPECT_EQ(D_InputSeqData, before);

    TAlignmentSession unequal = SmallSession(true);
    // 3 sites against 9. The writer does not object and adds a correct CRC, so the length check on
    // opening has to refuse it.
    unequal.Grid.Sequences[1].Residues = "ATG";
    const QString unequalFile = Dir.filePath("unequal.vas");
    WriteAlignmentSessionFile(unequalFile, unequal);
    QByteArray platform1 = body;
    platform1.replace(8, 4, QByteArray("\x01\x00\x00\x00", 4));
    // WithCrc keeps the CRC question away from the platform and cut files, so that the platform
    // check and the reader's own check for missing bytes answer for them.
    const std::pair<QString, QString> cases[] = {
        {unequalFile,
         "Aligned sequences must be of equal lengths. (sequence 2 length is different)"},
        {WriteFile("platform.vas", WithCrc(platform1)),
         "Wrong platform for opening this session file. VEXA session files can only be opened on "
         "the same platform "
         "used to create them"},
        {WriteFile("magic.vas", "#VAX" + bytes.mid(4)), "The file "},
        {WriteFile("cut.vas", WithCrc(body.left(60))), "The file is damaged"},
    };
    for (const auto &[file, message] : cases) {
        SCOPED_TRACE(file.toStdString());
        W.Messages.clear();
        EXPECT_FALSE(OpenDataFile(file));
        ASSERT_EQ(W.Messages.size(), 1);
        EXPECT_TRUE(W.Messages[0].startsWith(message)) << W.Messages[0].toStdString();
        EXPECT_TRUE(W.Messages[0].contains(file));
        EXPECT_EQ(D_InputSeqData, before);
    }
}
