/*
 * Turns a TAlignmentSession into the bytes of a session file and back. Saving builds the marker,
 * two header integers, grid part, aligner block and CRC trailer in memory, then hands the finished
 * bytes to ReplaceFileWith; loading checks the header and the trailer before it parses the same
 * fields. The write and read functions of the grid and of the aligner block mirror each other
 * field by field: the layout has no tags, so a field added, dropped or moved on one side shifts
 * everything after it on the other. GridVersion selects the older or newer form of some grid
 * fields on both sides.
 */
#include "datafiles/AlignmentSessionFile.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/SessionChecks.h"
#include "foundation/SessionStream.h"

#include <QBuffer>

namespace {

// The limit ReadText passes for a text: 1 << 28 is 268,435,456 bytes, counted in UTF-8 and not in
// characters.
constexpr std::int32_t MaxText = 1 << 28;
// The shortest sequence record: four empty strings, one more and two integers.
constexpr qint64 MinSequenceRecordBytes = 5 * 4 + 2 * 4;

void WriteText(TSessionWriter &AOut, const QString &AText)
{
    AOut.WriteString(AText.toUtf8());
}

QString ReadText(TSessionReader &AIn, const char *AWhat)
{
    return QString::fromUtf8(AIn.ReadString(AWhat, MaxText));
}

// An enumeration value by its name, stored with a closing zero byte.
void WriteEnumName(TSessionWriter &AOut, const QString &AName)
{
    AOut.WriteString(AName.toUtf8() + QByteArray(1, '\0'));
}

QString ReadEnumName(TSessionReader &AIn, const char *AWhat)
{
    QByteArray bytes = AIn.ReadString(AWhat, 4096);
    // One closing zero at most is dropped and a name without it is taken whole, so "iub" comes
    // back from its four-byte form as well as from a three-byte one.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

// False when AStop stopped it after a sequence.
bool WriteGrid(TSessionWriter &AOut, const TAlignmentSessionGrid &G, const TSessionSaveStop &AStop)
{
    // The version goes out as the grid holds it, not as AlignmentSessionVersion, and the branches
    // below follow it: a grid read as version 105 is saved again in the 105 layout.
    AOut.WriteInt32(G.GridVersion);
    WriteText(AOut, G.Title);
    AOut.WriteBool(G.IsDNA);
    AOut.WriteBool(G.IsProteinCoding);
    WriteText(AOut, G.CodeTableName);
    WriteText(AOut, G.CodeTable);
    // Two reserved integers. The reader discards their values but counts on their eight bytes to
    // find the sequence count.
    AOut.WriteInt32(0);
    AOut.WriteInt32(0);
    AOut.WriteInt32(std::int32_t(G.Sequences.size()));
    for (const TAlignmentSessionSequence &s : G.Sequences) {
        WriteText(AOut, s.Name);
        WriteText(AOut, s.Info);
        WriteText(AOut, s.Accession);
        WriteText(AOut, s.Residues);
        AOut.WriteInt32(s.MarkedSite);
        WriteText(AOut, s.TraceFile);
        AOut.WriteInt32(0);
        // The loop variable refers into the vector, so the pointer difference is the index: the
        // third of five sequences reports (3, 5). An empty AStop is not called, and a grid without
        // sequences never asks.
        if (AStop && AStop(int(&s - G.Sequences.data()) + 1, int(G.Sequences.size())))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        AOut.WriteInt32(0);
    WriteText(AOut, G.SearchMotif);
    for (bool flag : {G.HighlightSearchBox, G.EditEnabled, G.AlignEnabled, G.ForceAlignment,
                      G.ShowColor, G.ShowBGColor})
        AOut.WriteBool(flag);
    WriteText(AOut, G.FontName);
    AOut.WriteInt32(G.FontColor);
    AOut.WriteInt32(G.FontSize);
    // The style takes four bytes from grid version 113 on and a single byte before it; the reader
    // makes the same choice from the version it has read.
    if (G.GridVersion >= 113)
        AOut.WriteInt32(G.FontStyle);
    else
        AOut.WriteByte(std::uint8_t(G.FontStyle));
    for (std::int32_t v : {G.FirstVisibleColumn, G.FirstVisibleRow, G.SelectionLeft,
                           G.SelectionRight, G.SelectionTop, G.SelectionBottom})
        AOut.WriteInt32(v);
    // Below version 110 these five bytes or so are absent altogether, so the grid part ends with
    // the selection.
    if (G.GridVersion >= 110) {
        AOut.WriteBool(G.HighlightFrequent);
        AOut.WriteInt32(G.FrequencyThreshold);
    }
    return true;
}

void WriteClustal(TSessionWriter &AOut, const TClustalSessionOptions &C)
{
    WriteEnumName(AOut, C.DNAMatrix);
    WriteEnumName(AOut, C.ProteinMatrix);
    // Order of the file: DNA before protein, pairwise before multiple, opening before extension.
    // The reader's pointer list has to keep the same order, since eight doubles in a row look
    // alike.
    for (double v : {C.DNAPWGapOpenPenalty, C.DNAPWGapExtendPenalty, C.DNAGapOpenPenalty,
                     C.DNAGapExtendPenalty, C.ProteinPWGapOpenPenalty, C.ProteinPWGapExtendPenalty,
                     C.ProteinGapOpenPenalty, C.ProteinGapExtendPenalty})
        AOut.WriteDouble(v);
    AOut.WriteInt32(C.DivergentCutoff);
    AOut.WriteDouble(C.TransitionWeight);
    for (bool flag :
         {C.UseNegativeMatrix, C.ResidueSpecificPenalty, C.HydrophilicPenalty, C.EndGapSeparation})
        AOut.WriteBool(flag);
    AOut.WriteInt32(C.GapSeparationDistance);
    AOut.WriteBool(C.ResetGaps);
}

} // namespace

std::uint32_t AlignmentSessionCrc(const QByteArray &ABytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    // The running value is passed by reference and updated in place; the complement is applied
    // once, after the last byte.
    Crc32Update(ABytes, crc);
    return ~crc;
}

QByteArray AlignmentSessionBytes(const TAlignmentSession &ASession)
{
    QByteArray bytes;
    // The empty stop function means nothing can interrupt this call, so the result needs no test.
    AlignmentSessionBytes(ASession, bytes, {});
    return bytes;
}

bool AlignmentSessionBytes(const TAlignmentSession &ASession, QByteArray &ABytes,
                           const TSessionSaveStop &AStop)
{
    ABytes.clear();
    {
        // The inner scope ends the buffer's life before the trailer is appended, because ABytes
        // must not be changed directly while a QBuffer is open on it.
        QBuffer buffer(&ABytes);
        buffer.open(QIODevice::WriteOnly);
        TSessionWriter out(buffer);
        out.WriteBytes(QByteArrayLiteral("#VAS"));
        out.WriteInt32(AlignmentSessionVersion);
        out.WriteInt32(SessionPlatformCode);
        if (!WriteGrid(out, ASession.Grid, AStop)) {
            // Closed first for the same reason: the array is cleared only once the buffer no
            // longer works on it.
            buffer.close();
            ABytes.clear();
            return false;
        }
        WriteClustal(out, ASession.Clustal);
    }
    // Taken over everything written so far, marker included, and before the trailer itself is
    // added.
    const std::uint32_t crc = AlignmentSessionCrc(ABytes);
    // Lowest byte first: a CRC of 0x12345678 is appended as 78 56 34 12.
    for (int b = 0; b < 4; ++b)
        ABytes += char(std::uint8_t(crc >> (8 * b)));
    return true;
}

bool WriteAlignmentSessionFile(const QString &AFileName, const TAlignmentSession &ASession,
                               const TSessionSaveStop &AStop)
{
    // The whole file is built in memory before the disk is touched, so a stop returns here with
    // the old file as it was.
    QByteArray bytes;
    if (!AlignmentSessionBytes(ASession, bytes, AStop))
        return false;
    try {
        ReplaceFileWith(AFileName, bytes);
    } catch (const EVexaError &E) {
        // Only a failure of the replacement is reworded with the file name; an error raised while
        // the bytes are built passes through unchanged.
        throw EVexaError(QStringLiteral("Unable to save the alignment session ") + AFileName +
                         QStringLiteral(": ") + E.message());
    }
    return true;
}

// Fills G in place while reading, so an exception leaves it partly filled; a caller that must keep
// its old grid passes a temporary, as ReadAlignmentSession does.
void ReadAlignmentSessionGrid(TSessionReader &AIn, TAlignmentSessionGrid &G, bool AWithSettings)
{
    G.GridVersion = AIn.ReadInt32("the grid version");
    G.Title = ReadText(AIn, "the title");
    // Only the byte 1 counts as true, here and in the other flags; 0 and values such as 255 read
    // as false.
    G.IsDNA = AIn.ReadByte("the data kind") == 1;
    G.IsProteinCoding = AIn.ReadByte("the data kind") == 1;
    G.CodeTableName = ReadText(AIn, "the code table");
    G.CodeTable = ReadText(AIn, "the code table");
    AIn.ReadInt32("the reserved fields");
    AIn.ReadInt32("the reserved fields");
    const std::int32_t count = AIn.ReadInt32("the number of sequences");
    // Checked before memory is reserved. Each record takes at least 28 bytes, so a count of 1000
    // needs 28,000 bytes still unread; the product is formed in 64 bits because a large count
    // would overflow 32.
    if (count < 0 || qint64(count) * MinSequenceRecordBytes > AIn.Remaining())
        throw EVexaError(
            QStringLiteral("The alignment session file is damaged: it claims %1 sequences.")
                .arg(count));
    // A grid that is used again must not keep its earlier sequences in front of the new ones.
    G.Sequences.clear();
    G.Sequences.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        TAlignmentSessionSequence s;
        s.Name = ReadText(AIn, "a sequence name");
        s.Info = ReadText(AIn, "a sequence");
        s.Accession = ReadText(AIn, "a sequence");
        s.Residues = ReadText(AIn, "a sequence");
        s.MarkedSite = AIn.ReadInt32("a sequence");
        s.TraceFile = ReadText(AIn, "a sequence");
        AIn.ReadInt32("a sequence");
        G.Sequences.push_back(std::move(s));
    }
    // The stream is left just behind the last sequence, and the remaining members of G keep the
    // values they came with.
    if (!AWithSettings)
        return;
    for (int i = 0; i < 4; ++i)
        AIn.ReadInt32("the reserved fields");
    G.SearchMotif = ReadText(AIn, "the search motif");
    for (bool *flag : {&G.HighlightSearchBox, &G.EditEnabled, &G.AlignEnabled, &G.ForceAlignment,
                       &G.ShowColor, &G.ShowBGColor})
        *flag = AIn.ReadByte("the grid options") == 1;
    G.FontName = QString::fromUtf8(AIn.ReadString("the font name", 4095));
    G.FontColor = AIn.ReadInt32("the font");
    G.FontSize = AIn.ReadInt32("the font");
    G.FontStyle = G.GridVersion >= 113 ? AIn.ReadInt32("the font") : AIn.ReadByte("the font");
    for (std::int32_t *v : {&G.FirstVisibleColumn, &G.FirstVisibleRow, &G.SelectionLeft,
                            &G.SelectionRight, &G.SelectionTop, &G.SelectionBottom})
        *v = AIn.ReadInt32("the grid position");
    // For older grids both members keep what G held before, which in a fresh structure is false
    // and 0.
    if (G.GridVersion >= 110) {
        G.HighlightFrequent = AIn.ReadByte("the frequency highlight") == 1;
        G.FrequencyThreshold = AIn.ReadInt32("the frequency highlight");
    }
}

void ReadClustalSessionOptions(TSessionReader &AIn, TClustalSessionOptions &C)
{
    C.DNAMatrix = ReadEnumName(AIn, "the aligner options");
    C.ProteinMatrix = ReadEnumName(AIn, "the aligner options");
    // Read through pointers in the order in which WriteClustal writes the values.
    for (double *v :
         {&C.DNAPWGapOpenPenalty, &C.DNAPWGapExtendPenalty, &C.DNAGapOpenPenalty,
          &C.DNAGapExtendPenalty, &C.ProteinPWGapOpenPenalty, &C.ProteinPWGapExtendPenalty,
          &C.ProteinGapOpenPenalty, &C.ProteinGapExtendPenalty})
        *v = AIn.ReadDouble("the aligner options");
    C.DivergentCutoff = AIn.ReadInt32("the aligner options");
    C.TransitionWeight = AIn.ReadDouble("the aligner options");
    for (bool *flag : {&C.UseNegativeMatrix, &C.ResidueSpecificPenalty, &C.HydrophilicPenalty,
                       &C.EndGapSeparation})
        *flag = AIn.ReadByte("the aligner options") == 1;
    C.GapSeparationDistance = AIn.ReadInt32("the aligner options");
    C.ResetGaps = AIn.ReadByte("the aligner options") == 1;
}

bool CheckAlignmentSessionIntegrity(const QByteArray &ABytes, const TAskOpenDamaged &AAsk)
{
    try {
        // Four bytes of marker and four of check sum are the least that can be compared. The
        // exception is caught below and becomes the second question, so a short file can still be
        // accepted by the user.
        if (ABytes.size() < 8)
            throw EVexaError(QStringLiteral("The file is too short to hold its check sum."));
        const QByteArray body = ABytes.left(ABytes.size() - 4);
        std::uint32_t stored = 0;
        // Reassembles the trailer from its lowest byte. The step through uint8_t matters where
        // char is signed: 0xFF would otherwise widen to 0xFFFFFFFF and set the higher bytes too.
        for (int b = 0; b < 4; ++b)
            stored |= std::uint32_t(std::uint8_t(ABytes[ABytes.size() - 4 + b])) << (8 * b);
        if (AlignmentSessionCrc(body) == stored)
            return true;
        return AAsk(QStringLiteral(
            "Cyclic Redundancy Check (CRC) has failed for this alignment session file.\r\nThis "
            "means the file is likely corrupt!\r\n\r\nWould you like to try to restore the file "
            "anyway?"));
    } catch (const EVexaError &) {
        return AAsk(QStringLiteral(
            "VEXA Encountered an error while checking the integrity of this file.  This could "
            "mean that it is corrupt or VEXA has a bug.\r\nPlease send us a bug report with the "
            "file and instructions on what happened before the error.\r\n\r\nWould you like to "
            "attempt to open the file reguardless?"));
    }
}

TAlignmentSessionRead ReadAlignmentSession(const QByteArray &ABytes, TAlignmentSession &ASession,
                                           const TAskOpenDamaged &AAsk)
{
    // A missing marker is reported by the return value and not by an exception, and neither
    // ASession nor AAsk is touched.
    if (!ABytes.startsWith("#VAS"))
        return TAlignmentSessionRead::NotASession;
    // QBuffer takes a pointer to a non-const array, so it works on a copy; the caller's bytes
    // still serve the integrity check.
    QByteArray bytes = ABytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader in(buffer);
    in.ReadBytes(4, "the file's marker");
    const std::int32_t version = in.ReadInt32("the version");
    // The three version tests go from low to high: up to 111 is unsupported, above 1001 is newer,
    // and what remains, 112 to 1000, is called damaged.
    if (version <= 111)
        throw EVexaError(QStringLiteral("Not yet implemented"));
    if (version > AlignmentSessionVersion)
        throw EVexaError(
            QStringLiteral(
                "This alignment session file was written by a newer version of VEXA (file "
                "version %1); this version reads files up to version %2.")
                .arg(version)
                .arg(AlignmentSessionVersion));
    if (version != AlignmentSessionVersion)
        throw EVexaError(
            QStringLiteral("The alignment session file is damaged: its version %1 is unknown.")
                .arg(version));
    QString message;
    if (!CheckSessionPlatform(in.ReadInt32("the platform"), message))
        throw EVexaError(message);
    // Asked only after version and platform have passed, so the user does not have to answer a
    // question about a file that would be refused anyway.
    if (!CheckAlignmentSessionIntegrity(ABytes, AAsk))
        return TAlignmentSessionRead::Declined;
    // Everything is parsed into a local session, so an exception on the way leaves ASession
    // unchanged.
    TAlignmentSession read;
    const std::int32_t gridVersion = in.ReadInt32("the grid version");
    if (gridVersion > AlignmentSessionVersion)
        throw EVexaError(
            QStringLiteral(
                "This alignment session file was written by a newer version of VEXA (grid "
                "version %1); this version reads files up to version %2.")
                .arg(gridVersion)
                .arg(AlignmentSessionVersion));
    // The grid version was only looked at. Going back its four bytes lets ReadAlignmentSessionGrid
    // start at its first field, as it expects.
    buffer.seek(buffer.pos() - 4);
    ReadAlignmentSessionGrid(in, read.Grid, true);
    ReadClustalSessionOptions(in, read.Clustal);
    ASession = std::move(read);
    return TAlignmentSessionRead::Read;
}
