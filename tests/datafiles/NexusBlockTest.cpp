/*
 * Feeds short NEXUS texts to the parser and checks what the resulting blocks hold, or which
 * message a refused text gives. ParseBlock wraps a body in one block and ParseNexusText runs the
 * parse; the outcome then carries the success flag, the message, the error row and the file whose
 * blocks are queried. Tables of cases pair a body with its expected result, and SCOPED_TRACE names
 * the failing case. Later tests pass the parsed blocks on to NexusBlockToSequenceList and
 * NexusBlockToTreeList, which turn them into the program's own sequence and tree lists. Error
 * positions are part of the expected texts, so the layout of the bodies matters as much as their
 * content.
 */
#include "NexusTestSupport.h"

#include "datafiles/NexusBlock.h"
#include "datafiles/NexusSequences.h"
#include "datafiles/NexusTrees.h"
#include "datamodel/Sequences.h"
#include "datamodel/TreeList.h"

#include <gtest/gtest.h>

namespace {

// The file holding one block made of ABody between "BEGIN <name>;" and "END;".
TNexusOutcome ParseBlock(const char *AName, const QByteArray &ABody)
{
    // The body starts on row 3, after "#NEXUS" and the BEGIN line, and the END of a one-line body
    // stands on row 4. The rows in the expected messages rest on this layout, so adding a line
    // here would shift them.
    return ParseNexusText("#NEXUS\nBEGIN " + QByteArray(AName) + ";\n" + ABody + "\nEND;\n");
}

QString Text(const TNexusOutcome &AOutcome)
{
    return AOutcome.Message;
}

} // namespace

// Tokens count from BEGIN to the semicolon after END, and the semicolons count too: "BEGIN TAXA;
// END;" has five and is refused, while one more semicolon makes six and passes. The TREES block
// has a further check of its own, which stops the seven tokens of "BEGIN TREES; TREE; END;".
TEST(NexusBlock, CommonChecksOfEveryReadBlock)
{
    const struct
    {
        const char *Name;
        QByteArray Text;
        bool Ok;
        const char *Message;
    } cases[] = {
        {"five tokens", "#NEXUS\nBEGIN TAXA; END;", false,
         "Nexus blocks require at least 8 tokens"},
        {"six tokens pass the common check", "#NEXUS\nBEGIN TAXA; ; END;", true, ""},
        {"block name without semicolon", "#NEXUS\nBEGIN TREES TREE a = (b,c); END;", false,
         "missing semicolon"},
        {"seven-token trees block", "#NEXUS\nBEGIN TREES; TREE; END;", false,
         "Tree block requires at least 8 tokens"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TNexusOutcome outcome = ParseNexusText(c.Text);
        // A structural problem must come back as a failed result with a message, not as a raised
        // error.
        EXPECT_FALSE(outcome.Raised) << Text(outcome).toStdString();
        EXPECT_EQ(outcome.Ok, c.Ok) << Text(outcome).toStdString();
        EXPECT_TRUE(Text(outcome).contains(QString::fromUtf8(c.Message)))
            << Text(outcome).toStdString();
    }
}

// Quoted labels are kept in their written form, with outer quotes, doubled inner quotes and
// repeated blanks. UnquotedLabel takes the quoting off on request. Inside quotes, "[1]" is not a
// comment and 'Data' is an ordinary label.
TEST(NexusBlock, TitleLinkAndQuotedLabels)
{
    const TNexusOutcome outcome =
        ParseBlock("CHARACTERS", "TITLE 'my  data'; LINK TAXA = taxa1;\n"
                                 "DIMENSIONS NCHAR=2;\n"
                                 "MATRIX 'a[1]' AC 'it''s here' GT 'Data' CC;");
    ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
    const TCharactersBlock *block = outcome.File->CurrentCharactersBlock();
    EXPECT_EQ(block->Title(), QStringLiteral("'my  data'"));
    // The tokens of the LINK command are joined without blanks, so "TAXA = taxa1" is stored as
    // "TAXA=taxa1".
    EXPECT_EQ(block->Link(), QStringLiteral("TAXA=taxa1"));
    const QStringList taxa{QStringLiteral("'a[1]'"), QStringLiteral("'it''s here'"),
                           QStringLiteral("'Data'")};
    EXPECT_EQ(block->Taxa(), taxa);
    // The outer quotes go and the doubled quote becomes a single one. A label without quotes
    // passes through unchanged.
    EXPECT_EQ(UnquotedLabel(block->Taxa()[1]), QStringLiteral("it's here"));
    EXPECT_EQ(UnquotedLabel(QStringLiteral("plain_name")), QStringLiteral("plain_name"));

    const TNexusOutcome split =
        ParseBlock("CHARACTERS", "TITLE 'my\ndata'; DIMENSIONS NCHAR=1; MATRIX a A;");
    // Unlike the refusals in the tables below, a quoted label broken by a line end is a raised
    // error. Its position is that of the opening quote: row 3, and column 7 after "TITLE ".
    EXPECT_TRUE(split.Raised);
    EXPECT_EQ(
        Text(split),
        QStringLiteral("An error occurred while validating the Nexus file: quoted labels may not "
                       "be split over multiple lines(row: 3, column: 7)"));
}

// A faulty TAXA block does not make the parse fail. The problem is kept in the block's own
// ErrorMsg, so code that needs sound taxa has to look there and not only at the result of the
// parse.
TEST(NexusBlock, TaxaBlockRecordsItsProblemsWithoutFailingTheFile)
{
    const struct
    {
        const char *Name;
        QByteArray Body;
        const char *Message;
        // The number of labels the block holds afterwards. A wrong NTAX still leaves the three
        // labels read, a duplicate stops the reading after the first label, and a failure in
        // DIMENSIONS leaves none. T1 counts as a duplicate of t1, so case is ignored.
        int Labels;
    } cases[] = {
        {"sound", "DIMENSIONS NTAX=3; TAXLABELS t1 'two words' t3;", "", 3},
        {"count differs", "DIMENSIONS NTAX=4; TAXLABELS t1 t2 t3;",
         "failed to parse the NTAX command", 3},
        {"duplicate", "DIMENSIONS NTAX=3; TAXLABELS t1 T1 t3;",
         "the taxon T1 is listed twice in TAXLABELS(row: 3", 1},
        {"no dimensions", "TAXLABELS t1;", "missing DIMENSIONS command", 0},
        {"ntax not a number", "DIMENSIONS NTAX=x; TAXLABELS t1;",
         "Expected an integer value but found \"x\"", 0},
        {"ntax zero", "DIMENSIONS NTAX=0; TAXLABELS t1;",
         "failed to parse the required NTAX command", 0},
        {"no equals", "DIMENSIONS NTAX 3; TAXLABELS t1;",
         "expected an \"=\" character but found \"3\"", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TNexusOutcome outcome = ParseBlock("TAXA", c.Body);
        ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
        const TTaxaBlock *block = outcome.File->GetTaxaBlock(0);
        ASSERT_NE(block, nullptr);
        // The two branches are needed because contains() is true for an empty search text, so a
        // sound block could otherwise carry an unnoticed error.
        if (*c.Message)
            EXPECT_TRUE(block->ErrorMsg().contains(QString::fromUtf8(c.Message)))
                << block->ErrorMsg().toStdString();
        else
            EXPECT_TRUE(block->ErrorMsg().isEmpty()) << block->ErrorMsg().toStdString();
        EXPECT_EQ(block->TaxLabels().size(), c.Labels);
    }
}

// Settings that a FORMAT command leaves out keep their defaults, as the RNA case shows: gap "-",
// missing "?", match "." from a command that names none of them. Keywords and values are read in
// either case. INTERLEAVE alone means yes, and INTERLEAVE=NO switches it off. STANDARD is accepted
// but maps to no sequence type.
TEST(NexusBlock, FormatCommandSetsTypeSymbolsAndLayout)
{
    const struct
    {
        const char *Format;
        TSnTokenCode Type;
        // One character for each symbol, in a fixed order that the checks below index: "~N." means
        // gap "~", missing "N" and match ".".
        const char *Symbols; // gap, missing, match
        bool Interleaved;
    } cases[] = {
        {"", snNoToken, "-?.", false},
        {"FORMAT datatype=dna missing=N gap=~ interleave;", snNucleotide, "~N.", true},
        {"FORMAT DATATYPE=RNA INTERLEAVE=YES;", snNucleotide, "-?.", true},
        {"FORMAT DATATYPE=DNA INTERLEAVE=NO;", snNucleotide, "-?.", false},
        {"FORMAT datatype=Protein matchchar=.. ;", snProtein, "-?.", false},
        {"FORMAT DATATYPE=NUCLEOTIDE MATCHCHAR=%;", snNucleotide, "-?%", false},
        {"FORMAT DATATYPE=STANDARD SYMBOLS=\"01\" TRANSPOSE=NO;", snNoToken, "-?.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Format);
        const TNexusOutcome outcome =
            ParseBlock("CHARACTERS",
                       QByteArray("DIMENSIONS NCHAR=1;\n") + c.Format + "\nMATRIX\nt1 A\nt2 A\n;");
        ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
        const TCharactersBlock *block = outcome.File->CurrentCharactersBlock();
        EXPECT_EQ(block->DataType(), c.Type);
        EXPECT_EQ(block->GapSymbol(), QLatin1Char(c.Symbols[0]));
        EXPECT_EQ(block->MissingSymbol(), QLatin1Char(c.Symbols[1]));
        EXPECT_EQ(block->IdenticalSymbol(), QLatin1Char(c.Symbols[2]));
        EXPECT_EQ(block->IsInterleaved(), c.Interleaved);
        // No FORMAT command in the table marks the data as coding, so the flag has to stay false
        // throughout.
        EXPECT_FALSE(block->ContainsCodingNuc());
    }
}

// In a sequential matrix NCHAR decides where a row ends, not the line break. With NCHAR=8, the
// pieces "ACGT", "AC" and "GT" fill t1, and the next token is then taken as the label t2. For the
// same reason several rows may share a line, and words such as End, END or Tree can serve as
// labels or data.
TEST(NexusBlock, CharactersBlockReadsSequentialAndInterleavedMatrices)
{
    const struct
    {
        const char *Name;
        QByteArray Body;
        const char *Taxa;
        const char *Sequences;
    } cases[] = {
        {"groups on one line joined", "DIMENSIONS NCHAR=8; MATRIX\nt1 ACGT ACGT\nt2 AAAA CCCC;",
         "t1 t2", "ACGTACGT AAAACCCC"},
        {"rows wrapped over lines",
         "DIMENSIONS NCHAR=8; MATRIX\nt1 ACGT\n  AC\nGT\nt2\nAAAACCCC\n;", "t1 t2",
         "ACGTACGT AAAACCCC"},
        {"several rows on one line", "DIMENSIONS NCHAR=2; MATRIX t1 AC t2 GT t3 --;", "t1 t2 t3",
         "AC GT --"},
        {"comments inside rows", "DIMENSIONS NCHAR=4; MATRIX\nt1 AC[x]GT [row two]\nt2 A?-N;",
         "t1 t2", "ACGT A?-N"},
        {"keyword-like data and labels",
         "DIMENSIONS NCHAR=3; FORMAT DATATYPE=PROTEIN; MATRIX\nEnd END\nTree GAP;", "End Tree",
         "END GAP"},
        {"interleaved, case joins rows",
         "DIMENSIONS NTAX=3 NCHAR=6; FORMAT INTERLEAVE; MATRIX\nt1 ACG\nt2 CCC\nt3 GGG\n\nT1 "
         "TTT\nt2 AAA\nt3 G-G\n;",
         "t1 t2 t3", "ACGTTT CCCAAA GGGG-G"},
        {"stop codons in protein data",
         "DIMENSIONS NCHAR=3; FORMAT DATATYPE=PROTEIN; MATRIX t1 MK* t2 M-X;", "t1 t2", "MK* M-X"},
        {"NEWTAXA in lower case", "DIMENSIONS newtaxa ntax=1 NCHAR=1; MATRIX t1 A;", "t1", "A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TNexusOutcome outcome = ParseBlock("CHARACTERS", c.Body);
        ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
        const TCharactersBlock *block = outcome.File->CurrentCharactersBlock();
        // Taxa appear in order of first appearance and in their first spelling. In the interleaved
        // case "T1 TTT" continues the row of t1, giving "ACGTTT", and adds no new taxon.
        EXPECT_EQ(block->Taxa().join(QLatin1Char(' ')), QString::fromUtf8(c.Taxa));
        EXPECT_EQ(block->Sequences().join(QLatin1Char(' ')), QString::fromUtf8(c.Sequences));
        // The taxon count follows the rows read, including the cases where NTAX is not given.
        EXPECT_EQ(block->NumTaxa(), block->Taxa().size());
    }
}

// Each bad matrix must be refused with a message that names the cause, and often the taxon and
// position as well. A row that is too short is reported at its label, as in row 5, column 1 for
// t2. A piece that makes a row too long is reported at that piece.
TEST(NexusBlock, CharactersBlockRefusesBadMatrices)
{
    const struct
    {
        const char *Name;
        QByteArray Body;
        // Matched as a part of the whole text, so a case may leave out the position or stop in the
        // middle of it. Where a position is given, column 28 for the NTAX case is the start of
        // MATRIX, and column 6 in "t1 AC#T" is the "#". A length message gives the count before
        // the offending piece: "ACG" followed by "TT" reports 3 characters, because 3 + 2 would
        // pass NCHAR = 4.
        const char *Message;
    } cases[] = {
        {"label without data", "DIMENSIONS NCHAR=1; MATRIX t1 A t2;",
         "malformed MATRIX command, the number of labels does not match the number of sequences"},
        {"NTAX above the rows", "DIMENSIONS NTAX=5 NCHAR=1; MATRIX t1 A t2 C t3 G;",
         "the matrix holds 3 taxa but NTAX is 5(row: 3, column: 28)"},
        {"NCHAR zero", "DIMENSIONS NCHAR=0; MATRIX t1 A;",
         "failed to parse the required NCHAR command."},
        {"NCHAR without value", "DIMENSIONS NCHAR; MATRIX t1 A;",
         "expected an \"=\" character but found \";\""},
        {"NCHAR not a number", "DIMENSIONS NCHAR=4.5; MATRIX t1 A;",
         "Expected an integer value but found \"4.5\""},
        {"short row", "DIMENSIONS NCHAR=4; FORMAT INTERLEAVE; MATRIX\nt1 ACGT\nt2 ACG\n;",
         "the sequence of taxon t2 has 3 characters but NCHAR is 4(row: 5, column: 1)"},
        // A short sequential row is named as such, not by the next row's label.
        {"short sequential row",
         "DIMENSIONS NCHAR=8; FORMAT DATATYPE=DNA; MATRIX\nt1 ACGTACGT\nt3 ACGT\nt4 ACGTACGT\n;",
         "the sequence of taxon t3 has 4 characters but NCHAR is 8(row: 5, column: 1)"},
        {"wrapped sequential row",
         "DIMENSIONS NCHAR=8; FORMAT DATATYPE=DNA; MATRIX\nt1 ACGT\nACG\nt2 ACGTACGT\n;",
         "the sequence of taxon t1 has 7 characters but NCHAR is 8(row: 4, column: 1)"},
        {"long row", "DIMENSIONS NCHAR=4; MATRIX\nt1 ACGTA\nt2 ACGT\n;",
         "the sequence of taxon t1 has 0 characters and \"ACGTA\" makes it longer than NCHAR = "
         "4(row: 4, column: 4)"},
        {"long interleaved row", "DIMENSIONS NCHAR=4; FORMAT INTERLEAVE; MATRIX\nt1 ACG\nt1 TT\n;",
         "the sequence of taxon t1 has 3 characters and \"TT\" makes it longer than NCHAR = 4"},
        {"unknown character", "DIMENSIONS NCHAR=4; FORMAT DATATYPE=DNA; MATRIX\nt1 AC#T;",
         "unknown character \"#\" in the sequence of taxon t1(row: 4, column: 6)"},
        {"digit in DNA", "DIMENSIONS NCHAR=4; FORMAT DATATYPE=DNA; MATRIX\nt1 AC1T;",
         "unknown character \"1\" in the sequence of taxon t1"},
        {"ambiguity set", "DIMENSIONS NCHAR=3; FORMAT DATATYPE=DNA; MATRIX\nt1 A{CG}T;",
         "unknown character \"{\""},
        {"duplicate taxon", "DIMENSIONS NCHAR=1; MATRIX\nt1 A\nT1 C;",
         "the taxon T1 appears twice in the matrix(row: 5"},
        {"empty matrix", "DIMENSIONS NCHAR=1; MATRIX ;", "the MATRIX command holds no sequences"},
        {"no matrix", "DIMENSIONS NCHAR=1;", "missing MATRIX command"},
        {"open quoted label", "DIMENSIONS NCHAR=1; MATRIX 'a A;",
         "the quoted label that begins at line 3 is never closed"},
        {"no dimensions", "FORMAT DATATYPE=DNA; MATRIX t1 A;",
         "missing required DIMENSIONS command"},
        {"mixed data type", "DIMENSIONS NCHAR=1; FORMAT DATATYPE=MIXED; MATRIX t1 A;",
         "unsupported DATATYPE (must be one of (DNA, RNA, NUCLEOTIDE, PROTEIN, STANDARD) but found "
         "\"MIXED\""},
        {"gap asterisk", "DIMENSIONS NCHAR=1; FORMAT GAP=*; MATRIX t1 A;",
         "unsupported GAP symbol - found \"*\""},
        {"missing caret", "DIMENSIONS NCHAR=1; FORMAT MISSING=^; MATRIX t1 A;",
         "unsupported MISSING symbol - found \"^\""},
        {"interleave maybe", "DIMENSIONS NCHAR=1; FORMAT INTERLEAVE=MAYBE; MATRIX t1 A;",
         "expected YES or NO after INTERLEAVE= but found \"MAYBE\""},
        {"transpose", "DIMENSIONS NCHAR=1; FORMAT TRANSPOSE; MATRIX t1 A;",
         "the TRANSPOSE command is not supported(row: 3, column: 28)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TNexusOutcome outcome = ParseBlock("CHARACTERS", c.Body);
        // These errors are found while the block is read and must be returned as a result, not
        // raised.
        EXPECT_FALSE(outcome.Raised) << Text(outcome).toStdString();
        EXPECT_FALSE(outcome.Ok);
        EXPECT_TRUE(Text(outcome).contains(QString::fromUtf8(c.Message)))
            << Text(outcome).toStdString();
    }
}

// Bodies that stop at different points of a command must give the same message. Comparing the
// whole text also shows that no second complaint, such as one about a missing NCHAR value, is
// added to it.
TEST(NexusBlock, ACommandLeftOpenBeforeEndIsNamed)
{
    // Without its semicolon the last command swallows END, so the block never ends.
    const char *bodies[] = {
        "DIMENSIONS NCHAR", "DIMENSIONS NCHAR=1", "DIMENSIONS NCHAR=1; MATRIX t1 A",
        "DIMENSIONS NCHAR=1; FORMAT MATCHCHAR", "DIMENSIONS NCHAR=1; FORMAT DATATYPE=DNA"};
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        const TNexusOutcome outcome = ParseBlock("CHARACTERS", body);
        EXPECT_FALSE(outcome.Ok);
        EXPECT_EQ(Text(outcome),
                  QStringLiteral("the block that begins at line 2 has no END command: the END at "
                                 "line 4 does not follow a semicolon"));
        // The row given is that of the BEGIN line where the open block starts, not the row of the
        // END named in the message.
        EXPECT_EQ(outcome.Row, 2);
    }
}

// DATA takes the same commands as CHARACTERS and has the same requirements, so a sound matrix
// passes and a missing NCHAR is refused.
TEST(NexusBlock, DataBlockDiffersOnlyInItsName)
{
    const TNexusOutcome sound = ParseBlock("DATA", "DIMENSIONS NCHAR=1; MATRIX t1 A;");
    EXPECT_TRUE(sound.Ok) << Text(sound).toStdString();
    const TNexusOutcome noNchar = ParseBlock("DATA", "DIMENSIONS NTAX=1; MATRIX t1 A;");
    ASSERT_FALSE(noNchar.Ok);
    // Messages pile up, one to a line, each ended by CR LF. The missing command is noted first and
    // the failure it causes second, and this exact comparison fixes both the order and the line
    // ends.
    EXPECT_EQ(
        Text(noNchar),
        QStringLiteral("missing NCHAR command\r\nfailed to parse the required NCHAR command.\r\n"));
}

// Sequences() keeps the match symbols, and ResolvedSequence replaces them column by column from
// the first row. With "ACGT" as first row, "..-A" becomes "AC-A": the dots turn into A and C while
// the gap stays a gap.
TEST(NexusBlock, MatchSymbolsResolveAgainstTheFirstRow)
{
    const TNexusOutcome outcome = ParseBlock(
        "CHARACTERS", "DIMENSIONS NCHAR=4; FORMAT MATCHCHAR=.; MATRIX t1 ACGT t2 ..-A t3 T.G.;");
    ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
    const TCharactersBlock *block = outcome.File->CurrentCharactersBlock();
    EXPECT_EQ(block->Sequences()[1], QStringLiteral("..-A")) << "the rows stay as written";
    EXPECT_EQ(block->ResolvedSequence(0), QStringLiteral("ACGT"));
    EXPECT_EQ(block->ResolvedSequence(1), QStringLiteral("AC-A"));
    // The last column shows that the first row is the reference and not the row above. "T.G." ends
    // in T, as row one does, although the row before it has A there.
    EXPECT_EQ(block->ResolvedSequence(2), QStringLiteral("TCGT"));
    // An index past the last row gives an empty text and no error.
    EXPECT_TRUE(block->ResolvedSequence(3).isEmpty());
}

// The sequence list gets finished data: labels without quotes and match symbols already resolved.
// Against "MK-", the row ".R." becomes "MR-", so a match symbol over a gap yields a gap. PROTEIN
// data leaves IsNuc false.
TEST(NexusSequences, HandsTheMatrixOverAsASequenceList)
{
    const TNexusOutcome outcome =
        ParseBlock("DATA", "TITLE genes; DIMENSIONS NCHAR=3; FORMAT DATATYPE=PROTEIN; MATRIX 'Homo "
                           "sapiens' MK- 'Pan' .R.;");
    ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
    const std::unique_ptr<TSequenceList> list =
        NexusBlockToSequenceList(*outcome.File->CurrentCharactersBlock());
    EXPECT_EQ(list->Title, QStringLiteral("genes"));
    EXPECT_FALSE(list->IsNuc);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0)->SeqName, QStringLiteral("Homo sapiens"));
    EXPECT_EQ(list->Items(1)->SeqName, QStringLiteral("Pan"));
    EXPECT_EQ(list->Items(1)->SeqData(), QStringLiteral("MR-"));
}

// One block covers the three rooting states, the "*" that marks the default tree, and the
// translation table. Each tree keeps both its text as read and its translated text. An ordinary
// comment such as [note] is dropped and does not disturb the [&U] before it.
TEST(NexusTreeBlock, ReadsTreesTranslationAndRooting)
{
    const TNexusOutcome outcome =
        ParseBlock("TREES", "TRANSLATE 1 alpha, 2 'beta gamma', 3 'it''s';\n"
                            "TREE * first = [&R] ((1:0.5,2:0.25)1:0.1,3);\n"
                            "TREE 'second  one' = [&U] [note] (3,'2',(1,2));\n"
                            "tree third = ((1,2),3);");
    ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
    TTreeBlock *block = outcome.File->CurrentTreesBlock();
    EXPECT_TRUE(block->HasTranslation());
    const QStringList translation{QStringLiteral("1=alpha"), QStringLiteral("2='beta gamma'"),
                                  QStringLiteral("3='it''s'")};
    // Entries are stored as "key=taxon" in the order written, and the taxon keeps its quotes.
    EXPECT_EQ(block->Translation(), translation);
    EXPECT_EQ(block->NumTrees(), 3);
    ASSERT_EQ(block->Trees().size(), 3u);
    const TNexusTree &first = block->Trees()[0];
    EXPECT_EQ(first.Name, QStringLiteral("first"));
    EXPECT_TRUE(first.IsDefault);
    EXPECT_EQ(first.Rooting, TNexusRooting::Rooted);
    EXPECT_EQ(first.Newick, QStringLiteral("((1:0.5,2:0.25)1:0.1,3);"));
    // Only leaf labels are looked up. The "1" after the closing bracket belongs to an inner node,
    // where a number may be a support value, so it stays while the leaf "1" becomes alpha.
    EXPECT_EQ(first.TranslatedNewick,
              QStringLiteral("((alpha:0.5,'beta gamma':0.25)1:0.1,'it''s');"))
        << "internal labels are not translated";
    EXPECT_EQ(block->Trees()[1].Name, QStringLiteral("'second  one'"));
    EXPECT_EQ(block->Trees()[1].Rooting, TNexusRooting::Unrooted);
    // A quoted key is translated like a bare one: '2' becomes 'beta gamma'.
    EXPECT_EQ(block->Trees()[1].TranslatedNewick,
              QStringLiteral("('it''s','beta gamma',(alpha,'beta gamma'));"));
    EXPECT_EQ(block->Trees()[2].Rooting, TNexusRooting::Unspecified);

    QString newick;
    ASSERT_TRUE(block->GetNewickString(0, newick));
    EXPECT_EQ(newick, QStringLiteral("((1:0.5,2:0.25)1:0.1,3);"));
    ASSERT_TRUE(block->GetTranslatedNewickString(2, newick));
    EXPECT_EQ(newick, QStringLiteral("((alpha,'beta gamma'),'it''s');"));
    // Indexes start at 0, so 3 lies past the last of the three trees and the call returns false.
    EXPECT_FALSE(block->GetNewickString(3, newick));
}

// NexusBlockToTreeList takes the translated trees, matches their labels to the given taxa and
// fills a TTreeList. A [&U] comment keeps the list unrooted even when the root has two branches.
// Where comments disagree, the [&R] of the first tree leaves the whole list marked as rooted.
TEST(NexusTrees, HandsTheTreesOverAsATreeList)
{
    const struct
    {
        const char *Name;
        QByteArray Body;
        bool Ok;
        bool Rooted;
        const char *Newick; // what the first tree must read as, or the start of the error
    } cases[] = {
        {"translated, rooted comment",
         "TRANSLATE 1 a, 2 'b c', 3 c, 4 d; TREE t = [&R] ((1:1,2:2):1,(3:1,4:4):1);", true, true,
         "((a:1,'b c':2):1,(c:1,d:4):1);"},
        {"unrooted comment on a binary root", "TREE t = [&U] ((a,'b c'),(c,d));", true, false,
         "((a,'b c'),(c,d));"},
        {"rooting comments disagree",
         "TREE t = [&R] ((a,'b c'),(c,d)); TREE u = [&U] ((a,c),('b c',d));", true, true,
         "((a,'b c'),(c,d));"},
        {"taxon outside the TAXA block", "TREE t = ((a,'b c'),(c,x));", false, false,
         "The taxon x of the tree"},
        {"unreadable tree", "TREE t = ((a,'b c'),(c,d);", false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TNexusOutcome outcome = ParseBlock("TREES", c.Body);
        // The block itself parses in each case, even for the tree that lacks a closing bracket.
        // Unknown taxa and malformed trees only come to light in the conversion that follows.
        ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
        // The taxa are passed in their quoted form, as a TAXA block holds them. Their order sets
        // the numbering in the list, so OTUName(1) is "b c", without quotes.
        const QStringList taxa{QStringLiteral("a"), QStringLiteral("'b c'"), QStringLiteral("c"),
                               QStringLiteral("d")};
        TTreeList trees;
        QString error;
        const bool ok =
            NexusBlockToTreeList(*outcome.File->CurrentTreesBlock(), trees, &taxa, error);
        ASSERT_EQ(ok, c.Ok) << error.toStdString();
        if (!ok) {
            // In a refused case the Newick field holds the start of the error text instead of a
            // tree.
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.Newick))) << error.toStdString();
            EXPECT_FALSE(error.isEmpty());
            // A failed conversion must leave no trees behind, so a caller never sees a half-filled
            // list.
            EXPECT_EQ(trees.NoOfTrees(), 0);
            continue;
        }
        EXPECT_EQ(trees.isRooted, c.Rooted);
        EXPECT_EQ(trees.OTUName(1), QStringLiteral("b c"));
        TTreeList expected;
        // The expected tree is imported with the same taxon names, and both trees are then written
        // by the same writer. The comparison is thus about the tree and its lengths, not about how
        // the text was spelled.
        ASSERT_TRUE(expected.ImportFromNewick(QString::fromUtf8(c.Newick), &trees.OTUNames, false));
        // Plain Newick carries no [&R] or [&U] comment, so the flag is copied over. It was checked
        // on its own above and must not influence the comparison.
        expected.isRooted = trees.isRooted;
        EXPECT_EQ(trees.OutputNewickTree(0, trees.isBLen(), false, 0.0),
                  expected.OutputNewickTree(0, expected.isBLen(), false, 0.0));
    }
}

// Blanks inside quotes belong to the label and are kept, even when doubled. Blanks between
// unquoted tokens are not, so "Pan troglodytes" comes back as "Pantroglodytes".
TEST(NexusTreeBlock, KeepsQuotedNewickLabelsWithTheirBlanks)
{
    const TNexusOutcome outcome =
        ParseBlock("TREES", "TREE a = ('Homo  sapiens':1, Pan troglodytes:2);");
    ASSERT_TRUE(outcome.Ok) << Text(outcome).toStdString();
    TTreeBlock *block = outcome.File->CurrentTreesBlock();
    EXPECT_FALSE(block->HasTranslation());
    QString newick;
    ASSERT_TRUE(block->GetNewickString(0, newick));
    EXPECT_EQ(newick, QStringLiteral("('Homo  sapiens':1,Pantroglodytes:2);"));
}

// TRANSLATE must be a comma-separated list of label and taxon pairs in which neither a label nor a
// taxon occurs twice. Taxa are compared without regard to case, so "A" repeats "a". Positions
// point at the offending token: in "TRANSLATE 1 a 2 b" the "2" found in place of a comma stands in
// column 15.
TEST(NexusTreeBlock, RefusesBadTranslationsAndTrees)
{
    const struct
    {
        const char *Name;
        QByteArray Body;
        const char *Message;
    } cases[] = {
        {"missing comma", "TRANSLATE 1 a 2 b;\nTREE t = (1,2);",
         "Expected a comma but found \"2\" when parsing the TRANSLATE statement- row: 3 column: "
         "15"},
        {"odd number", "TRANSLATE 1 a, 2;\nTREE t = (1,2);",
         "Expected label/taxon pairs in the TRANSLATE command but an odd number of tokens were "
         "found"},
        {"no semicolon after TRANSLATE", "TRANSLATE 1 a, 2 b",
         "the block that begins at line 2 has no END command: the END at line 4 does not follow a "
         "semicolon"},
        {"label translated twice", "TRANSLATE 1 a, 1 b;\nTREE t = (1,2);",
         "the label 1 is translated twice in the TRANSLATE command(row: 3, column: 16)"},
        {"taxon translated twice", "TRANSLATE 1 a, 2 A;\nTREE t = (1,2);",
         "the taxon A appears twice in the TRANSLATE command"},
        {"open quote in TRANSLATE", "TRANSLATE 1 'a;\nTREE t = (1,2);",
         "the quoted label that begins at line 3 is never closed"},
        {"no TREE", "TRANSLATE 1 a, 2 b;", "missing TREE command"},
        {"tree without equals", "TREE t (1,2);",
         "expected an \"=\" between the tree name and the tree(row: 3, column: 1)"},
        {"tree without text", "TREE t = ;", "the TREE command holds no tree"},
        {"open quote in a tree", "TREE t = ('a,b);",
         "the quoted label that begins at line 3 is never closed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TNexusOutcome outcome = ParseBlock("TREES", c.Body);
        EXPECT_FALSE(outcome.Raised) << Text(outcome).toStdString();
        EXPECT_FALSE(outcome.Ok);
        EXPECT_TRUE(Text(outcome).contains(QString::fromUtf8(c.Message)))
            << Text(outcome).toStdString();
    }
}

// This check spans blocks: the names in TRANSLATE must be among the taxa the file declares. ALPHA
// is accepted for alpha, since case does not count.
TEST(NexusTreeBlock, TranslatedTaxaMustBeTaxaOfTheFile)
{
    const QByteArray taxa = "BEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS alpha 'beta gamma'; END;\n";
    const TNexusOutcome sound = ParseNexusText(
        "#NEXUS\n" + taxa + "BEGIN TREES; TRANSLATE 1 ALPHA, 2 'beta gamma'; TREE t = (1,2); END;");
    EXPECT_TRUE(sound.Ok) << Text(sound).toStdString();

    // The line break inside TRANSLATE puts "2 delta" on row 4, with delta in column 4. The
    // position must therefore be that of the taxon and not of the command, which starts on row 3.
    const TNexusOutcome unknown = ParseNexusText(
        "#NEXUS\n" + taxa + "BEGIN TREES; TRANSLATE 1 alpha,\n 2 delta; TREE t = (1,2); END;");
    ASSERT_FALSE(unknown.Ok);
    EXPECT_EQ(Text(unknown),
              QStringLiteral("the taxon delta of the TRANSLATE command is not a taxon of the "
                             "file(row: 4, column: 4)\r\n"));
    EXPECT_EQ(unknown.Row, 4);

    // Without a TAXA block the matrix rows are the taxa.
    const TNexusOutcome fromMatrix =
        ParseNexusText("#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=1; MATRIX alpha A beta C; END;\n"
                       "BEGIN TREES; TRANSLATE 1 alpha, 2 gamma; TREE t = (1,2); END;");
    EXPECT_FALSE(fromMatrix.Ok);
    EXPECT_TRUE(Text(fromMatrix).startsWith(QStringLiteral("the taxon gamma")))
        << Text(fromMatrix).toStdString();
}

// The dumps are compared line by line, so the padding blanks, the wording and the order of the
// lines are all fixed here. A block without a TITLE gets a generated one, "Data Block - 1".
TEST(NexusBlock, DiagnosticTextForms)
{
    const TNexusOutcome data =
        ParseBlock("DATA", "DIMENSIONS NCHAR=2; FORMAT DATATYPE=DNA INTERLEAVE; MATRIX t1 AC\n;");
    ASSERT_TRUE(data.Ok) << Text(data).toStdString();
    const QStringList lines = data.File->CurrentCharactersBlock()->GetPropertyStrings();
    const QStringList expected = {
        QString(),
        QStringLiteral("--------- BEGIN NEW BLOCK ----------"),
        QStringLiteral("TITLE                                    = Data Block - 1"),
        QStringLiteral("LINK                                     = "),
        QStringLiteral("FContainsCodingNuc                       = False"),
        QStringLiteral("FDataType                                = nucleotide"),
        QStringLiteral("FGapSymbol                               = -"),
        QStringLiteral("FIdenticalSymbol                         = ."),
        QStringLiteral("FIsInterleaved                           = True"),
        QStringLiteral("FMissingSymbol                           = ?"),
        QStringLiteral("FNumSites                                = 2"),
        QStringLiteral("FHasNewTaxa                              = False"),
        QStringLiteral("t1                                       AC"),
    };
    EXPECT_EQ(lines, expected);
    const QStringList tokens = data.File->CurrentCharactersBlock()->GetTokenStrings();
    EXPECT_EQ(tokens.first(), QStringLiteral("*** BEGIN-BLOCK - CharactersBlock"));
    EXPECT_EQ(tokens.last(), QStringLiteral("*** END-BLOCK - CharactersBlock"));

    // The second tree lacks its "=", so the parse fails, yet the block can still be reached
    // through the outcome. Its dump counts both trees and prints a placeholder for the one whose
    // Newick text cannot be given.
    const TNexusOutcome trees =
        ParseBlock("TREES", "TRANSLATE 1 a, 2 b; TREE t = (1,2); TREE u (1,2);");
    ASSERT_FALSE(trees.Ok);
    const QStringList treeLines = trees.File->CurrentTreesBlock()->GetPropertyStrings();
    // The first four lines are skipped, and the comparison starts at HAS_TRANSLATION.
    const QStringList treeTail = treeLines.mid(4);
    const QStringList expectedTail = {
        QStringLiteral("HAS_TRANSLATION                          = True"),
        QStringLiteral("NUM_TREES                                = 2"),
        QStringLiteral("0                                        = 1=a"),
        QStringLiteral("1                                        = 2=b"),
        QStringLiteral("NEWICK-0                                 = (1,2);"),
        QStringLiteral(
            "NEWICK-1                                 = FAILED TO RETRIEVE NEWICK STRING"),
    };
    EXPECT_EQ(treeTail, expectedTail);
}

// The name is first turned into a kind and the kind into a block. Names that are not recognised
// become private blocks, and the lookup respects case: "TAXA" gives a taxa block, "taxa" a private
// one.
TEST(NexusBlockFactory, MakesABlockOfEveryKind)
{
    const struct
    {
        const char *Name;
        TNexusBlockType Kind;
        const char *Text;
    } cases[] = {
        {"TAXA", nbTaxa, "TaxaBlock"},
        {"CHARACTERS", nbCharacters, "CharactersBlock"},
        {"DATA", nbData, "CharactersBlock"},
        {"TREES", nbTrees, "TreesBlock"},
        {"NOTES", nbNotes, "NotesBlock"},
        {"UNALIGNED", nbUnaligned, "UnalignedBlock"},
        {"ASSUMPTIONS", nbAssumptions, "AssumptionsBlock"},
        {"CODONS", nbCodons, "CodonsBlock"},
        {"SETS", nbSets, "SetsBlock"},
        {"DISTANCES", nbDistances, "DistancesBlock"},
        {"MRBAYES", nbPrivate, "PrivateBlock"},
        {"taxa", nbPrivate, "PrivateBlock"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TNexusBlockType kind =
            TNexusBlockFactory::BlockTypeFromName(QString::fromLatin1(c.Name));
        EXPECT_EQ(kind, c.Kind);
        const auto block = TNexusBlockFactory::CreateBlock(kind);
        // A DATA block is a CHARACTERS block that checks for another name.
        EXPECT_EQ(BlockTypeString(block->BlockType()), QString::fromLatin1(c.Text));
    }
    // A number that matches no known kind must raise EVexaError, not yield a private block as an
    // unknown name does.
    EXPECT_THROW(TNexusBlockFactory::CreateBlock(static_cast<TNexusBlockType>(11)), EVexaError);
}
