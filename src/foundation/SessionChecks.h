#pragma once

#include <QString>

#include <cstdint>

class QByteArray;

// Platform codes written into every binary session file.
enum : std::int32_t
{
    PlatformWin32 = 1,
    PlatformWin64 = 2,
    PlatformMac32 = 3,
    PlatformMac64 = 4,
    PlatformLinux32 = 5,
    PlatformLinux64 = 6,
    PlatformUnknown = 7,
};
// The code this program writes and the only one it reads: it names the byte
// layout of the files, which stays that of the existing sessions.
inline constexpr std::int32_t SessionPlatformCode = PlatformWin64;

// "Windows 64-bit" and so on; empty for other codes.
QString PlatformName(std::int32_t ACode);
// True for a file written with this program's layout; otherwise false with
// AMessage saying which platform wrote it.
bool CheckSessionPlatform(std::int32_t APlatform, QString &AMessage);

// Feeds ACount bytes into the CRC-32 register ACrc (reflected polynomial
// 0xEDB88320). Start at 0xFFFFFFFF and complement the end value for the
// standard CRC-32; ACount 0 leaves ACrc unchanged.
void Crc32Update(const void *AData, std::uint32_t ACount, std::uint32_t &ACrc);
void Crc32Update(const QByteArray &AData, std::uint32_t &ACrc);
