/*
 * Loads ABI and SCF sequencing traces into a TTraceData, reverse-complements them, and writes them
 * back as SCF 3.00. LoadFromFile reads the whole file into memory, picks LoadFromSCF or
 * LoadFromABI by the leading bytes, and lets FinishRead fill in what the loader left open. Both
 * loaders go through a bounds-checking big-endian reader, so damaged input ends as an EVexaError
 * and an emptied object. LeftClip and RightClip are shared by loading, saving, reversing and
 * GetUnmaskedBases: the unmasked bases are the 1-based positions strictly between them.
 */
#include "alignment/TraceData.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace {

const int ScfHeaderSize = 128;
// LoadFromFile also looks for a trace that starts after this many leading bytes, and cuts them off
// before parsing.
const int PrefixSize = 128;
const int AbiEntrySize = 28;

// Big-endian numbers of one file held in memory; every read is checked
// against the end of the file, so a damaged offset or count is refused
// instead of read past.
class TBigEndianBytes
{
public:
    TBigEndianBytes(const QByteArray &AData, const char *AKind) : FData(AData), FKind(AKind) {}

    qint64 Size() const { return FData.size(); }

    // The length is compared with what remains after the offset, so no sum is formed that could
    // overflow. In a 100-byte file, offset 90 with length 10 passes and length 11 raises; offset
    // 100 with length 0 is still accepted.
    void Require(qint64 AOffset, qint64 ALength, const char *AWhat) const
    {
        if (AOffset < 0 || ALength < 0 || AOffset > Size() || ALength > Size() - AOffset)
            throw EVexaError(QStringLiteral("This %1 trace is damaged: %2 lies outside the file.")
                                 .arg(QLatin1String(FKind), QLatin1String(AWhat)));
    }
    // The number readers do no bounds check themselves: the caller must have covered the range
    // with Require. The cast to an unsigned byte matters because char may be signed, and a byte
    // such as 0xFF would otherwise spread its sign into the higher bytes of U16 and I32.
    quint8 U8(qint64 AOffset) const { return quint8(FData[AOffset]); }
    quint16 U16(qint64 AOffset) const { return quint16(U8(AOffset) << 8 | U8(AOffset + 1)); }
    qint32 I32(qint64 AOffset) const
    {
        return qint32(quint32(U8(AOffset)) << 24 | quint32(U8(AOffset + 1)) << 16 |
                      quint32(U8(AOffset + 2)) << 8 | quint32(U8(AOffset + 3)));
    }
    QByteArray Bytes(qint64 AOffset, qint64 ALength) const { return FData.mid(AOffset, ALength); }
    // A count that cannot be negative.
    qint64 Count(qint64 AOffset, const char *AWhat) const
    {
        // Returning 64 bits lets callers multiply a count by an element size without overflow
        // before handing the product to Require.
        const qint32 value = I32(AOffset);
        if (value < 0)
            throw EVexaError(QStringLiteral("This %1 trace is damaged: %2 is negative.")
                                 .arg(QLatin1String(FKind), QLatin1String(AWhat)));
        return value;
    }

private:
    // Only a reference is kept, so the byte array must outlive the reader.
    const QByteArray &FData;
    const char *FKind;
};

void PutU16(QByteArray &AOut, quint16 AValue)
{
    AOut.append(char(AValue >> 8));
    AOut.append(char(AValue & 0xff));
}

void PutI32(QByteArray &AOut, qint32 AValue)
{
    const auto v = quint32(AValue);
    AOut.append(char(v >> 24));
    AOut.append(char((v >> 16) & 0xff));
    AOut.append(char((v >> 8) & 0xff));
    AOut.append(char(v & 0xff));
}

bool IsMagic(const QByteArray &AData, qint64 AOffset, const char *AMagic)
{
    return AData.size() >= AOffset + 4 && AData.mid(AOffset, 4) == QByteArray(AMagic, 4);
}

// An SCF header at AOffset of version 3 or later. A version that does not
// start with a digit is refused with a message rather than taken as 0.
bool IsScfVersion3(const QByteArray &AData, qint64 AOffset)
{
    if (!IsMagic(AData, AOffset, ".scf"))
        return false;
    // The version's first character is at offset 36, hence the 37 bytes needed. Only that
    // character decides: "3.00" gives true, while "2.02" gives false, and LoadFromFile then goes
    // on to its other checks.
    if (AData.size() < AOffset + 37)
        throw EVexaError(
            QStringLiteral("This SCF trace is damaged: the file ends inside its header."));
    const char version = AData[AOffset + 36];
    if (version < '0' || version > '9')
        throw EVexaError(
            QStringLiteral("This SCF trace is damaged: its version \"%1\" is not a number.")
                .arg(QString::fromLatin1(AData.mid(AOffset + 36, 4))));
    return version >= '3';
}

// The channel of "DATA" 9 to 12 named by one letter of "FWO_", or -1.
int ChannelOfDye(char ALetter)
{
    switch (ALetter) {
    case 'A':
        return TTraceData::chA;
    case 'C':
        return TTraceData::chC;
    case 'G':
        return TTraceData::chG;
    case 'T':
    case 'U':
        return TTraceData::chT;
    default:
        return -1;
    }
}

// One ABI directory entry, its data located inside the entry when it holds
// four bytes or less, else at its offset. Only the data of the entries that
// are used is checked against the file: the others are never read.
struct TAbiEntry
{
    QByteArray Tag;
    qint32 Number = 0;
    qint64 Count = 0;
    qint64 DataOffset = 0;
    qint64 DataSize = 0;
};

// The caller must have checked that the whole entry lies in the file, as LoadFromABI does for the
// directory at once. With a data size of 4, an entry at 1000 has its data at 1020; with a size of
// 5, the number stored at 1020 is the offset. That offset may be negative here, and Require
// refuses it once the data is used.
TAbiEntry ReadAbiEntry(const TBigEndianBytes &AFile, qint64 AAt)
{
    TAbiEntry e;
    e.Tag = AFile.Bytes(AAt, 4);
    e.Number = AFile.I32(AAt + 4);
    e.Count = AFile.Count(AAt + 12, "an element count");
    e.DataSize = AFile.Count(AAt + 16, "a data size");
    e.DataOffset = e.DataSize <= 4 ? AAt + 20 : AFile.I32(AAt + 20);
    return e;
}

// The AElementSize-byte elements of an entry, checked to lie in its data.
qint64 ElementsAt(const TBigEndianBytes &AFile, const TAbiEntry &AEntry, int AElementSize)
{
    // Dividing the size rounds down, so a partial last element does not count: 7 bytes hold three
    // 2-byte elements, and a count of 4 raises.
    if (AEntry.Count > AEntry.DataSize / AElementSize)
        throw EVexaError(
            QStringLiteral(
                "This ABI trace is damaged: the entry %1 %2 holds fewer bytes than its %3 "
                "elements need.")
                .arg(QString::fromLatin1(AEntry.Tag))
                .arg(AEntry.Number)
                .arg(AEntry.Count));
    AFile.Require(AEntry.DataOffset, AEntry.Count * AElementSize,
                  "the elements of a directory entry");
    return AEntry.DataOffset;
}

// Decodes the second differences of one channel: two running sums in the
// arithmetic of the stored size.
template <typename TStored> void UndoDifferences(std::vector<std::int16_t> &AChannel)
{
    // Each pass undoes one level of differencing: 10, -8, 1 becomes 10, 2, 3 and then 10, 12, 15.
    // The sum must wrap at the width of TStored, because the differences were taken modulo that
    // width; a wider sum would give wrong samples after a wrap.
    for (int pass = 0; pass < 2; ++pass) {
        TStored sum = 0;
        for (std::int16_t &value : AChannel) {
            sum = TStored(sum + TStored(value));
            value = std::int16_t(sum);
        }
    }
}

} // namespace

char ComplementBase(char ABase)
{
    // The two strings are parallel, so a letter and its complement must stay at the same index.
    // Case is kept, and the ambiguity letters N, S and W map to themselves. U becomes A, but A
    // becomes T, so complementing twice turns U into T. Other characters, gaps and '\0' included,
    // give '?'.
    static const char *const from = "ACGTURYKMBVDHNSWacgturykmbvdhnsw";
    static const char *const to = "TGCAAYRMKVBHDNSWtgcaayrmkvbhdnsw";
    for (int i = 0; from[i]; ++i)
        if (from[i] == ABase)
            return to[i];
    return '?';
}

// Resets everything except FileName, which therefore still holds its former name after a load that
// fails.
void TTraceData::Clear()
{
    const QString fileName = FileName;
    *this = TTraceData();
    FileName = fileName;
}

void TTraceData::SetNoOfBases(std::int32_t N)
{
    if (N < 0)
        throw EVexaError(QStringLiteral("A trace cannot have %1 bases.").arg(N));
    NoOfBases = N;
    const qsizetype old = Bases.size();
    // Existing letters and peaks survive a resize, which lets the PBAS and PLOC entries of an ABI
    // file arrive in either order. QByteArray leaves added bytes uninitialised, so they are zeroed
    // explicitly.
    Bases.resize(N);
    if (N > old)
        std::fill(Bases.begin() + old, Bases.end(), '\0');
    PeakPos.resize(size_t(N), 0);
}

void TTraceData::SetNoOfSamples(std::int32_t N)
{
    if (N < 0)
        throw EVexaError(QStringLiteral("A trace cannot have %1 samples.").arg(N));
    NoOfSamples = N;
    // All four channels get the same length; ReverseComplement and ToSCF rely on that when they
    // use NoOfSamples for each of them.
    for (auto &channel : Trace)
        channel.resize(size_t(N), 0);
}

void TTraceData::UpdateMaxIntensity()
{
    // Starting from 0 means a trace that is empty or has only negative samples reports 0.
    MaxIntensity = 0;
    for (const auto &channel : Trace)
        for (std::int16_t value : channel)
            MaxIntensity = std::max<std::int32_t>(MaxIntensity, value);
}

QString TTraceData::NotATraceReason(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray start = file.read(4);
    if (start.isEmpty())
        return QStringLiteral("The file is empty.");
    // Four printable ASCII characters are quoted as text; otherwise the bytes are shown in hex,
    // such as "50 4b 03 04", so control characters never reach the message.
    const bool text =
        std::all_of(start.begin(), start.end(), [](char c) { return c >= ' ' && c < 127; });
    return QStringLiteral("An ABI trace begins with \"ABIF\" and an SCF trace with \".scf\", "
                          "but this file begins with ") +
           (text ? QLatin1Char('"') + QString::fromLatin1(start) + QLatin1Char('"')
                 : QStringLiteral("the bytes ") + QString::fromLatin1(start.toHex(' '))) +
           QLatin1Char('.');
}

bool TTraceData::LoadFromFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(
            QStringLiteral("Unable to open the file %1: %2").arg(AFileName, file.errorString()));
    if (file.size() > MaxFileSize)
        throw EVexaError(
            QStringLiteral("The file %1 is too large to be a trace file.").arg(AFileName));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EVexaError(
            QStringLiteral("Unable to read the file %1: %2").arg(AFileName, file.errorString()));
    file.close();

    // The object is first touched here, so a file that cannot be opened or read, or is too large,
    // leaves the earlier trace intact.
    Clear();
    const QString sampleName = QFileInfo(AFileName).completeBaseName();
    bool read = true;
    try {
        // The start of the file is tried before the position after the prefix. The prefix is
        // removed with mid because the offsets inside a trace count from the trace's own start.
        // The version check sits inside the try block, so its errors also get the file name added.
        if (IsScfVersion3(data, 0))
            LoadFromSCF(data, sampleName);
        else if (IsMagic(data, 0, "ABIF"))
            LoadFromABI(data);
        else if (data.size() >= PrefixSize + 5 && IsScfVersion3(data, PrefixSize))
            LoadFromSCF(data.mid(PrefixSize), sampleName);
        else if (data.size() >= PrefixSize + 5 && IsMagic(data, PrefixSize, "ABIF"))
            LoadFromABI(data.mid(PrefixSize));
        else
            read = false;
    } catch (const EVexaError &E) {
        // A loader may have raised halfway, with some arrays already filled, so the partial trace
        // is dropped before the error goes on.
        Clear();
        throw EVexaError(
            QStringLiteral("The trace file %1 cannot be read. %2").arg(AFileName, E.message()));
    }
    if (!read) {
        Clear();
        return false;
    }
    FinishRead();
    FileName = AFileName;
    return true;
}

void TTraceData::FinishRead()
{
    // Zero means the loader set no right mask, as LoadFromABI does; the position just past the
    // last base then masks nothing. LoadFromSCF yields at least 1, so its value is kept.
    if (RightClip == 0)
        RightClip = NoOfBases + 1;
    UpdateMaxIntensity();
}

void TTraceData::LoadFromSCF(const QByteArray &AData, const QString &ASampleName)
{
    const TBigEndianBytes file(AData, "SCF");
    file.Require(0, ScfHeaderSize, "the header");
    const qint64 samples = file.Count(4, "the number of samples");
    const qint64 sampleOffset = file.Count(8, "the offset of the samples");
    const qint64 bases = file.Count(12, "the number of bases");
    const qint64 leftCount = file.Count(16, "the left clip");
    const qint64 rightCount = file.Count(20, "the right clip");
    const qint64 baseOffset = file.Count(24, "the offset of the bases");
    const int sampleBytes = file.I32(40) == 2 ? 2 : 1;
    // Both sections are checked before anything is resized, so a damaged count cannot cause a huge
    // allocation. Nine bytes per base reach from the peaks through the letters, the last part read
    // here.
    file.Require(sampleOffset, 4 * samples * sampleBytes, "the sample section");
    file.Require(baseOffset, 9 * bases, "the base section");

    SetNoOfSamples(std::int32_t(samples));
    SetNoOfBases(std::int32_t(bases));
    for (int c = 0; c < 4; ++c) {
        std::vector<std::int16_t> &channel = Trace[size_t(c)];
        // The channels are stored one after another: with 1000 two-byte samples, channel 2 starts
        // 4000 bytes into the section.
        const qint64 start = sampleOffset + qint64(c) * samples * sampleBytes;
        for (qint64 i = 0; i < samples; ++i)
            channel[size_t(i)] = sampleBytes == 2 ? std::int16_t(file.U16(start + 2 * i))
                                                  : std::int16_t(file.U8(start + i));
        if (sampleBytes == 2) {
            UndoDifferences<std::uint16_t>(channel);
        } else {
            UndoDifferences<std::uint8_t>(channel);
            for (std::int16_t &value : channel)
                value = std::int16_t(std::uint8_t(value));
        }
    }
    for (qint64 i = 0; i < bases; ++i) {
        // The base section is stored by columns: all the peaks at four bytes each, four more bytes
        // per base that are skipped, then the letters. For 500 bases the letters begin 4000 bytes
        // in.
        PeakPos[size_t(i)] = file.I32(baseOffset + 4 * i);
        Bases[qsizetype(i)] = char(file.U8(baseOffset + 8 * bases + i));
    }
    // The header holds the numbers of clipped bases at either end; in memory
    // the masks are the positions of their inner ends. A count above the
    // number of bases means no mask (other writers store "none" as n + 1).
    LeftClip = leftCount <= bases ? std::int32_t(leftCount) : 0;
    // With 10 bases and stored counts 2 and 3, the masks become 2 and 8, leaving positions 3 to 7.
    // ToSCF turns 8 back into 10 + 1 - 8 = 3.
    RightClip =
        rightCount <= bases ? std::int32_t(bases + 1 - rightCount) : std::int32_t(bases + 1);
    SampleName = ASampleName;
}

void TTraceData::LoadFromABI(const QByteArray &AData)
{
    const TBigEndianBytes file(AData, "ABI");
    file.Require(0, 34, "the header");
    const qint64 entries = file.Count(18, "the number of directory entries");
    const qint64 directory = file.Count(26, "the offset of the directory");
    file.Require(directory, entries * AbiEntrySize, "the directory");

    // First pass: the dye of each of "DATA" 9 to 12, and whether the edited
    // calls and peaks ("PBAS" 1, "PLOC" 1) are there; without them the
    // called ones (number 2) serve.
    std::array<int, 4> dyeChannel = {-1, -1, -1, -1};
    bool editedBases = false;
    bool editedPeaks = false;
    // A separate pass is needed because entries may come in any order, while placing a DATA entry
    // depends on the dye order. With "GATC", DATA 9 goes to the G channel, 10 to A, 11 to T and 12
    // to C.
    for (qint64 i = 0; i < entries; ++i) {
        const TAbiEntry e = ReadAbiEntry(file, directory + i * AbiEntrySize);
        if (e.Tag == "FWO_") {
            file.Require(e.DataOffset, std::min<qint64>(4, e.DataSize), "the dye order");
            for (qint64 letter = 0; letter < std::min<qint64>(4, e.DataSize); ++letter) {
                const int channel = ChannelOfDye(char(file.U8(e.DataOffset + letter)));
                if (channel >= 0)
                    dyeChannel[size_t(letter)] = channel;
            }
        }
        editedBases = editedBases || (e.Tag == "PBAS" && e.Number == 1);
        editedPeaks = editedPeaks || (e.Tag == "PLOC" && e.Number == 1);
    }

    for (qint64 i = 0; i < entries; ++i) {
        const TAbiEntry e = ReadAbiEntry(file, directory + i * AbiEntrySize);
        if (e.Tag == "SMPL") {
            if (e.DataSize < 1)
                continue;
            file.Require(e.DataOffset, e.DataSize, "the sample name");
            // The first data byte is the length of the name that follows, so a length of 5 needs
            // at least 6 bytes of data. An entry without data has no length byte and is skipped
            // above.
            const int length = file.U8(e.DataOffset);
            if (length > e.DataSize - 1)
                throw EVexaError(QStringLiteral(
                    "This ABI trace is damaged: its sample name is longer than its entry."));
            SampleName += QString::fromLatin1(file.Bytes(e.DataOffset + 1, length));
        } else if (e.Tag == "PBAS" && e.Number == (editedBases ? 1 : 2)) {
            // ElementsAt must run before the resize, since it proves that the file really holds
            // that many elements.
            const qint64 at = ElementsAt(file, e, 1);
            SetNoOfBases(std::int32_t(e.Count));
            Bases = file.Bytes(at, e.Count);
        } else if (e.Tag == "PLOC" && e.Number == (editedPeaks ? 1 : 2)) {
            const qint64 at = ElementsAt(file, e, 2);
            SetNoOfBases(std::int32_t(e.Count));
            for (qint64 k = 0; k < e.Count; ++k)
                PeakPos[size_t(k)] = std::int16_t(file.U16(at + 2 * k));
        } else if (e.Tag == "DATA" && e.Number >= 9 && e.Number <= 12) {
            // A channel that no dye names cannot be placed: it is left out.
            const int channel = dyeChannel[size_t(e.Number - 9)];
            if (channel < 0)
                continue;
            const qint64 at = ElementsAt(file, e, 2);
            SetNoOfSamples(std::int32_t(e.Count));
            std::vector<std::int16_t> &values = Trace[size_t(channel)];
            for (qint64 k = 0; k < e.Count; ++k)
                values[size_t(k)] = std::int16_t(file.U16(at + 2 * k));
        }
    }
    LeftClip = 0;
    // Zero is the signal for FinishRead to put the right mask just past the last base.
    RightClip = 0;
}

// The fields must be appended in exactly the order and widths LoadFromSCF reads by offset. For
// 1000 samples and 100 bases, the samples start at 128, the bases at 8128, and the file ends at
// 9328.
QByteArray TTraceData::ToSCF() const
{
    const qint64 n = NoOfBases;
    const qint64 m = NoOfSamples;
    QByteArray out;
    out.reserve(qsizetype(ScfHeaderSize + 8 * m + 12 * n));
    out.append(".scf", 4);
    PutI32(out, std::int32_t(m));
    PutI32(out, ScfHeaderSize);
    PutI32(out, std::int32_t(n));
    PutI32(out, std::max(0, LeftClip));
    // A RightClip still at 0 is written as n + 1, which LoadFromSCF reads as no mask.
    PutI32(out, std::int32_t(std::max<qint64>(0, n + 1 - RightClip)));
    PutI32(out, std::int32_t(ScfHeaderSize + 8 * m));
    PutI32(out, 0);
    PutI32(out, std::int32_t(ScfHeaderSize + 8 * m + 12 * n));
    out.append("3.00", 4);
    PutI32(out, 2);
    PutI32(out, 4);
    PutI32(out, 0);
    PutI32(out, 0);
    // The padding is computed from what has been written, so the samples start at the offset
    // stored above.
    out.append(QByteArray(ScfHeaderSize - out.size(), '\0'));
    for (const auto &channel : Trace) {
        // Works on an unsigned copy: the trace stays unchanged, and differences wrap modulo 65536,
        // which UndoDifferences reverses exactly. The value is saved before being overwritten,
        // because the next difference needs the undifferenced neighbour.
        std::vector<std::uint16_t> values(channel.begin(), channel.end());
        for (int pass = 0; pass < 2; ++pass) {
            std::uint16_t previous = 0;
            for (std::uint16_t &value : values) {
                const std::uint16_t current = value;
                value = std::uint16_t(current - previous);
                previous = current;
            }
        }
        for (std::uint16_t value : values)
            PutU16(out, value);
    }
    for (std::int32_t peak : PeakPos)
        PutI32(out, peak);
    // Together with the peaks, the letters and the three zero bytes after them, these zeros make
    // up the 12 bytes per base counted in the header's offsets.
    out.append(QByteArray(qsizetype(4 * n), '\0'));
    out.append(Bases);
    out.append(QByteArray(qsizetype(3 * n), '\0'));
    return out;
}

void TTraceData::SaveToSCF(const QString &AFileName)
{
    TReplacingFileWrite write(AFileName);
    write.WriteAll(ToSCF());
    write.Commit();
    // Set only after the commit, so a save that raises leaves the former name in place.
    FileName = AFileName;
}

void TTraceData::ReverseComplement()
{
    const size_t m = size_t(NoOfSamples);
    // Each channel is refilled from its complement's samples in reverse, so a copy is needed: once
    // A has been overwritten, T could no longer be built from it. The sample values only move, so
    // MaxIntensity stays valid.
    const std::array<std::vector<std::int16_t>, 4> old = Trace;
    const int opposite[4] = {chT, chG, chC, chA};
    for (int c = 0; c < 4; ++c)
        for (size_t i = 0; i < m; ++i)
            Trace[size_t(c)][i] = old[size_t(opposite[c])][m - 1 - i];
    std::reverse(Bases.begin(), Bases.end());
    for (char &base : Bases)
        base = ComplementBase(base);
    // Reversing the list keeps each peak with its base, and mirroring keeps ascending peaks
    // ascending: with 1000 samples, a peak at 10 moves to 989.
    std::reverse(PeakPos.begin(), PeakPos.end());
    // Peaks read from a damaged file can lie anywhere; the mirror saturates.
    for (std::int32_t &peak : PeakPos)
        peak = std::int32_t(std::clamp<qint64>(qint64(NoOfSamples) - 1 - peak,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
    // The old left mask is saved because the next line overwrites it. With 10 bases, masks 2 and 8
    // become 3 and 9, so five bases stay unmasked.
    const std::int32_t left = LeftClip;
    LeftClip = NoOfBases - RightClip + 1;
    RightClip = NoOfBases - left + 1;
}

void TTraceData::GetUnmaskedBases(QString &S) const
{
    // LeftClip is also the number of bases to skip, so it serves directly as the zero-based start:
    // masks 2 and 8 take five letters from index 2. Masks that meet, cross or reach outside the
    // bases give an empty string.
    const int count = RightClip - LeftClip - 1;
    S = count > 0 && LeftClip >= 0 && RightClip - 1 <= NoOfBases
            ? QString::fromLatin1(Bases.mid(LeftClip, count))
            : QString();
}
