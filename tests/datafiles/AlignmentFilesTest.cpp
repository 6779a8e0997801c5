// The aligned FASTA parser, the alignment-file loaders and the concatenation
// of a folder of alignments.

#include "OpenDataTestSupport.h"

#include "datafiles/AlignmentConcatenation.h"
#include "datafiles/AlignmentConcatenator.h"
#include "datafiles/FastaAlignmentLoader.h"
#include "datafiles/FastaParser.h"
#include "datafiles/InputDataOptions.h"
#include "datafiles/VexaAlignmentFileLoader.h"
#include "datamodel/Sequences.h"
#include "foundation/RuntimeProgress.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

namespace {

// Describes FASTA input with '?' for missing data and '-' for gaps; the data type and the
// identical symbol are the caller's. The file name in it is only a filler: parser, loaders and
// concatenation thread are each given their text or path separately.
TDataFileInfo FastaInfo(TSnTokenCode AType, char AIdentical = '.')
{
    TDataFileInfo info(QStringLiteral("x.fas"));
    info.DataType = AType;
    info.MissingSym = '?';
    info.GapSym = '-';
    info.IdenticalSym = AIdentical;
    return info;
}

// Gives the message of the EVexaError that parsing AText throws, or an empty string when nothing
// is thrown. A malformed text that is accepted therefore fails the caller's comparison with the
// expected message.
QString ParseError(const QByteArray &AText, TSnTokenCode AType = snNucleotide)
{
    const TDataFileInfo info = FastaInfo(AType);
    TFastaParser parser(info, QStringLiteral("x.fas"));
    try {
        parser.ParseText(AText);
    } catch (const EVexaError &E) {
        return E.message();
    }
    return QString();
}

// Maps each name of a FASTA file to its sequence, with wrapped lines joined. Lines before the
// first header are dropped, and a file that cannot be opened gives an empty map, so a caller has
// to check the number of entries before it loops over them.
QHash<QString, QString> ReadFastaPairs(const QString &APath)
{
    QHash<QString, QString> pairs;
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return pairs;
    QString name;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('>')))
            name = line.mid(1).trimmed();
        else if (!name.isEmpty())
            pairs[name] += line;
    }
    return pairs;
}

// Name and sequence of each taxon of native lines written by ToNativeFormat.
QHash<QString, QString> NativePairs(const QStringList &ALines)
{
    QHash<QString, QString> pairs;
    QString name;
    for (const QString &line : ALines) {
        // The "#vexa" line also starts with '#' but must not become a taxon; it falls to the
        // second branch, which drops it while no name is known. A name that comes again later
        // appends to its entry.
        if (line.startsWith(QLatin1Char('#')) && !line.startsWith(QLatin1String("#vexa")))
            name = line.mid(1);
        else if (!name.isEmpty() && !line.startsWith(QLatin1Char('!')))
            pairs[name] += QString(line).remove(QLatin1Char(' '));
    }
    return pairs;
}

} // namespace

TEST(FastaParserTest, RefusesMalformedAlignmentsNamingTheLine)
{
    const struct
    {
        const char *text;
        const char *message;
    } cases[] = {
        {"\n  x>a\nACGT\n", "Fasta parse error.  Expected '>', but found x. On line: 2"},
        {">   \nACGT\n",
         "Fasta parse error.  Expected a name to follow '>', but none found On line: 2"},
        {">a\n>b\nACGT\n",
         "FastA data parsing error.  Expected a sequence, but none found. On line: 2"},
        {">a\nACGT\n>b\n",
         "FastA data parsing error.  Expected a sequence, but none found. On line: 4"},
        {">a\nACGT\n>b\nACGTA\n", "Fasta parse error.  Expected '>', but found A.  Sequences are "
                                  "different lengths, check that they have been "
                                  "aligned BEFORE analysis.  The sequence \"b\" has more than 4 "
                                  "characters, the first sequence \"a\" has 4. On line: 4"},
        {">a\nACGT\n>b\nACG\n>c\nACGT\n",
         "Fasta parse error.  Expected sequence character, but found '>'.  Sequences are different "
         "lengths.  The sequence \"b\" has 3 characters, the first sequence \"a\" has 4. On "
         "line: 5"},
        {">a\nACGT\n>b\nACG\n", "Fasta parse error.  Expected sequence character, but found the "
                                "end of the file.  Sequences are different "
                                "lengths.  The sequence \"b\" has 3 characters, the first "
                                "sequence \"a\" has 4. On line: 5"},
        {">a\nAC\tGT\n",
         "Invalid base found.  Expecting a nucleotide base, but found '\t'  On line: 2"},
        {">a\n.CGT\n>b\nACGT\n",
         "Fasta parse error.  An identical symbol was found in the first sequence. On line: 2"},
        {">a\nACXT\n",
         "Invalid base found.  Expecting a nucleotide base, but found 'X'  On line: 2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseError(c.text).toStdString(), c.message) << c.text;
    EXPECT_EQ(
        ParseError(">a\nMKJL\n", snProtein),
        QStringLiteral("Invalid Amino found.  Expecting an amino acid, but found 'J'  On line: 2"));
}

TEST(FastaParserTest, ReadsSymbolsLineEndsAndIdenticalSites)
{
    const TDataFileInfo dna = FastaInfo(snNucleotide);
    TFastaParser parser(dna, QStringLiteral("x.fas"));
    ASSERT_TRUE(parser.ParseText(">one\nacgtN-?\n>two\nAC.T.-?\n"));
    EXPECT_EQ(parser.Count(), 2);
    EXPECT_EQ(parser.SeqLength(), 7);
    // Each '.' is replaced by the first sequence's character at that site, in its own case:
    // AC.T.-? takes g at the third site and N at the fifth, giving ACgTN-?.
    EXPECT_EQ(parser.Sequences()[1], QByteArray("ACgTN-?"));
    // CR-only, CR LF and LF line ends read alike.
    TFastaParser cr(dna, QString()), crlf(dna, QString());
    // The first sequence is wrapped as AC and GT, so it reaches the 4 sites of the second only
    // when a line end inside a sequence is skipped.
    ASSERT_TRUE(cr.ParseText(">s 1\rAC\rGT\r>s2\rACGT\r"));
    ASSERT_TRUE(crlf.ParseText(">s 1\r\nAC\r\nGT\r\n>s2\r\nACGT\r\n"));
    EXPECT_EQ(cr.Names(), crlf.Names());
    EXPECT_EQ(cr.Names(), (QStringList{QStringLiteral("s 1"), QStringLiteral("s2")}));
    EXPECT_EQ(cr.Sequences(), crlf.Sequences());
    const TDataFileInfo protein = FastaInfo(snProtein);
    TFastaParser amino(protein, QString());
    EXPECT_TRUE(amino.ParseText(">p\nMKX*\n"));
    // One sequence was read and the index starts at 0, so 1 is already past the end.
    EXPECT_THROW(amino.GetSequence(1), EVexaError);
    // The path given to the parser, not the name inside the info, is the one named in the message.
    TFastaParser missing(dna, QStringLiteral("/nonexistent/x.fas"));
    try {
        missing.Parse();
        FAIL();
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(), QStringLiteral("Input data file not found: /nonexistent/x.fas"));
    }
}

// LoadFile finishes in the call when the file has a !Format command. Without one it shows the
// options page and returns false, which then means pending; the answer to the page carries the
// load on and ends in OnLoadComplete.
TEST_F(OpenDataTest, NativeLoaderLoadsAtOnceOrAfterThePageAnswers)
{
    // Indel and Missing are swapped against the usual '-' and '?', so a gap of '?' below proves
    // that the symbols come from the file and not from defaults.
    const QString declared =
        WriteFile(QStringLiteral("a.vex"),
                  "#vexa\n!Title t;\n!Format DataType=DNA Indel=? Missing=-;\n#x ACGT\n#y AC?T\n");
    TVexaAlignmentFileLoader now(declared, false);
    ASSERT_TRUE(now.LoadFile());
    ASSERT_EQ(now.SequenceCount(), 2);
    char gap = 0, identical = 0, missing = 0;
    ASSERT_TRUE(now.GetSpecialSymbols(gap, identical, missing));
    EXPECT_EQ(gap, '?');
    EXPECT_EQ(now.GetSequenceListCopy()->Items(1)->SeqData(), QStringLiteral("AC?T"));
    ASSERT_NE(now.SeqData(), nullptr);
    EXPECT_EQ(now.SeqData()->NoOfSites, 4);

    const QString bare = WriteFile(QStringLiteral("b.vex"), "#vexa\n!Title t;\n#x ACGT\n#y ACCT\n");
    TVexaAlignmentFileLoader later(bare, false);
    int completed = 0;
    later.OnLoadComplete = [&completed](TVexaAlignmentFileLoader &) { ++completed; };
    EXPECT_FALSE(later.LoadFile());
    EXPECT_EQ(W.PagesShown, 1);
    TInputDataOptions options;
    // Default options are sent, which yield '-' for gaps, '.' for identical and '?' for missing,
    // checked below in that order. The load runs to its end within this call, so the count can be
    // read right after it.
    W.Answer(options.ReplyArgs());
    EXPECT_EQ(completed, 1) << W.Messages.join(" / ").toStdString();
    EXPECT_EQ(later.SequenceCount(), 2);
    EXPECT_TRUE(later.GetSpecialSymbols(gap, identical, missing));
    EXPECT_EQ(QString(QLatin1Char(gap)) + identical + missing, QStringLiteral("-.?"));

    // A reply choosing distances is refused.
    TVexaAlignmentFileLoader third(bare, false);
    EXPECT_FALSE(third.LoadFile());
    options.DataType = snDistance;
    // The refusal comes out of Answer, since the reply is handled inside it; LoadFile had already
    // returned.
    EXPECT_THROW(W.Answer(options.ReplyArgs()), EVexaError);

    // An unsupported file also makes LoadFile return false, but with a message; false alone does
    // not tell a pending load from a failed one.
    TVexaAlignmentFileLoader other(WriteFile(QStringLiteral("c.txt"), "x"), false);
    EXPECT_FALSE(other.LoadFile());
    EXPECT_TRUE(W.Messages.last().contains(QStringLiteral("Invalid data file format specified")));
}

// By default a loader handles its own failure: it shows a message, opens the editor at the place
// and returns false. After SetSilent(true) the exception goes to the caller and the editor stays
// shut.
TEST_F(OpenDataTest, LoaderFailuresAreShownOrHandedOn)
{
    const QString bad = WriteFile(QStringLiteral("bad.vex"),
                                  "#vexa\n!Title t;\n!Format DataType=DNA;\n#x ACGT\n#y AC!T\n");
    TVexaAlignmentFileLoader shown(bad, false);
    EXPECT_FALSE(shown.LoadFile());
    ASSERT_EQ(W.EditorCalls.size(), 1);
    // Editor lines count from 0: AC!T is on the fifth line of the file, passed as 4.
    EXPECT_TRUE(W.EditorCalls[0].startsWith(bad + QStringLiteral(" 4 ")))
        << W.EditorCalls[0].toStdString();
    EXPECT_EQ(W.Messages.size(), 1);
    TVexaAlignmentFileLoader silent(bad, false);
    silent.SetSilent(true);
    EXPECT_THROW(silent.LoadFile(), EVexaError);
    EXPECT_EQ(W.EditorCalls.size(), 1);

    const QString uneven = WriteFile(QStringLiteral("u.fas"), ">a\nACGT\n>b\nACGTT\n");
    const TDataFileInfo info = FastaInfo(snNucleotide);
    TFastaAlignmentLoader fasta(uneven, info, false);
    EXPECT_FALSE(fasta.LoadFile());
    EXPECT_EQ(W.EditorCalls.last(), uneven + QStringLiteral(" 3 0"));
    TFastaAlignmentLoader quiet(uneven, info, false);
    quiet.SetSilent(true);
    try {
        quiet.LoadFile();
        FAIL();
    } catch (const EVexaError &E) {
        // The message counts lines from 1, unlike the editor call for the same error, which got 3.
        // It has to name the file too, since a silent loader opens no editor on it.
        EXPECT_TRUE(E.message().contains(QStringLiteral("On line: 4")));
        EXPECT_TRUE(E.message().contains(uneven));
    }
    // A silent load tells the main window nothing.
    const int told = int(W.ActiveInfo.size());
    TFastaAlignmentLoader good(WriteFile(QStringLiteral("g.fas"), ">a\nACGT\n"), info, false);
    good.SetSilent(true);
    EXPECT_TRUE(good.LoadFile());
    EXPECT_EQ(W.ActiveInfo.size(), told);
}

class ConcatenationTest : public OpenDataTest
{
protected:
    // Runs the thread over AFolder to its end.
    std::unique_ptr<TAlignConcatThread>
    Run(const QString &AFolder, TSnTokenCode AType = snNucleotide,
        std::function<bool(int, const QString &)> AOnProgress = {})
    {
        auto info = std::make_shared<TDataFileInfo>(FastaInfo(AType));
        auto thread = std::make_unique<TAlignConcatThread>(AFolder, info);
        thread->SetOnProgress(std::move(AOnProgress));
        thread->Start();
        // Blocking here lets the tests read the result, and what their callbacks collected,
        // without locking.
        thread->wait();
        return thread;
    }
    QString Folder(const QString &AName)
    {
        QDir(Dir.path()).mkpath(AName);
        return Dir.filePath(AName);
    }
    void Put(const QString &AFolder, const QString &AName, const QByteArray &AText)
    {
        QFile f(QDir(AFolder).filePath(AName));
        // A failed assertion leaves only this helper, not the test that called it. The data is
        // flushed when f is destroyed on return, so the file is complete for the run that follows.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AText);
    }
};

TEST_F(ConcatenationTest, JoinsTheFolderAsApeCbindDoes)
{
    const QString folder = QStringLiteral(VEXA_TEST_DATA_DIR "/concat/folder");
    std::vector<std::pair<int, QString>> reports;
    const auto thread = Run(folder, snNucleotide, [&reports](int APercent, const QString &AStatus) {
        reports.emplace_back(APercent, AStatus);
        return false;
    });
    ASSERT_TRUE(thread->IsSuccess()) << thread->GetMessagesText().toStdString();
    const QStringList lines = thread->GetVexaFormatResult();
    EXPECT_EQ(lines[1], QStringLiteral("!TITLE Concatenated files;"));
    EXPECT_EQ(lines[3], QStringLiteral("!FORMAT DataType=dna Indel=- Identical=. Missing=?;"));
    const QHash<QString, QString> ours = NativePairs(lines);
    const QHash<QString, QString> ape =
        ReadFastaPairs(QStringLiteral(VEXA_TEST_DATA_DIR "/concat/cbind_reference.fasta"));
    // An empty reference map, from a file that did not open, would make the loop below pass
    // without comparing anything.
    ASSERT_EQ(ape.size(), 10);
    ASSERT_EQ(ours.size(), ape.size());
    for (auto it = ape.cbegin(); it != ape.cend(); ++it) {
        // ape fills a missing taxon with gaps, we with the missing symbol.
        const QString joined =
            ours.value(it.key()).replace(QLatin1Char('?'), QLatin1Char('-')).toLower();
        EXPECT_EQ(joined, it.value().toLower()) << it.key().toStdString();
    }
    // Progress is reported before each file: with three files, 0, 1 and 2 done out of 3 give 0, 33
    // and 67 percent.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::make_pair(0, QStringLiteral("Processing file: a_first.fas")));
    EXPECT_EQ(reports[1], std::make_pair(33, QStringLiteral("Processing file: b_second.fasta")));
    EXPECT_EQ(reports[2].first, 67);
}

TEST_F(ConcatenationTest, RefusesBadFoldersAndFilesNamingThem)
{
    // The FASTA file takes '-' for gaps and '?' for missing data from the info, while b.vex
    // declares them the other way round; joined, the same character would mean two things.
    const QString mixed = Folder(QStringLiteral("mixed"));
    Put(mixed, QStringLiteral("a.fas"), ">x\nACGT\n>y\nACGT\n");
    Put(mixed, QStringLiteral("b.vex"),
        "#vexa\n!Title t;\n!Format DataType=DNA Indel=? Missing=-;\n#x AC?T\n#y ACGT\n");
    const QString duplicate = Folder(QStringLiteral("duplicate"));
    Put(duplicate, QStringLiteral("a.fas"), ">x\nACGT\n>x\nACGA\n");
    const QString uneven = Folder(QStringLiteral("uneven"));
    Put(uneven, QStringLiteral("a.fas"), ">x\nACGT\n>y\nACG\n");
    const QString bare = Folder(QStringLiteral("bare"));
    Put(bare, QStringLiteral("a.vex"), "#vexa\n!Title t;\n#x ACGT\n");
    const QString upper = Folder(QStringLiteral("upper"));
    Put(upper, QStringLiteral("A.FAS"), ">x\nACGT\n");
    const struct
    {
        QString folder;
        QString expected;
    } cases[] = {
        {Dir.filePath(QStringLiteral("none")), QStringLiteral("Source directory not found(") +
                                                   Dir.filePath(QStringLiteral("none")) + ')'},
        {Folder(QStringLiteral("empty")),
         QStringLiteral("No alignment type files found in the source directory")},
        {mixed, QStringLiteral("Error when concatenating files: All files must use the same "
                               "special symbols for indels, "
                               "identicals, and missing data")},
        {duplicate,
         QStringLiteral(
             "Error when concatenating files: The taxon name \"x\" occurs more than once")},
        {uneven,
         QStringLiteral(
             "Error when concatenating files: Fasta parse error.  Expected sequence character, but "
             "found the end of the file.  Sequences are different lengths.  The sequence \"y\" "
             "has 3 characters, the first sequence \"x\" has 4. On line: 5")},
        {bare, QStringLiteral("Error when concatenating files: The file ") +
                   QDir(bare).filePath(QStringLiteral("a.vex")) +
                   QStringLiteral(" has no !Format command")},
    };
    // Only the start of the message is compared, as more may follow, such as the path of the file
    // that failed.
    for (const auto &c : cases) {
        const auto thread = Run(c.folder);
        EXPECT_FALSE(thread->IsSuccess());
        EXPECT_TRUE(thread->GetMessagesText().startsWith(c.expected))
            << thread->GetMessagesText().toStdString();
    }
    // Files that fail name themselves; extensions are matched in any case.
    EXPECT_TRUE(
        Run(uneven)->GetMessagesText().contains(QDir(uneven).filePath(QStringLiteral("a.fas"))));
    EXPECT_TRUE(Run(upper)->IsSuccess());
}

TEST_F(ConcatenationTest, StopEndsWithoutResultAndLeavesNoFile)
{
    const QString folder = QStringLiteral(VEXA_TEST_DATA_DIR "/concat/folder");
    // Counts the reports, so that the second one returns true and asks for the stop while the run
    // is still between its files.
    int calls = 0;
    const auto thread =
        Run(folder, snNucleotide, [&calls](int, const QString &) { return ++calls == 2; });
    EXPECT_FALSE(thread->IsSuccess());
    EXPECT_TRUE(thread->WasStopped());
    // A stop is no failure: WasStopped tells it apart, and no message is left to show.
    EXPECT_EQ(thread->GetMessagesText(), QString());
    const QString target = Dir.filePath(QStringLiteral("joined.vex"));
    WriteFile(QStringLiteral("joined.vex"), "earlier");
    // With no result to save, the call must throw and leave the target alone; the older file keeps
    // its text and stays the only one listed in the folder.
    EXPECT_THROW(thread->SaveVexaFormatResult(target), EVexaError);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1);
}

// ConcatenateAlignmentFiles returns null when it starts nothing, and the reason is shown as a
// message. Otherwise it returns a thread, whose end reaches the given callback.
TEST_F(ConcatenationTest, EntryPointDecidesTheDataTypeAndOpensTheJoin)
{
    EXPECT_EQ(ConcatenateAlignmentFiles(Folder(QStringLiteral("empty")), {}, nullptr), nullptr);
    EXPECT_EQ(W.Messages.last(),
              QStringLiteral("Failed to concatenate alignments: no sequence alignment files found. "
                             "Valid file extensions are .vex, .fas, .fasta, .fst, or .fsta"));
    const QString dist = Folder(QStringLiteral("dist"));
    Put(dist, QStringLiteral("a.vex"),
        "#vexa\n!Title t;\n!Format DataType=distance;\n#x\n#y 0.1\n");
    EXPECT_EQ(ConcatenateAlignmentFiles(dist, {}, nullptr), nullptr);
    EXPECT_EQ(W.Messages.last(),
              QStringLiteral("Failed to concatenate alignments: alignment concatenation utility is "
                             "only available for sequence alignment data"));
    // A FASTA folder needs the modal dialog; none is registered here.
    EXPECT_EQ(
        ConcatenateAlignmentFiles(QStringLiteral(VEXA_TEST_DATA_DIR "/concat/folder"), {}, nullptr),
        nullptr);
    EXPECT_EQ(W.Messages.last(), QStringLiteral("user cancelled operation"));

    const QString native = Folder(QStringLiteral("native"));
    Put(native, QStringLiteral("a.vex"),
        "#vexa\n!Title t;\n!Format DataType=DNA;\n#x ACGT\n#y ACGA\n");
    Put(native, QStringLiteral("b.vex"), "#vexa\n!Title t;\n!Format DataType=DNA;\n#y TT\n#z GG\n");
    TRuntimeProgress progress;
    QEventLoop loop;
    QStringList joined;
    TAlignConcatThread *thread =
        ConcatenateAlignmentFiles(native, {}, &progress, [&](TAlignConcatThread &AThread) {
            joined = AThread.GetVexaFormatResult();
            ConcatenationFinished(AThread);
            loop.quit();
        });
    ASSERT_NE(thread, nullptr);
    // If the callback never comes, the loop still ends after 20 seconds; joined is then empty and
    // the checks fail instead of hanging.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const QHash<QString, QString> pairs = NativePairs(joined);
    EXPECT_EQ(pairs.value(QStringLiteral("x")), QStringLiteral("ACGT??"));
    EXPECT_EQ(pairs.value(QStringLiteral("y")), QStringLiteral("ACGATT"));
    EXPECT_EQ(pairs.value(QStringLiteral("z")), QStringLiteral("????GG"));
    ASSERT_TRUE(D_InputSeqData);
    EXPECT_EQ(D_InputSeqData->NoOfTaxa, 3);
}
