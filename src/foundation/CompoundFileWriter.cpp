/*
 * Builds a complete OLE compound file in memory that holds a single stream. After the header come
 * the stream's sectors, one directory sector, the FAT and, for large files, the DIFAT. The sizes
 * of the last two depend on the total they are part of, so they are settled first and every
 * position follows from them. All numbers are written in little-endian order.
 */
#include "foundation/CompoundFileWriter.h"

#include "foundation/ErrorMessages.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t SectorSize = 512;
constexpr std::uint32_t FreeSect = 0xFFFFFFFF;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FatSect = 0xFFFFFFFD;
constexpr std::uint32_t DifSect = 0xFFFFFFFC;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;
constexpr std::uint32_t MiniStreamCutoff = 4096;
// The header lists FAT sectors from offset 76 to its end: 76 + 109 * 4 = 512.
constexpr std::uint32_t HeaderDifatEntries = 109;
constexpr std::uint32_t EntriesPerSector = SectorSize / 4;

// The position is not checked; the caller must have sized the array.
void Put16(QByteArray &A, qsizetype APos, std::uint16_t V)
{
    qToLittleEndian(V, A.data() + APos);
}

void Put32(QByteArray &A, qsizetype APos, std::uint32_t V)
{
    qToLittleEndian(V, A.data() + APos);
}

// Fills one 128-byte entry. The buffer must be zeroed beforehand, because the name's terminator
// and the unused fields are not written.
void DirectoryEntry(QByteArray &ADir, int AIndex, const QString &AName, std::uint8_t AType,
                    std::uint32_t AChild, std::uint32_t AStart, std::uint32_t ASize)
{
    const qsizetype base = qsizetype(AIndex) * 128;
    // The name field holds 32 UTF-16 units, one of them for the terminating zero.
    const QString name = AName.left(31);
    for (qsizetype i = 0; i < name.size(); ++i)
        Put16(ADir, base + i * 2, name.at(i).unicode());
    // The length is in bytes and includes the terminator: "Root Entry" has 10 characters and
    // stores 22.
    Put16(ADir, base + 64, std::uint16_t((name.size() + 1) * 2));
    ADir[base + 66] = char(AType);
    ADir[base + 67] = char(1); // black node of the (one-node) tree
    Put32(ADir, base + 68, NoStream);
    Put32(ADir, base + 72, NoStream);
    Put32(ADir, base + 76, AChild);
    Put32(ADir, base + 116, AStart);
    Put32(ADir, base + 120, ASize);
}

} // namespace

QByteArray CompoundFileWithStream(const QString &AStreamName, const QByteArray &AStream)
{
    QByteArray stream = AStream;
    // Shorter streams would belong in the mini stream, which is not built here. Padding avoids
    // that, and the directory records the padded size: 1000 bytes become 4096, or 8 sectors.
    if (stream.size() < qsizetype(MiniStreamCutoff))
        stream.append(QByteArray(qsizetype(MiniStreamCutoff) - stream.size(), '\0'));
    if (quint64(stream.size()) > 0x7FFFFFFFull)
        throw EVexaError(QStringLiteral("The table is too large for the XLS format."),
                         ErrorCodeNone);
    const std::uint32_t streamSectors =
        std::uint32_t((stream.size() + SectorSize - 1) / SectorSize);

    // Sectors: the stream, one directory sector, the FAT, then the DIFAT.
    std::uint32_t fatSectors = 1;
    std::uint32_t difatSectors = 0;
    // The FAT also has to describe its own sectors and those of the DIFAT. Starting from the
    // minimum, the counts can only grow until they agree. With 127 stream sectors the first total
    // is 129, which needs 2 FAT sectors; the next total of 130 still needs 2, and the loop ends.
    for (;;) {
        const std::uint32_t total = streamSectors + 1 + fatSectors + difatSectors;
        const std::uint32_t needFat = (total + EntriesPerSector - 1) / EntriesPerSector;
        // A DIFAT sector lists 127 FAT sectors, its last slot being the link. For 110 FAT sectors
        // this gives (1 + 126) / 127 = 1, for 237 it gives 2.
        const std::uint32_t needDifat =
            needFat > HeaderDifatEntries
                ? (needFat - HeaderDifatEntries + EntriesPerSector - 2) / (EntriesPerSector - 1)
                : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const std::uint32_t dirSector = streamSectors;
    const std::uint32_t firstFat = dirSector + 1;
    const std::uint32_t firstDifat = firstFat + fatSectors;
    const std::uint32_t totalSectors = firstDifat + difatSectors;

    // Starting with free entries leaves the unused tail of the last FAT sector correctly marked.
    std::vector<std::uint32_t> fat(size_t(fatSectors) * EntriesPerSector, FreeSect);
    // The stream lies in consecutive sectors, so each entry names the next one and the last ends
    // the chain.
    for (std::uint32_t s = 0; s < streamSectors; ++s)
        fat[s] = s + 1 < streamSectors ? s + 1 : EndOfChain;
    fat[dirSector] = EndOfChain;
    for (std::uint32_t s = 0; s < fatSectors; ++s)
        fat[firstFat + s] = FatSect;
    for (std::uint32_t s = 0; s < difatSectors; ++s)
        fat[firstDifat + s] = DifSect;

    // One extra sector for the header, which has no sector number. Zero filling covers the header
    // fields that are not set below.
    QByteArray out(qsizetype(SectorSize) * (qsizetype(totalSectors) + 1), '\0');
    // Header.
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i)
        out[i] = char(signature[i]);
    Put16(out, 24, 0x003E);
    Put16(out, 26, 0x0003);
    Put16(out, 28, 0xFFFE);
    Put16(out, 30, 9); // 512-byte sectors
    Put16(out, 32, 6); // 64-byte mini sectors
    Put32(out, 44, fatSectors);
    Put32(out, 48, dirSector);
    Put32(out, 56, MiniStreamCutoff);
    Put32(out, 60, EndOfChain); // no mini FAT
    Put32(out, 64, 0);
    Put32(out, 68, difatSectors ? firstDifat : EndOfChain);
    Put32(out, 72, difatSectors);
    for (std::uint32_t i = 0; i < HeaderDifatEntries; ++i)
        Put32(out, 76 + qsizetype(i) * 4, i < fatSectors ? firstFat + i : FreeSect);

    // Sector 0 begins right after the header, at byte 512.
    auto sectorPos = [](std::uint32_t ASector) {
        return qsizetype(SectorSize) * (qsizetype(ASector) + 1);
    };
    std::memcpy(out.data() + sectorPos(0), stream.constData(), size_t(stream.size()));

    QByteArray dir(qsizetype(SectorSize), '\0');
    // The sector has room for four entries. The two unused ones stay zero apart from these links,
    // since a zero would point to entry 0.
    for (int i = 0; i < 4; ++i) {
        Put32(dir, qsizetype(i) * 128 + 68, NoStream);
        Put32(dir, qsizetype(i) * 128 + 72, NoStream);
        Put32(dir, qsizetype(i) * 128 + 76, NoStream);
    }
    // The root's child is entry 1, the stream. Its own start and size say that there is no mini
    // stream.
    DirectoryEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    DirectoryEntry(dir, 1, AStreamName, 2, NoStream, 0, std::uint32_t(stream.size()));
    std::memcpy(out.data() + sectorPos(dirSector), dir.constData(), size_t(dir.size()));

    // The FAT sectors are adjacent, so the table can be written as one run.
    for (size_t i = 0; i < fat.size(); ++i)
        Put32(out, sectorPos(firstFat) + qsizetype(i) * 4, fat[i]);

    // DIFAT sectors: 127 FAT sector numbers each and the number of the next one.
    std::uint32_t fatIndex = HeaderDifatEntries;
    // fatIndex carries on after the 109 sectors listed in the header and runs across DIFAT
    // sectors. Slots past the last FAT sector are marked free.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        const qsizetype pos = sectorPos(firstDifat + d);
        for (std::uint32_t k = 0; k < EntriesPerSector - 1; ++k, ++fatIndex)
            Put32(out, pos + qsizetype(k) * 4,
                  fatIndex < fatSectors ? firstFat + fatIndex : FreeSect);
        Put32(out, pos + qsizetype(EntriesPerSector - 1) * 4,
              d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
    }
    return out;
}
