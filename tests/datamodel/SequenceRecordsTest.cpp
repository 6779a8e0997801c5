/*
 * Checks how TSequenceFactory recognises FASTA and GenBank text, parses one record into a
 * TSequence, words its errors for bad records and guesses the data type from the letters. All
 * tests but the last walk a table of inputs and expected values, so a new case is usually one more
 * row. GenBankRecord wraps a feature table in a small valid record for them. The last test works
 * from data files instead: SplitRecords cuts a file into records, and a row of expected values
 * picks one by index to parse and compare.
 */
#include "datamodel/Sequences.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include "ErrorMessageOf.h"
#include "TestDataFiles.h"

namespace {

// Paths are relative to seqrecords/. An empty result is reported with the file name, but EXPECT
// does not stop the test, so the caller goes on with an empty list.
QStringList ReadLines(const QString &relative)
{
    const QStringList lines = ReadTestDataLines("seqrecords/" + relative);
    EXPECT_FALSE(lines.isEmpty()) << relative.toStdString();
    return lines;
}

// The records of a file: GenBank records end with "//", FASTA records
// start with ">".
std::vector<QStringList> SplitRecords(const QStringList &lines, bool genbank)
{
    std::vector<QStringList> records;
    QStringList current;
    for (const QString &line : lines) {
        // A ">" line closes the record before it and then opens its own, so the push comes before
        // the append. The check on current keeps the first header from pushing an empty record.
        if (!genbank && line.startsWith('>') && !current.isEmpty()) {
            records.push_back(current);
            current.clear();
        }
        current << line;
        // The closing "//" belongs to its record, so the push comes after the append here.
        if (genbank && line.startsWith("//")) {
            records.push_back(current);
            current.clear();
        }
    }
    // The last FASTA record has no closing mark and is saved here. In a GenBank file, lines left
    // after the last "//" become one extra record at the end, which does not shift the earlier
    // indexes.
    if (!current.isEmpty())
        records.push_back(current);
    return records;
}

QStringList GenBankRecord(const QString &features,
                          const QString &origin = "        1 acgtacgtac gt\n//")
{
    return (QStringLiteral("LOCUS       X1                        12 bp    DNA\n"
                           "DEFINITION  Test sequence.\n"
                           "ACCESSION   X1\n"
                           "VERSION     X1.1\n"
                           "FEATURES             Location/Qualifiers\n") +
            features + "\nORIGIN\n" + origin)
        .split('\n');
}

} // namespace

TEST(TSequenceFactory, RecognisesFastaText)
{
    struct Case
    {
        QStringList lines;
        bool fasta;
        // IsFastaText may remove lines from the list it is given. The "External LINK" case goes in
        // with 3 lines and must come out with 2, while blank lines stay counted.
        int linesLeft;
    };
    const Case cases[] = {
        {{">seq1 some name", "ACGT-acgt*", "", ">seq2", "MKLV"}, true, 5},
        {{">seq1", "ACGT ACGT"}, false, 2}, // a blank inside residues
        {{">seq1", "ACGT1"}, false, 2},     // a digit
        {{">seq1", "MKJL"}, false, 2},      // J is no residue letter here
        {{">seq1", "mkol"}, false, 2},
        {{"External LINK to the database", ">s", "  ACGT  "}, true, 2},
        {{}, true, 0},
        {{"", "   "}, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.join('/').toStdString());
        // The call needs a list it can change, and the table is const, so it works on a copy.
        QStringList lines = c.lines;
        EXPECT_EQ(TSequenceFactory::IsFastaText(lines), c.fasta);
        EXPECT_EQ(lines.size(), c.linesLeft);
    }
}

// Accepted text has ORIGIN, then a sequence line, then "//". A LOCUS line is not required, a "//"
// ahead of ORIGIN does not count as the end, and ORIGIN followed at once by "//" is refused.
TEST(TSequenceFactory, RecognisesGenBankText)
{
    struct Case
    {
        QStringList lines;
        bool genbank;
    };
    const Case cases[] = {
        {{"LOCUS x", "ORIGIN", "1 acgt", "//"}, true},        {{"ORIGIN", "1 acgt", "//"}, true},
        {{"LOCUS x", "// early", "ORIGIN", "1 acgt"}, false}, {{"ORIGIN", "//"}, false},
        {{"LOCUS x", "FEATURES", "1 acgt", "//"}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSequenceFactory::IsGenBankText(c.lines), c.genbank)
            << c.lines.join('/').toStdString();
}

TEST(TSequenceFactory, FastaHeadersGiveNameDatabaseAndIdentifier)
{
    struct Case
    {
        const char *header;
        const char *name;
        const char *dbName;
        const char *dbId;
    };
    // The name is normally the last non-empty piece between bars, and the identifier is the piece
    // after the database tag: ">gb|AY1| gene x" gives "gene x" and "AY1". With one piece after the
    // tag, as in ">emb|X5", that piece serves as both. Where several tags occur, as gi and gb in
    // the first row, the first one names the database. A last piece that reads "undefined" is not
    // taken as the name; the whole header is.
    const Case cases[] = {
        {">gi|12345|gb|AB000001.1|", "AB000001.1", "gi", "12345"},
        {">sp|P12345|NAME_HUMAN", "NAME_HUMAN", "sp", "P12345"},
        {">my sequence", "my sequence", "undefined", "undefined"},
        {"  >gb|AY1| gene x  ", "gene x", "gb", "AY1"},
        {">emb|", "emb", "emb", "undefined"}, // nothing after the tag
        {">emb|X5", "X5", "emb", "X5"},
        {">dbj|D1|", "D1", "dbj", "D1"},
        {">ref|NM_1|", "NM_1", "ref", "NM_1"},
        {">tr|Q1|Q1_X", "Q1_X", "tr", "Q1"},
        {">xyz|A1|B2", "B2", "undefined", "undefined"},
        {">gb", "gb", "gb", "undefined"},       // no bars
        {">spam|Z9|w", "w", "sp", "undefined"}, // starts like a tag, no piece equals it
        {">a|undefined", "a|undefined", "undefined", "undefined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        // Outer blanks and the line break must vanish from the sequence while the case of its
        // letters stays.
        const auto seq = TSequenceFactory::ParseFastaRecord(c.header, "  ACGT\nacgt  ");
        EXPECT_EQ(seq->SeqName, c.name);
        EXPECT_EQ(seq->DbName, c.dbName);
        EXPECT_EQ(seq->DbId, c.dbId);
        EXPECT_EQ(seq->SeqData(), "ACGTacgt");
    }
}

TEST(TSequenceFactory, MalformedFastaRecordsAreRefused)
{
    struct Case
    {
        const char *header;
        const char *sequence;
        const char *message;
    };
    // Messages are compared whole, so any rewording in the parser must be repeated here. Sites
    // count from 1 and skip line breaks: in "ACG\nT1G" the letters A, C, G, T take sites 1 to 4,
    // which puts "1" at site 5. The header of blanks is quoted as "" because it is trimmed first.
    const Case cases[] = {
        {"seq1", "ACGT",
         "A FASTA record must begin with a header line that starts with \">\"; found \"seq1\"."},
        {">", "ACGT", "The FASTA header \">\" gives no sequence name."},
        {"  ", "ACGT",
         "A FASTA record must begin with a header line that starts with \">\"; found \"\"."},
        {">s1", "  \n ", "The FASTA record \"s1\" has no sequence."},
        {">s1", "ACG\nT1G",
         "The FASTA record \"s1\" has the character \"1\" at site 5, which is not a residue "
         "letter."},
        {">s1", "AC;G",
         "The FASTA record \"s1\" has the character \";\" at site 3, which is not a residue "
         "letter."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorMessageOf([&] { TSequenceFactory::ParseFastaRecord(c.header, c.sequence); }),
                  c.message)
            << c.header;
}

TEST(TSequenceFactory, GenBankFeatureQualifiers)
{
    struct Case
    {
        const char *name;
        const char *features;
        const char *species, *subspecies, *strain, *gene, *allele, *host, *serotype;
    };
    // Several qualifiers share a field: isolate fills StrainName unless a strain is given, before
    // or after it; cultivar fills SubspeciesName; haplotype fills AlleleName. A CDS that follows a
    // gene feature replaces what the gene gave, so "abcD" yields to "protein X" and the allele
    // ends up empty. A later misc_feature does not: "g1" stays.
    const Case cases[] = {
        {"quoted organism",
         "     source          1..12\n                     /organism=\"Mus musculus\"",
         "Mus musculus", "", "", "", "", "", ""},
        {"strain without closing quote keeps the rest of its line",
         "     source          1..12\n                     /strain=\"K12 lab\n                     "
         "/host=\"cow\"",
         "", "", "K12 lab", "", "", "cow", ""},
        {"strain wins over isolate",
         "     source          1..12\n                     /isolate=\"I1\"\n                     "
         "/strain=\"S1\"\n"
         "                     /isolate=\"I2\"",
         "", "", "S1", "", "", "", ""},
        {"isolate alone",
         "     source          1..12\n                     /isolate=\"I1\"\n                     "
         "/cultivar=\"Red\"\n"
         "                     /serotype=\"O1\"",
         "", "Red", "I1", "", "", "", "O1"},
        {"continued organism is joined",
         "     source          1..12\n                     /organism=\"Influenza A virus "
         "(A/Puerto\n"
         "                     Rico/8/1934(H1N1))\"",
         "Influenza A virus (A/Puerto Rico/8/1934(H1N1))", "", "", "", "", "", ""},
        {"gene, then product only when no gene",
         "     gene            1..12\n                     /gene=\"abcD\"\n                     "
         "/allele=\"abcD2\"\n"
         "     CDS             1..12\n                     /product=\"protein X\"",
         "", "", "", "protein X", "", "", ""},
        {"locus tag before product",
         "     CDS             1..12\n                     /product=\"protein X\"\n"
         "                     /locus_tag=\"LT_1\"",
         "", "", "", "protein X", "", "", ""},
        {"gene stops at the next CDS",
         "     gene            1..12\n                     /gene=\"g1\"\n                     "
         "/haplotype=\"H2\"\n"
         "     misc_feature    1..2\n                     /gene=\"g2\"",
         "", "", "", "g1", "H2", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto seq = TSequenceFactory::ParseGenBank(GenBankRecord(c.features));
        EXPECT_EQ(seq->SpeciesName, c.species);
        EXPECT_EQ(seq->SubspeciesName, c.subspecies);
        EXPECT_EQ(seq->StrainName, c.strain);
        EXPECT_EQ(seq->GeneName, c.gene);
        EXPECT_EQ(seq->AlleleName, c.allele);
        EXPECT_EQ(seq->HostName, c.host);
        EXPECT_EQ(seq->SerotypeName, c.serotype);
        // From here on the values come from the fixed lines of GenBankRecord and are the same for
        // all cases: the name from DEFINITION, the UIDs from ACCESSION.
        EXPECT_EQ(seq->SeqName, "Test sequence.");
        EXPECT_EQ(seq->UIDs, "X1");
        EXPECT_EQ(seq->GINumber, ""); // VERSION without GI:
        // GenBank bases come out in upper case, without the site numbers and blanks; FASTA text
        // keeps its case.
        EXPECT_EQ(seq->SeqData(), "ACGTACGTACGT");
    }
}

TEST(TSequenceFactory, MalformedGenBankRecordsAreRefused)
{
    // A valid feature table, so that the cases using it can fail only because of their origin
    // part.
    const QString features =
        "     source          1..12\n                     /organism=\"Mus musculus\"";
    struct Case
    {
        const char *name;
        QStringList lines;
        const char *message;
    };
    // The messages quote the DEFINITION text as the record's name and leave the name out when
    // there is none, as for the empty list. In "cut short" the sequence lines are good and just
    // the final "//" is absent.
    const Case cases[] = {
        {"no ORIGIN", QString("LOCUS X\nDEFINITION  A.\nFEATURES\n//").split('\n'),
         "The GenBank record \"A.\" has no ORIGIN section, so it holds no sequence."},
        {"cut short", GenBankRecord(features, "        1 acgtacgtac gt\n       61 acgt"),
         "The GenBank record \"Test sequence.\" is cut short: its sequence does not end with a "
         "\"//\" line."},
        {"bad character", GenBankRecord(features, "        1 acgtac#tac gt\n//"),
         "The GenBank record \"Test sequence.\" has the character \"#\" in its sequence (line 9), "
         "which is not "
         "a residue letter."},
        {"empty sequence", GenBankRecord(features, "//"),
         "The GenBank record \"Test sequence.\" has no sequence after ORIGIN."},
        {"empty text", QStringList(),
         "The GenBank record has no ORIGIN section, so it holds no sequence."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorMessageOf([&] { TSequenceFactory::ParseGenBank(c.lines); }), c.message)
            << c.name;
}

TEST(TSequenceFactory, GuessesNucleotideFromNinetyPercentBases)
{
    // Builds text with an exact share of bases: "a" counts as a base, "L" does not.
    const auto mix = [](int bases, int others) {
        return QString(bases, 'a') + QString(others, 'L');
    };
    struct Case
    {
        QString text;
        // 2 is the result for nucleotide text, 3 for anything else, empty or blank text included.
        int kind;
    };
    // The limit is inclusive: 90 of 100 passes, 89 does not. Outer blanks are left out of the
    // count, since 90 of 104 would fall below it. The last two rows fix the 500 character window:
    // 450 of the first 500 is 90%, though the whole text has 30%; 440 of the first 500 is 88%,
    // though the whole text has 90%.
    const Case cases[] = {
        {mix(90, 10), 2},
        {mix(89, 11), 3},
        {"  " + mix(90, 10) + "  ", 2},
        {"ACGUacgu", 2},
        {"", 3},
        {"   ", 3},
        {mix(450, 50) + QString(1000, 'L'), 2}, // only the first 500 characters count
        {QString(60, 'L') + mix(540, 0), 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSequenceFactory::GuessDataType(c.text), c.kind) << c.text.left(20).toStdString();
}

// Records written by Biopython and by EMBOSS seqret from one set of
// sequences must give what Biopython itself reads from them.
TEST(TSequenceFactory, RecordsAgreeWithBiopython)
{
    // Split records by file name, so a file named in several rows is read once.
    std::map<QString, std::vector<QStringList>> files;
    int compared = 0;
    for (const QString &line : ReadLines("records_expected.txt")) {
        if (line.startsWith('#'))
            continue;
        // Fields of a row: file, record index from 0, name, eight values used for GenBank alone (3
        // to 10), and the sequence in upper case. A "|" inside a value would change the count and
        // stop the test at the next check.
        const QStringList f = line.split('|');
        ASSERT_EQ(f.size(), 12) << line.toStdString();
        const QString &file = f[0];
        const bool genbank = file.endsWith(".gb");
        if (!files.count(file))
            files[file] = SplitRecords(ReadLines(file), genbank);
        const size_t index = f[1].toUInt();
        // Has to be fatal, because the index is used to reach into the vector right after it.
        ASSERT_LT(index, files[file].size()) << file.toStdString();
        const QStringList &record = files[file][index];
        SCOPED_TRACE((file + " " + f[1]).toStdString());

        std::unique_ptr<TSequence> seq;
        if (genbank) {
            EXPECT_TRUE(TSequenceFactory::IsGenBankText(record));
            seq = TSequenceFactory::ParseGenBank(record);
            EXPECT_EQ(seq->UIDs, f[3]);
            EXPECT_EQ(seq->GINumber, f[4]);
            EXPECT_EQ(seq->SpeciesName, f[5]);
            EXPECT_EQ(seq->StrainName, f[6]);
            EXPECT_EQ(seq->GeneName, f[7]);
            EXPECT_EQ(seq->AlleleName, f[8]);
            EXPECT_EQ(seq->HostName, f[9]);
            EXPECT_EQ(seq->SerotypeName, f[10]);
        } else {
            // IsFastaText may drop lines, so it gets a copy and the parser below still sees the
            // record as read.
            QStringList lines = record;
            EXPECT_TRUE(TSequenceFactory::IsFastaText(lines));
            seq = TSequenceFactory::ParseFastaRecord(record[0], record.mid(1).join('\n'));
        }
        EXPECT_EQ(seq->SeqName, f[2]);
        EXPECT_EQ(seq->SeqData().toUpper(), f[11]);
        // The row holds no data type; a sequence that starts with "MK" is taken for protein. New
        // data must keep to this: proteins start with "MK", nucleotide sequences do not.
        EXPECT_EQ(TSequenceFactory::GuessDataType(seq->SeqData()), f[11].startsWith("MK") ? 3 : 2);
        ++compared;
    }
    // Keeps the test from passing when the expected file yields few rows or none.
    EXPECT_GE(compared, 6);
}
