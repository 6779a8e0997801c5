/*
 * Checks TSequence (translation, complements, access by site, copying) and the two lists that hold
 * sequences, TSequenceList and TFastSequenceList. Fill builds a list from a short text such as
 * "A=AC,B=GG" and Texts writes a list back in the same form, so whole alignments are compared as
 * one string. Translation and reverse complements are also checked against expected values from
 * data files. The fast list sets appended pieces aside until JoinPieces is called, so its texts
 * are compared with the plain list's after that call.
 */
#include "datamodel/Sequences.h"
#include "foundation/ResidueCodes.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include "ErrorMessageOf.h"
#include "TestDataFiles.h"

namespace {

std::unique_ptr<TSequence> Seq(const QString &name, const QString &text,
                               const QString &group = QString())
{
    auto s = std::make_unique<TSequence>();
    s->SeqName = name;
    s->SetSeqData(text);
    s->GroupName = group;
    return s;
}

// A list of name=text pairs, "A=AC,B=GG".
template <typename List> void Fill(List &list, const QString &pairs)
{
    // Empty parts are skipped, so "" leaves the list empty. Everything after the first "=" is the
    // text, which may be empty but cannot hold a comma.
    for (const QString &pair : pairs.split(',', Qt::SkipEmptyParts))
        list.Add(Seq(pair.section('=', 0, 0), pair.section('=', 1)));
}

// For a fast list this shows just the text already joined; call JoinPieces first to see the
// appended pieces.
template <typename List> QString Texts(const List &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.Items(i)->SeqName + "=" + list.Items(i)->SeqData();
    return out.join(',');
}

QStringList DataLines(const QString &relative)
{
    const QStringList lines = ReadTestDataLines(relative);
    EXPECT_FALSE(lines.isEmpty()) << relative.toStdString();
    return lines;
}

// The id stands between the first and second "=" and the table is all that follows the second. An
// id that is not in the file gives a null string, not a failure, so a wrong id shows up later as a
// wrong translation.
QString NcbiTable(int id)
{
    for (const QString &line : DataLines("geneticcodes/codetables_expected.txt"))
        if (!line.startsWith('#') && line.section('=', 1, 1).toInt() == id)
            return line.section('=', 2);
    return QString();
}

} // namespace

TEST(TSequence, TranslatesCompleteCodons)
{
    struct Case
    {
        const char *text;
        const char *protein;
    };
    // Three gaps make one gap, but a codon with one or two gaps or an ambiguous letter gives "?".
    // One or two bases left at the end are dropped: "ATGTAAC" has 7 bases and yields 2 residues. U
    // reads as T, and case does not matter.
    const Case cases[] = {
        {"ATGTAA", "M*"}, {"ATGTAAC", "M*"}, {"atgtaa", "M*"}, {"AUGUUU", "MF"}, {"---ATG", "-M"},
        {"A--ATG", "?M"}, {"ANGATG", "?M"},  {"ATGRTT", "M?"}, {"AT", ""},       {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TSequence s;
        s.SetSeqData(c.text);
        // The table has to be in place before Translate, which reads the codons with it.
        s.CodeTable = StandardCodeTableText;
        s.Translate();
        EXPECT_TRUE(s.IsTranslated);
        EXPECT_EQ(s.SeqData(), c.protein);
        // Translation changes what SeqData and NoOfSites report, while RawText still returns the
        // nucleotides as they were set.
        EXPECT_EQ(s.RawText(), c.text);
        EXPECT_EQ(s.NoOfSites(), static_cast<int>(strlen(c.protein)));
    }
}

// Biopython's translation of every codon and of gapped text, under every code.
TEST(TSequence, TranslationAgreesWithBiopython)
{
    int compared = 0;
    for (const QString &line : DataLines("geneticcodes/translation_expected.txt")) {
        if (line.startsWith('#'))
            continue;
        // Fields of a row: genetic code id, nucleotide text, expected protein.
        const QStringList f = line.split(' ');
        TSequence s;
        s.SetSeqData(f[1]);
        s.CodeTable = NcbiTable(f[0].toInt());
        s.Translate();
        EXPECT_EQ(s.SeqData(), f[2]) << line.toStdString();
        ++compared;
    }
    // An exact count, so rows lost from the file are noticed; adding rows means raising it.
    EXPECT_EQ(compared, 72);
}

TEST(TSequence, ReverseAndComplement)
{
    TSequence s;
    s.SetSeqData("acg");
    // Both bounds count from 1 and are included. GetComplement keeps the order of the sites and
    // GetReverse keeps the bases, so sites 2 to 3 of "acg" reverse to "GC". Results are in upper
    // case.
    EXPECT_EQ(s.GetComplement(1, 3), "TGC");
    EXPECT_EQ(s.GetReverse(1, 3), "GCA");
    EXPECT_EQ(s.GetReverse(2, 3), "GC");
    EXPECT_EQ(s.GetComplement(0, 9), "TGC"); // clipped to the text
    EXPECT_EQ(s.GetComplement(3, 2), "");
    // Gaps and N stay as they are, and characters without a complement, such as X and "*", become
    // "?". The result is written with T even for RNA: "UUAG" reversed is "GAUU", which pairs to
    // "CTAA".
    const std::pair<const char *, const char *> cases[] = {{"ACGN", "NCGT"}, {"ACGX", "?CGT"},
                                                           {"UUAG", "CTAA"}, {"a-t", "A-T"},
                                                           {"", ""},         {"acgt*", "?ACGT"}};
    for (const auto &[text, expected] : cases) {
        s.SetSeqData(text);
        EXPECT_EQ(s.GetReverseComplement(), expected) << text;
    }
    for (const QString &line : DataLines("geneticcodes/reverse_complement_expected.txt")) {
        if (line.startsWith('#'))
            continue;
        s.SetSeqData(line.section(' ', 0, 0));
        EXPECT_EQ(s.GetReverseComplement(), line.section(' ', 1)) << line.toStdString();
    }
}

TEST(TSequence, BasesCountFromOneAndAssignCopiesEverything)
{
    TSequence s;
    s.SetSeqData("ACGT");
    EXPECT_EQ(s.Base(1), 'A');
    EXPECT_EQ(s.Base(4), 'T');
    // Sites outside 1 to 4 read as a null QChar, whereas writing to one, as below, must give an
    // error and leave the text unchanged.
    EXPECT_EQ(s.Base(0), QChar());
    EXPECT_EQ(s.Base(5), QChar());
    s.SetBase(2, 'G');
    EXPECT_EQ(s.SeqData(), "AGGT");
    EXPECT_FALSE(ErrorMessageOf([&] { s.SetBase(5, 'A'); }).isEmpty());
    EXPECT_EQ(s.SeqData(), "AGGT");

    TSequence source;
    source.SetSeqData("ATGAAA");
    source.CodeTable = StandardCodeTableText;
    source.Translate();
    // A QString member added to TSequence is checked by this test only if it is listed here too.
    QString *fields[] = {&source.SeqName,        &source.Comment,    &source.DbId,
                         &source.DbName,         &source.UIDs,       &source.GroupName,
                         &source.SpName,         &source.PopName,    &source.GINumber,
                         &source.OtherInfo,      &source.SourceInfo, &source.SpeciesName,
                         &source.SubspeciesName, &source.StrainName, &source.GeneName,
                         &source.AlleleName,     &source.HostName,   &source.SerotypeName};
    int n = 0;
    // A different value in each field, from "value 1" to "value 18", so that two fields swapped in
    // Assign would be noticed.
    for (QString *f : fields)
        *f = QString("value %1").arg(++n);
    source.MarkedSite = 17;

    TSequence copy;
    copy.Assign(source);
    TSequence *target = &copy;
    // The distance in bytes between the two objects leads from a field of source to the same field
    // of copy, which saves a second list of members.
    const std::ptrdiff_t offset =
        reinterpret_cast<char *>(target) - reinterpret_cast<char *>(&source);
    for (QString *f : fields)
        EXPECT_EQ(*reinterpret_cast<QString *>(reinterpret_cast<char *>(f) + offset), *f)
            << f->toStdString();
    EXPECT_EQ(copy.MarkedSite, 17);
    EXPECT_TRUE(copy.IsTranslated);
    EXPECT_EQ(copy.SeqData(), "MK");
    // The source still has "ATGAAA" as its raw text, so Assign does not carry the nucleotides
    // over. The code table stays behind as well.
    EXPECT_EQ(copy.RawText(), "MK"); // the current text becomes the raw text
    EXPECT_TRUE(copy.CodeTable.isEmpty());
}

TEST(TSequenceList, LookupsAndMeasures)
{
    TSequenceList list;
    EXPECT_TRUE(list.IsNuc);
    EXPECT_TRUE(list.IsCoding);
    EXPECT_EQ(list.GetMaxNoOfSites(), 0);
    EXPECT_EQ(list.GetMinNoOfSites(), 0);
    EXPECT_EQ(list.MaxSequenceLength(), 0);
    EXPECT_FALSE(list.HasGroupNames());
    // The name "a" occurs twice on purpose: IndexOfName returns the first match and tells "a" from
    // "A". Gaps count as sites, so the longest text has 6 and the shortest 1.
    Fill(list, "a=ACGT--,b=----,B=AC,a=T");
    EXPECT_EQ(list.Items(-1), nullptr);
    EXPECT_EQ(list.Items(4), nullptr);
    EXPECT_EQ(list.Items(2)->SeqName, "B");
    EXPECT_EQ(list.IndexOfName("a"), 0);
    EXPECT_EQ(list.IndexOfName("B"), 2);
    EXPECT_EQ(list.IndexOfName("A"), -1);
    EXPECT_EQ(list.GetMaxNoOfSites(), 6);
    EXPECT_EQ(list.GetMinNoOfSites(), 1);
    EXPECT_TRUE(list.HasTwoNonGapSequences());
    list.Items(1)->GroupName = "g";
    EXPECT_TRUE(list.HasGroupNames());

    // The sequence made of gaps alone shrinks to an empty text but keeps its place in the list.
    list.TrimTrailingGaps();
    EXPECT_EQ(Texts(list), "a=ACGT,b=,B=AC,a=T");
    list.SetItems(1, Seq("c", "GG"));
    EXPECT_EQ(Texts(list), "a=ACGT,c=GG,B=AC,a=T");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);

    // One sequence with real residues is not enough, however many gap rows stand beside it.
    Fill(list, "x=----,y=ACG,z=---");
    EXPECT_FALSE(list.HasTwoNonGapSequences());
}

TEST(TSequenceList, TranslateAllOnlyOnce)
{
    TSequenceList list;
    Fill(list, "a=ATGTTT,b=ATGTAA");
    // Fill gives the sequences no table of their own, so the list's table must serve for all of
    // them.
    list.CodeTable = StandardCodeTableText;
    EXPECT_EQ(list.GetDataTypeString(), "dna");
    list.TranslateAll();
    EXPECT_FALSE(list.IsNuc);
    EXPECT_EQ(Texts(list), "a=MF,b=M*");
    // The type string follows IsCoding, not IsNuc: translated coding data still reports "dna"
    // until IsCoding is cleared.
    EXPECT_EQ(list.GetDataTypeString(), "dna"); // still coding
    list.TranslateAll();                        // not nucleotide any more: nothing happens
    EXPECT_EQ(Texts(list), "a=MF,b=M*");
    list.IsCoding = false;
    EXPECT_EQ(list.GetDataTypeString(), "protein");
}

TEST(TSequenceList, NamesAndRowsForTheNativeFormat)
{
    // Quotes go only as a pair around the name, so a single one stays. Each blank becomes its own
    // underscore, which is why two blanks give two.
    const std::pair<const char *, const char *> names[] = {{"'my taxon'", "my_taxon"},
                                                           {"'lead only", "'lead_only"},
                                                           {"a b  c", "a_b__c"},
                                                           {"'", "'"},
                                                           {"''", ""}};
    for (const auto &[name, clean] : names)
        EXPECT_EQ(TSequenceList::CleanName(name), clean) << name;

    struct Rows
    {
        int length;
        QStringList lines;
    };
    const QString t = "ABCDEFGHIJ";
    // A row holds 80 residues in blocks of ten, with a blank after each full block, even the last.
    // So 10 residues end in a blank, 25 do not because their last block has just 5, and 81 put a
    // single "A" on a second row.
    const Rows rows[] = {
        {0, {}},
        {25, {t + " " + t + " " + "ABCDE"}},
        {80, {QString((t + " ").repeated(8))}},
        {81, {QString((t + " ").repeated(8)), "A"}},
        {10, {t + " "}},
    };
    for (const Rows &r : rows) {
        // The old line must be gone afterwards, since the call replaces the list's content instead
        // of adding to it.
        QStringList lines{"stale"};
        TSequenceList::FormatSequenceRows(t.repeated(9).left(r.length), lines);
        EXPECT_EQ(lines, r.lines) << r.length;
    }

    TSequenceList list;
    list.Title = "Test data";
    Fill(list, "'first taxon'=" + t + t + "ACGTA,second=AC");
    // Names are cleaned and sequences are not padded: the second one stays "AC" beside one of 25
    // sites. The three characters passed below appear as Indel, Identical and Missing, in that
    // order.
    const QStringList expected = {"#vexa",
                                  "!TITLE Test data;",
                                  "",
                                  "!FORMAT DataType=dna Indel=- Identical=. Missing=?;",
                                  "!DESCRIPTION - made here;",
                                  "",
                                  "#first_taxon",
                                  t + " " + t + " ACGTA",
                                  "",
                                  "#second",
                                  "AC"};
    EXPECT_EQ(list.ToNativeFormat("made here", '-', '.', '?'), expected);
}

TEST(TSequenceList, PaddingCopiesAndAssign)
{
    TSequenceList list;
    const auto source = Seq("s", "AC");
    list.AddPaddedCopy(*source, '-', 3); // empty list: no padding
    list.AddPaddedCopy(*source, '-', 3);
    EXPECT_EQ(Texts(list), "s=AC,s=---AC");
    // Fills at the end up to the longest text, here 5 sites; AddPaddedCopy puts its gaps in front.
    list.PadSequences('?');
    EXPECT_EQ(Texts(list), "s=AC???,s=---AC");

    TSequenceList copy;
    copy.Title = "old";
    copy.CodeTable = "kept";
    TSequenceList empty;
    // Assigning an empty list leaves the target as it was, title included.
    copy.Assign(empty);
    EXPECT_EQ(copy.Title, "old");
    list.Title = "new";
    list.IsCoding = false;
    list.CodeTable = "not copied";
    // Title and IsCoding are taken over along with the sequences, but the target keeps its own
    // code table.
    copy.Assign(list);
    EXPECT_EQ(Texts(copy), Texts(list));
    EXPECT_EQ(copy.Title, "new");
    EXPECT_FALSE(copy.IsCoding);
    EXPECT_EQ(copy.CodeTable, "kept");
    list.Items(0)->SetSeqData("changed");
    EXPECT_EQ(copy.Items(0)->SeqData(), "AC???"); // a deep copy
}

// Both list kinds must join alignments alike; the fast one after JoinPieces.
TEST(TSequenceList, AppendByName)
{
    struct Case
    {
        const char *name;
        const char *target;
        const char *source;
        bool strict;
        bool result;
        const char *joined;
    };
    // In lenient mode a new name gets gaps in front for the sites joined before it, and a name
    // that the source lacks gets gaps at the end. Strict mode checks the sizes first and then goes
    // name by name; on a mismatch it returns false, but what was already joined stays, so "A=ACT"
    // is kept in that case. Strict joins are not padded: "ACT" and "GTCC" keep their lengths. An
    // empty target is refused and stays empty.
    const Case cases[] = {
        {"lenient, new and reordered", "A=AC", "B=GG,A=TT", false, true, "A=ACTT,B=--GG"},
        {"lenient pads the end", "A=AC,B=GT", "A=TTT", false, true, "A=ACTTT,B=GT---"},
        {"lenient, same order", "A=AC,B=GT", "A=T,B=C", false, true, "A=ACT,B=GTC"},
        {"strict, same order", "A=AC,B=GT", "A=T,B=CC", true, true, "A=ACT,B=GTCC"},
        {"strict stops at the first other name", "A=AC,B=GT,C=AA", "A=T,C=C,B=G", true, false,
         "A=ACT,B=GT,C=AA"},
        {"strict needs equal sizes", "A=AC", "A=T,B=G", true, false, "A=AC"},
        {"empty target", "", "A=T", false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSequenceList source;
        Fill(source, c.source);

        TSequenceList plain;
        Fill(plain, c.target);
        EXPECT_EQ(plain.AppendByName(source, '-', c.strict), c.result);
        EXPECT_EQ(Texts(plain), c.joined);

        // The fast list gets its start through Assign from an ordinary list, which is also how the
        // longer test below sets it up.
        TFastSequenceList fast, seed;
        Fill(seed, c.target);
        fast.Assign(seed);
        EXPECT_EQ(fast.AppendByName(source, '-', c.strict), c.result);
        fast.JoinPieces();
        EXPECT_EQ(Texts(fast), c.joined);
    }
}

// Joining many alignments, names coming and going: the fast list must place
// every text on the same sites as the plain one.
TEST(TFastSequenceList, JoinsManyPiecesLikeThePlainList)
{
    TSequenceList plain, first;
    TFastSequenceList fast;
    Fill(first, "A=AAA,B=BBB");
    Fill(plain, "A=AAA,B=BBB");
    fast.Assign(first);
    EXPECT_EQ(fast.FirstLength(), 3);
    // The five pieces add 1, 2, 2, 1 and 3 sites, 9 per round. Four rounds after the first 3 sites
    // make 39. Between them they reorder names, leave some out and bring in C, D and E.
    const char *pieces[] = {"B=b,A=a", "A=a,C=cc", "D=d,A=aa", "C=c", "E=eee,B=b"};
    for (int i = 0; i < 20; ++i) {
        TSequenceList piece;
        Fill(piece, pieces[i % 5]);
        ASSERT_TRUE(plain.AppendByName(piece, '-', false));
        ASSERT_TRUE(fast.AppendByName(piece, '-', false));
        // The fast list has to count the waiting pieces in its length, although SeqData does not
        // show them yet.
        EXPECT_EQ(fast.MaxSequenceLength(), plain.MaxSequenceLength());
    }
    EXPECT_EQ(fast.Items(0)->SeqData(), "AAA"); // not joined yet
    fast.JoinPieces();
    EXPECT_EQ(Texts(fast), Texts(plain));
    // The nine gaps are the 3 first sites plus the 1, 2, 2 and 1 sites of the four pieces before
    // E.
    EXPECT_EQ(fast.Items(4)->SeqData().left(12), "---------eee"); // E arrived with the fifth piece

    fast.Add(Seq("F", "ff")); // added directly: still joins and pads
    fast.PadSequences('?');
    fast.JoinPieces();
    // F is filled from 2 to the full 39 sites, so 37 "?" follow its own text.
    EXPECT_EQ(fast.Items(5)->SeqData(), "ff" + QString(plain.MaxSequenceLength() - 2, '?'));
}
