/*
 * Checks the queries about processors and memory, the parser behind the available-memory figure,
 * and the change of current directory to the folder of a file. Machine-dependent results are held
 * only to lower bounds, while the parser gets fixed texts and exact byte counts. The directory
 * test changes state shared by the whole process, so it resets that state before each case and
 * once more at the end.
 */
#include "foundation/SystemServices.h"

#include "foundation/ErrorMessages.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(SystemServices, ProcessorsAndMemory)
{
    EXPECT_GE(GetNumberOfProcessors(), 1);
    std::int64_t available = -1;
    EXPECT_TRUE(GetAvailablePhysicalMemory(available));
    // The shift gives 1048576, so more than 1 MiB has to be available.
    EXPECT_GT(available, std::int64_t(1) << 20);

    // The peak is in MiB: touching 64 MiB more must lift it to at least that.
    std::vector<char> block(std::size_t(64) << 20);
    std::memset(block.data(), 1, block.size());
    // Reading a byte back through a volatile keeps the filled block in use, so the writes that
    // make its pages count towards the peak are not simply optimised away.
    volatile char keep = block[block.size() / 2];
    (void)keep;
    EXPECT_GE(PeakMemoryUsageMB(), 64.0);
}

TEST(SystemServices, MemAvailableLine)
{
    struct Case
    {
        QByteArray text;
        std::int64_t bytes;
    };
    // A kB value is multiplied by 1024 and a value without a unit is taken as bytes; -1 means no
    // usable figure. 9007199254740993 still fits in 64 bits, but times 1024 it passes the largest
    // signed value, so it must give -1 rather than wrap.
    const std::vector<Case> cases = {
        {"MemTotal:       16316412 kB\nMemFree:         1234 kB\nMemAvailable:    8000000 kB\n",
         std::int64_t(8000000) * 1024},
        {"MemAvailable: 0 kB\n", 0},
        {"MemAvailable: 123\n", 123},
        {"MemTotal: 5 kB\nMemFree: 3 kB\n", -1},
        {"MemAvailable: lots kB\n", -1},
        {"MemAvailable: -5 kB\n", -1},
        {"MemAvailable: 5 MB\n", -1},
        {"MemAvailable: 99999999999999999999 kB\n", -1},
        {"MemAvailable: 9007199254740993 kB\n", -1},
        {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MemAvailableFromMeminfo(c.text), c.bytes) << c.text.constData();
}

TEST(SystemServices, CurrentDirectoryFollowsTheFileFolder)
{
    const QString before = QDir::currentPath();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary path may run through a symbolic link, whereas the current directory is
    // reported resolved; the canonical form makes the two comparable.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(folder).mkdir("sub"));
    struct Case
    {
        QString fileName;
        bool result;
        QString current; // the current directory afterwards; empty: unchanged
    };
    // Only the folder has to exist: none of the named files is ever created. A bare file name has
    // no folder and is refused, and blanks around a path are ignored.
    const std::vector<Case> cases = {
        {"tree.nwk", false, ""},
        {"", false, ""},
        {folder + "/missing/tree.nwk", false, ""},
        {"  " + folder + "/sub/tree.nwk \t", true, folder + "/sub"},
        {folder + "/tree.nwk", true, folder},
        {"/tree.nwk", true, "/"},
    };
    for (const Case &c : cases) {
        // Start from the same place, or a case expecting no change would see the folder set by the
        // case before it.
        QDir::setCurrent(before);
        EXPECT_EQ(SetCurrentDirToFileFolder(c.fileName), c.result) << qPrintable(c.fileName);
        EXPECT_EQ(QDir::currentPath(), c.current.isEmpty() ? before : c.current)
            << qPrintable(c.fileName);
    }
    // Leave the temporary folder before dir goes out of scope and removes it.
    QDir::setCurrent(before);
}
