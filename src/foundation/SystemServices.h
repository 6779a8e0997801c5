#pragma once

#include <QString>

#include <cstdint>

class QByteArray;

// The number of logical processors the system reports (at least 1).
int GetNumberOfProcessors();

// ABytes = the physical memory available now, in bytes; always true. Thread
// launchers cap their thread counts with it.
bool GetAvailablePhysicalMemory(std::int64_t &ABytes);
// The "MemAvailable" figure of a /proc/meminfo text in bytes, or -1 when the
// text has no such line or it cannot be read.
std::int64_t MemAvailableFromMeminfo(const QByteArray &AText);

// The peak resident memory of this process in MiB; a failed query raises EVexaError.
double PeakMemoryUsageMB();

// Makes the folder of AFileName (trimmed) the process's current directory.
// False, and the directory unchanged, when the name has no folder part or the
// folder does not exist. The current directory is shared by every thread, so
// code that runs beside workers should pass absolute paths instead.
bool SetCurrentDirToFileFolder(const QString &AFileName);
