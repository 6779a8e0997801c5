#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Unpacks a ZIP archive into a folder, all or nothing. Every entry is checked
// before anything is written: names that are absolute or climb with "..",
// links whose target is absolute or climbs, sizes beyond the limit or beyond
// the free disk space all refuse the archive. The entries are written to a
// work folder beside the target and moved into it only once all of them are
// complete, so a damaged archive or a full disk leaves the target as it was.
class TZipUnpacker
{
public:
    // Free bytes on the file system that holds a folder.
    using TFreeSpaceQuery = std::function<std::int64_t(const QString &AFolder)>;

    TZipUnpacker();

    // Largest total of unpacked bytes accepted from one archive.
    void SetMaxTotalBytes(std::int64_t ABytes) { FMaxTotalBytes = ABytes; }
    void SetFreeSpaceQuery(TFreeSpaceQuery AQuery) { FFreeSpace = std::move(AQuery); }

    // Unpacks every entry of AArchive into ATargetFolder (made when missing),
    // replacing files of the same name. ALastFile, a name relative to the
    // target, is moved into place last, so a marker file appears only when
    // everything else is there. Raises EVexaError with a message for the
    // user on any failure.
    void UnpackAll(const QString &AArchive, const QString &ATargetFolder,
                   const QString &ALastFile = QString()) const;

private:
    std::int64_t FMaxTotalBytes;
    TFreeSpaceQuery FFreeSpace;
};
