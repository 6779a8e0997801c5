/*
 * Runs whole NEXUS texts through TNexusFile and checks how each parse ends: accepted, refused with
 * a message and a position, or stopped by an EVexaError. All tests but the last go through
 * ParseNexusText, whose outcome owns the parsed file, so the blocks can still be looked at
 * afterwards. The last test drives TNexusFile directly, because it reads from disk and wants the
 * exception itself. Rows and columns count from 1, except that an empty text gives 0 and 0.
 */
#include "NexusTestSupport.h"

#include "datafiles/NexusBlock.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

namespace {

const QByteArray DataBlock = "BEGIN DATA;\n"
                             "DIMENSIONS NTAX=2 NCHAR=4;\n"
                             "FORMAT DATATYPE=DNA;\n"
                             "MATRIX\n"
                             "t1 ACGT\n"
                             "t2 AC-T\n"
                             ";\n"
                             "END;\n";

// A parse can fail in two ways: Parse returns false and leaves a message with a position, or it
// throws and leaves only the text of the exception. The two are kept apart here.
enum TExpect
{
    Accepted,
    Refused,
    Raised
};

struct TParseCase
{
    const char *Name;
    QByteArray Text;
    TExpect Expect;
    const char *Message; // the start of the message ("" for none)
    int Row;             // -1: not checked
    // Compared together with Row, so it counts only when Row is 0 or more.
    int Col;
};

} // namespace

TEST(NexusFile, ParseAcceptsOrRefusesWholeFiles)
{
    const TParseCase cases[] = {
        {"empty file", "", Refused, "Nexus files must begin with the #NEXUS command", 0, 0},
        {"lower-case header", "#nexus\n" + DataBlock, Accepted, "", -1, -1},
        {"mixed-case header", "#NeXuS\n" + DataBlock, Accepted, "", -1, -1},
        {"lower-case header followed by a digit", "#nexus1\n" + DataBlock, Refused,
         "Nexus files must begin with the #NEXUS command", 1, 1},
        {"another word first", "NEXUS\n" + DataBlock, Refused,
         "Nexus files must begin with the #NEXUS command", 1, 1},
        {"comment before the header", "[c] #NEXUS\n" + DataBlock, Refused,
         "Nexus files must begin with the #NEXUS command", 1, 1},
        {"header followed by a digit", "#NEXUS1\n" + DataBlock, Refused,
         "Nexus files must begin with the #NEXUS command", 1, 1},
        // A UTF-8 byte-order mark only marks the encoding.
        {"byte-order mark", "\xef\xbb\xbf#NEXUS\n" + DataBlock, Accepted, "", -1, -1},
        {"plain data block", "#NEXUS\n" + DataBlock, Accepted, "", -1, -1},
        {"lower-case keywords", "#NEXUS\n" + DataBlock.toLower().replace("acgt", "ACGT"), Accepted,
         "", -1, -1},
        {"comment between blocks with nesting and END", "#NEXUS\n[a [b] END; c]\n" + DataBlock,
         Accepted, "", -1, -1},
        {"END inside a comment in a block",
         "#NEXUS\nBEGIN DATA; [END;] DIMENSIONS NCHAR=1; MATRIX t1 A; END;", Accepted, "", -1, -1},
        {"stray word between blocks", "#NEXUS\n" + DataBlock + "stray\n" + DataBlock, Raised,
         "Error parsing Nexus file. Expected BEGIN command but got 'stray' at line 10 column 1", -1,
         -1},
        {"END as the last token", "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=1; MATRIX t1 A;\nEND",
         Refused, "missing semicolon after block END command. Line 3", 3, 1},
        {"END followed by a word",
         "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=1; MATRIX t1 A;\nEND\n  next;", Refused,
         "missing semicolon after block END command. Line 4", 4, 3},
        {"END with nothing before it", "#NEXUS\nEND;", Raised,
         "Error parsing Nexus file. Thought we found a block but were wrong", -1, -1},
        {"last block without END", "#NEXUS\n" + DataBlock + "BEGIN TREES;\nTREE a = (t1,t2);\n",
         Refused, "the block that begins at line 10 has no END command", 10, 1},
        {"END not after a semicolon", "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=1; MATRIX t1 A\nEND;\n",
         Refused,
         "the block that begins at line 2 has no END command: the END at line 3 does not follow a "
         "semicolon",
         2, 1},
        {"BEGIN inside an open block",
         "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=1; MATRIX t1 A;\n" + DataBlock, Refused,
         "the block that begins at line 2 has no END before the BEGIN at line 3", 2, 1},
        {"comment never closed", "#NEXUS\n" + DataBlock + "[ trailing", Refused,
         "the comment that begins at line 10 is never closed", 10, 1},
        {"quoted label never closed", "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=1; MATRIX 't1 A; END;",
         Refused, "the quoted label that begins at line 2 is never closed", 2, 40},
        {"unknown block is kept",
         "#NEXUS\nBEGIN OTHERPROGRAM; anything [at] all; END;\n" + DataBlock, Accepted, "", -1, -1},
        {"comment end outside a comment in a block",
         "#NEXUS\nBEGIN DATA; ] DIMENSIONS NCHAR=1; MATRIX t1 A; END;", Raised,
         "An error occurred while validating the Nexus file: Nexus format error. Found comment end "
         "character "
         "\"]\" outside of a comment at row: 2 col: 13",
         -1, -1},
        {"nested comment in a block",
         "#NEXUS\nBEGIN DATA; [a [b] c] DIMENSIONS NCHAR=1; MATRIX t1 A; END;", Raised,
         "An error occurred while validating the Nexus file: Nexus format error. Found comment "
         "begin character "
         "\"[\" inside of a comment at row: 2 col: 16. Nested comments are not allowed",
         -1, -1},
        {"rows counted with CR LF breaks", "#NEXUS\r\n\r\nBEGIN DATA;\r\nEND", Refused,
         "missing semicolon after block END command. Line 4", 4, 1},
    };
    for (const TParseCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TNexusOutcome outcome = ParseNexusText(c.Text);
        // A refusal is the state in which Ok and Raised are both false, so both are compared; with
        // Ok alone an exception would pass for a refusal.
        EXPECT_EQ(outcome.Raised, c.Expect == Raised) << outcome.Message.toStdString();
        EXPECT_EQ(outcome.Ok, c.Expect == Accepted) << outcome.Message.toStdString();
        // An empty expectation is a check too: an accepted parse has to leave no message behind.
        if (*c.Message)
            EXPECT_TRUE(outcome.Message.startsWith(QString::fromUtf8(c.Message)))
                << outcome.Message.toStdString();
        else
            EXPECT_TRUE(outcome.Message.isEmpty()) << outcome.Message.toStdString();
        if (c.Row >= 0) {
            EXPECT_EQ(outcome.Row, c.Row);
            EXPECT_EQ(outcome.Col, c.Col);
        }
    }
}

TEST(NexusFile, CaseSensitiveReadingIgnoresLowerCaseBlocks)
{
    // Lowering the block lowers the bases as well, so the first row is put back in capitals. The
    // second row, ac-t, does not contain acgt and stays in lower case.
    const QByteArray text = "#NEXUS\n" + DataBlock.toLower().replace("acgt", "ACGT");
    // The temporary outcome owns the file and lives until the end of the statement, so the count
    // is read while the file still exists.
    EXPECT_EQ(ParseNexusText(text, false).File->NumCharactersBlocks(), 1);
    // The header is in capitals and passes, but begin is then no command, so the parse succeeds
    // without finding a block. Success therefore does not promise a current block: it is null
    // here.
    const TNexusOutcome strict = ParseNexusText(text, true);
    EXPECT_TRUE(strict.Ok);
    EXPECT_EQ(strict.File->NumCharactersBlocks(), 0);
    EXPECT_EQ(strict.File->CurrentCharactersBlock(), nullptr);
}

// A default title joins the block's own command word with its place among the blocks of its kind.
// DATA and CHARACTERS share one list, and a block with a TITLE still takes up a number, which is
// why the two untitled blocks after "second" get 3 and 4.
TEST(NexusFile, FilesBlocksByKindWithDefaultTitles)
{
    const QByteArray text =
        "#NEXUS\n[between blocks]\n"
        "BEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS t1 t2; END;\n" +
        DataBlock +
        "BEGIN CHARACTERS; TITLE second; DIMENSIONS NCHAR=2; MATRIX t1 AC t2 GT; END;\n"
        "BEGIN CHARACTERS; DIMENSIONS NCHAR=2; MATRIX t1 AC t2 GT; END;\n"
        "BEGIN TREES; TREE one = (t1,t2); END;\n"
        "BEGIN SETS; CHARSET x = 1-2; END;\n"
        "BEGIN [a comment first] DATA; DIMENSIONS NCHAR=1; MATRIX t1 A; END;\n";
    const TNexusOutcome outcome = ParseNexusText(text);
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    const TNexusFile &file = *outcome.File;
    // Blocks keep the order of the file, from TAXA at index 0 to the closing DATA at index 6,
    // which puts SETS at 5. The assertion guards the indexing after it.
    ASSERT_EQ(file.Blocks().size(), 7u);
    EXPECT_EQ(file.Blocks()[5]->BlockType(), nbSets);
    EXPECT_EQ(file.NumTaxaBlocks(), 1);
    EXPECT_EQ(file.GetTaxaBlock(0)->Title(), QStringLiteral("Taxa Block - 1"));
    ASSERT_EQ(file.NumCharactersBlocks(), 4);
    EXPECT_EQ(file.CurrentCharactersBlock(), file.GetCharactersBlock(0));
    EXPECT_EQ(file.GetCharactersBlock(0)->Title(), QStringLiteral("Data Block - 1"));
    EXPECT_EQ(file.GetCharactersBlock(1)->Title(), QStringLiteral("second"));
    EXPECT_EQ(file.GetCharactersBlock(2)->Title(), QStringLiteral("Characters Block - 3"));
    EXPECT_EQ(file.GetCharactersBlock(3)->Title(), QStringLiteral("Data Block - 4"));
    EXPECT_EQ(file.GetCharactersBlock(3)->Sequences(), QStringList{QStringLiteral("A")});
    ASSERT_EQ(file.NumTreeBlocks(), 1);
    EXPECT_EQ(file.CurrentTreesBlock()->Title(), QStringLiteral("Trees Block - 1"));
    // Indexes run from 0 to 3 here; one past the end gives null.
    EXPECT_EQ(file.GetCharactersBlock(4), nullptr);
    // The text holds two comments, one between blocks and one between BEGIN and the block name;
    // four tokens are kept for them.
    EXPECT_EQ(file.CommentTokens().size(), 4u);
}

TEST(NexusFile, ReportsTheLaterFailingBlockFirstAndTheEarlierPosition)
{
    // In both DATA blocks FORMAT starts at column 33 and its setting at 40. The value after GAP=
    // is then at 44 and the one after DATATYPE= at 49, so the positions point at the value and not
    // at the keyword.
    const QByteArray text =
        "#NEXUS\n"
        "BEGIN DATA; DIMENSIONS NCHAR=1; FORMAT GAP=*; MATRIX t1 A; END;\n"
        "BEGIN TAXA; DIMENSIONS NTAX=1; TAXLABELS t1 t2; END;\n"
        "BEGIN DATA; DIMENSIONS NCHAR=1; FORMAT DATATYPE=MIXED; MATRIX t1 A; END;\n";
    const TNexusOutcome outcome = ParseNexusText(text);
    ASSERT_FALSE(outcome.Ok);
    const QStringList lines = outcome.Message.split(QStringLiteral("\r\n"));
    // Each of the two messages ends with CR LF, so splitting gives a third, empty part.
    ASSERT_EQ(lines.size(), 3) << outcome.Message.toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral("unsupported DATATYPE (must be one of (DNA, RNA, NUCLEOTIDE, PROTEIN, "
                             "STANDARD) but found \"MIXED\"(row: 4, column: 49)"));
    EXPECT_EQ(lines[1], QStringLiteral("unsupported GAP symbol - found \"*\"(row: 2, column: 44)"));
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(outcome.Row, 2);
    EXPECT_EQ(outcome.Col, 44);
    // One taxon is announced and two are listed. The block keeps that error to itself: it appears
    // neither in the joined message nor in the reported position.
    EXPECT_FALSE(outcome.File->GetTaxaBlock(0)->ErrorMsg().isEmpty())
        << "the TAXA block fails on its own only";
}

TEST(NexusFile, ReadsFromDiskAndRefusesMissingFiles)
{
    QTemporaryFile disk;
    ASSERT_TRUE(disk.open());
    disk.write("#NEXUS\n" + DataBlock);
    // Closing flushes the bytes, so the second reader finds the whole text; the file stays on disk
    // until the object is destroyed.
    disk.close();
    TNexusFile file(false);
    file.SetFileName(disk.fileName());
    ASSERT_TRUE(file.Parse());
    EXPECT_EQ(file.CurrentCharactersBlock()->Sequences().size(), 2);

    TNexusFile missing(false);
    missing.SetFileName(QStringLiteral("/nonexistent/x.nex"));
    // A missing file throws instead of giving false, so a caller of Parse has to handle both ways
    // of failing.
    EXPECT_THROW(missing.Parse(), EVexaError);
}
