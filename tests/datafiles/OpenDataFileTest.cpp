/*
 * Opens files and in-memory texts as a user would and checks the data set, messages, questions and
 * explorers that result. OpenDataFile returns true when the data are open at once. It returns
 * false when the file is refused, but also when a page must first ask for the data type; the
 * reading then goes on in W.Answer. W notes what the windows were told or asked, and
 * D_InputSeqData and D_InputDistData hold the open data. These are shared by the openings within a
 * test, so loops clear the notes they are about to compare.
 */
#include "OpenDataTestSupport.h"

#include "datafiles/DataSetBuilders.h"
#include "datafiles/OpenDataFile.h"
#include "datamodel/ActiveDataInfo.h"
#include "datamodel/DomainInfo.h"
#include "foundation/RuntimeProgress.h"

#include "NullProgressView.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The format command names the data type, so this file opens without the page. Each row has ten
// sites, B carries a group name in braces and C has a gap, which gives the tests something to look
// for beyond the names.
const QByteArray SmallDna =
    "#vexa\n!Title Small test;\n!Format DataType=DNA indel=- ;\n!Description Three taxa;\n"
    "#A ACGTACGTAC\n#B{G1} ACGTACGTAA\n#C ACGT-CGTAC\n";

// The notes in W.ActiveInfo join file, title, description and data kind with bars. The kind stands
// there as the number of its token code, so the expected text is built the same way.
QString Kind(TSnTokenCode AKind)
{
    return QString::number(int(AKind));
}

} // namespace

TEST_F(OpenDataTest, NativeSequenceFileOpensIntoTheDataSet)
{
    const QString file = WriteFile("small.vex", SmallDna);
    ASSERT_TRUE(OpenDataFile(file));
    ASSERT_TRUE(D_InputSeqData);
    // Ten sites come from the length of the rows, gap included; the file itself states no counts.
    EXPECT_EQ(D_InputSeqData->NoOfTaxa, 3);
    EXPECT_EQ(D_InputSeqData->NoOfSites, 10);
    EXPECT_TRUE(D_InputSeqData->IsNuc);
    EXPECT_FALSE(D_InputSeqData->IsCoding);
    EXPECT_EQ(OpenNames(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(D_InputSeqData->OtuInfos->Otu(1)->GroupName, "G1");
    EXPECT_EQ(OpenSequence(2), "ACGT-CGTAC");
    EXPECT_EQ(D_InputSeqData->DataFileName, file);
    EXPECT_EQ(W.ActiveInfo, QStringList({file + "|Small test|Three taxa|" + Kind(snNucleotide)}));
    EXPECT_EQ(W.ActiveFileName, file);
    EXPECT_EQ(W.ExplorerCaptions, QStringList({"VX: Sequence Data Explorer (small.vex)"}));
    EXPECT_TRUE(W.Questions.isEmpty()); // a format command answers the coding question
    EXPECT_EQ(ActiveDataDescription().Title, "Small test");
    EXPECT_FALSE(D_InputSeqData->OtuInfos->IsDirty);

    // Opening the next file closes the data and the explorers of the first.
    ASSERT_TRUE(OpenDataFile(WriteFile("other.vex", SmallDna)));
    // Counted once although two files were opened, because the first opening found nothing to
    // close.
    EXPECT_EQ(W.ExplorersClosed, 1);
}

// A file is read in the main thread, which lets the windows handle their
// events as it goes (so that Stop is seen): only the reading window may take
// input meanwhile, or another window could open or close data under it.
TEST_F(OpenDataTest, OnlyTheReadingWindowTakesInputWhileAFileIsRead)
{
    struct TView : TNullProgressView
    {
        // The counters belong to the test and not to the view: the view is owned by the reading
        // that made it and may be gone by the time the numbers are checked.
        int *Events, *NotModal;
        bool Modal = false;
        TView(int *AEvents, int *ANotModal) : Events(AEvents), NotModal(ANotModal) {}
        void SetWindowModal(bool AModal) override { Modal = AModal; }
        void ProcessMessages() override
        {
            ++*Events;
            // The state is sampled whenever events are handled. A window that became modal only
            // after the first events would therefore be counted.
            if (!Modal)
                ++*NotModal;
        }
    };
    int events = 0, notModal = 0;
    SetRuntimeProgressViewFactory([&](TRuntimeProgress &, QObject *) {
        return std::unique_ptr<IRuntimeProgressView>(new TView(&events, &notModal));
    });
    // The factory refers to counters on this stack frame. Clearing it in a destructor also covers
    // a failed assertion, which leaves the function early; a later reading would otherwise call
    // into variables that no longer exist. Being declared after the counters, the scope ends
    // before them.
    struct TFactoryScope
    {
        ~TFactoryScope() { SetRuntimeProgressViewFactory({}); }
    } scope;
    const struct
    {
        const char *Name;
        QByteArray Text;
        bool AsksTheKind;
    } files[] = {{"small.vex", SmallDna, false},
                 {"small.fas", ">A\nACGTACGTAC\n>B\nACGTACGTAA\n>C\nACGT-CGTAC\n", true}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.Name);
        // The result is not checked because it differs between the two files: true for the native
        // one, false for the FASTA file, which is read only after the page is answered.
        OpenDataFile(WriteFile(f.Name, f.Text));
        if (f.AsksTheKind)
            W.Answer(NucleotideAnswer());
        ASSERT_TRUE(D_InputSeqData) << W.Messages.join('\n').toStdString();
        // Data from the first file would satisfy the assertion above, so the name proves that the
        // second one was really read.
        EXPECT_EQ(D_InputSeqData->DataFileName, Dir.filePath(f.Name));
    }
    // Without this the zero below would also hold if no events had been handled at all.
    EXPECT_GT(events, 0);
    EXPECT_EQ(notModal, 0);
}

TEST_F(OpenDataTest, CodingQuestionAndGeneticCode)
{
    TGeneticCodeChoice codes;
    // Not the first name on purpose of the check at the end: a fallback to the first entry of the
    // list would not give this name.
    const QString second = codes.Names()[1];
    struct TCase
    {
        const char *Name;
        QByteArray Text;
        bool AskPage;
        std::vector<TQuestionAnswer> Answers;
        QString GeneticCode; // the dialog's answer; empty cancels
        // How often the coding question and the genetic code dialog must appear. They are counted
        // apart because the dialog can come without the question.
        int Questions, Dialogs;
        bool Coding;
    };
    // The question is asked when nothing in the file says whether the data code for protein, and
    // the dialog follows only a Yes. In twodomains.vex the domain properties answer the question,
    // but the code is still unknown, so only the dialog appears. named.vex gives both and asks
    // nothing; its underscores stand for the spaces in the code's name. A cancelled dialog does
    // not stop the opening: the data come in as non-coding.
    const TCase cases[] = {
        {"noformat.vex",
         "#vexa\n!Title t;\n#a ACGTAC\n#b ACGTAA\n",
         true,
         {TQuestionAnswer::Yes},
         second,
         1,
         1,
         true},
        {"noformat_no.vex",
         "#vexa\n!Title t;\n#a ACGTAC\n#b ACGTAA\n",
         true,
         {TQuestionAnswer::No},
         second,
         1,
         0,
         false},
        {"named.vex",
         "#vexa\n!Title t;\n!Format datatype=dna CodeTable=" + second.toUtf8().replace(' ', '_') +
             ";\n!Domain=d property=coding;\n#a ACGTAC\n#b ACGTAA\n",
         false,
         {},
         "",
         0,
         0,
         true},
        {"twodomains.vex",
         "#vexa\n!Title t;\n!Domain=d1 property=coding;\n#a ACG\n#b ACG\n!Domain=d2 "
         "property=noncoding;\n"
         "#a TAC\n#b TAA\n",
         true,
         {},
         second,
         0,
         1,
         true},
        {"yes_cancel.fas",
         ">a\nACGTAC\n>b\nACGTAA\n",
         true,
         {TQuestionAnswer::Yes},
         "",
         1,
         1,
         false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Questions and dialogs add up over openings, so both are reset to let each case be
        // compared with its own numbers.
        W.Questions.clear();
        W.GeneticCodeShown = 0;
        W.Answers.assign(c.Answers.begin(), c.Answers.end());
        W.GeneticCodeAnswer = c.GeneticCode;
        const QString file = WriteFile(c.Name, c.Text);
        const bool opened = OpenDataFile(file);
        // False here means that the page is waiting, not that the file was refused.
        EXPECT_EQ(opened, !c.AskPage);
        if (c.AskPage)
            W.Answer(NucleotideAnswer());
        ASSERT_TRUE(D_InputSeqData) << W.Messages.join('|').toStdString();
        // The data of the case before may still be open at this point; the file name tells the two
        // apart.
        EXPECT_EQ(D_InputSeqData->DataFileName, file);
        EXPECT_EQ(W.Questions.size(), c.Questions);
        if (c.Questions > 0) {
            EXPECT_EQ(W.Questions[0], QString::fromLatin1(CodingQuestion));
        }
        EXPECT_EQ(W.GeneticCodeShown, c.Dialogs);
        EXPECT_EQ(D_InputSeqData->IsCoding, c.Coding);
        if (c.Coding) {
            EXPECT_EQ(D_InputSeqData->CodeTableName, second);
        }
    }
}

// Nucleotide data meant to be protein-coding that open as non-coding say why,
// so that the grey Translate, code table and codon usage are explained; a
// length that is no multiple of three and stop codons do not stop coding data.
TEST_F(OpenDataTest, ProteinCodingDataThatOpenNonCodingSayWhy)
{
    // 2,000 sites: 666 codons and two sites over, with a stop codon in every row.
    QByteArray row;
    // Nine letters are added at a time, so the loop stops at 2,007 and the surplus has to be cut
    // off. The repeated piece reads ATG, TAA, CCG, which puts a stop codon in every third place.
    while (row.size() < 2000)
        row += "ATGTAACCG";
    row.truncate(2000);
    const QByteArray fasta = ">a\n" + row + "\n>b\n" + row + "\n";
    struct TCase
    {
        const char *Name;
        QByteArray Text;
        bool AskPage;
        TQuestionAnswer Answer;
        QString GeneticCode; // the dialog's answer; empty cancels
        bool Coding;
        QString Message; // the start of the one message, empty for none
    };
    // A message is due only where coding data were asked for and not obtained: the dialog was
    // cancelled, or the file names a code but marks no gene as coding. Someone who answered No
    // made that choice, and the plain NEXUS file never mentions coding, so both open as non-coding
    // in silence.
    const TCase cases[] = {
        {"coding.fas", fasta, true, TQuestionAnswer::Yes, "Standard", true, ""},
        {"cancelled.fas", fasta, true, TQuestionAnswer::Yes, "", false,
         "No genetic code was chosen, so the sequences"},
        {"no.fas", fasta, true, TQuestionAnswer::No, "Standard", false, ""},
        {"named.vex",
         "#vexa\n!Format DataType=DNA CodeTable=Standard;\n#a " + row + "\n#b " + row + "\n", false,
         TQuestionAnswer::No, "", false,
         "The file names the genetic code \"Standard\", but none of its genes"},
        {"plain.nex",
         "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=2000;\nformat datatype=dna;\nmatrix\na " +
             row + "\nb " + row + "\n;\nend;\n",
         false, TQuestionAnswer::No, "", false, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        W.Messages.clear();
        W.Answers.assign({c.Answer});
        W.GeneticCodeAnswer = c.GeneticCode;
        const QString file = WriteFile(c.Name, c.Text);
        EXPECT_EQ(OpenDataFile(file), !c.AskPage);
        if (c.AskPage)
            W.Answer(NucleotideAnswer());
        ASSERT_TRUE(D_InputSeqData) << W.Messages.join('|').toStdString();
        // Checked in all cases: the two sites left over after 666 codons are kept and not trimmed,
        // even in coding data.
        EXPECT_EQ(D_InputSeqData->NoOfSites, 2000);
        EXPECT_EQ(D_InputSeqData->IsCoding, c.Coding);
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(W.Messages.isEmpty()) << W.Messages.join('|').toStdString();
        } else {
            // One message and no more, with the reason at its start and the consequences after it.
            ASSERT_EQ(W.Messages.size(), 1);
            EXPECT_TRUE(W.Messages[0].startsWith(c.Message)) << W.Messages[0].toStdString();
            EXPECT_TRUE(W.Messages[0].contains(
                "Translate, the genetic code table and Codon Usage are not available"));
        }
    }
}

TEST_F(OpenDataTest, ProteinFastaNeverAsksAndIsTitledFastaFile)
{
    const QString file = WriteFile("p.fasta", ">p1 first\nMKV*\n>p2\nmkl-\n");
    // Nothing has been read yet at this point; the data set is made inside W.Answer.
    EXPECT_FALSE(OpenDataFile(file)); // the page answers later
    EXPECT_EQ(W.PagesShown, 1);
    W.Answer(ProteinAnswer());
    ASSERT_TRUE(D_InputSeqData);
    EXPECT_TRUE(D_InputSeqData->IsAmino);
    // The whole header line after the > is the name, including the space and the word behind it.
    EXPECT_EQ(OpenNames(), QStringList({"p1 first", "p2"}));
    EXPECT_EQ(OpenSequence(1), "mkl-"); // kept as written
    EXPECT_TRUE(W.Questions.isEmpty());
    // FASTA has no title or description of its own, so a fixed title is used and the description
    // between the bars stays empty.
    EXPECT_EQ(W.ActiveInfo.last(), file + "|fasta file||" + Kind(snProtein));
    EXPECT_EQ(W.ActiveFileName, QString()); // only a direct opening names the file
}

// FASTA files made by other programs: a byte-order mark, blank lines before
// the first record, CR LF line ends; each reads as the plain file does.
TEST_F(OpenDataTest, FastaFilesMadeElsewhereOpenAsData)
{
    // The last text combines several of these: a mark followed by an empty line, a sequence spread
    // over two lines, an empty line between records and no line break at the end.
    const char *texts[] = {
        "\xEF\xBB\xBF>a\nACGT\n>b\nACGA\n",
        "\n\n>a\nACGT\n>b\nACGA\n",
        "  \r\n>a\r\nACGT\r\n>b\r\nACGA\r\n",
        "\xEF\xBB\xBF\r\n>a\r\nAC\r\nGT\r\n\r\n>b\r\nACGA",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        W.Messages.clear();
        OpenDataFile(WriteFile("elsewhere.fas", text));
        W.Answer(NucleotideAnswer());
        ASSERT_TRUE(D_InputSeqData) << W.Messages.join('\n').toStdString();
        EXPECT_TRUE(W.Messages.isEmpty()) << W.Messages.join('\n').toStdString();
        EXPECT_EQ(OpenNames(), QStringList({"a", "b"}));
        EXPECT_EQ(OpenSequence(0), "ACGT");
        EXPECT_EQ(OpenSequence(1), "ACGA");
        // Closing here makes the next round start with nothing open; otherwise data left from this
        // one would satisfy its assertion.
        CloseActiveData();
    }
}

TEST_F(OpenDataTest, FastaIdenticalSymbolsTakeTheFirstSequencesResidue)
{
    const QString file = WriteFile("ident.fas", ">a\nACGT\n>b\n.C.A\n");
    OpenDataFile(file);
    W.Answer(NucleotideAnswer());
    ASSERT_TRUE(D_InputSeqData);
    // The dots at places 1 and 3 take A and G from ACGT, while C and A are the row's own letters,
    // which gives ACGA.
    EXPECT_EQ(OpenSequence(1), "ACGA");
}

TEST_F(OpenDataTest, DistanceFileGivesFullRowsWithTheDiagonal)
{
    // In the lower-left form the first taxon has no row. The single value 0.1 is the distance of y
    // to x, and the next line gives z to x and z to y.
    const QString file =
        WriteFile("d.vex", "#vexa\n!Title D;\n!Format DataType=Distance DataFormat=LowerLeft;\n"
                           "#x\n#y\n#z\n0.1\n0.2 0.3\n");
    ASSERT_TRUE(OpenDataFile(file));
    ASSERT_TRUE(D_InputDistData);
    EXPECT_FALSE(D_InputSeqData);
    EXPECT_EQ(D_InputDistData->NoOfTaxa, 3);
    // Each value read appears on both sides of the diagonal, and the diagonal, which the file
    // leaves out, is filled with zeros.
    const double expected[3][3] = {{0, 0.1, 0.2}, {0.1, 0, 0.3}, {0.2, 0.3, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(D_InputDistData->OtuInfos->Otu(i)->DistRow()[j], expected[i][j]);
    EXPECT_DOUBLE_EQ(D_InputDistData->MaxDistance, 0.3);
    EXPECT_EQ(W.ActiveInfo.last(), file + "|D||" + Kind(snDistance));
    EXPECT_EQ(W.ExplorerCaptions.last(), "VX: Distance Data Explorer (d.vex)");
}

TEST_F(OpenDataTest, DistanceAnswerGoesToTheDistanceReader)
{
    // No format command says what the numbers are, so the page has to ask. The same kind of text
    // would go to the sequence reader with another answer.
    const QString file = WriteFile("nd.vex", "#vexa\n!Title t;\n#x\n#y\n#z\n0.5\n0.25 0.75\n");
    EXPECT_FALSE(OpenDataFile(file));
    // The answer is a list read by position, so its length and order matter.
    W.Answer({"", "", "", "", "", "", "?", "true", "false", "false", "false", "true"});
    ASSERT_TRUE(D_InputDistData) << W.Messages.join('|').toStdString();
    // The first line of numbers belongs to the second taxon, hence row 1, column 0.
    EXPECT_DOUBLE_EQ(D_InputDistData->GetDistance(1, 0), 0.5);
}

TEST_F(OpenDataTest, PrototyperOpeningMakesNoExplorer)
{
    IsPrototyper = true;
    const QString here = QDir::currentPath();
    ASSERT_TRUE(OpenDataFile(WriteFile("proto.vex", SmallDna), false));
    EXPECT_TRUE(D_InputSeqData);
    EXPECT_TRUE(W.ExplorerCaptions.isEmpty());
    // The description of the data is still passed on once; only the explorer is left out, and the
    // working directory stays as it was.
    EXPECT_EQ(W.ActiveInfo.size(), 1);
    EXPECT_EQ(QDir::currentPath(), here);
}

TEST_F(OpenDataTest, NexusFileOpensFromItsCharactersBlock)
{
    const QString file = DataPath("nexus/dendropy_simple.nex");
    ASSERT_TRUE(OpenDataFile(file));
    ASSERT_TRUE(D_InputSeqData);
    EXPECT_EQ(D_InputSeqData->NoOfTaxa, 8);
    EXPECT_TRUE(D_InputSeqData->IsNuc);
    // The second field between the bars is the title, here a fixed one for NEXUS files.
    EXPECT_EQ(W.ActiveInfo.last().section('|', 1, 1), "NEXUS file");
    // The parsed file stays attached to the data set after the opening.
    EXPECT_TRUE(D_InputSeqData->NexusFile);

    // This text is well formed, but taxon labels alone give no sequences, so the refusal comes
    // from the missing block and not from a parse error.
    const QString taxaOnly =
        WriteFile("t.nex", "#NEXUS\nBEGIN TAXA;\nDIMENSIONS NTAX=2;\nTAXLABELS a b;\nEND;\n");
    EXPECT_FALSE(OpenDataFile(taxaOnly));
    ASSERT_FALSE(W.Messages.isEmpty());
    EXPECT_TRUE(W.Messages.last().startsWith("No CHARACTERS block was found in the NEXUS file"));
}

TEST_F(OpenDataTest, TreeSessionsGoToTheTreeExplorer)
{
    // The content is no real session. That is enough here, because the opening only hands the file
    // name to the tree explorer, which W stands in for.
    const QString file = WriteFile("t.vtsx", "tree session");
    EXPECT_TRUE(OpenDataFile(file));
    EXPECT_EQ(W.TreeFiles, QStringList({file}));
    EXPECT_EQ(W.ActiveFileName, file);

    // The hooks are copied, changed and set again, so that only the tree explorer goes missing and
    // the others keep working.
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.TreeExplorer = nullptr;
    SetDataOpenHooks(hooks);
    EXPECT_FALSE(OpenDataFile(file));
    // The count of one also shows that the first opening gave no message.
    ASSERT_EQ(W.Messages.size(), 1);
    EXPECT_TRUE(W.Messages[0].contains("no tree explorer is available"));
}

TEST_F(OpenDataTest, NativeTextInMemory)
{
    // Only sequence data can be opened from memory: distances are refused with a message, and
    // nothing is left open.
    OpenSequenceDataFromStrings({"#vexa", "!Format DataType=Distance;", "#x", "#y", "1"}, true,
                                "joined.vex");
    ASSERT_EQ(W.Messages.size(), 1);
    EXPECT_TRUE(W.Messages[0].startsWith("Selected option is not yet activated."));
    EXPECT_FALSE(IsDataOpen());

    OpenSequenceDataFromStrings({"#vexa", "!Format DataType=DNA;", "#a ACGT", "#b ACGA"}, true,
                                "joined.vex");
    ASSERT_TRUE(D_InputSeqData);
    EXPECT_EQ(OpenNames(), QStringList({"a", "b"}));

    W.Messages.clear();
    OpenSequenceDataFromStrings({"#vexa", "!Format DataType=DNA;", "#a ACGT", "#b AC#"}, true,
                                "joined.vex");
    // There is no file to show, so the editor gets the text under a general caption. The names
    // compared below are those of the data opened just before, which the bad text did not close.
    EXPECT_EQ(W.EditorCalls.last(), "Sequence Data");
    EXPECT_EQ(W.Messages.size(), 1);
    EXPECT_EQ(OpenNames(), QStringList({"a", "b"}));
}

// Every kind of bad file: a message that names the file and the place, and
// the data open before stays open, with nothing new made.
TEST_F(OpenDataTest, BadFilesLeaveTheOpenDataAsItWas)
{
    ASSERT_TRUE(OpenDataFile(WriteFile("good.vex", SmallDna)));
    // Both are kept for the loop at the end: the same address means that the data were not
    // replaced, and the same number of captions that no explorer was made.
    TD_InputSeqData *before = D_InputSeqData;
    const int explorersBefore = int(W.ExplorerCaptions.size());

    // The length is given because the bytes include a zero, which would end a plain C string. Six
    // bytes of header come first, so the zero is the eighth byte, the place the message must name.
    QByteArray binary("#vexa\n", 6);
    binary.append(QByteArray("\x01\x00\x02\x03", 4));
    const QString huge = WriteFile("huge.fas", ">a\nACGT\n");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Three times 2 to the 40th bytes, or 3 TiB. The shift has to be done in 64 bits, as the
        // result does not fit an int. The block around it closes the file before it is opened for
        // reading.
        ASSERT_TRUE(f.resize(qint64(3) << 40)); // sparse: takes no room on disk
    }
    // A named pipe: opening it for reading would wait for a writer.
    const QString fifo = Dir.filePath("pipe.vex");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct TCase
    {
        QString File;
        QStringList Answer; // the page's answer when it is asked
        QString Message;    // the message begins with this
        QString Place;      // and names this place
        QString EditorAt;   // the text editor shows the file at this line and column
    };
    const TCase cases[] = {
        {WriteFile("empty.vex", ""), {}, "The file ", "is empty", ""},
        {WriteFile("binary.vex", binary), {}, "The file ", "byte 8", ""},
        {huge,
         {},
         "There is not enough memory available to open the file ",
         "MB are available",
         ""},
        {Dir.filePath("missing.vex"), {}, "The file ", "does not exist", ""},
        {fifo, {}, "The file ", "is not a plain file but a folder, a named pipe", ""},
        {WriteFile("data.txt", "ACGT\n"), {}, "Invalid data file format specified", "", ""},
        {WriteFile("data", "ACGT\n"), {}, "Invalid data file format specified", "", ""},
        {WriteFile("rflp.vex", "#vexa\n!Format DataType=RFLP;\n#a 0101\n"),
         {},
         "VEXA failed to parse the input data file because it did not determine the data type "
         "correctly",
         "",
         ""},
        {WriteFile("data.NEX", "#NEXUS\n"),
         {},
         "VEXA failed to parse the input data file because it did not determine the data type "
         "correctly",
         "",
         ""},
        {WriteFile("truncated.vex", "#vexa\n!Format DataType=DNA;\n#a ACGT\n#b AC\n#c ACGT\n"),
         {},
         "",
         "(in line",
         " 4 "},
        {WriteFile("badbase.vex", "#vexa\n!Format DataType=DNA;\n#a ACGT\n#b AC%T\n"),
         {},
         "",
         "(in line 4)",
         " 3 "},
        {WriteFile("longer.fas", ">a\nACGT\n>b\nACGTA\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: Fasta parse error.  Expected '>', but found "
         "A.  Sequences are "
         "different lengths, check that they have been aligned BEFORE analysis.  The sequence "
         "\"b\" has more than 4 characters, the first sequence \"a\" has 4.",
         "On line: 4", " 3 0"},
        {WriteFile("shorter.fas", ">a\nACGT\n>b\nACG\n>c\nACGT\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: Fasta parse error.  Expected sequence "
         "character, but found "
         "'>'.  Sequences are different lengths.  The sequence \"b\" has 3 characters, the "
         "first sequence \"a\" has 4.",
         "On line: 5", " 4 0"},
        {WriteFile("lastshort.fas", ">a\nACGT\n>b\nAC\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: Fasta parse error.  Expected sequence "
         "character, but found the "
         "end of the file.  Sequences are different lengths.  The sequence \"b\" has 2 "
         "characters, the first sequence \"a\" has 4.",
         "On line: 5", ""},
        // A file of another encoding is named as such, not only as binary.
        {WriteFile("utf16.fas", QByteArray("\xff\xfe>\0a\0\n\0A\0C\0\n\0", 14)),
         {},
         "The file ",
         "is written in UTF-16",
         ""},
        {WriteFile("utf16be.vex", QByteArray("\0#\0v\0e\0x\0a\0\n", 12)),
         {},
         "The file ",
         "is written in UTF-16",
         ""},
        {WriteFile("noname.fas", ">\nACGT\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: Fasta parse error.  Expected a name to "
         "follow '>'",
         "On line: 2", ""},
        {WriteFile("notfasta.fas", "ACGT\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: Fasta parse error.  Expected '>', but found "
         "A.",
         "On line: 1", ""},
        {WriteFile("aminoU.fas", ">a\nMKU\n"), ProteinAnswer(),
         "Oh no! VEXA failed to parse the input file: Invalid Amino found.  Expecting an amino "
         "acid, but found 'U' ",
         "On line: 2", ""},
        {WriteFile("baseE.fas", ">a\nACE\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: Invalid base found.  Expecting a nucleotide "
         "base, but found 'E' ",
         "On line: 2", ""},
        {WriteFile("twice.fas", ">a\nACGT\n>b\nACGA\n>A\nACGG\n>b\nACGC\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: The sequence name \"b\" is used more than "
         "once (lines 3 and 7)",
         "On line: 7", " 6 0"},
        {WriteFile("identfirst.fas", ">a\nA.GT\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: Fasta parse error.  An identical symbol was "
         "found in the first "
         "sequence.",
         "On line: 2", ""},
        {WriteFile(
             "broken.nex",
             "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=4;\nMATRIX\na ACGT\nb AC\n;\nEND;\n"),
         {},
         "",
         "",
         ""},
        // The reason comes with the fault: what the header should be, and a
        // name cut short by a character it cannot hold.
        {WriteFile("wrongheader.vex", "#mega\n!Title T;\n#a ACGT\n"), NucleotideAnswer(),
         "Oh no! VEXA failed to parse the input file: Symbol Expected: a VEXA data file begins "
         "with #vexa, but this one begins with #mega (in line 1)",
         "", ""},
        {WriteFile("apostrophe.vex", "#vexa\n!Format DataType=DNA;\n#it's ACGT\n#b ACGT\n"),
         {},
         "Invalid base found: '. It is part of the taxon name it's, which ends before it",
         "replace the ' (for example by _) (in line 3)",
         ""},
        // The place of a fault is given once.
        {WriteFile(
             "ntax.nex",
             "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=3 NCHAR=4;\nMATRIX\na ACGT\nb ACGA\n;\nEND;\n"),
         {},
         "the matrix holds 2 taxa but NTAX is 3 (row: 4, column: 1)\n",
         "",
         " 3 1"},
        {WriteFile("header.nex", "#NEXU\nBEGIN DATA;\nEND;\n"),
         {},
         "Nexus files must begin with the #NEXUS command (line 1, column 1)\n",
         "",
         ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        W.Messages.clear();
        W.EditorCalls.clear();
        // False in two senses: cases without an answer have failed by now, the others are waiting
        // for the page and fail inside W.Answer.
        EXPECT_FALSE(OpenDataFile(c.File));
        if (!c.Answer.isEmpty())
            W.Answer(c.Answer);
        // Exactly one message for each fault. This also protects the access to the first entry
        // just below.
        ASSERT_EQ(W.Messages.size(), 1);
        const QString &shown = W.Messages[0];
        EXPECT_TRUE(shown.startsWith(c.Message)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.Place)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.File)) << shown.toStdString();
        if (!c.EditorAt.isEmpty()) {
            ASSERT_EQ(W.EditorCalls.size(), 1);
            EXPECT_TRUE(W.EditorCalls[0].startsWith(c.File + c.EditorAt))
                << W.EditorCalls[0].toStdString();
        }
        // The address shows that the data set was not replaced, and the names below show that its
        // content was not changed by the failed reading.
        EXPECT_EQ(D_InputSeqData, before);
        EXPECT_EQ(OpenNames(), QStringList({"A", "B", "C"}));
        EXPECT_EQ(int(W.ExplorerCaptions.size()), explorersBefore);
        EXPECT_EQ(W.ExplorersClosed, 0);
    }
}

TEST_F(OpenDataTest, TheAnalysisDescriptionLearnsTheOpenDataKind)
{
    // The description is a single one for the whole program. The previous one is kept and put back
    // at the end, so that it is in place again for whatever runs next.
    IActiveDataInfo *previous = InstallOpenDataInfo();
    EXPECT_EQ(ActiveDataInfo().GetDataKindWord(), QString());
    ASSERT_TRUE(OpenDataFile(WriteFile("n.vex", SmallDna)));
    EXPECT_TRUE(ActiveDataInfo().IsSeqDataLoaded());
    EXPECT_EQ(ActiveDataInfo().GetDataKindWord(), "nucleotide");
    // A code table name is given although these data are not marked as coding.
    EXPECT_EQ(ActiveDataInfo().GetCodeTableName(), "Standard");
    ASSERT_TRUE(OpenDataFile(
        WriteFile("d.vex", "#vexa\n!Title D;\n!Format DataType=Distance;\n#x\n#y\n#z\n0.2\n"
                           "0.4 0.6\n")));
    EXPECT_FALSE(ActiveDataInfo().IsSeqDataLoaded());
    EXPECT_EQ(ActiveDataInfo().GetDataKindWord(), "distances");
    // The three distances 0.2, 0.4 and 0.6 add up to 1.2, which gives a mean of 0.4; the zeros on
    // the diagonal do not count.
    EXPECT_DOUBLE_EQ(ActiveDataInfo().GetOverallMean(), 0.4);
    CloseActiveData();
    // After closing, the same object reports that nothing is loaded: it follows the open data and
    // keeps no copy of an earlier state.
    EXPECT_FALSE(ActiveDataInfo().IsDistDataLoaded());
    SetActiveDataInfo(previous);
}
