/*
 * Checks the residue code functions, the grouping and parsimony helpers, the residue colours and
 * the genetic code tables against written-out expectations. The cases mostly sit in local tables,
 * and a loop feeds them to the functions with a trace, so that a failure names its row.
 * Nucleotides are coded as sums of bits, A = 1, T = 2, C = 4 and G = 8, and amino acids as one bit
 * per position in AminoAcidLetters. The genetic code checks take their expected tables from a data
 * file through ReadExpectedCodes and create a ScopedConfigFolder before they ask for a table.
 */
#include "foundation/ResidueCodes.h"
#include "ScopedConfigFolder.h"
#include "foundation/CodeTables.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueColors.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

struct ExpectedCode
{
    QString Name;
    int NcbiId;
    QString Table;
};

// The NCBI tables as Biopython gives them (tests/data/geneticcodes).
std::vector<ExpectedCode> ReadExpectedCodes()
{
    std::vector<ExpectedCode> codes;
    QFile f(VEXA_TEST_DATA_DIR "/geneticcodes/codetables_expected.txt");
    // EXPECT records a failed open but lets the function go on, so a missing file gives an empty
    // vector. The size assertion in FileHoldsEveryNcbiCodeInOrder then stops that test before it
    // indexes the vector.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.isEmpty())
            continue;
        // A line has the form name=number=table. Neither the name nor the table may contain an
        // equals sign, and the three fields must be there because the parts are indexed without a
        // check. toInt gives 0 for text that is not a number.
        const QStringList parts = line.split('=');
        codes.push_back({parts[0], parts[1].toInt(), parts[2]});
    }
    return codes;
}

} // namespace

TEST(ResidueCodes, NucleotideLettersAndCodes)
{
    struct Case
    {
        char letter;
        int index;
        int bits;
    };
    // The index is 0 to 3 for a certain base and 4 for the rest, while bits is the set of bases a
    // letter may stand for. H, for example, is A, T or C: 1 + 2 + 4 = 7. N, X, the gap, ? and E
    // share 255.
    const Case cases[] = {
        {'A', 0, 1},   {'t', 1, 2},   {'u', 1, 2},   {'U', 1, 2},  {'C', 2, 4},   {'g', 3, 8},
        {'W', 4, 3},   {'M', 4, 5},   {'Y', 4, 6},   {'H', 4, 7},  {'R', 4, 9},   {'K', 4, 10},
        {'D', 4, 11},  {'S', 4, 12},  {'V', 4, 13},  {'b', 4, 14}, {'N', 4, 255}, {'X', 4, 255},
        {'-', 4, 255}, {'?', 4, 255}, {'E', 4, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(NucleotideCharToCode(QLatin1Char(c.letter)), c.index);
        EXPECT_EQ(NucleotideCharToBitCode(QLatin1Char(c.letter)), c.bits);
        EXPECT_EQ(IsUnambiguousNucleotide(QLatin1Char(c.letter)), c.index < 4);
    }
    // Every ambiguity letter reads back from its code.
    for (const char *p = NucleotideLetters; *p; ++p)
        if (*p != 'U') {
            // U is left out because it shares code 2 with T, and a code can read back as one
            // letter only.
            EXPECT_EQ(NucleotideCodeToChar(NucleotideCharToBitCode(QLatin1Char(*p))),
                      QLatin1Char(*p))
                << *p;
        }
    // N does not make the round trip: the letter gives 255, which reads back as X, while N is what
    // the full set 1 + 2 + 4 + 8 = 15 gives. An empty set and 16, the first value above the four
    // base bits, have no letter.
    EXPECT_EQ(NucleotideCodeToChar(255), 'X');
    EXPECT_EQ(NucleotideCodeToChar(15), 'N');
    EXPECT_EQ(NucleotideCodeToChar(0), '?');
    EXPECT_EQ(NucleotideCodeToChar(16), '?');
    // The loop covers the whole byte range because 16, 32, 64 and 128 also have a single bit set
    // and must still not count as a base.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(IsSingleBaseCode(code), code == 1 || code == 2 || code == 4 || code == 8) << code;
}

TEST(ResidueCodes, NucleotideCodeTexts)
{
    // Letters come out in bit order A, T, C, G, so 11 = 1 + 2 + 8 gives ATG. 254 shows that bits
    // above the lowest four are dropped, as the rest is 2 + 4 + 8, but 255 gives ?. An empty set
    // gives an empty text here, unlike the ? of NucleotideCodeToChar.
    const std::pair<int, const char *> cases[] = {{0, ""},    {1, "A"},     {11, "ATG"},
                                                  {12, "CG"}, {15, "ATCG"}, {254, "TCG"},
                                                  {255, "?"}, {1000, "?"}};
    for (const auto &[code, text] : cases)
        EXPECT_EQ(NucleotideCodeToString(code), text) << code;
}

TEST(ResidueCodes, AminoAcidLettersAndCodes)
{
    // The loop index is the expected code, which ties the codes to the order of AminoAcidLetters;
    // a reordered string would need new codes. Both cases of a letter give the same code, and the
    // way back gives upper case.
    for (int i = 0; i < 20; ++i) {
        const QChar upper = QLatin1Char(AminoAcidLetters[i]);
        const QChar lower = upper.toLower();
        EXPECT_EQ(AminoAcidCharToCode(upper), i);
        EXPECT_EQ(AminoAcidCharToCode(lower), i);
        EXPECT_EQ(AminoAcidCharToBitCode(lower), 1 << i);
        EXPECT_EQ(AminoAcidCodeToChar(1 << i), upper);
        EXPECT_EQ(AminoAcidCodeToString(1 << i), QString(upper));
        EXPECT_TRUE(IsUnambiguousAminoAcid(lower));
    }
    struct Case
    {
        char letter;
        int index;
        int bits;
    };
    // B and Z are sets of two residues: 2052 is 1 << 2 plus 1 << 11, and 8200 is 1 << 3 plus 1 <<
    // 13. The other letters share 268435455, which has the twenty residue bits set and eight more
    // above them.
    const Case cases[] = {{'B', 20, 2052},      {'z', 20, 8200},      {'X', 20, 268435455},
                          {'J', 20, 268435455}, {'O', 20, 268435455}, {'U', 20, 268435455},
                          {'*', 20, 268435455}, {'-', 20, 268435455}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(AminoAcidCharToCode(QLatin1Char(c.letter)), c.index);
        EXPECT_EQ(AminoAcidCharToBitCode(QLatin1Char(c.letter)), c.bits);
        EXPECT_FALSE(IsUnambiguousAminoAcid(QLatin1Char(c.letter)));
    }
    EXPECT_EQ(AminoAcidCodeToChar(2052), 'B');
    EXPECT_EQ(AminoAcidCodeToChar(8200), 'Z');
    // The set of the twenty residue bits reads as X, but the code that the letter X itself gives
    // reads as ?, so X is lost in a round trip. 3 is a set of two residues that has no letter of
    // its own.
    EXPECT_EQ(AminoAcidCodeToChar(0xFFFFF), 'X');
    EXPECT_EQ(AminoAcidCodeToChar(268435455), '?');
    EXPECT_EQ(AminoAcidCodeToChar(3), '?');
    EXPECT_EQ(AminoAcidCodeToString(2052), "DN");
    EXPECT_EQ(AminoAcidCodeToString(0xFFFFF), AminoAcidLetters);
    EXPECT_EQ(AminoAcidCodeToString(268435455), "?");
}

TEST(ResidueCodes, ThreeLetterNamesAndLabelCharacters)
{
    // Unlike AminoAcidCharToCode, this lookup does not accept lower case: a gives ***, just as B
    // and the stop sign do.
    const std::pair<char, const char *> names[] = {
        {'A', "Ala"}, {'R', "Arg"}, {'N', "Asn"}, {'D', "Asp"}, {'C', "Cys"}, {'Q', "Gln"},
        {'E', "Glu"}, {'G', "Gly"}, {'H', "His"}, {'I', "Ile"}, {'L', "Leu"}, {'K', "Lys"},
        {'M', "Met"}, {'F', "Phe"}, {'P', "Pro"}, {'S', "Ser"}, {'T', "Thr"}, {'W', "Trp"},
        {'Y', "Tyr"}, {'V', "Val"}, {'a', "***"}, {'B', "***"}, {'*', "***"}};
    for (const auto &[letter, name] : names)
        EXPECT_EQ(AminoAcidThreeLetterCode(QLatin1Char(letter)), name) << letter;

    const QString valid = "*+-0123456789_ABCXYZabcxyz";
    const QString invalid = " .,;?!#()[]{}'\"/\\|=@~\t";
    for (QChar c : valid)
        EXPECT_TRUE(IsValidLabelChar(c)) << c.toLatin1();
    for (QChar c : invalid)
        EXPECT_FALSE(IsValidLabelChar(c)) << c.toLatin1();
}

TEST(ResidueCodes, ResidueGroupTables)
{
    struct Case
    {
        const char *groups;
        char defaultLetter;
        const char *letters;
        const char *mapped;
    };
    // A residue maps to the first letter of its group, in upper case, so G in (AG|CT) gives A. A
    // residue outside the groups gets the default letter, which is what happens to U, since it is
    // not taken for T here. A gap stays a gap.
    const Case cases[] = {
        {"(AG|CT)", 'N', "AGCTUN-", "AACCNN-"},
        {"ignored(ag|ct)", 'N', "agct", "AACC"},
        {"(AG|CT)(AC)", 'N', "AGCT", "AACC"}, // the text ends at the first ")"
        {"(AG|GC|C1T)", 'N', "AGCT", "AAGC"}, // a letter keeps its first group; digits skipped
        {"(AVLIMC|FWYH|STNQ|KR|DE|GP)", 'X', "MWQRDPBX", "AFSKDGXX"},
        {"(AG|CT", 'N', "GT", "AC"}, // an unclosed group runs to the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.groups);
        TResidueGroupTable table;
        BuildResidueGroupTable(c.groups, table, QLatin1Char(c.defaultLetter));
        // letters and mapped must have the same length, because the loop ends with letters and
        // reads mapped at the same index.
        for (int i = 0; c.letters[i]; ++i)
            EXPECT_EQ(MapResidueByGroup(QLatin1Char(c.letters[i]), table), QLatin1Char(c.mapped[i]))
                << i;
    }
}

TEST(ResidueCodes, ParsimonyInformativeSites)
{
    struct Case
    {
        const char *site;
        bool nucleotide;
        bool informative;
        int minChanges;
    };
    // A site is informative when at least two residues occur at least twice. minChanges is then 0,
    // and otherwise the number of different residues less one: AAAGT holds A, G and T, which gives
    // 2. An empty site gives 0, not -1.
    const Case cases[] = {
        {"AAGGT", true, true, 0},
        {"AAAGT", true, false, 2},
        {"AGT", true, false, 2},
        {"aagg", true, true, 0},
        {"AAAA", true, false, 0},
        {"AA--GGNNR", true, true, 0}, // gaps and ambiguity letters are not counted
        {"A-NRYG", true, false, 1},
        {"TTUUA", true, false, 1}, // T and U are one base
        {"TUCC", true, true, 0},
        {"", true, false, 0},
        {"LLKKX", false, true, 0},
        {"LLLKB", false, false, 1},
        {"LKM--", false, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.site);
        const int n = static_cast<int>(strlen(c.site));
        const QString text = QString::fromLatin1(c.site);
        // No case expects -9, so an output that the function forgets to write is noticed.
        int fromChars = -9, fromText = -9;
        if (c.nucleotide) {
            // The char and the QChar form are run on the same site and must agree.
            EXPECT_EQ(IsParsimonyInformativeNuc(c.site, n, fromChars), c.informative);
            EXPECT_EQ(IsParsimonyInformativeNuc(text.constData(), n, fromText), c.informative);
        } else {
            EXPECT_EQ(IsParsimonyInformativeAmino(c.site, n, fromChars), c.informative);
            EXPECT_EQ(IsParsimonyInformativeAmino(text.constData(), n, fromText), c.informative);
        }
        EXPECT_EQ(fromChars, c.minChanges);
        EXPECT_EQ(fromText, c.minChanges);
    }
}

TEST(ResidueCodes, CountsAndStopTests)
{
    const QByteArray seq = "ACGTUacgtuN-?RX*";
    const QString text = QString::fromLatin1(seq);
    // Ten of the sixteen characters are A, C, G, T or U in either case. N, -, ?, R, X and * make
    // up the 6.
    EXPECT_EQ(CountNonNucleotideChars(seq.constData(), seq.size()), 6);
    EXPECT_EQ(CountNonNucleotideChars(text.constData(), text.size()), 6);
    // Of ACGTUacgtuN-?RX* only U, u, -, ? , X and * are no amino acid.
    EXPECT_EQ(CountNonAminoAcidChars(seq.constData(), seq.size()), 6);
    EXPECT_EQ(CountNonAminoAcidChars(text.constData(), text.size()), 6);
    EXPECT_TRUE(HasStopChar(seq.constData(), seq.size()));
    // One character less cuts off the closing *, which is the only stop in the text.
    EXPECT_FALSE(HasStopChar(seq.constData(), seq.size() - 1));
    EXPECT_TRUE(HasStopChar(text.constData(), text.size()));

    // Codon numbers run from 0 to 63, so 64, 200 and 255 are the three entries counted below. The
    // stop 10 stands last, so that a length of 5 leaves it out.
    const std::uint8_t codons[] = {0, 63, 64, 200, 255, 10};
    EXPECT_EQ(CountNonCodonEntries(codons, 6), 3);
    // TAA (10) is a stop in the standard code; 64..255 are never looked up.
    EXPECT_TRUE(HasStopCodon(codons, 6, StandardCodeTableText));
    EXPECT_FALSE(HasStopCodon(codons, 5, StandardCodeTableText));
}

TEST(ResidueCodes, FindStopCodonInSequences)
{
    struct Case
    {
        QStringList seqs;
        bool found;
        int seqNo;
        int position;
    };
    // Sequence and position count from 1, and the first stop in list order wins, as the second
    // case shows. A stop on the last character is not reported, which is also why a sequence that
    // is just * has none.
    const Case cases[] = {
        {{"MKL", "MK*L"}, true, 2, 3},
        {{"*ML", "MK*L"}, true, 1, 1},
        {{"MKL*"}, false, -1, -1}, // the closing stop of a coding sequence is allowed
        {{"MK*L*"}, true, 1, 3},
        {{"MKLA*Q"}, true, 1, 5}, // one before the end is still inside
        {{}, false, -1, -1},
        {{"", "*"}, false, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seqs.join(',').toStdString());
        // 7 is not an expected result, so the function has to write -1 itself when it finds
        // nothing.
        int seqNo = 7, position = 7;
        EXPECT_EQ(FindStopCodonInSequences(c.seqs, seqNo, position), c.found);
        EXPECT_EQ(seqNo, c.seqNo);
        EXPECT_EQ(position, c.position);
    }
}

TEST(ResidueColors, ColourWordsPerResidue)
{
    const TColorWord grey = GrayTextColor;
    struct Case
    {
        char letter;
        std::uint32_t nucBack, nucFont, aminoBack, aminoFont,
            aminoExport; // RGB, or 1 for grey text
    };
    // Lower case is coloured like upper case. As a nucleotide u takes the colours of T; as an
    // amino acid it gets the plain background and grey text, yet its export colour is still the
    // 0x008000 of T.
    const Case cases[] = {
        {'-', 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF},
        {'A', 0x3CC63C, 0x008000, 0xFFEE52, 0xC9BC04, 0xFFFF00},
        {'c', 0x55D7FF, 0x0000FF, 0xD3D385, 0x808000, 0x808000},
        {'G', 0xB652F7, 0xFF00FF, 0xB652F7, 0xFF00FF, 0xFF00FF},
        {'T', 0xF46060, 0xFF0000, 0x3CC63C, 0x008000, 0x008000},
        {'u', 0xF46060, 0xFF0000, 0xEFEFEF, 1, 0x008000},
        {'D', 0xEFEFEF, 1, 0xF46060, 0xFF0000, 0xFF0000},
        {'H', 0xEFEFEF, 1, 0x61F8FF, 0x008080, 0x008080},
        {'r', 0xEFEFEF, 1, 0x55D7FF, 0x0000FF, 0x0000FF},
        {'W', 0xEFEFEF, 1, 0x3CC63C, 0x008000, 0x008000},
        {'Y', 0xEFEFEF, 1, 0xB9FF55, 0x00FF00, 0x00FF00},
        {'X', 0xEFEFEF, 1, 0xEFEFEF, 1, 0xFFFFFF},
        {'?', 0xEFEFEF, 1, 0xEFEFEF, 1, 0xFFFFFF},
    };
    // 1 can mark grey text because no colour in the table has that value. GrayTextColor is already
    // a colour word, so it skips the conversion.
    auto word = [&](std::uint32_t rgb) { return rgb == 1 ? grey : ColorWordFromRgb(rgb); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letter);
        const QChar ch = QLatin1Char(c.letter);
        EXPECT_EQ(NucleotideBackColor(ch), word(c.nucBack));
        EXPECT_EQ(NucleotideFontColor(ch), word(c.nucFont));
        EXPECT_EQ(AminoAcidBackColor(ch), word(c.aminoBack));
        EXPECT_EQ(AminoAcidFontColor(ch), word(c.aminoFont));
        EXPECT_EQ(AminoAcidExportColor(ch), word(c.aminoExport));
    }
    // A colour word keeps red in its lowest byte, so the bytes 12 34 56 turn into 56 34 12.
    EXPECT_EQ(ColorWordFromRgb(0x123456), 0x563412u);
}

TEST(CodeTables, FileHoldsEveryNcbiCodeInOrder)
{
    ScopedConfigFolder folders;
    const std::vector<ExpectedCode> expected = ReadExpectedCodes();
    // Asserted rather than expected, because the loop below indexes the vector up to 23.
    ASSERT_EQ(expected.size(), 24u);
    ASSERT_EQ(CodeTableCount(), 24);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        QString name, table;
        CodeTableNameAt(name, i);
        CodeTableAt(table, i);
        EXPECT_EQ(name, expected[i].Name);
        EXPECT_EQ(table, expected[i].Table);
    }
    EXPECT_EQ(StandardCodeTable(), expected[0].Table);
    // An index outside 0 to 23 leaves the output text as it was; 24 is one past the end and -1 one
    // before the start.
    QString unchanged = "kept";
    CodeTableNameAt(unchanged, 24);
    CodeTableAt(unchanged, -1);
    EXPECT_EQ(unchanged, "kept");
}

TEST(CodeTables, BuiltInCodesServeWhenTheFileCannotBeRead)
{
    const std::vector<ExpectedCode> expected = ReadExpectedCodes();
    auto tableOf = [&](int ncbi) {
        for (const ExpectedCode &c : expected)
            if (c.NcbiId == ncbi)
                return c.Table;
        return QString();
    };
    // The number is the NCBI number and not the index: code 5 stands at index 3 of the built-in
    // list.
    const std::pair<const char *, int> builtIn[] = {{"Standard", 1},
                                                    {"Vertebrate_Mitochondrial", 2},
                                                    {"Yeast_Mitochondrial", 3},
                                                    {"Invertebrate_Mitochondrial", 5}};

    for (bool emptyFile : {true, false}) {
        SCOPED_TRACE(emptyFile ? "empty file" : "no folder");
        // Made anew in each round, so that the empty file of the first round is not left for the
        // second.
        ScopedConfigFolder folders;
        if (emptyFile) {
            const QString path = GetPrivateFile(CodeTableFileName, false);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            // EXPECT_THROW would not do here, because the message of the exception is checked as
            // well.
            try {
                CodeTableCount();
                ADD_FAILURE() << "an empty file must be refused";
            } catch (const EVexaError &e) {
                EXPECT_EQ(e.message(), "codetables files missing");
            }
        } else {
            folders.BlockAllFolders();
            EXPECT_THROW(CodeTableCount(), EVexaError);
        }
        // After the refused read these two functions do not throw but answer from the built-in
        // list.
        for (int i = 0; i < 4; ++i) {
            QString name, table;
            CodeTableNameAt(name, i);
            CodeTableAt(table, i);
            EXPECT_EQ(name, builtIn[i].first);
            EXPECT_EQ(table, tableOf(builtIn[i].second));
        }
        // Index 7 exists in the full file of 24 codes but not among the four built-in ones, so the
        // text must be kept.
        QString unchanged = "kept";
        CodeTableNameAt(unchanged, 7);
        CodeTableAt(unchanged, 7);
        EXPECT_EQ(unchanged, "kept");
    }
}
