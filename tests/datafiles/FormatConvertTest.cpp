// Conversion of foreign alignment formats into the native format, checked
// on one alignment written by independent programs into every format.

#include "datafiles/FormatConvertToVexa.h"
#include "foundation/ErrorMessages.h"

#include "RecordingMessageSink.h"
#include "TestDataFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString DataPath(const QString &AName)
{
    // The two literals are joined at compile time, so VEXA_TEST_DATA_DIR has to be defined as a
    // quoted string literal, without a slash at its end being needed.
    return QStringLiteral(VEXA_TEST_DATA_DIR "/convert/") + AName;
}

// Maps each name in source.fasta to its whole sequence, with the wrapped lines joined. A QHash
// keeps no file order, so callers can compare only by name, not by position.
QHash<QString, QString> SourcePairs()
{
    QHash<QString, QString> pairs;
    QString name;
    for (const QString &line : ReadTestDataLines(QStringLiteral("convert/source.fasta"))) {
        if (line.startsWith(QLatin1Char('>')))
            name = line.mid(1);
        else
            pairs[name] += line;
    }
    return pairs;
}

// Runs one quiet conversion of lines held in memory and hands back the converter, whether or not
// it succeeded. The result of Convert is dropped here, so a caller that expects success checks the
// pairs or the output, and one that expects failure reads ErrorMessage or calls Convert again.
// AFileName is the name that messages quote.
std::unique_ptr<TFormatConvertToVexa> Converted(const QStringList &ALines,
                                                TImportFormatType AFormat,
                                                const QString &AFileName = QStringLiteral("in.txt"))
{
    auto converter = std::make_unique<TFormatConvertToVexa>(ALines, AFormat);
    converter->SetFileName(AFileName);
    converter->SetQuiet(true);
    converter->Convert();
    return converter;
}

// Empty parts are kept, so a text that ends in a line break gives one more, empty, line at the
// end: "a\nb\n" becomes three lines. The line numbers expected in the error cases count that line.
QStringList Lines(const char *AText)
{
    return QString::fromUtf8(AText).split(QLatin1Char('\n'));
}

} // namespace

// Each row of fixtures.tsv names a file and the number of its TImportFormatType. The file is
// converted in three ways, in full, for the pairs alone and straight to a file, and the three
// results are checked against source.fasta or against each other. Renumbering the enum changes
// what the table means.
TEST(FormatConvertTest, EveryPeerFileGivesTheSourcePairs)
{
    const QHash<QString, QString> source = SourcePairs();
    ASSERT_EQ(source.size(), 12);
    const QStringList table = ReadTestDataLines(QStringLiteral("convert/fixtures.tsv"));
    int checked = 0;
    for (const QString &row : table) {
        if (row.startsWith(QLatin1Char('#')) || row.isEmpty())
            continue;
        const QStringList fields = row.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 2);
        TFormatConvertToVexa converter(DataPath(fields[0]));
        converter.SetQuiet(true);
        converter.LoadInput();
        converter.SetFormat(TImportFormatType(fields[1].toInt()));
        const QStringList *lines = converter.Convert();
        // Convert returns null on failure, and the checks below read through the pointer, so the
        // test has to stop here. The converter's own message is printed to tell why.
        ASSERT_NE(lines, nullptr) << fields[0].toStdString() << ": "
                                  << converter.ErrorMessage().toStdString();
        EXPECT_EQ(lines->first(), QStringLiteral("#Vexa"));
        EXPECT_EQ(lines->at(1), QStringLiteral("!Title ") + fields[0] + QLatin1Char(';'));
        const TNamedSequences &pairs = converter.Sequences();
        EXPECT_EQ(pairs.Count(), source.size()) << fields[0].toStdString();
        // Only the converter's side is folded to upper case, so source.fasta itself has to be in
        // upper case. A name that the source lacks looks up as an empty string and so fails
        // against a sequence that has letters.
        for (int i = 0; i < pairs.Count(); ++i)
            EXPECT_EQ(pairs.Sequence(i).toUpper(), source.value(pairs.Name(i)))
                << fields[0].toStdString() << " " << pairs.Name(i).toStdString();
        // The native lines hold the same sequences under "#" names.
        QHash<QString, QString> native;
        QString name;
        for (int i = 3; i < lines->size(); ++i) {
            const QString &line = lines->at(i);
            if (line.startsWith(QLatin1Char('#')))
                name = line.mid(1);
            else
                native[name] += QString(line).remove(QLatin1Char(' ')).toUpper();
        }
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            EXPECT_EQ(native.value(it.key()), it.value()) << fields[0].toStdString();
        // Converting for the pairs alone, without the native text, gives the
        // same pairs.
        TFormatConvertToVexa only(DataPath(fields[0]));
        only.SetQuiet(true);
        only.LoadInput();
        only.SetFormat(TImportFormatType(fields[1].toInt()));
        ASSERT_TRUE(only.ConvertSequences()) << fields[0].toStdString();
        ASSERT_EQ(only.Sequences().Count(), pairs.Count());
        for (int i = 0; i < pairs.Count(); ++i) {
            // These compare the stored bytes without folding case, so the two ways of converting
            // must agree more closely than either has to agree with the source.
            EXPECT_EQ(only.Sequences().NameBytes(i), pairs.NameBytes(i));
            EXPECT_EQ(only.Sequences().Bytes(i), pairs.Bytes(i)) << fields[0].toStdString();
        }
        // ConvertSequences fills the pairs but leaves the native text empty.
        EXPECT_TRUE(only.Output().isEmpty());
        // Converting straight to a file, which keeps no pairs and writes as
        // it goes, writes the same lines.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.vex"));
        TFormatConvertToVexa::ConvertFile(DataPath(fields[0]), target,
                                          TImportFormatType(fields[1].toInt()));
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The join puts breaks only between lines, so one more is added for the last. As a plain
        // truth check, a failure names the fixture without printing two whole files.
        EXPECT_TRUE(written.readAll() ==
                    (lines->join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8())
            << fields[0].toStdString();
        ++checked;
    }
    // An empty or shortened table would let the loop pass with little or nothing checked; this
    // lower bound catches that.
    EXPECT_GE(checked, 25);
}

// Names that fill all ten columns with no blank after them, as seqret
// writes them; Biopython's strict readers give the expected pairs
// (tests/data/convert/make_strict_phylip.sh).
TEST(FormatConvertTest, StrictPhylipOfSeqretReadsAsBiopythonReadsIt)
{
    // Each base name stands for two files: the alignment in ".phy" and the pairs expected from it
    // in ".expected.tsv", with the name in the first column and the sequence in the second.
    for (const char *file : {"strict_dna_phylip", "strict_dna_phylip3", "strict_protein_phylip",
                             "strict_protein_phylip3"}) {
        SCOPED_TRACE(file);
        QStringList names, sequences;
        for (const QString &row : ReadTestDataLines(QStringLiteral("convert/") +
                                                    QLatin1String(file) + ".expected.tsv")) {
            if (row.startsWith(QLatin1Char('#')) || row.isEmpty())
                continue;
            names << row.section(QLatin1Char('\t'), 0, 0);
            sequences << row.section(QLatin1Char('\t'), 1, 1);
        }
        ASSERT_EQ(names.size(), 8);
        // This name is exactly ten characters long, which shows that the expected pairs do contain
        // a name that fills its field and runs straight into the sequence.
        EXPECT_TRUE(names.contains(QStringLiteral("Homo_sapie")));
        TFormatConvertToVexa converter(DataPath(QLatin1String(file) + QStringLiteral(".phy")));
        converter.SetQuiet(true);
        QStringList warnings;
        // The callback is set before Convert so that it hears everything the conversion reports.
        // It captures the list by reference, so the list has to outlive the conversion.
        converter.SetWarn([&](const QString &AText) { warnings << AText; });
        converter.LoadInput();
        converter.SetFormat(TImportFormatType(3));
        ASSERT_NE(converter.Convert(), nullptr) << converter.ErrorMessage().toStdString();
        const TNamedSequences &pairs = converter.Sequences();
        // The loop indexes the expected lists by the converter's positions, so unequal counts must
        // stop the test first. Here the order of the sequences is checked as well as their
        // content.
        ASSERT_EQ(pairs.Count(), names.size());
        for (int i = 0; i < pairs.Count(); ++i) {
            EXPECT_EQ(pairs.Name(i), names[i]);
            EXPECT_EQ(pairs.Sequence(i), sequences[i]) << names[i].toStdString();
        }
        // Reading the names correctly is not enough: a file of this kind must also raise no
        // warning.
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();
    }
}

TEST(FormatConvertTest, FormatsFollowTheExtension)
{
    // "a.FA" shows that the case of the extension does not matter. An extension that is not known
    // and a name without one both give gm_NONE instead of an error.
    const struct
    {
        const char *name;
        TImportFormatType format;
    } cases[] = {
        {"a.FA", gm_FASTA},       {"a.nex", gm_NEXUS}, {"a.nexus", gm_NEXUS}, {"a.phy", gm_PHYLIP},
        {"a.gcg", gm_GCG},        {"a.aln", gm_ALN},   {"a.msf", gm_MSF},     {"a.pir", gm_PIR},
        {"a.nbrf", gm_NBRF},      {"a.ig", gm_IG},     {"a.xml", gm_XML},     {"a.doc", gm_NONE},
        {"noextension", gm_NONE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatOfFileByExtension(QString::fromUtf8(c.name)), c.format) << c.name;
    EXPECT_EQ(FormatOfFileByDisplayName(QStringLiteral("x.ph")), gm_PHYLIP);
    EXPECT_EQ(FormatOfFileByDisplayName(QStringLiteral("x.fas")), gm_FASTA);
}

TEST(FormatConvertTest, ReadersHandleTheirOwnForms)
{
    // FASTA names: blank, tab and "=" become "_", "#" becomes "*".
    auto fasta = Converted(Lines(">a b=c\td#e\nAC\nGT\n>f\nACGT"), gm_FASTA);
    ASSERT_EQ(fasta->Sequences().Count(), 2);
    EXPECT_EQ(fasta->Sequences().Name(0), QStringLiteral("a_b_c_d*e"));
    EXPECT_EQ(fasta->Sequences().Sequence(0), QStringLiteral("ACGT"));
    // mid(3) skips the "#Vexa" line, the title and the empty line after it. The native text keeps
    // the line breaks of the input, AC and GT on two lines, although the pair above holds them
    // joined, and each sequence is followed by an empty line.
    EXPECT_EQ(fasta->Output().mid(3), Lines("#a_b_c_d*e\nAC\nGT\n\n#f\nACGT\n"));
    // PIR: the title line after the header is not sequence; "*" ends it.
    auto pir = Converted(Lines(">P1;one\nfirst protein\nMKV\nLL*\n>P1;two\n\nMKVLA*"), gm_PIR);
    // The title of "two" is an empty line and still counts as the title, so MKVLA after it is read
    // as sequence.
    EXPECT_EQ(pir->Sequences().NameValueLines(), (QStringList{"one=MKVLL", "two=MKVLA"}));
    // IG: a name ending in "1" keeps it; only the sequence's terminator goes.
    auto ig = Converted(Lines("; comment\n; more\nseq1\nACG\nT1\n;\nother\nACGA1"), gm_IG);
    // "seq1" and "T1" both end in "1", but only the second is in sequence data, so ACG and T1 join
    // to ACGT. The lone ";" opens the comments of the next entry.
    EXPECT_EQ(ig->Sequences().NameValueLines(), (QStringList{"seq1=ACGT", "other=ACGA"}));
    // GCG: every leading position number goes; "." gaps become "-".
    auto gcg = Converted(Lines("x  Length: 4  Type: N  Check: 12 ..\n\n  1 AC.T\n"), gm_GCG);
    // The name comes from the header line that ends in "..", not from the sequence rows. The 1
    // before AC.T is a position and is dropped.
    EXPECT_EQ(gcg->Sequences().NameValueLines(), QStringList{"x=AC-T"});
    // XML names and sequence data.
    auto xml = Converted(
        Lines("<seq>\n<name>alpha</name>\n<seq-data>\nACGT\nAC</seq-data>\n<name>beta</name>\n"
              "<seq-data>ACGTAC</seq-data>\n</seq>"),
        gm_XML);
    // The sequence data of "alpha" spans two lines, and its closing tag shares a line with the
    // last residues; neither may end up in the sequence or cut it short.
    EXPECT_EQ(xml->Sequences().NameValueLines(), (QStringList{"alpha=ACGTAC", "beta=ACGTAC"}));
    // NEXUS: INTERLEAVE=NO is sequential; a listed taxon without a row gets " ".
    auto nexus =
        Converted(Lines("#NEXUS\nbegin taxa;\ntaxlabels a b c;\nend;\nbegin characters;\n"
                        "format datatype=dna interleave=no;\nmatrix\na ACGT\nb AC GT\n;\nend;"),
                  gm_NEXUS);
    ASSERT_EQ(nexus->Sequences().Count(), 3);
    EXPECT_EQ(nexus->Sequences().Sequence(1), QStringLiteral("ACGT"));
    // Three head lines and three lines for each of the three taxa, name, sequence and empty line,
    // make 12. Taxon c therefore has its name at index 9 and its sequence at index 10.
    ASSERT_EQ(nexus->Output().size(), 12) << nexus->ErrorMessage().toStdString();
    EXPECT_EQ(nexus->Output()[10], QStringLiteral(" "));
    // PHYLIP: a line of exactly m + 10 characters has a 10-character name.
    auto strict = Converted(Lines("2 4\nname one  ACGT\nname two  AC-T"), gm_PHYLIP);
    // With 4 sites the line is 14 characters long: "name one" and two blanks fill the ten columns.
    // The blank inside the name is kept, and those that pad it are dropped.
    EXPECT_EQ(strict->Sequences().NameValueLines(),
              (QStringList{"name one=ACGT", "name two=AC-T"}));
    // Interleaved with the names repeated in the second block, answered Yes.
    auto repeated = std::make_unique<TFormatConvertToVexa>(
        Lines("2 16\nalpha ACGTACGT\nbeta TTTTTTTT\n\nalpha AAAAAAAA\nBETA GGGGGGGG"), gm_PHYLIP);
    // This one is built by hand because the question callback has to be in place before Convert
    // runs, and the Converted helper converts at once.
    repeated->SetQuiet(true);
    int asked = 0;
    // Counts the calls and answers true each time, since the count is at least 1 when it is
    // compared.
    repeated->SetAskInterleaved([&asked] { return ++asked > 0; });
    ASSERT_NE(repeated->Convert(), nullptr) << repeated->ErrorMessage().toStdString();
    EXPECT_EQ(asked, 1);
    // "BETA" in the second block matches "beta" without regard to case, and the first spelling is
    // kept. Each row brings 8 sites, so two blocks make the 16 that the header promises.
    EXPECT_EQ(repeated->Sequences().NameValueLines(),
              (QStringList{"alpha=ACGTACGTAAAAAAAA", "beta=TTTTTTTTGGGGGGGG"}));
    // A second conversion starts afresh.
    ASSERT_NE(repeated->Convert(), nullptr);
    // Pairs left over from the first run would show here as a count above 2.
    EXPECT_EQ(repeated->Sequences().Count(), 2);
    // CLUSTAL names made of nucleotide letters are names; marks are not.
    auto clustal = Converted(
        Lines("CLUSTAL W\n\nGATC  AC-T 3\nACT1  ACGT 4\n      ** *\n\nGATC  AA\nACT1  CC"), gm_ALN);
    // The numbers at the ends of the rows, 3 for AC-T and 4 for ACGT, count residues without gaps
    // and are dropped. The row of stars adds nothing to either sequence.
    EXPECT_EQ(clustal->Sequences().NameValueLines(), (QStringList{"GATC=AC-TAA", "ACT1=ACGTCC"}));
}

TEST(FormatConvertTest, BadInputIsRefusedNamingFileAndLine)
{
    // Each message is only a part of the text expected, because the converter puts its own prefix
    // before it and may add the file and line after it.
    const struct
    {
        TImportFormatType format;
        const char *text;
        const char *message;
    } cases[] = {
        {gm_NONE, "x",
         "Unknown data file format. Please use one of the prespecified filename extensions"},
        {gm_FASTA, ">a\nAC\n>b\nGT\n>a\nTT",
         "The sequence name \"a\" is used more than once (lines 1 and 5) (file in.txt, line 5)"},
        {gm_ALN, "CLUSTAL\n\na AC\nb ACG\n",
         "The sequences are not aligned: \"b\" has 3 sites, \"a\" has 2 (file in.txt, line 4)"},
        {gm_ALN, "CLUSTAL\n\na AC\nb AC\n\na GT\n\n",
         "The block that starts at line 6 has no row for \"b\" (file in.txt, line 6)"},
        {gm_ALN, "CLUSTAL\n\na AC\na AC\n", "The sequence \"a\" has two rows in one block"},
        {gm_MSF, "Name: a\nName: b\na ACGT\n",
         "No \"//\" line, which ends the header of an MSF file, was found (file in.txt, line 4)"},
        {gm_MSF, " Name: a\n Name: b\n//\na ACGT\nb ACG\n", "The sequences are not aligned"},
        {gm_PHYLIP, "x 4\na ACGT",
         "There was a problem converting your file to the VEXA format.\n\rError: Expected number "
         "of sequences, no number found."},
        {gm_PHYLIP, "2 4 5\na ACGT", "The first line should ONLY contain the number of sequences"},
        // Distance matrices as PHYLIP's own programs write them, square and lower-triangular.
        {gm_PHYLIP,
         "    3\nalpha      0.0000  0.1200  0.3000\nbeta       0.1200  0.0000  0.2500\ngamma      "
         "0.3000  0.2500  0.0000\n",
         "There was a problem converting your file to the VEXA format.\n\rError: The file is a "
         "PHYLIP distance matrix of 3 taxa, not a sequence alignment"},
        {gm_PHYLIP, "3\nalpha\nbeta 0.12\ngamma 0.3 0.25\n",
         "The file is a PHYLIP distance matrix of 3 taxa"},
        {gm_PHYLIP, "3\nalpha ACG\nbeta ACG\ngamma ACG\n",
         "Expected number of sites, no number found."},
        {gm_PHYLIP, "2 12\nalpha ACGTACGTACGT\nbeta ACGTACGTACG",
         "A sequence with an incorrect number of sites was encountered. 12 sites were expected but "
         "11 were found for sequence #2. Please validate your Phylip file. (file in.txt, line 3)"},
        {gm_PHYLIP, "2 16\nalpha ACGTACGT\nbeta TTTTTTTT\n\nbeta AAAAAAAA\nalpha GGGGGGGG",
         "Error in ReadName: Invalid name found at line 5 (alpha was expected)"},
        {gm_PHYLIP, "2 12\nalpha ACGTACGTACGT\nalpha ACGTACGTACGT",
         "Error in ReadName: the name alpha is used more than once (line 3)"},
        {gm_NEXUS, "#NEXUS\nbegin data;\nformat nolabels interleave;\nmatrix\nACGT\n;\nend;",
         "A matrix without labels needs the taxa listed"},
        {gm_NEXUS, "#NEXUS\nbegin data;\nmatrix\na ACGT\nb ACG\n;\nend;",
         "The sequences are not aligned"},
        {gm_NEXUS, "#NEXUS\nbegin data;\nformat datatype=dna;\nend;",
         "No MATRIX command was found"},
    };
    // One folder serves all the cases. Opening in.txt for writing empties it each time, and each
    // failed conversion must leave no other file behind for the next.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.txt"));
    for (const auto &c : cases) {
        auto converter = Converted(Lines(c.text), c.format);
        // Converted has already run this conversion once, so this is a second attempt on the same
        // input, and it has to fail again.
        EXPECT_EQ(converter->Convert(), nullptr) << c.text;
        const QString expected = QString::fromUtf8(c.message);
        // Without the native text the same input fails with the same message.
        TFormatConvertToVexa only(Lines(c.text), c.format);
        only.SetFileName(QStringLiteral("in.txt"));
        only.SetQuiet(true);
        EXPECT_FALSE(only.ConvertSequences()) << c.text;
        EXPECT_EQ(only.ErrorMessage(), converter->ErrorMessage());
        // The same text converted straight to a file fails the same way
        // and leaves no file.
        {
            QFile f(input);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // A last line that is empty is a file that ends in an empty line.
            f.write(QByteArray(c.text) + (QByteArray(c.text).endsWith('\n') ? "\n" : ""));
        }
        const QString target = dir.filePath(QStringLiteral("out.vex"));
        try {
            TFormatConvertToVexa::ConvertFile(input, target, c.format);
            ADD_FAILURE() << "converted: " << c.text;
        } catch (const EVexaError &E) {
            // ConvertFile is given a full path, so the folder is cut from its message before the
            // comparison with texts that name only in.txt.
            EXPECT_TRUE(QString(E.message())
                            .replace(dir.path() + QLatin1Char('/'), QString())
                            .contains(expected))
                << E.message().toStdString() << "\n  expected: " << expected.toStdString();
        }
        EXPECT_FALSE(QFile::exists(target)) << c.text;
        // Hidden files are listed too, so a temporary file left by the failed conversion would be
        // seen.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("in.txt")});
        EXPECT_TRUE(
            converter->ErrorMessage().startsWith(QStringLiteral("Oh no! conversion failed: ")));
        EXPECT_TRUE(converter->ErrorMessage().contains(expected))
            << converter->ErrorMessage().toStdString()
            << "\n  expected: " << expected.toStdString();
        EXPECT_TRUE(converter->ErrorMessage().contains(QStringLiteral("in.txt"))) << c.text;
    }
    // Empty input gives nothing and says nothing.
    RecordingMessageSink sink;
    // SetQuiet is not called on this converter, so the empty sink shows that empty input itself
    // raises no message.
    TFormatConvertToVexa empty(QStringList{}, gm_FASTA);
    EXPECT_EQ(empty.Convert(), nullptr);
    EXPECT_TRUE(sink.shown.isEmpty());
    // Also not quiet: a real failure is shown to the user, and exactly once.
    TFormatConvertToVexa shown(Lines("x 4"), gm_PHYLIP);
    EXPECT_EQ(shown.Convert(), nullptr);
    EXPECT_EQ(sink.shown.size(), 1);
}

TEST(FormatConvertTest, ConvertingAFileReplacesTheTargetOnlyWhenComplete)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.vex"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    // An MSF file read as PHYLIP fails in the conversion itself, when a target is already there.
    EXPECT_THROW(TFormatConvertToVexa::ConvertFile(DataPath(QStringLiteral("emboss_msf.msf")),
                                                   target, gm_PHYLIP),
                 EVexaError);
    // The flag is set before the call, so the conversion has to notice it and stop. That is
    // reported by an exception type of its own, EVexaStopped.
    std::atomic<bool> stop{true};
    EXPECT_THROW(TFormatConvertToVexa::ConvertFile(DataPath(QStringLiteral("emboss_msf.msf")),
                                                   target, gm_NONE, &stop),
                 EVexaStopped);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Checked after both the failure and the stop, so neither may have touched the earlier
    // content.
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    // Closed before the next conversion replaces the file. Opening it again by name then reads the
    // new content, not a handle to the old one.
    f.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.vex")});
    TFormatConvertToVexa::ConvertFile(DataPath(QStringLiteral("emboss_msf.msf")), target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("#Vexa\n!Title emboss_msf.msf;\n\n#taxon_01\n"));
}

TEST(FormatConvertTest, AConvertedFileLargerThanAWriteBufferIsWrittenWhole)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("big.fas"));
    QByteArray source, expected("#Vexa\n!Title big.fas;\n\n");
    // 5 characters repeated 20000 times make 100000 bytes on a single line, and 45 such sequences
    // make about 4.5 million bytes of input.
    const QByteArray seq = QByteArray("ACGT-").repeated(20000);
    for (int t = 0; t < 45; ++t) {
        const QByteArray name = "s" + QByteArray::number(t);
        source += ">" + name + "\n" + seq + "\n";
        expected += "#" + name + "\n" + seq + "\n\n";
    }
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(source);
    }
    const QString target = dir.filePath(QStringLiteral("big.vex"));
    TFormatConvertToVexa::ConvertFile(input, target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // The sizes are compared first because a failure there prints two short numbers, while the
    // comparison of the contents only reports that they differ.
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    f.close();
    // The file is read in pieces too: a fault far into it names its line,
    // and the file written before stays as it was.
    {
        QFile in(input);
        ASSERT_TRUE(in.open(QIODevice::Append));
        in.write(">s0\nAC\n");
    }
    try {
        TFormatConvertToVexa::ConvertFile(input, target);
        ADD_FAILURE() << "a repeated name was taken";
    } catch (const EVexaError &E) {
        EXPECT_TRUE(E.message().contains(QStringLiteral("(lines 1 and 91)")))
            << E.message().toStdString();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == expected);
}
