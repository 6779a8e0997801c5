/*
 * Checks the reading, changing and writing of chromatogram traces held in a TTraceData. Most tests
 * load a fixture from the traces folder and compare the object with what other readers found in
 * the same file, with another trace, or with the bytes it writes back. The rest fill a small trace
 * by hand, so that masks, peaks and channels can be worked out on paper. Loading has three
 * outcomes that the tests keep apart: true for a trace, false for a file that is no trace, and an
 * EVexaError for one that is missing or damaged. After the last two outcomes the damaged-file test
 * expects an empty object where loading threw.
 */
#include "alignment/TraceData.h"

#include "ErrorMessageOf.h"
#include "foundation/ErrorMessages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

QString TraceFixture(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/traces/") + AName;
}

// A file that cannot be opened records a test failure but does not stop the test; the caller then
// goes on with an empty array.
QByteArray ReadBytes(const QString &APath)
{
    QFile file(APath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << APath.toStdString();
    return file.readAll();
}

// Opening for writing truncates, so a name used again holds just the new bytes. The QFile closes
// when the function returns, which puts the whole content on disk before the caller loads the
// path.
QString WriteBytes(const QTemporaryDir &ADir, const QString &AName, const QByteArray &ABytes)
{
    const QString path = ADir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
    return path;
}

// What the peer readers (Biopython for ABIF, io_lib for SCF) read from each
// fixture; written by tests/data/traces/make_traces.py.
QJsonObject PeerReadings()
{
    return QJsonDocument::fromJson(ReadBytes(TraceFixture(QStringLiteral("expected.json"))))
        .object();
}

// A missing key or a value that is no array gives an empty vector, so comparing it with real data
// fails instead of crashing.
std::vector<int> Ints(const QJsonValue &AValue)
{
    std::vector<int> out;
    for (const QJsonValue &v : AValue.toArray())
        out.push_back(v.toInt());
    return out;
}

// Peaks are 32-bit and samples 16-bit; bringing both to int lets them be compared with the numbers
// from Ints.
template <typename T> std::vector<int> Widened(const std::vector<T> &AValues)
{
    return {AValues.begin(), AValues.end()};
}

TEST(TraceData, ReadsWhatThePeerReadersRead)
{
    const QJsonObject peers = PeerReadings();
    // If expected.json could not be read, the object would be empty and the loop below would check
    // nothing, so the count is asserted first.
    ASSERT_EQ(peers.size(), 7);
    for (auto it = peers.begin(); it != peers.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject peer = it.value().toObject();
        TTraceData trace;
        ASSERT_TRUE(trace.LoadFromFile(TraceFixture(it.key())));
        const QByteArray bases = peer["bases"].toString().toLatin1();
        EXPECT_EQ(trace.NoOfBases, bases.size());
        EXPECT_EQ(trace.Bases, bases);
        EXPECT_EQ(Widened(trace.PeakPos), Ints(peer["peaks"]));
        const QJsonObject samples = peer["samples"].toObject();
        // The position of a letter here is its channel index in Trace, so index 2 is compared with
        // the peer's samples for G.
        const char *letters = "ACGT";
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Widened(trace.Trace[size_t(c)]),
                      Ints(samples[QString(QChar::fromLatin1(letters[c]))]))
                << c;
        EXPECT_EQ(trace.NoOfSamples, int(trace.Trace[0].size()));
        EXPECT_EQ(trace.SampleName, peer["sample_name"].toString());
        EXPECT_EQ(trace.FileName, TraceFixture(it.key()));
        // The search starts from 0, as MaxIntensity does not fall below 0 even when the samples
        // are all negative.
        int maximum = 0;
        for (const auto &channel : trace.Trace)
            for (auto v : channel)
                maximum = std::max<int>(maximum, v);
        EXPECT_EQ(trace.MaxIntensity, maximum);
        if (peer.contains("io_lib_cutoffs")) {
            // io_lib's cutoffs are the inner ends of the two masks, as here;
            // its right cutoff 0 means none.
            const std::vector<int> cutoffs = Ints(peer["io_lib_cutoffs"]);
            EXPECT_EQ(trace.LeftClip, cutoffs[0]);
            EXPECT_EQ(trace.RightClip, cutoffs[1] == 0 ? trace.NoOfBases + 1 : cutoffs[1]);
        } else {
            EXPECT_EQ(trace.LeftClip, 0);
            EXPECT_EQ(trace.RightClip, trace.NoOfBases + 1) << "an ABI file has no masks";
        }
    }
}

TEST(TraceData, WritesTheScfLayoutThatIoLibReads)
{
    // clipped.scf was written after the SCF 3.00 layout and read back by io_lib;
    // the trace read from it is written again to the same bytes.
    TTraceData trace;
    ASSERT_TRUE(trace.LoadFromFile(TraceFixture(QStringLiteral("clipped.scf"))));
    EXPECT_EQ(trace.ToSCF(), ReadBytes(TraceFixture(QStringLiteral("clipped.scf"))));
}

TEST(TraceData, SavedTracesReadBackUnchanged)
{
    QTemporaryDir dir;
    for (const char *name : {"plain.ab1", "clipped.scf", "one_byte.scf"}) {
        SCOPED_TRACE(name);
        TTraceData trace;
        ASSERT_TRUE(trace.LoadFromFile(TraceFixture(QLatin1String(name))));
        // The clips are numbered from 1: LeftClip is the last masked base on the left, RightClip
        // the first masked one on the right. With 10 bases, 3 and 8 mask bases 1 to 3 and 8 to 10.
        trace.LeftClip = 3;
        trace.RightClip = trace.NoOfBases - 2;
        const QString path = dir.filePath(QStringLiteral("saved.scf"));
        trace.SaveToSCF(path);
        EXPECT_EQ(trace.FileName, path);
        TTraceData back;
        ASSERT_TRUE(back.LoadFromFile(path));
        EXPECT_EQ(back.Trace, trace.Trace);
        EXPECT_EQ(back.Bases, trace.Bases);
        EXPECT_EQ(back.PeakPos, trace.PeakPos);
        EXPECT_EQ(back.LeftClip, 3);
        EXPECT_EQ(back.RightClip, trace.NoOfBases - 2);
        // The sample name comes back from the file's name without its extension, not from the
        // trace that was saved.
        EXPECT_EQ(back.SampleName, QStringLiteral("saved"));
        // The probabilities and spare bytes are zeros.
        const QByteArray bytes = ReadBytes(path);
        // The saved file has a header of 128 bytes and then two bytes for each sample of the four
        // channels, 8 per sample point. This holds for one_byte.scf too, because saving writes
        // two-byte samples whatever was read.
        const qsizetype baseSection = 128 + 8 * qsizetype(trace.NoOfSamples);
        const qsizetype n = trace.NoOfBases;
        // For n bases the section holds 4n bytes of peaks, 4n of probabilities, n letters and 3n
        // spare bytes. The probabilities therefore start at 4n and the spare bytes at 9n.
        EXPECT_EQ(bytes.mid(baseSection + 4 * n, 4 * n), QByteArray(4 * n, '\0'));
        // The piece runs to the end of the file, so this also shows that nothing follows the spare
        // bytes.
        EXPECT_EQ(bytes.mid(baseSection + 9 * n), QByteArray(3 * n, '\0'));
    }
}

TEST(TraceData, RecognisesOnlyTraceFiles)
{
    QTemporaryDir dir;
    const QByteArray scf = ReadBytes(TraceFixture(QStringLiteral("no_clips.scf")));
    const QByteArray abi = ReadBytes(TraceFixture(QStringLiteral("plain.ab1")));
    struct TCase
    {
        // Read is the expected return value. A prefix of 128 bytes before the magic is accepted,
        // while version 2.00 is treated like a file of another kind.
        const char *Name;
        QByteArray Bytes;
        bool Read;
    } cases[] = {
        {"SCF version 2.00", ReadBytes(TraceFixture(QStringLiteral("clipped_v2.scf"))), false},
        {"SCF behind a prefix", QByteArray(128, 'x') + scf, true},
        {"ABI behind a prefix", QByteArray(128, '\x7f') + abi, true},
        {"132 bytes without a magic", QByteArray(132, 'A'), false},
        {"a text file", QByteArray(">seq\nACGT\n"), false},
        {"an empty file", QByteArray(), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTraceData trace;
        EXPECT_EQ(trace.LoadFromFile(WriteBytes(dir, QStringLiteral("f"), c.Bytes)), c.Read);
        if (!c.Read) {
            EXPECT_EQ(trace.NoOfBases, 0);
            EXPECT_EQ(trace.NoOfSamples, 0);
        }
    }
    TTraceData trace;
    QByteArray badVersion = scf;
    // The version text starts at byte 36 of the SCF header, so changing its first character turns
    // "3.00" into "x.00". The magic is still right, which makes the file a damaged trace that
    // throws, not an unrecognised one that returns false.
    badVersion[36] = 'x';
    EXPECT_EQ(
        ErrorMessageOf(
            [&] { trace.LoadFromFile(WriteBytes(dir, QStringLiteral("v"), badVersion)); }),
        "The trace file " + dir.filePath(QStringLiteral("v")) +
            " cannot be read. This SCF trace is damaged: its version \"x.00\" is not a number.");
    EXPECT_THROW(trace.LoadFromFile(dir.filePath(QStringLiteral("missing.scf"))), EVexaError);
}

TEST(TraceData, AbiReaderFallsBackToTheCalledBasesAndPlacesChannelsByDye)
{
    // two_names.ab1 names its dyes A, C, G, T and has two sample names.
    TTraceData trace;
    ASSERT_TRUE(trace.LoadFromFile(TraceFixture(QStringLiteral("two_names.ab1"))));
    EXPECT_EQ(trace.SampleName, QStringLiteral("part one part two"));
    TTraceData plain;
    ASSERT_TRUE(plain.LoadFromFile(TraceFixture(QStringLiteral("plain.ab1"))));
    EXPECT_EQ(trace.Trace, plain.Trace) << "the channels follow the dye order, whatever it is";

    // Without the edited calls ("PBAS" 1, "PLOC" 1) the called ones serve.
    QByteArray bytes = ReadBytes(TraceFixture(QStringLiteral("plain.ab1")));
    for (const char *tag : {"PBAS", "PLOC"}) {
        // A directory entry starts with its four-letter tag, followed by the tag's number as four
        // big-endian bytes.
        const QByteArray edited = QByteArray(tag, 4) + QByteArray::fromHex("00000001");
        const qsizetype at = bytes.lastIndexOf(edited);
        ASSERT_GT(at, 0) << tag;
        // The replacement is as long as the tag, so the offsets stored elsewhere in the file still
        // point to the right places.
        bytes.replace(at, 4, "XXXX");
    }
    QTemporaryDir dir;
    TTraceData called;
    ASSERT_TRUE(called.LoadFromFile(WriteBytes(dir, QStringLiteral("called.ab1"), bytes)));
    EXPECT_EQ(called.Bases, plain.Bases);
    EXPECT_EQ(called.PeakPos, plain.PeakPos);
}

TEST(TraceData, ReverseComplementAndUnmaskedBases)
{
    TTraceData trace;
    trace.SetNoOfBases(6);
    trace.SetNoOfSamples(4);
    trace.Bases = "ACGTN-";
    trace.PeakPos = {0, 1, 1, 2, 3, 3};
    trace.Trace = {
        std::vector<std::int16_t>{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    // With six bases, 7 lies one past the last base and so means no mask on the right.
    trace.RightClip = 7;
    trace.ReverseComplement();
    EXPECT_EQ(trace.Bases, QByteArray("?NACGT"));
    // With four samples a peak at p moves to 3 - p, and the order of the bases turns round: 3, 3,
    // 2, 1, 1, 0 gives 0, 0, 1, 2, 2, 3.
    EXPECT_EQ(trace.PeakPos, (std::vector<std::int32_t>{0, 0, 1, 2, 2, 3}));
    // Channel A receives the samples of T, last one first, and C those of G.
    EXPECT_EQ(trace.Trace[TTraceData::chA], (std::vector<std::int16_t>{16, 15, 14, 13}));
    EXPECT_EQ(trace.Trace[TTraceData::chC], (std::vector<std::int16_t>{12, 11, 10, 9}));
    EXPECT_EQ(trace.LeftClip, 0);
    EXPECT_EQ(trace.RightClip, 7) << "a trace without masks stays without";
    trace.ReverseComplement();
    // The gap became "?" in the first pass and "?" complements to itself, so reversing twice does
    // not bring the gap back.
    EXPECT_EQ(trace.Bases, QByteArray("ACGTN?"));
    EXPECT_EQ(trace.Trace[TTraceData::chA], (std::vector<std::int16_t>{1, 2, 3, 4}));

    TTraceData ten;
    ten.SetNoOfBases(10);
    ten.Bases = "ACGTACGTAC";
    ten.LeftClip = 3;
    ten.RightClip = 8;
    QString unmasked;
    ten.GetUnmaskedBases(unmasked);
    EXPECT_EQ(unmasked, QStringLiteral("TACG"));
    ten.ReverseComplement();
    // Each clip becomes 11 minus the other one: 11 - 8 = 3 on the left and 11 - 3 = 8 on the
    // right. The example is symmetric, so both numbers stay.
    EXPECT_EQ(ten.LeftClip, 3);
    EXPECT_EQ(ten.RightClip, 8);
    // Bases 1 to 8 and 8 to 10 are now masked, which leaves none. The string still holds "TACG"
    // from above, so the call has to empty it.
    ten.LeftClip = 8;
    ten.GetUnmaskedBases(unmasked);
    EXPECT_TRUE(unmasked.isEmpty());
}

TEST(TraceData, ComplementsEveryIupacLetterInItsCase)
{
    // The two strings are read in step. U gives A, S and W give themselves, and characters that
    // are no IUPAC base give "?".
    const char *from = "ACGTURYKMBVDHNSWacgturykmbvdhnsw-*x";
    const char *to = "TGCAAYRMKVBHDNSWtgcaayrmkvbhdnsw???";
    for (int i = 0; from[i]; ++i)
        EXPECT_EQ(ComplementBase(from[i]), to[i]) << from[i];
}

TEST(TraceData, SizesKeepEntriesAndFillWithZeros)
{
    TTraceData trace;
    trace.SetNoOfBases(2);
    trace.Bases = "AC";
    trace.PeakPos = {4, 9};
    trace.SetNoOfBases(3);
    // The explicit length 3 keeps the zero byte that fills the new place; without it the expected
    // array would end after "AC".
    EXPECT_EQ(trace.Bases, QByteArray("AC\0", 3));
    EXPECT_EQ(trace.PeakPos, (std::vector<std::int32_t>{4, 9, 0}));
    trace.SetNoOfSamples(2);
    trace.Trace[3] = {-5, -7};
    trace.UpdateMaxIntensity();
    EXPECT_EQ(trace.MaxIntensity, 0) << "negative samples give 0";
    EXPECT_THROW(trace.SetNoOfBases(-1), EVexaError);
}

// Damaged copies of every fixture: each reads, is not recognised, or is
// refused with a message naming the file; nothing reads past the end (the
// sanitizer build shows it) and a refused file leaves the object empty.
TEST(TraceData, DamagedFilesAreReadOrRefusedCleanly)
{
    QTemporaryDir dir;
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    int read = 0;
    int refused = 0;
    int written = 0;
    for (const char *name : {"plain.ab1", "clipped.scf", "one_byte.scf", "two_names.ab1"}) {
        const QByteArray original = ReadBytes(TraceFixture(QLatin1String(name)));
        for (int round = 0; round < 800; ++round) {
            QByteArray bytes = original;
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const qsizetype at = qsizetype(random() % quint32(bytes.size()));
                switch (random() % 4) {
                case 0:
                    bytes[at] = char(random());
                    break;
                case 1:
                    bytes.truncate(at);
                    break;
                case 2: // a number of the header or directory made huge or negative
                    // The position is rounded down to a multiple of four, 38 to 36 for example, so
                    // that the edit hits a whole aligned field. The check on the size keeps the
                    // replacement within the array.
                    if (at + 4 <= bytes.size())
                        bytes.replace(at & ~qsizetype(3), 4,
                                      random() % 2 ? "\x7f\xff\xff\xff" : "\xff\xff\xff\xf0");
                    break;
                default:
                    bytes.insert(at, char(random()));
                    break;
                }
                // Stopping here also keeps the next edit from taking a remainder by a size of zero
                // after a truncation to nothing.
                if (bytes.size() < 8)
                    break;
            }
            // A new name each time: rewriting one file waits for its writeback.
            const QString path = WriteBytes(dir, QStringLiteral("damaged%1").arg(++written), bytes);
            TTraceData trace;
            try {
                // A return of false counts neither as read nor as refused.
                if (trace.LoadFromFile(path)) {
                    ++read;
                    EXPECT_EQ(trace.Bases.size(), trace.NoOfBases);
                    EXPECT_EQ(trace.PeakPos.size(), size_t(trace.NoOfBases));
                    for (const auto &channel : trace.Trace)
                        EXPECT_EQ(channel.size(), size_t(trace.NoOfSamples));
                }
            } catch (const EVexaError &E) {
                ++refused;
                EXPECT_TRUE(E.message().startsWith("The trace file " + path + " cannot be read. "))
                    << E.message().toStdString();
                EXPECT_EQ(trace.NoOfBases, 0);
                EXPECT_EQ(trace.NoOfSamples, 0);
            }
        }
    }
    // Both counters must have moved, or the damage was too mild or too harsh to exercise both
    // paths.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
