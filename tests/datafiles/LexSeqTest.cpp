// Reading native sequence files: sequential and interleaved layouts, the
// identical symbol, gene and domain commands, site labels, the count
// questions, the text that a sequence list writes, and damaged files.
#include "NativeTestSupport.h"

#include "ErrorMessageOf.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/Sequences.h"

#include <gtest/gtest.h>
#include <random>

namespace {

const QByteArray Dna = "#vexa\n!Title T;\n!Format datatype=dna;\n";

// Names and Sequences run in parallel, one entry per taxon. Sequences holds the finished rows:
// blocks joined, comments dropped and identical symbols replaced by the base they stand for.
struct TAcceptedCase
{
    const char *Name;
    QByteArray Text;
    QStringList Names;
    QList<QByteArray> Sequences;
};

// GoogleTest finds this by argument lookup and prints the short name in reports instead of the raw
// bytes of the struct.
void PrintTo(const TAcceptedCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class AcceptedSeqFiles : public ::testing::TestWithParam<TAcceptedCase>
{
};

TEST_P(AcceptedSeqFiles, GiveNamesAndSequences)
{
    const TAcceptedCase &c = GetParam();
    const auto outcome = ReadSeqText(c.Text);
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    const TLexSeq &reader = *outcome.Reader;
    // The loop indexes both lists of the case by taxon, so a wrong count has to end the test here.
    ASSERT_EQ(reader.NTaxa(), c.Names.size());
    EXPECT_EQ(reader.NSites(), c.Sequences.first().size());
    for (int i = 0; i < reader.NTaxa(); ++i) {
        EXPECT_EQ(reader.GetOtuName(i), c.Names[i]);
        EXPECT_EQ(reader.GetSequence(i), c.Sequences[i]) << "taxon " << i;
    }
}

// The identical symbol copies from the first row of the same block. In "interleaved", b has "A.T"
// under "ACG" and ".A" under "TT", which gives ACT and TA, joined to ACTTA. Names of later blocks
// match in any case, and the spelling of the first block is kept. "noFormatCommand" has no data
// type, so it can hold special symbols but no letters; "noDataType" among the refused cases shows
// the other side. Bases keep the case they have in the file.
const TAcceptedCase AcceptedTable[] = {
    {"shippedSingleSite",
     "#vexa\n!Title A single site for parsimony analysis;\n!Format \n  datatype=nucleotide\n  "
     "NTaxa=6 NSites=1;\n"
     "[ a comment\n over [nested] lines ]\n#1  C\n#2  T\n#3  T\n#4  T\n#5  A\n#6  A\n",
     {"1", "2", "3", "4", "5", "6"},
     {"C", "T", "T", "T", "A", "A"}},
    {"sequentialWithBlanksAndComments",
     Dna + "#a AC GT [x] AC\n  GT\n#b AC\"q\"GTACGA\n",
     {"a", "b"},
     {"ACGTACGT", "ACGTACGA"}},
    {"identicalSymbol",
     Dna + "#a ACGT\n#b .C.A\n#c ..G.\n",
     {"a", "b", "c"},
     {"ACGT", "ACGA", "ACGT"}},
    {"interleaved", Dna + "#a ACG\n#b A.T\n\n#a TT\n#b .A\n", {"a", "b"}, {"ACGTT", "ACTTA"}},
    {"interleavedNamesAnyCase",
     Dna + "#Alpha AC\n#Beta AG\n#ALPHA T\n#beta C\n",
     {"Alpha", "Beta"},
     {"ACT", "AGC"}},
    {"protein",
     "#vexa\n!Format datatype=protein identical=. indel=-;\n#a MKV*\n#b M.-X\n",
     {"a", "b"},
     {"MKV*", "MK-X"}},
    {"ownSymbols",
     "#vexa\n!Format datatype=dna indel=o missing=n identical=x;\n#a ACon\n#b xGxn\n",
     {"a", "b"},
     {"ACon", "AGon"}},
    {"ambiguityLetters",
     Dna + "#a ACGTUNRYKMSWBDHV\n#b acgtunrykmswbdhv\n",
     {"a", "b"},
     {"ACGTUNRYKMSWBDHV", "acgtunrykmswbdhv"}},
    {"geneFirst",
     "#vexa\n!Format datatype=dna;\n!Gene=psbAx;\n#a ACGT\n#b ACGA\n",
     {"a", "b"},
     {"ACGT", "ACGA"}},
    {"geneAfterLabel",
     Dna + "#a AC\n#b AG\n!Label +-;\n!Gene=g2;\n#a T\n#b C\n",
     {"a", "b"},
     {"ACT", "AGC"}},
    {"noFormatCommand",
     "#vexa\n!Title Only special symbols;\n#a --??\n#b ?-?-\n",
     {"a", "b"},
     {"--??", "?-?-"}},
};

INSTANTIATE_TEST_SUITE_P(NativeSeq, AcceptedSeqFiles, ::testing::ValuesIn(AcceptedTable),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

class RefusedSeqFiles : public ::testing::TestWithParam<TRefusedCase>
{
};

// The whole message is compared, so a case fails when the right refusal is reported for another
// line.
TEST_P(RefusedSeqFiles, WithMessageAndLine)
{
    const TRefusedCase &c = GetParam();
    const auto outcome = ReadSeqText(c.Text);
    EXPECT_FALSE(outcome.Ok);
    EXPECT_EQ(outcome.Message, c.Message);
}

const TRefusedCase RefusedTable[] = {
    {"unequalRows", Dna + "#a ACGT\n#b ACG\n",
     "Aligned sequences must be equal lengths. (in line 6)"},
    {"secondBlockOtherTaxon", Dna + "#a AC\n#b AC\n#b GT\n#a GT\n",
     "VEXA has detected two sequences with the same name, but the data does not appear to be in "
     "proper "
     "interleaved format.  Check for duplicate names. (in line 6)"},
    {"secondBlockOtherOrder", Dna + "#a AC\n#b AC\n#c AC\n#a GT\n#c GT\n#b GT\n",
     "Expecting Sequence b, but found c. (in line 8)"},
    {"lastBlockShort", Dna + "#a AC\n#b AC\n#c AC\n#a GT\n#b GT\n",
     "Expecting : 3, but found only : 2 sequences in the last block. (in line 9)"},
    {"groupConflict", Dna + "#a{G1} AC\n#b AC\n#a{G2} GT\n#b GT\n",
     "Conflicting Group designations [G1,G2 for Sequence a. (in line 6)"},
    {"identicalInFirstRow", Dna + "#a A.GT\n#b ACGT\n",
     "Cannot use identical symbol in the first sequence (in line 4)"},
    {"identicalInFirstRowOfSecondBlock", Dna + "#a AC\n#b .G\n#a .T\n#b GT\n",
     "Cannot use identical symbol in the first sequence (in line 6)"},
    {"missingIsNucleotide", "#vexa\n!Format datatype=dna missing=A;\n#a AC\n",
     "Invalid Property (in line 2)"},
    {"missingIsNucleotideLowerCase", "#vexa\n!Format datatype=dna missing=c;\n#a AC\n",
     "Invalid Property (in line 2)"},
    {"proteinGapIsResidue", "#vexa\n!Format datatype=protein indel=K;\n#a AC\n",
     "Invalid Property (in line 2)"},
    {"sameSymbols", "#vexa\n!Format datatype=dna indel=? ;\n#a AC\n",
     "Gap, missing, and Identical site symbols must be different. (in line 3)"},
    {"labelAfterLabel", Dna + "#a ACGT\n#b ACGT\n!Label ++--;\n!Label ++--;\n",
     "No sequence data in the current block, so Mark statement is invalid. (in line 7)"},
    {"labelAfterGene", Dna + "#a ACGT\n#b ACGT\n!Gene=g1;\n!Label ++--;\n",
     "No sequence data in the current block, so Mark statement is invalid. (in line 7)"},
    {"tooManyLabels", Dna + "#a ACGT\n#b ACGT\n!Label ++--+;\n",
     "Mark statements contains too many labels (in line 6)"},
    {"badLabel", Dna + "#a ACGT\n#b ACGT\n!Label +%--;\n", "Invalid site mark found. (in line 6)"},
    {"labelWithoutSemicolon", Dna + "#a ACGT\n#b ACGT\n!Label ++\n#a AC\n",
     "All mark statements must end with a semicolon (in line 7)"},
    {"geneWithoutSemicolon", Dna + "#a ACGT\n!Gene=g1\n#b ACGT\n",
     " all command statements should end with a semicolon. (in line 6)"},
    {"otherCommand", Dna + "#a ACGT\n!Note=x;\n",
     "All command statements in sequence data files must begin with gene, domain or mark keywords. "
     "(in line 5)"},
    {"strayWord", Dna + "stray\n#a ACGT\n", "Unexpected symbol : stray (in line 4)"},
    {"strayBetweenRows", Dna + "#a ACGT\n=\n#b ACGT\n", "Unexpected symbol : = (in line 5)"},
    {"noDataType", "#vexa\n!Title T;\n#a ACGT\n", "Invalid base found: A (in line 3)"},
    {"badBase", Dna + "#a ACGT\n#b ACXT\n", "Invalid base found: X (in line 5)"},
    {"proteinJ", "#vexa\n!Format datatype=protein;\n#a MJ\n", "Invalid base found: J (in line 3)"},
    {"propertyEnd", Dna + "!Domain=d property=end;\n#a AC\n", "Invalid Property (in line 4)"},
    {"datatypeDistance", "#vexa\n!Format datatype=distance;\n#a AC\n",
     "Invalid Property (in line 2)"},
    {"datatypeTree", "#vexa\n!Format datatype=tree;\n#a AC\n", "Invalid Property (in line 2)"},
    {"notus", "#vexa\n!Format notus=3;\n#a AC\n",
     "Invalid statement in the Format command. (in line 2)"},
    {"nloci", "#vexa\n!Format nloci=3;\n#a AC\n",
     "Invalid statement in the Format command. (in line 2)"},
    {"aligned", "#vexa\n!Format aligned=yes;\n#a AC\n",
     "Invalid statement in the Format command. (in line 2)"},
    {"codonStartOutOfRange", Dna + "!Domain=d property=coding codonstart=4;\n#a ACG\n",
     "Invalid Property (in line 4)"},
    {"domainWithoutEqualSign", Dna + "!Domain property=coding;\n#a ACG\n",
     "Equal sign expected (in line 4)"},
    {"noGeneName", "#vexa\n!Format datatype=dna;\n!Property=coding;\n#a ACG\n",
     "No Gene/Domain name given. (in line 3)"},
    {"symbolNotSpecial", "#vexa\n!Format datatype=dna identical=:;\n#a ACG\n",
     "Invalid Property (in line 2)"},
    {"noSequences", Dna, "No sequences found (in line 4)"},
    {"emptyRows", Dna + "#a\n#b\n", "All Sequences are of length zero (in line 6)"},
    {"labelInFirstBlockSplitsTaxa", Dna + "#a ACGT\n!Label ++--;\n#b ACGT\n",
     "Different blocks appear to have different number of sequences (in line 7)"},
};

INSTANTIATE_TEST_SUITE_P(NativeSeq, RefusedSeqFiles, ::testing::ValuesIn(RefusedTable),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST(NativeSeq, DefaultsWithoutFormatKeywords)
{
    // With no Format command the data type has to come from the caller. The setup runs after the
    // text is opened and before the header is read; without it the letters would be refused as
    // invalid bases.
    const auto outcome =
        ReadNativeText<TLexSeq>("#vexa\n!Title T;\n#a AC\n#b AG\n#c AT\n",
                                [](TLexSeq &AReader) { AReader.SetDataType(snNucleotide); });
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    const TLexSeq &r = *outcome.Reader;
    EXPECT_EQ(r.GapSym(), '-');
    EXPECT_EQ(r.MissingSym(), '?');
    EXPECT_EQ(r.IdenticalSym(), '.');
    EXPECT_EQ(r.DataFormat(), snBlockwise);
    EXPECT_EQ(r.NTaxa(), 3);
    EXPECT_EQ(r.NSites(), 2);
    EXPECT_FALSE(r.FormatSeen());
}

TEST(NativeSeq, FormatValuesAreRecorded)
{
    // RNA and Interleaved are other words for values the reader already has: they are recorded as
    // nucleotide and blockwise.
    const auto outcome =
        ReadSeqText("#vexa\n!Format DataType=RNA DataFormat=Interleaved CodeTable=Vertebrate_mito "
                    "Identical=X Missing=N Indel=O;\n#a ACGU\n#b xxxN\n");
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    const TLexSeq &r = *outcome.Reader;
    EXPECT_EQ(r.DataType(), snNucleotide);
    EXPECT_EQ(r.DataFormat(), snBlockwise);
    EXPECT_EQ(r.CodeTableName(), "Vertebrate_mito");
    // Symbols are kept in lower case.
    EXPECT_EQ(r.IdenticalSym(), 'x');
    EXPECT_EQ(r.MissingSym(), 'n');
    EXPECT_EQ(r.GapSym(), 'o');
    // The symbols match in any case, although they are stored in lower case. In "xxxN" the three x
    // copy A, C and G from the first row, and the missing symbol N stays as written.
    EXPECT_EQ(r.GetSequence(1), "ACGN");
}

TEST(NativeSeq, MissingSymbolCheckedOnlyAfterTheDataType)
{
    // "missing=A" before "datatype" is not tested against the nucleotide codes.
    const auto outcome = ReadSeqText("#vexa\n!Format missing=A datatype=dna;\n#a ACGT\n");
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    // The reverse order, datatype before missing, is refused in the case "missingIsNucleotide".
    EXPECT_EQ(outcome.Reader->MissingSym(), 'a');
}

TEST(NativeSeq, GenesDomainsAndLabels)
{
    // The blocks have 6, 3, 2 and 2 sites, so they start at sites 0, 6, 9 and 11. Each gene or
    // domain command applies to the blocks after it, and each label line to the block just before
    // it.
    const auto outcome = ReadSeqText("#vexa\n!Format datatype=dna;\n"
                                     "!Gene=psbAx;\n"
                                     "#a ACGTAC\n#b ACGTAA\n"
                                     "!Label ++__-a;\n"
                                     "!Domain=Data property=Coding CodonStart=2;\n"
                                     "#a GGG\n#b GGA\n"
                                     "!Domain=Tail property=intron;\n"
                                     "#a TT\n#b TA\n"
                                     "!Label 1_;\n"
                                     "!Domain=x property=domainend;\n"
                                     "#a CC\n#b CA\n");
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    const TLexSeq &r = *outcome.Reader;
    EXPECT_EQ(r.NSites(), 13);
    EXPECT_EQ(r.GetSequence(1), "ACGTAAGGATACA");
    // "domainend" closes the domain before it and opens none, so sites 11 and 12 belong to no
    // domain.
    ASSERT_EQ(r.GetNoOfDomains(), 3);
    const auto &d = r.Domains();
    // Sites under a gene but under no named domain get a domain called after the gene, with "
    // data" added.
    EXPECT_EQ(d[0].Name, "psbAx data");
    EXPECT_EQ(d[0].GeneName, "psbAx");
    EXPECT_EQ(d[0].FromSite, 0);
    // ToSite is the last site of the domain and not one past it.
    EXPECT_EQ(d[0].ToSite, 5);
    EXPECT_FALSE(d[0].IsCoding);
    EXPECT_EQ(d[1].Name, "Data");
    EXPECT_EQ(d[1].FromSite, 6);
    EXPECT_EQ(d[1].ToSite, 8);
    EXPECT_TRUE(d[1].IsCoding);
    // The file counts codon positions from 1, the reader from 0, so codonstart=2 becomes 1.
    EXPECT_EQ(d[1].CodonStart, 1);
    EXPECT_EQ(d[2].Name, "Tail");
    EXPECT_EQ(d[2].FromSite, 9);
    EXPECT_EQ(d[2].ToSite, 10);
    EXPECT_FALSE(d[2].IsCoding);
    // An underscore means no label and is left out. The mark "1" is the first of its own block,
    // which starts at site 9, so it is stored as 9. LabelChars runs parallel to this list.
    EXPECT_EQ(r.LabelSites(), (std::vector<int>{0, 1, 4, 5, 9}));
    EXPECT_EQ(r.LabelChars(), "++-a1");

    TLexSeq &reader = *outcome.Reader;
    const auto domains = reader.TakeDomains();
    const auto marks = reader.TakeSiteMarks();
    ASSERT_EQ(domains->NoOfDomains(), 3);
    ASSERT_EQ(marks->NoOfSites(), 13);
    // Compares pointers: a site must refer to the very object in the domain list, not to another
    // domain with equal fields. A later change made through the list is then seen from the sites
    // as well.
    EXPECT_EQ(marks->Items(0), domains->Items(0));
    EXPECT_EQ(marks->Items(5), domains->Items(0));
    EXPECT_EQ(marks->Items(6), domains->Items(1));
    EXPECT_EQ(marks->Items(10), domains->Items(2));
    EXPECT_EQ(marks->Items(11), nullptr); // after the domain end
    EXPECT_TRUE(domains->Items(1)->IsCoding);
    EXPECT_EQ(domains->Items(1)->CodonStart, 1);
    QString labels;
    for (int s = 0; s < 13; ++s)
        labels += marks->SiteLabel(s);
    // Unlabelled sites come back as underscores, so the string is the label lines of the file put
    // back on all 13 sites.
    EXPECT_EQ(labels, "++__-a___1___");
}

TEST(NativeSeq, WithoutDomainsOneDataDomainCoversAllSites)
{
    const auto outcome = ReadSeqText(Dna + "#a ACGT\n#b ACGA\n");
    ASSERT_TRUE(outcome.Ok);
    // The reader's own list stays empty. The domain that covers everything appears when the
    // domains are asked for through SiteDomains or taken.
    EXPECT_EQ(outcome.Reader->GetNoOfDomains(), 0);
    const auto domains = outcome.Reader->SiteDomains();
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_EQ(domains[0].Name, "Data");
    EXPECT_EQ(domains[0].FromSite, 0);
    EXPECT_EQ(domains[0].ToSite, 3);
    // Here the marks are taken before the domains, the other way round from the test above. The
    // pointers must agree in both orders.
    const auto marks = outcome.Reader->TakeSiteMarks();
    const auto list = outcome.Reader->TakeDomains();
    ASSERT_EQ(list->NoOfDomains(), 1);
    EXPECT_EQ(list->Items(0)->Name, "Data");
    EXPECT_EQ(marks->Items(0), list->Items(0));
    EXPECT_EQ(marks->Items(3), list->Items(0));
    EXPECT_EQ(marks->NoOfLabelledSites(), 0);
}

TEST(NativeSeq, CountQuestionsDecideWhetherToGoOn)
{
    // Both counts are wrong: five sites are declared where four are found, and three taxa where
    // two are found.
    const QByteArray text = "#vexa\n!Format datatype=dna NSites=5 NTaxa=3;\n#a ACGT\n#b ACGA\n";
    for (const bool answer : {false, true}) {
        // Declared before the outcome, so it is destroyed later. The callback holds a reference to
        // it and is handed to the reader that the outcome owns.
        QStringList asked;
        const auto outcome = ReadNativeText<TLexSeq>(text, [&](TLexSeq &AReader) {
            // The callback takes the place of a dialog: it records the question and gives the
            // fixed answer of this round.
            AReader.SetAskYesNo([&](const QString &, const QString &AMessage) {
                asked << AMessage;
                return answer;
            });
        });
        if (!answer) {
            EXPECT_EQ(outcome.Message,
                      "The specified number of sites in the format statement (5) does not match "
                      "the number of sites found by VEXA (4). (in line 5)");
            // The sites are asked about first, and a "no" ends the reading, so the question about
            // the sequences never comes up.
            ASSERT_EQ(asked.size(), 1);
            EXPECT_TRUE(
                asked[0].endsWith("(4).  Ignore the difference and proceed with what VEXA read?"));
            continue;
        }
        ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(
            asked[1],
            "The specified number of sequences in the format statement (3) does not match the "
            "number of sequences found by VEXA (2).  Ignore the difference and proceed with what "
            "VEXA read?");
        // After two times "yes" the counts found in the file replace the declared ones.
        EXPECT_EQ(outcome.Reader->NSites(), 4);
        EXPECT_EQ(outcome.Reader->NTaxa(), 2);
    }
    // Without anyone to ask, a wrong count is refused.
    EXPECT_FALSE(ReadSeqText(text).Ok);
}

TEST(NativeSeq, SequenceIndexOutsideTheTaxa)
{
    const auto outcome = ReadSeqText(Dna + "#a ACGT\n#b ACGA\n");
    ASSERT_TRUE(outcome.Ok);
    // The index is checked at both ends: 2 is one past the last of two taxa, and -1 must not reach
    // the stored rows either.
    EXPECT_EQ(ErrorMessageOf([&] { outcome.Reader->GetSequence(2); }), "Index overrun in TLexSeq.");
    EXPECT_EQ(ErrorMessageOf([&] { outcome.Reader->GetSequence(-1); }),
              "Index overrun in TLexSeq.");
    EXPECT_EQ(ErrorMessageOf([&] { outcome.Reader->GetOtuName(2); }),
              "List Index Error (in line 6)");
}

TEST(NativeSeq, LongNamesAreCut)
{
    // Longer than the 1024 characters that are kept. The rest is dropped without an error, and the
    // sequence after the name must still be read.
    const QByteArray name(1500, 'n');
    const auto outcome = ReadSeqText(Dna + "#" + name + " ACGT\n");
    ASSERT_TRUE(outcome.Ok);
    EXPECT_EQ(outcome.Reader->GetOtuName(0).size(), 1024);
}

// What a sequence list writes in the native format reads back to the same
// names and sequences.
TEST(NativeSeq, SequenceListTextReadsBack)
{
    // A fixed seed, so each run writes the same sequences.
    std::mt19937 random(11);
    const char bases[] = "ACGT-N";
    for (const bool nucleotide : {true, false}) {
        TSequenceList list;
        list.IsNuc = list.IsCoding = nucleotide;
        list.Title = nucleotide ? "Simulated DNA" : "Simulated protein";
        for (int t = 0; t < 7; ++t) {
            auto seq = std::make_unique<TSequence>();
            // The name contains blanks, so writer and reader must agree on how a blank inside a
            // name is carried through the file.
            seq->SeqName = QStringLiteral("Taxon number %1").arg(t);
            QString text;
            // The remainders 6 and 22 are the numbers of letters in the two strings and keep the
            // index off the closing zero. Both sets include the gap and an ambiguous letter.
            // Change a string and its remainder together.
            for (int s = 0; s < 237; ++s)
                text += nucleotide ? QChar(bases[random() % 6])
                                   : QChar("ACDEFGHIKLMNPQRSTVWY-X"[random() % 22]);
            seq->SetSeqData(text);
            list.Add(std::move(seq));
        }
        // Set up by hand because the text enters through OpenStrings; ReadNativeText uses
        // OpenText.
        TLexSeq r;
        r.SetKeywordsFile(QString::fromLatin1(ShippedKeywordsPath()));
        // The symbols passed here are the reader's defaults, so the text reads back even where it
        // relies on them. The sequences must not contain the identical symbol itself, as reading
        // would replace it.
        r.OpenStrings(list.ToNativeFormat("written by the list", '-', '.', '?'));
        ASSERT_NO_THROW(r.ReadHeader());
        ASSERT_NO_THROW(r.ReadSeqData());
        // Text that does not come from a file is listed with "none" as its file name.
        EXPECT_EQ(r.Info().first(), "Filename=none");
        EXPECT_EQ(r.Title(), list.Title);
        EXPECT_EQ(r.Description(), "- written by the list");
        EXPECT_EQ(r.DataType(), nucleotide ? snNucleotide : snProtein);
        // Checked before the loop, which asks the reader for each taxon of the list.
        ASSERT_EQ(r.NTaxa(), list.Count());
        for (int t = 0; t < list.Count(); ++t) {
            EXPECT_EQ(r.GetOtuName(t), list.Items(t)->SeqName);
            EXPECT_EQ(QString::fromLatin1(r.GetSequence(t)), list.Items(t)->SeqData());
        }
    }
}

// Damaged copies of valid files: every one either reads or is refused with
// an EVexaError; nothing crashes or reads past the end (the sanitizer builds
// and valgrind runs of this test show the latter).
TEST(NativeSeq, RandomlyDamagedFilesReadOrAreRefused)
{
    // Between them the two sources use genes, domains, labels, groups, quoted text, comments, the
    // identical symbol and both data types. A damaged byte can thus hit many branches of the
    // reader. Neither declares counts, so a lost row or site is not refused for that reason alone.
    const QByteArray valid[] = {
        Dna + "!Gene=g1;\n#a{G1|S|P} ACGTAC\n#b .C.A..\n!Label ++__-a;\n!Domain=d property=coding "
              "codonstart=1;\n"
              "#a GG[c]G\n#b \"q\"GGA\n",
        "#vexa\n!Title Old;\n!Description some text;\n!Format datatype=protein identical=. "
        "indel=-;\n"
        "#x MKV*\n#y M.-X\n#z MK--\n",
    };
    // The length is given because the last byte is a zero, which would otherwise end the array
    // early. When a character is added, the number has to grow with it.
    const QByteArray alphabet("#!;=[]{}\"|._-?ACGTZ0 \n\r\x01\xff\0", 26);
    // Each source gives 1500 copies. One that reads must still be aligned, every row as long as
    // NSites, with one name per taxon. The helper also demands that some copies read and some are
    // refused, so the test cannot pass by seeing one outcome alone.
    ExpectDamagedCopiesReadOrRefused<TLexSeq>(
        {std::begin(valid), std::end(valid)}, alphabet, 20261215, 1500, ReadSeqText,
        [](const TLexSeq &AReader) {
            for (int t = 0; t < AReader.NTaxa(); ++t)
                if (AReader.GetSequence(t).size() != AReader.NSites())
                    return false;
            return AReader.NoOfOtuNames() == AReader.NTaxa();
        });
}

TEST(NativeSeq, TruncatedAndBinaryFilesAreRefused)
{
    const QByteArray whole = Dna + "#a ACGT\n#b ACGA\n";
    // The header is 38 bytes long, so each of these cuts ends inside it, the longest after
    // "datatype=d". None reaches a sequence row, and none may be accepted.
    for (int length = 0; length < 35; ++length)
        EXPECT_FALSE(ReadSeqText(whole.left(length)).Ok) << length;
    QByteArray binary;
    std::mt19937 random(3);
    // Covers all byte values, including zero and those above 127.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>(random() % 256);
    // The message stays empty when a text reads, so a non-empty one means that it was refused with
    // an EVexaError.
    EXPECT_EQ(ReadSeqText(binary).Message.isEmpty(), false);
    EXPECT_EQ(ReadSeqText("\x89PNG\r\n\x1a\n").Message,
              "Symbol Expected: a VEXA data file begins with #vexa (in line 1)");
}

} // namespace
