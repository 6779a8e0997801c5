/*
 * Checks how replies of the mutation service become data, from raw text to the texts a user sees.
 * Gene searches arrive as XML and fill a list of entries, while predictions arrive as
 * comma-separated lines that are split, typed and then read by position into a record. Broken or
 * foreign replies must be told apart from empty ones and must leave earlier results alone. The
 * last test covers the display formats, including how missing numbers are recognised.
 */
#include "mutation/Ruxo.h"

#include "ErrorMessageOf.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Loads into a fresh result, for replies that are expected to be valid. Tests of refused replies
// call LoadFromXml on their own object, because they also check what it holds afterwards.
TRuxoSearchResult ReadSearch(const QByteArray &AXml)
{
    TRuxoSearchResult result;
    result.LoadFromXml(AXml);
    return result;
}

TEST(SearchReply, ResultsInDocumentOrderWithNamesInAnyCase)
{
    // Only results directly below the root, or inside another result, become entries: the one
    // within "other" is left out, and so is the gene name outside any result. Element names match
    // in any letter case, and the name of the root does not matter.
    const TRuxoSearchResult r = ReadSearch(
        "<?xml version=\"1.0\"?><reply>"
        "<gene_name>outside</gene_name>"
        "<result><gene_name>TP53</gene_name><nmid>NM_000546</nmid><npid>NP_000537</npid>"
        "<product>tumor &amp; antigen</product><gene_name>TP53b</gene_name></result>"
        "<error>nothing found elsewhere</error>"
        "<RESULT><Gene_Name>BRCA1</Gene_Name><npid/><PRODUCT><b>bold</b>text</PRODUCT></RESULT>"
        "<other><result><gene_name>hidden</gene_name></result></other>"
        "</reply>");
    ASSERT_EQ(r.numResults(), 2);
    EXPECT_EQ(r.Items(0)->GeneName, "TP53b") << "a repeated field overwrites";
    EXPECT_EQ(r.Items(0)->Nmid, "NM_000546");
    EXPECT_EQ(r.Items(0)->Npid, "NP_000537");
    EXPECT_EQ(r.Items(0)->Product, "tumor & antigen");
    EXPECT_EQ(r.Items(1)->GeneName, "BRCA1");
    EXPECT_TRUE(r.Items(1)->Npid.isEmpty());
    EXPECT_TRUE(r.Items(1)->Product.isEmpty()) << "the first child is an element, not text";
    // An index outside the list gives a null pointer on either side, so a caller can test the
    // pointer instead of the range.
    EXPECT_EQ(r.Items(2), nullptr);
    EXPECT_EQ(r.Items(-1), nullptr);
    const auto copy = TGeneEntry::CreateCopy(*r.Items(0));
    EXPECT_EQ(copy->Product, "tumor & antigen");
}

// The object starts with one entry and must still have exactly one after each refused reply. The
// third text matters most: it holds a complete result before the fault, so entries may join the
// list only once the whole document has been read.
TEST(SearchReply, NotXmlIsRefusedAndAddsNothing)
{
    TRuxoSearchResult r;
    r.LoadFromXml("<a><result><gene_name>A</gene_name></result></a>");
    // The last text is built from nested entities, each repeating the one before ten times. Its
    // few hundred characters stand for 10 x 10 x 10 x 10 x 10 = 100000, and the reply is refused
    // as a whole instead of being expanded into a gene name.
    const char *bad[] = {
        "<html><body>Service temporarily unavailable</body>",
        "",
        "<a><result><gene_name>B</gene_name></result></a><trailing/>",
        "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">"
        "<!ENTITY z \"&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;\"><!ENTITY w "
        "\"&z;&z;&z;&z;&z;&z;&z;&z;&z;&z;\">"
        "<!ENTITY v "
        "\"&w;&w;&w;&w;&w;&w;&w;&w;&w;&w;\">]><a><result><gene_name>&v;</gene_name></result></a>",
    };
    for (const char *text : bad) {
        EXPECT_TRUE(ErrorMessageOf([&] {
                        r.LoadFromXml(text);
                    }).startsWith("The gene search reply is not valid XML"))
            << text;
        EXPECT_EQ(r.numResults(), 1) << text;
    }
    // A well-formed error page of a web server is no empty result.
    EXPECT_EQ(ErrorMessageOf([&] {
                  // This page parses as XML, so validity alone would report a search with no hits.
                  // The root name, matched in any letter case, gives it away, and the title and
                  // body texts are joined into the message.
                  r.LoadFromXml(
                      "<!DOCTYPE html><HTML><head><title>500 Internal Server Error"
                      "</title></head><body><h1>Internal Server Error</h1></body></HTML>");
              }),
              "The mutation database service did not answer with search results; it sent a web "
              "page instead: \"500 Internal Server Error Internal Server Error\"");
    EXPECT_EQ(r.numResults(), 1);
    QTemporaryDir dir;
    EXPECT_TRUE(ErrorMessageOf([&] {
                    r.LoadFromXmlFile(dir.filePath("missing.xml"));
                }).startsWith("Unable to open"));
}

TEST(SearchReply, DeeplyNestedResultsAreReadWithoutExhaustingTheStack)
{
    // Each nested result is an entry; fields after an inner result belong
    // to the outer one again.
    const int depth = 200000;
    // Entries are numbered in the order their tags open, so 0 is the outermost and depth - 1 the
    // innermost. All but one result are closed before "outer" is written, which therefore has to
    // reach entry 0, while entry 1 gets no name.
    QByteArray xml = "<reply>";
    for (int i = 0; i < depth; ++i)
        xml += "<result>";
    xml += "<gene_name>inner</gene_name>";
    for (int i = 0; i < depth - 1; ++i)
        xml += "</result>";
    xml += "<gene_name>outer</gene_name></result></reply>";
    const TRuxoSearchResult r = ReadSearch(xml);
    ASSERT_EQ(r.numResults(), depth);
    EXPECT_EQ(r.Items(0)->GeneName, "outer");
    EXPECT_EQ(r.Items(depth - 1)->GeneName, "inner");
    EXPECT_TRUE(r.Items(1)->GeneName.isEmpty());
    // Cut short, it is refused like any other broken reply.
    TRuxoSearchResult cut;
    // Half of the roughly 3.4 million bytes ends among the closing tags: all 200000 results are
    // open and about 11111 are closed again. Even the finished ones must not be kept.
    EXPECT_TRUE(ErrorMessageOf([&] {
                    cut.LoadFromXml(xml.left(xml.size() / 2));
                }).startsWith("The gene search reply is not valid XML"));
    EXPECT_EQ(cut.numResults(), 0);
}

// Blanks around a value are dropped, but those inside it or within quotes stay, and a doubled
// quote inside quotes stands for one. Empty values keep their place, also after a final comma,
// because the record reads by position; only a blank line gives no values at all.
TEST(PredictionReply, ValuesAreSplitAtCommasOnly)
{
    struct TCase
    {
        const char *Line;
        QStringList Values;
    } cases[] = {
        {"a, b ,c", {"a", "b", "c"}},
        {"tp53 dna,x", {"tp53 dna", "x"}}, // a blank inside a value does not split it
        {"\"c, d\",,\"e\"\"f\" , g", {"c, d", "", "e\"f", "g"}},
        {"  \t", {}},
        {"a,", {"a", ""}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SplitReplyLine(QString::fromLatin1(c.Line)), c.Values) << c.Line;
}

// The first type that fits wins. "007" becomes the integer 7, and 2147483648 is one more than a
// 32-bit integer can hold, so it becomes a floating-point number. "inf" stays text, though many
// number parsers accept it.
TEST(PredictionReply, ValuesAreTypedIntegerThenNumberThenText)
{
    const std::vector<TReplyValue> v =
        ParseReplyFields({"12", "007", "-3", "1.50", "1e3", "NA", "", "2147483648", "inf"});
    const int kinds[] = {QMetaType::Int,     QMetaType::Int,    QMetaType::Int,
                         QMetaType::Double,  QMetaType::Double, QMetaType::QString,
                         QMetaType::QString, QMetaType::Double, QMetaType::QString};
    ASSERT_EQ(v.size(), std::size(kinds));
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].typeId(), kinds[i]) << i;
}

// One line of 45 values as the service sends it; the positions are the record's.
const char *const Line =
    "chr17,7579472,x,y,rs1042522,+,NM_000546,215,C,G,NP_000537,72,R,P,u,v,0.125,w,z,"
    "1.5e3,Neutral,0.25,1.23e-05,Benign,0.5,q,Tolerated,0.75,a,b,c,12.5,d,e,f,g,h,i,j,98,-2,"
    "\"Benign, likely\",benign,tolerated,extra";

TEST(MutationDiagnosis, FieldsComeFromTheirPositions)
{
    // Nearly every checked value is different, so a field read from a neighbouring position shows
    // up. The 45th value lies past the last position read and must do no harm.
    const TMutationDiagnosis d(ParseReplyFields(SplitReplyLine(QString::fromLatin1(Line))));
    EXPECT_EQ(d.Chromosome, "chr17");
    EXPECT_EQ(d.ChromosomePosition, 7579472);
    EXPECT_EQ(d.RsId, "rs1042522");
    EXPECT_EQ(d.Strand, "+");
    EXPECT_EQ(d.MrnaAccession, "NM_000546");
    EXPECT_EQ(d.NucleotidePosition, 215);
    EXPECT_EQ(d.WildNucleotide, "C");
    EXPECT_EQ(d.MutantNucleotide, "G");
    EXPECT_EQ(d.PeptideId, "NP_000537");
    EXPECT_EQ(d.AaPosition, 72);
    // The order turns round here: the nucleotides come as wild, then mutant, but the amino acids
    // as mutant, then reference.
    EXPECT_EQ(d.MutantAA, "R");
    EXPECT_EQ(d.ReferenceAA, "P");
    EXPECT_DOUBLE_EQ(d.SubstitutionRate, 0.125);
    EXPECT_DOUBLE_EQ(d.PositionTimeSpan, 1500.0);
    EXPECT_EQ(d.RuxoPrediction, "Neutral");
    EXPECT_DOUBLE_EQ(d.RuxoImpact, 0.25);
    EXPECT_DOUBLE_EQ(d.RuxoPValue, 1.23e-05);
    EXPECT_EQ(d.PolyPhen2Balanced, "Benign");
    EXPECT_DOUBLE_EQ(d.PolyPhen2Impact, 0.5);
    EXPECT_EQ(d.SiftBalanced, "Tolerated");
    EXPECT_DOUBLE_EQ(d.SiftImpact, 0.75);
    EXPECT_DOUBLE_EQ(d.MutationTimeSpan, 12.5);
    // "98" is typed as an integer by the parser, yet the field is a floating-point number, so the
    // record has to accept either type.
    EXPECT_DOUBLE_EQ(d.GranthamDistance, 98.0);
    EXPECT_DOUBLE_EQ(d.Blosum62, -2.0);
    EXPECT_EQ(d.Consensus, "Benign, likely");
    EXPECT_EQ(d.PolyPhen2Original, "benign");
    EXPECT_EQ(d.SiftOriginal, "tolerated");
}

TEST(MutationDiagnosis, MissingAndNumericValues)
{
    // Each edit gives a field a value of a type it does not expect. A position sent as "12345.0"
    // must still become the count 12345. Accessions that look like numbers were already typed, so
    // "007" returns as "7" and "1.50" as "1.5".
    QStringList fields = SplitReplyLine(QString::fromLatin1(Line));
    fields[22] = "NA";
    fields[1] = "12345.0";
    fields[6] = "007";
    fields[10] = "1.50";
    const TMutationDiagnosis d(ParseReplyFields(fields));
    EXPECT_EQ(d.RuxoPValue, MissingValue);
    EXPECT_EQ(FormatPValue(d.RuxoPValue), "NA");
    EXPECT_EQ(d.ChromosomePosition, 12345);
    EXPECT_EQ(d.MrnaAccession, "7") << "numbers keep their standard text";
    EXPECT_EQ(d.PeptideId, "1.5");

    // A short line reads no further than it goes: the rest is missing.
    const TMutationDiagnosis shortLine(ParseReplyFields({"NA", "NA", "x"}));
    EXPECT_EQ(shortLine.Chromosome, "NA");
    EXPECT_EQ(shortLine.ChromosomePosition, MissingCount);
    EXPECT_EQ(shortLine.Blosum62, MissingValue);
    EXPECT_TRUE(shortLine.SiftOriginal.isEmpty());
}

// A usable reply starts with a lower-case "chr" or with "NA"; "Chr1" is refused, so letter case
// counts. For a server error the first line is replaced by a message for the user, built from the
// upper-cased text after the first quote. Other refused replies keep their line.
TEST(PredictionReply, UsableRepliesAndServerErrors)
{
    struct TCase
    {
        QStringList Reply;
        bool Usable;
        QString FirstLine;
    } cases[] = {
        {{"chr17,1,2"}, true, "chr17,1,2"},
        {{"NA,NA"}, true, "NA,NA"},
        {{"Chr1,5"}, false, "Chr1,5"},
        {{"<html>busy</html>"}, false, "<html>busy</html>"},
        {{""}, false, ""},
        {{}, false, QString()},
        {{"  Error \"Invalid coordinates\" in line 3"},
         false,
         "Oops! The Vexa-MD server returned an error message instead of results: INVALID "
         "COORDINATES\" IN LINE 3"},
        {{"ERROR: no quote here"},
         false,
         "Oops! The Vexa-MD server returned an error message instead of results: ROR: NO QUOTE "
         "HERE"},
    };
    // The cases are taken by non-const reference because the check may rewrite the reply it is
    // given. An empty reply has no first line to compare, and asking for one would be invalid.
    for (TCase &c : cases) {
        SCOPED_TRACE(c.FirstLine.toStdString());
        EXPECT_EQ(CheckPredictionReply(c.Reply), c.Usable);
        if (!c.Reply.isEmpty()) {
            EXPECT_EQ(c.Reply.first(), c.FirstLine);
        }
    }
}

TEST(DisplayTexts, MissingShowsNaAndNumbersTheirFormats)
{
    EXPECT_EQ(FormatPValue(1.23e-5), "1.23E-005");
    EXPECT_EQ(FormatPValue(456.0), "4.56E+002");
    // 0.125 lies exactly halfway between 0.12 and 0.13 and is rounded up, where a plain printf
    // would give 0.12. The p-value's exponent has three digits at least.
    EXPECT_EQ(FormatScore(0.125, 2), "0.13");
    EXPECT_EQ(FormatScore(3.0, 0), "3");
    EXPECT_EQ(FormatCount(42), "42");
    // Near 1e8 single-precision numbers lie 8 apart, so -99999999.4 becomes -1e8 when stored that
    // way and has to count as missing. -99999980 rounds to a different number and is an ordinary
    // value.
    for (double missing : {MissingValue, -1.0e8, -99999999.4})
        for (int decimals : {0, 2, 5})
            EXPECT_EQ(FormatScore(missing, decimals), "NA") << missing;
    EXPECT_EQ(FormatCount(MissingCount), "NA");
    EXPECT_FALSE(IsMissingValue(-99999980.0)) << "another single-precision number";
    EXPECT_FALSE(IsMissingValue(0.0));
}

} // namespace
