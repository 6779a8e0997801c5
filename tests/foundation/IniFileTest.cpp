/*
 * Checks how TVexaIniFile and TVexaMemIniFile parse text into sections and keys, convert typed
 * values, save changes and refuse bad input. Most tests write a small file into a temporary
 * folder, open it through one of the classes and compare the values, the lines or the bytes on
 * disk. TVexaIniFile saves with each change, while TVexaMemIniFile holds changes until it is
 * destroyed, so the inner blocks that end an object's life are part of the tests. The last test
 * compares a stored file with a list of expected entries.
 */
#include "foundation/VexaCustomIniFile.h"

#include "FoundationTestHelpers.h"
#include "UnprivilegedFiles.h"
#include "foundation/ErrorMessages.h"
#include "foundation/TextFileIO.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

namespace {

// A missing file reads as empty, so comparing with a non-empty text also proves that the file
// exists.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct SyntaxCase
{
    const char *what;
    const char *input;
    // When set, a line ending in a backslash is joined with the next one and the backslash is
    // dropped: "k=a\" and "b" become "k=ab".
    bool escapeLineFeeds;
    QStringList written; // what the object writes back after reading the input
};

} // namespace

TEST(IniFileSyntax, FileIsReadIntoSectionsAndWrittenBackInPlace)
{
    // The expected lines show the layout used for writing: blanks around keys, values and comments
    // are trimmed, and one empty line separates sections whatever the input had. A line without
    // "=" comes back as "=just text", since it is held as a value with an empty key. In "a = b =
    // c" the first "=" splits, which leaves "b = c" as the value.
    const std::vector<SyntaxCase> cases = {
        {"blanks around a header are ignored, blanks inside stay",
         "   [ Name ]   \nk=v\n",
         false,
         {"[ Name ]", "k=v"}},
        {"two = signs split at the first", "[s]\n  a = b = c  \n", false, {"[s]", "a=b = c"}},
        {"a leading comment stays first with no empty line after it",
         "; top\n[s]\nk=v\n[t]\nx=y\n",
         false,
         {"; top", "[s]", "k=v", "", "[t]", "x=y"}},
        {"comments inside a section stay in place",
         "[s]\n;c1\nk=v\n ; c2 \n",
         false,
         {"[s]", ";c1", "k=v", "; c2"}},
        {"lines before the first section are dropped",
         "stray=1\nalone\n[s]\nk=v\n",
         false,
         {"[s]", "k=v"}},
        {"a line without = is a value with an empty key",
         "[s]\njust text\n",
         false,
         {"[s]", "=just text"}},
        {"empty lines are skipped", "\n\n[s]\n\n\nk=v\n\n", false, {"[s]", "k=v"}},
        {"continuation is joined only with escape-line-feeds",
         "[s]\nk=a\\\nb\n",
         true,
         {"[s]", "k=ab"}},
        {"continuation is kept apart without escape-line-feeds",
         "[s]\nk=a\\\nb\n",
         false,
         {"[s]", "k=a\\", "=b"}},
        {"chains of continuations join into one line",
         "[s]\nk=a\\\nb\\\nc\n",
         true,
         {"[s]", "k=abc"}},
        {"the last line is never joined", "[s]\nk=a\\", true, {"[s]", "k=a\\"}},
        {"duplicate keys and sections are kept",
         "[s]\nk=1\nk=2\n[s]\nk=3\n",
         false,
         {"[s]", "k=1", "k=2", "", "[s]", "k=3"}},
        {"an empty header names an empty section", "[]\nk=v\n", false, {"[]", "k=v"}},
        {"a lone bracket is not a header", "[\n[s]\nk=v\n", false, {"[s]", "k=v"}},
        {"CR LF line ends read like LF", "[s]\r\nk=v\r\n", false, {"[s]", "k=v"}},
    };
    QTemporaryDir dir;
    for (const SyntaxCase &c : cases) {
        const QString path = WriteTestFile(dir, "case.ini", c.input);
        TVexaIniFile ini(path, c.escapeLineFeeds);
        EXPECT_EQ(ini.FileLines(), c.written) << c.what;
        ini.UpdateFile();
        // Opened without joining, so a case that joined lines must find them stored as one line.
        TVexaIniFile again(path, false);
        EXPECT_EQ(again.FileLines(), c.escapeLineFeeds ? c.written : again.FileLines()) << c.what;
    }
}

TEST(IniFileSyntax, ReadsFollowTheFirstMatchIgnoringAsciiCase)
{
    QTemporaryDir dir;
    const QString path =
        WriteTestFile(dir, "r.ini",
                      "[Main]\nKey=first\nkey=second\nsq='single'\ndq=\"double\"\nhalf='open\n"
                      "one='\nmixed=\"odd'\n[MAIN]\nKey=other section\n[Übung]\nx=1\n");
    struct ReadCase
    {
        // "plain" is what TVexaMemIniFile returns and "stripped" what TVexaIniFile returns; they
        // differ only for values in quotes.
        const char *section, *key, *plain, *stripped;
    };
    // Quotes go only as a matching pair around the value: 'single' loses them, while a lone quote,
    // an open one or a mixed pair stays. "main" with "KEY" finds "first", so neither the later
    // "key" nor the second section [MAIN] is reached.
    const std::vector<ReadCase> cases = {
        {"main", "KEY", "first", "first"},
        {"Main", "sq", "'single'", "single"},
        {"Main", "dq", "\"double\"", "double"},
        {"Main", "half", "'open", "'open"},
        {"Main", "one", "'", "'"},
        {"Main", "mixed", "\"odd'", "\"odd'"},
        {"Main", "missing", "default", "default"},
        {"none", "Key", "default", "default"},
        {"übung", "x", "default", "default"}, // only ASCII letters fold
        {"Übung", "X", "1", "1"},
    };
    TVexaIniFile ini(path);
    TVexaMemIniFile mem(path);
    for (const ReadCase &c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.stripped)
            << c.section << "/" << c.key;
        EXPECT_EQ(mem.ReadString(c.section, c.key, "default"), c.plain)
            << c.section << "/" << c.key;
    }
}

TEST(IniFileSyntax, TypedReadsFallBackToTheDefault)
{
    QTemporaryDir dir;
    const QString path =
        WriteTestFile(dir, "t.ini",
                      "[s]\nb1=1\nbTrue=true\nb10=10\nbEmpty=\nb0=0\ni=42\niNeg= -7 \niBad=12a\n"
                      "f=0.25\nfComma=0,25\nd=2024-02-29\ndBad=29.02.2024\nt=13:45:07.250\n");
    TVexaIniFile ini(path);
    struct BoolCase
    {
        const char *key;
        bool def, expected;
    };
    // Where the stored text must decide, the default is the opposite of the expected result, so a
    // fallback would be noticed. "1" and "10" read as true, "0" and the word "true" as false. Only
    // an empty or absent value gives the default, hence the empty one is tried with both.
    for (const BoolCase &c : std::vector<BoolCase>{{"b1", false, true},
                                                   {"bTrue", true, false},
                                                   {"b10", false, true},
                                                   {"bEmpty", true, true},
                                                   {"bEmpty", false, false},
                                                   {"b0", true, false},
                                                   {"absent", true, true}})
        EXPECT_EQ(ini.ReadBool("s", c.key, c.def), c.expected) << c.key;
    EXPECT_EQ(ini.ReadInteger("s", "i", 0), 42);
    // The blanks around the number do not matter.
    EXPECT_EQ(ini.ReadInteger("s", "iNeg", 0), -7);
    // The whole text must be a number: "12a" gives the default 7, not 12.
    EXPECT_EQ(ini.ReadInteger("s", "iBad", 7), 7);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "f", 1.0), 0.25);
    // A decimal comma is not accepted, whatever the locale, so the default comes back.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "fComma", 1.0), 1.0);
    EXPECT_EQ(ini.ReadDate("s", "d", QDate()), QDate(2024, 2, 29));
    // Only the order year-month-day is read; the same day written as 29.02.2024 gives the default.
    EXPECT_EQ(ini.ReadDate("s", "dBad", QDate(2000, 1, 1)), QDate(2000, 1, 1));
    EXPECT_EQ(ini.ReadTime("s", "t", QTime()), QTime(13, 45, 7, 250));
}

TEST(IniFileSyntax, TypedValuesRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("typed.ini");
    // The 7 milliseconds must come back as .007, which checks both the fraction and its leading
    // zeros.
    const QDateTime when(QDate(2031, 12, 1), QTime(23, 59, 58, 7));
    {
        TVexaIniFile ini(path);
        // The smallest 32-bit integer, written as a subtraction because 2147483648 alone does not
        // fit an int.
        ini.WriteInteger("n", "int", -2147483647 - 1);
        ini.WriteBool("n", "yes", true);
        ini.WriteFloat("n", "tiny", 4e-7);
        ini.WriteFloat("n", "third", 1.0 / 3.0);
        ini.WriteDateTime("n", "when", when);
        ini.WriteDate("n", "day", when.date());
        ini.WriteTime("n", "time", when.time());
    }
    // A second object, so the values come from the file and not from the memory of the one that
    // wrote them.
    TVexaIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("n", "int", 0), -2147483647 - 1);
    EXPECT_TRUE(ini.ReadBool("n", "yes", false));
    EXPECT_EQ(ini.ReadString("n", "tiny", ""), "4e-07");
    // Compared exactly, not nearly: the text must carry enough digits to restore the same double.
    EXPECT_EQ(ini.ReadFloat("n", "third", 0.0), 1.0 / 3.0);
    EXPECT_EQ(ini.ReadDateTime("n", "when", QDateTime()), when);
    EXPECT_EQ(ini.ReadDate("n", "day", QDate()), when.date());
    EXPECT_EQ(ini.ReadTime("n", "time", QTime()), when.time());
}

TEST(IniFileSections, ListsSkipCommentsWhereTheyShould)
{
    QTemporaryDir dir;
    const QString path = WriteTestFile(
        dir, "s.ini", "; head\n[a]\nk=v\n; note\n[b]\n; only a comment\n[c]\nno key\n");
    TVexaIniFile ini(path);
    // The old entry must vanish, which shows that the list is replaced and not added to.
    QStringList list{"left over"};
    ini.ReadSection("a", list);
    EXPECT_EQ(list, QStringList({"k=v"}));
    ini.ReadSectionValues("a", list);
    // Here the comment is listed too, as a key without a value, which explains the "=" after it.
    // ReadSection above leaves it out.
    EXPECT_EQ(list, QStringList({"k=v", "; note="}));
    ini.ReadSectionValues("c", list);
    // A value with an empty key is listed without a leading "=", unlike in the written file.
    EXPECT_EQ(list, QStringList({"no key"}));
    ini.ReadSections(list);
    // The comment before the first header is no section, but [b] is listed although it holds only
    // a comment.
    EXPECT_EQ(list, QStringList({"a", "b", "c"}));
    EXPECT_TRUE(ini.SectionExists("A"));
    // A section exists only if it holds more than comments: [b] does not count, while the single
    // line without a key in [c] is enough.
    EXPECT_FALSE(ini.SectionExists("b"));
    EXPECT_TRUE(ini.SectionExists("c"));
    EXPECT_FALSE(ini.SectionExists("; head"));
    EXPECT_TRUE(ini.ValueExists("a", "K"));
    EXPECT_FALSE(ini.ValueExists("a", "; note"));
    EXPECT_FALSE(ini.ValueExists("z", "k"));
}

TEST(IniFileWriting, EveryChangeRewritesTheFileUnlessUpdatesAreCached)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("w.ini");
    {
        TVexaIniFile ini(path);
        // An empty section or key name is ignored without an error, and no file is created for it.
        ini.WriteString("", "k", "v");
        ini.WriteString("s", "", "v");
        EXPECT_FALSE(QFile::exists(path));
        ini.WriteString("s", "k", "v");
        EXPECT_EQ(ReadBytes(path), "[s]\nk=v\n");
        // Names match in any case, so this changes the existing entry, which keeps its first
        // spelling: "k=w" in [s].
        ini.WriteString("S", "K", "w");
        ini.WriteString("t", "x", "1");
        EXPECT_EQ(ReadBytes(path), "[s]\nk=w\n\n[t]\nx=1\n");
        // Removing the last key leaves the header behind; only EraseSection takes it away. Erasing
        // an unknown section changes nothing.
        ini.DeleteKey("t", "x");
        ini.EraseSection("nothing");
        EXPECT_EQ(ReadBytes(path), "[s]\nk=w\n\n[t]\n");
        ini.EraseSection("t");
        EXPECT_EQ(ReadBytes(path), "[s]\nk=w\n");
    }
    {
        // The change stays in memory while this object lives, so the file still shows the old
        // value inside the block and the new one after it.
        TVexaMemIniFile mem(path);
        mem.WriteString("s", "k", "cached");
        EXPECT_TRUE(mem.Dirty());
        EXPECT_EQ(ReadBytes(path), "[s]\nk=w\n");
    }
    EXPECT_EQ(ReadBytes(path), "[s]\nk=cached\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"w.ini"}))
        << "no temporary file left behind";
}

TEST(IniFileWriting, TextsThatWouldNotReadBackAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("refuse.ini");
    TVexaIniFile ini(path);
    ini.WriteString("s", "k", "kept");
    // Each text would come back as something else. Key "a=b" with value "v" would be stored as
    // "a=b=v" and read as key "a" with value "b=v"; a line break would start a new line, and a
    // leading ";" would make the entry a comment.
    const std::vector<std::array<const char *, 3>> refused = {
        {"s", "k", "two\nlines"}, {"s", "a=b", "v"},  {"s", "; c", "v"},
        {"s", "[x]", "v"},        {"a\nb", "k", "v"}, {"s", "k\r", "v"},
    };
    for (const auto &r : refused)
        EXPECT_THROW(ini.WriteString(r[0], r[1], r[2]), EVexaError) << r[1];
    // Neither the refused value for the existing key nor a part of the other entries may have
    // reached the file.
    EXPECT_EQ(ReadBytes(path), "[s]\nk=kept\n");
}

TEST(IniFileWriting, AFailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    // Opening a path in a missing folder is no error; only the attempt to save raises.
    TVexaIniFile nowhere(dir.filePath("no/such/folder/Settings.ini"));
    EXPECT_THROW(nowhere.WriteString("settings", "k", "v"), EVexaError);
    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString path = WriteTestFile(dir, "ro/Settings.ini", "[settings]\nk=old\n");
    // The folder can be read and entered, but no file can be created or replaced in it. The old
    // file itself stays writable, so the expected failure shows that saving needs the folder and
    // does not overwrite the file in place.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TVexaIniFile ini(path);
    {
        const TUnprivilegedFiles unprivileged;
        // An administrator account can write despite the permissions, and then the expected
        // failure cannot happen.
        if (TUnprivilegedFiles::CanWriteIn(sub))
            GTEST_SKIP() << "running with rights that ignore folder permissions";
        EXPECT_THROW(ini.WriteString("settings", "k", "new"), EVexaError);
    }
    // The right to write is given back so that the temporary folder can be removed with its
    // contents.
    QFile::setPermissions(sub,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadBytes(path), "[settings]\nk=old\n");
}

TEST(IniFileReading, BinaryFilesAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    // The length 11 counts the 8 bytes of text and the three bytes after them; without it the data
    // would end before the zero byte.
    const QString path = WriteTestFile(dir, "bin.ini", QByteArray("[s]\nk=v\n\0\x01\x02", 11));
    try {
        TVexaIniFile ini(path);
        FAIL() << "a binary file was read";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().contains("bin.ini")) << e.message().toStdString();
    }
    // The byte F1 followed by "o" is not valid UTF-8, so the file must be taken as Latin-1, where
    // it is "ñ".
    const QString latin1 = WriteTestFile(dir, "latin1.ini", "[s]\nname=Se\xf1or\n");
    EXPECT_EQ(TVexaIniFile(latin1).ReadString("s", "name", ""), QString::fromUtf8("Se\xc3\xb1or"));
    // A missing file is no error and gives an object without sections.
    EXPECT_TRUE(TVexaIniFile(dir.filePath("missing.ini")).Sections().empty());
}

TEST(IniFileBinaryValues, HexPairsRoundTripAndBadTextIsRefused)
{
    QTemporaryDir dir;
    TVexaMemIniFile ini(dir.filePath("b.ini"));
    // The length is needed because the first byte is zero, which would otherwise give an empty
    // array.
    QByteArray data("\x00\x7f\x80\xff\x10", 5);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    // The stream stands at byte 3, yet all five bytes are expected: writing must start at the
    // beginning of the stream.
    in.seek(3);
    ini.WriteBinaryStream("b", "blob", in);
    EXPECT_EQ(ini.ReadString("b", "blob", ""), "007F80FF10");
    struct HexCase
    {
        const char *value;
        QByteArray bytes;
    };
    // An odd last digit is dropped, so "abc" gives the single byte AB. Any other bad character
    // yields no bytes at all, including the sign and the blank that a lenient number parser would
    // accept.
    const std::vector<HexCase> cases = {
        {"007F80FF10", data}, {"abc", QByteArray("\xab", 1)}, {"", {}}, {"0G", {}}, {"+1", {}},
        {"1 ", {}},
    };
    for (const HexCase &c : cases) {
        ini.WriteString("b", "v", c.value);
        // The bytes must be added after what the stream already holds, and the returned count
        // covers only the added ones.
        QByteArray out("pre");
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly | QIODevice::Append);
        EXPECT_EQ(ini.ReadBinaryStream("b", "v", buf), c.bytes.size()) << c.value;
        EXPECT_EQ(out, "pre" + c.bytes) << c.value;
    }
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    EXPECT_EQ(ini.ReadBinaryStream("b", "absent", none), 0);
}

TEST(IniFilePeer, PlainFileReadsAsConfigparserReadsIt)
{
    const QString dir = QStringLiteral(VEXA_TEST_DATA_DIR "/ini/");
    const QStringList expected = ReadTextFileLines(dir + "plain.expected.tsv");
    // Stops here if the list could not be filled, since an empty result would match an empty list
    // and the test would prove nothing.
    ASSERT_FALSE(expected.isEmpty());
    TVexaMemIniFile ini(dir + "plain.ini");
    QStringList ours;
    // Each entry becomes section, tab, key, tab, value. The value goes through ReadString and not
    // the stored entry, so the lookup is tested as well; a "?" would mark a key that is listed but
    // not found.
    for (const TVexaIniSection &s : ini.Sections())
        for (const TVexaIniKey &k : s.Keys)
            ours.append(s.Name + '\t' + k.Ident + '\t' + ini.ReadString(s.Name, k.Ident, "?"));
    EXPECT_EQ(ours, expected);
}
