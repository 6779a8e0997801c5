/*
 * Checks the text helpers: splitting, cleaning, searching, sorting, escaping, regex replacement,
 * Newick checks and text patterns. Most tests are tables whose first field names a routine, and
 * the loop dispatches on that name, so an unlisted name falls into the last branch. Results are
 * compared as whole texts, with lists first joined by Show. Routines that talk to the user are
 * given a counting callback or run under RecordingSink, which stands in for the global message
 * sink while it lives.
 */
#include "foundation/VexaStrings.h"

#include "foundation/ErrorMessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Joins the list into one text so that blanks at the ends of an element stay visible in a failure:
// " a " and "b" give [ a |b].
QString Show(const QStringList &list)
{
    return QStringLiteral("[") + list.join(QStringLiteral("|")) + QStringLiteral("]");
}

// Collects messages in one list, whatever their severity, for as long as the object lives. The
// constructor puts it in place of the current sink and the destructor puts that one back, so
// nested recorders must end in reverse order, as local variables do.
class RecordingSink : public IMessageSink
{
public:
    RecordingSink() { previous = SetMessageSink(this); }
    ~RecordingSink() override { SetMessageSink(previous); }
    void ShowWarning(const QString &m, int) override { warnings.append(m); }
    void ShowError(const QString &m, int) override { warnings.append(m); }
    void ShowInformation(const QString &, const QString &m) override { warnings.append(m); }
    QStringList warnings;
    // Not owned; kept only to be handed back by the destructor.
    IMessageSink *previous;
};

} // namespace

TEST(VexaStrings, Splitting)
{
    struct Case
    {
        const char *routine;
        QString text;
        QString delimiter;
        bool flag; // ASkipEmpty or AAlsoBlanks
        QStringList expected;
    };
    // The rows for "new" and "sep" must give a delimiter, because its first character is read;
    // "blanks" and "quoted" ignore both delimiter and flag. In the "sep" row "a;;" the first
    // semicolon ends "a" and the second, being the last character, is kept as text.
    const std::vector<Case> cases = {
        // SplitStringToList keeps blanks; skipping drops fragments that are only blanks
        {"list", " a , ,b", ",", true, {" a ", "b"}},
        {"list", " a , ,b", ",", false, {" a ", " ", "b"}},
        {"list", "a,,b,", ",", false, {"a", "", "b", ""}},
        {"list", "a,,b,", ",", true, {"a", "b"}},
        {"list", "", ",", false, {""}},
        {"list", "", ",", true, {}},
        {"list", "a::b::c", "::", false, {"a", "b", "c"}},
        {"list", "a:b", "", false, {"a:b"}},
        {"new", "x;y", ";", false, {"x", "y"}},
        // SplitWithSeparators: runs count once, fragments trimmed, last character never a separator
        {"sep", "a  b", ";", true, {"a", "b"}},
        {"sep", ";a;b", ";", false, {"", "a", "b"}},
        {"sep", "a;b;", ";", false, {"a", "b;"}},
        {"sep", "a;;;b", ";", false, {"a", "b"}},
        {"sep", "a;;", ";", false, {"a", ";"}},
        {"sep", " color : red ; width:2", ";", false, {"color : red", "width:2"}},
        {"sep", "1, 2 ,3", ",", true, {"1", "2", "3"}},
        {"sep", "  ", ",", true, {}},
        {"sep", "", ",", false, {""}},
        {"sep", "a", ",", false, {"a"}},
        // SplitOnBlanks: any of the four blanks, no empty words
        {"blanks", " a\tb\r\n c  ", "", false, {"a", "b", "c"}},
        {"blanks", "   ", "", false, {}},
        // SplitQuotedWords: quotes keep blanks together and are removed
        {"quoted",
         " !MRCA='Homo sapiens' TaxonB=Pan  ",
         "",
         false,
         {"!MRCA=Homo sapiens", "TaxonB=Pan"}},
        {"quoted", "'a b' '' c", "", false, {"a b", "c"}},
        {"quoted", "x'y z'w", "", false, {"xy zw"}},
        {"quoted", "", "", false, {}},
    };
    for (const Case &c : cases) {
        // The leftover entry shows whether a routine that fills the list empties it first; one
        // that only appended would return "stale" in front.
        QStringList got{"stale"};
        const QString routine = c.routine;
        if (routine == "list")
            SplitStringToList(c.text, c.delimiter, got, c.flag);
        else if (routine == "new")
            got = SplitToNewStringList(c.text, c.delimiter[0], c.flag);
        else if (routine == "sep")
            EXPECT_TRUE(SplitWithSeparators(c.text, c.delimiter[0], got, c.flag));
        else if (routine == "blanks")
            SplitOnBlanks(c.text, got);
        else
            got = SplitQuotedWords(c.text);
        EXPECT_EQ(Show(got), Show(c.expected))
            << c.routine << " on \"" << qPrintable(c.text) << "\"";
    }
}

TEST(VexaStrings, UnclosedQuoteIsRefused)
{
    try {
        // The opening quote has no partner, so the rest of the text would be swallowed as one
        // name. The message has to give both the reason and the whole text.
        SplitQuotedWords("TaxonA='Homo sapiens");
        FAIL() << "no exception";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().contains("quoted name is not closed")) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains("TaxonA='Homo sapiens")) << qPrintable(e.message());
    }
}

TEST(VexaStrings, Cleaning)
{
    const QString longName = QString(1100, QLatin1Char('a'));
    // The blank is character 1024, so the cut leaves it at the end. It must then be trimmed away,
    // which leaves 1023 characters.
    const QString longWithBlankAtCut = QString(1023, QLatin1Char('b')) + QStringLiteral(" cdef");
    struct Case
    {
        const char *routine;
        QString text;
        QString expected;
    };
    // In the "strip" rows an invalid character at the start is dropped, and a run of them further
    // in becomes one blank. "(" may stand inside a name but not open it: "(A,B)" loses the
    // bracket, the comma turns into a blank, and "A B)" remains. The four-byte character takes two
    // QChars, which must survive as a pair. In the "tidy" rows with a numbered line the last line
    // is left out, so "footer", "end" and "1. last" vanish.
    const std::vector<Case> cases = {
        {"strip", "  ##Homo sapiens_1  ", "Homo sapiens 1"},
        {"strip", "", ""},
        {"strip", " \t\r\n", ""},
        {"strip", "#$%", ""},
        {"strip", "-12.5e3", "-12.5e3"},
        {"strip", ".a", ".a"},
        {"strip", "(A,B)", "A B)"},
        {"strip", "A(B)*+-./0:Z\\a|z", "A(B)*+-./0:Z\\a|z"},
        {"strip", "x  y\t\tz", "x y z"},
        {"strip", "a#b;c'd\"e", "a b c d e"},
        {"strip", QString::fromUtf8("Müller_Ærø"), QString::fromUtf8("Müller Ærø")},
        {"strip", QString::fromUtf8("€uro"), "uro"},
        {"strip", QString::fromUtf8("\xF0\x9D\x90\x80x"), QString::fromUtf8("\xF0\x9D\x90\x80x")},
        {"strip", longName, QString(1024, QLatin1Char('a'))},
        {"strip", longWithBlankAtCut, QString(1023, QLatin1Char('b'))},
        {"stripTrim", "  ##Homo sapiens_1  ", "Homo sapiens 1"},
        {"stripTrim", longName, QString(1024, QLatin1Char('a'))},
        {"replace", "  a b\tc\r\n", "a_b_c"},
        {"replace", "   ", ""},
        {"removeBlanks", " { \"a\" :\t1,\r\n\"b\": 2 } ", "{\"a\":1,\"b\":2}"},
        {"removeSpaces", " a\tb c\n", "a\tbc\n"},
        {"collapse", "  a  \r\n\r\n \t \r\n\r\nb\n\n", "a\n\nb\n"},
        {"collapse", "a\rb\r\n\r\nc", "a\nb\n\nc"},
        {"collapse", "", ""},
        {"collapse", "\n\n\nx", "\nx"},
        {"tidy", "single line", "single line"},
        {"tidy", "Title\nno listing\nhere", "Title\nno listing\nhere"},
        {"tidy", "Title\n\nAbout  \n this page\n\n1. first\n 2. second \nfooter",
         "Title\n\n About this page\n\n1. first\n2. second"},
        {"tidy", "Title\n1. only\nend", "Title\n\n\n\n1. only"},
        {"tidy", "Title\ntext\n1. last", "Title\n\n text\n"},
    };
    for (const Case &c : cases) {
        // The two strip routines change their argument in place, so they work on a copy; the
        // others return a new text.
        QString got = c.text;
        const QString routine = c.routine;
        if (routine == "strip")
            StripInvalidChars(got);
        else if (routine == "stripTrim")
            StripInvalidCharsAndTrim(got);
        else if (routine == "replace")
            got = ReplaceBlanks(c.text, QLatin1Char('_'));
        else if (routine == "removeBlanks")
            got = RemoveBlankChars(c.text);
        else if (routine == "removeSpaces")
            got = RemoveSpaces(c.text);
        else if (routine == "collapse")
            got = CollapseBlankLines(c.text);
        else
            got = TidyWebSequenceText(c.text);
        EXPECT_EQ(got, c.expected) << c.routine << " on \"" << qPrintable(c.text.left(60)) << "\"";
    }
}

TEST(VexaStrings, CaseRulesOfSearching)
{
    struct Case
    {
        const char *routine;
        QString text;
        QString probe;
        bool expected;
    };
    // An empty probe is treated differently by each routine: StrStartsWith answers false, while
    // StrEndsWith and ContainsText answer true. Prefix and suffix tests respect case, the other
    // two fold it.
    const std::vector<Case> cases = {
        {"starts", "Homo sapiens", "Homo", true},
        {"starts", "Homo sapiens", "homo", false},
        {"starts", "Homo", "", false},
        {"starts", "", "", false},
        {"starts", "Ho", "Homo", false},
        {"ends", "tree.nwk", ".nwk", true},
        {"ends", "tree.nwk", ".NWK", false},
        {"ends", "tree.nwk", "", true},
        {"ends", "", "", true},
        {"ends", "wk", "tree.nwk", false},
        {"contains", "Homo Sapiens", "SAPI", true},
        {"contains", "Homo Sapiens", "pan", false},
        {"contains", "abc", "", true},
        // only ASCII letters fold: Ü and ü are different letters here
        {"contains", QString::fromUtf8("MÜLLER"), QString::fromUtf8("müller"), false},
        {"contains", QString::fromUtf8("MüLLER"), QString::fromUtf8("müller"), true},
        {"same", "Protein", "PROTEIN", true},
        {"same", "Protein", "Proteins", false},
        {"same", QString::fromUtf8("straße"), QString::fromUtf8("STRASSE"), false},
    };
    for (const Case &c : cases) {
        const QString routine = c.routine;
        bool got;
        if (routine == "starts")
            got = StrStartsWith(c.text, c.probe);
        else if (routine == "ends")
            got = StrEndsWith(c.text, c.probe);
        else if (routine == "contains")
            got = ContainsText(c.text, c.probe);
        else
            got = SameTextAscii(c.text, c.probe);
        EXPECT_EQ(got, c.expected)
            << c.routine << "(\"" << qPrintable(c.text) << "\", \"" << qPrintable(c.probe) << "\")";
    }

    // Case is ignored and the first match wins, so the answer is 1 although "PROTEIN" at 2 matches
    // as well.
    const QStringList values{"Nucleotide", "protein", "PROTEIN"};
    EXPECT_EQ(IndexOfTextInArray("Protein", values), 1);
    EXPECT_EQ(IndexOfTextInArray("distance", values), -1);
    EXPECT_EQ(IndexOfTextInArray("x", {}), -1);

    // "cde" and "fgh" both have three characters; the earlier one is returned.
    EXPECT_EQ(LongestString({"ab", "cde", "fgh", "i"}), "cde");
    EXPECT_EQ(LongestStringLength({"ab", "cde", "fgh", "i"}), 3);
    EXPECT_EQ(LongestString({}), "");
    EXPECT_EQ(LongestStringLength({}), 0);
}

TEST(VexaStrings, CompareTrimmedLines)
{
    struct Case
    {
        QString a;
        QString b;
        int sign;
    };
    // Only the characters up to the shorter trimmed length count, so "ab" equals "abcd". An empty
    // line is the exception: it sorts before any text instead of equalling it.
    const std::vector<Case> cases = {
        {" abc ", "abc", 0}, {"abd", "abc", 1},
        {"Abc", "abc", -1},  {"ab", "abcd", 0}, // a prefix compares equal
        {"abcd", "  ab", 0}, {"", "a", -1},
        {"a", "  ", 1},      {"  ", "\t", 0},
    };
    for (const Case &c : cases) {
        const QStringList list{c.a, c.b};
        const int got = CompareTrimmedLines(list, 0, 1);
        // Reduces the result to -1, 0 or 1, since only its sign matters here.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << qPrintable(c.a) << " vs " << qPrintable(c.b);
    }
    // Both indexes must lie inside the list: 1 is past the end of a one-line list, and -1 lies
    // before its start.
    EXPECT_THROW(CompareTrimmedLines({"a"}, 0, 1), EVexaError);
    EXPECT_THROW(CompareTrimmedLines({"a"}, -1, 0), EVexaError);

    // Lines of bootstrap partitions sort by their first differing character.
    QStringList lines{"..**", " .*.*", "*...", "", ".*..", "..**"};
    // "*" has a lower code than ".", so "*..." comes before ".*..". Blanks are ignored for the
    // order but stay in the line, as " .*.*" shows.
    SortByTrimmedLines(lines);
    EXPECT_EQ(Show(lines), Show({"", "*...", " .*.*", ".*..", "..**", "..**"}));
    // The comparison is no strict ordering; sorting many such lines must stay safe.
    QStringList many;
    // Builds lines of one to seven equal letters from a to c, so that many differ only in length
    // and compare equal. Equality by prefix does not carry over: "ab" equals both "abcd" and
    // "abce", which differ from each other.
    for (int i = 0; i < 2000; ++i)
        many.append(QString(1 + i % 7, QChar('a' + (i * 7919) % 3)));
    SortByTrimmedLines(many);
    // The order of such lines is not fixed, so only their number is checked.
    EXPECT_EQ(many.size(), 2000);
}

TEST(VexaStrings, UrlAndScriptEscaping)
{
    struct Case
    {
        const char *routine;
        QString text;
        QString expected;
    };
    // UrlEncodeText leaves ":" and "/" alone, so an address stays readable, but encodes "=" and
    // "&". Other characters go byte by byte in UTF-8, which makes é two escapes and € three. In
    // the "js" rows a CR LF pair becomes one blank while a lone LF or CR is escaped, and "<" is
    // escaped so that "</script>" cannot end the surrounding script element.
    const std::vector<Case> cases = {
        {"url", "a b", "a%20b"},
        {"url", "http://host/path-1.2_x~y", "http://host/path-1.2_x~y"},
        {"url", "q=1&r=\"x\"", "q%3D1%26r%3D%22x%22"},
        {"url", "100%", "100%25"},
        {"url", QString::fromUtf8("é€"), "%C3%A9%E2%82%AC"},
        {"url", "", ""},
        {"regex", "a.b", "a\\.b"},
        {"regex", "(x)", "\\(x\\)"},
        {"regex", "\\d", "\\\\d"},
        {"regex", "[a-z]^$|?*+{}", "\\[a-z]\\^\\$\\|\\?\\*\\+\\{\\}"},
        {"js", "a\r\nb\tc", "a b c"},
        {"js", "say \"hi\" it's", "say \\\"hi\\\" it\\'s"},
        {"js", "back\\slash", "back\\\\slash"},
        {"js", "lone\nLF\rCR", "lone\\u000aLF\\u000dCR"},
        {"js", "</script><b>", "\\u003c/script>\\u003cb>"},
        {"js", QString::fromUtf8("line\u2028sep\u2029"), "line\\u2028sep\\u2029"},
        {"js", QString::fromUtf8("Müller"), QString::fromUtf8("Müller")},
    };
    for (const Case &c : cases) {
        const QString routine = c.routine;
        const QString got = routine == "url"     ? UrlEncodeText(c.text)
                            : routine == "regex" ? EscapeRegexChars(c.text)
                                                 : JsEscapeText(c.text);
        EXPECT_EQ(got, c.expected) << c.routine << " on \"" << qPrintable(c.text) << "\"";
    }
}

TEST(VexaStrings, UrlEncodingAgreesWithPythonQuote)
{
    // Made by tests/data/strings/make_url_cases.py with python's urllib.parse.quote.
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/strings/url_cases.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int checked = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The hexadecimal form keeps a tab or line break in the input from being taken for the
        // file's own separators.
        const QStringList fields = line.split('\t');
        // Ends the test before fields[1] is read from a malformed line.
        ASSERT_EQ(fields.size(), 2) << qPrintable(line);
        // The input is written as the hexadecimal of its UTF-8 bytes.
        const QString input = QString::fromUtf8(QByteArray::fromHex(fields[0].toLatin1()));
        EXPECT_EQ(UrlEncodeText(input), fields[1]) << qPrintable(fields[0]);
        ++checked;
    }
    // Guards against a file that opens but holds few or no cases, for which the loop would pass
    // unnoticed.
    EXPECT_GT(checked, 10);
}

TEST(VexaStrings, EscapedRegexMatchesLiterally)
{
    // Used as a pattern without escaping, "(1)" would be a group matching a bare "1", and the
    // brackets in the name would not be found.
    const QStringList names{"Homo sapiens (1)", "a.b*c", "x+y?[z]", "^$|{}\\"};
    for (const QString &name : names) {
        const QStringList out =
            RegexReplaceInLines({"pre " + name + " post"}, EscapeRegexChars(name), "N");
        // value(0) gives an empty text for an empty list, so a missing line is reported as a
        // mismatch.
        EXPECT_EQ(out.value(0), "pre N post") << qPrintable(name);
    }
}

TEST(VexaStrings, RegexReplaceInLines)
{
    struct Case
    {
        QStringList lines;
        QString pattern;
        QString replacement;
        QStringList expected;
    };
    // The line is split at its first "=" only: "a=b=c" has the value "b=c", where the second sign
    // is replaced. The replacement is inserted literally, so "\1" is no back reference. "x*"
    // matches the empty text at all four positions of "abc", which gives "-a-b-c-".
    const std::vector<Case> cases = {
        {{"Homo_sapiens=Homo_sapiens_1", "plain_line"},
         "_",
         " ",
         {"Homo sapiens=Homo sapiens 1", "plain line"}},
        // a match may not run across the "=": name and value are replaced apart
        {{"ab=cd"}, "b=c", "X", {"ab=cd"}},
        {{"a=b=c"}, "=", "-", {"a=b-c"}},
        {{"x1y22"}, "(\\d+)", "<\\1>", {"x<\\1>y<\\1>"}},
        {{"abc"}, "x*", "-", {"-a-b-c-"}},
        {{}, "a", "b", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Show(RegexReplaceInLines(c.lines, c.pattern, c.replacement)), Show(c.expected))
            << qPrintable(c.pattern);
    try {
        // A pattern that does not compile must raise an error naming it, not leave the lines
        // unchanged.
        RegexReplaceInLines({"a"}, "(unclosed", "x");
        FAIL() << "no exception";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().contains("(unclosed")) << qPrintable(e.message());
    }
}

TEST(VexaStrings, NewickWellFormedness)
{
    struct Case
    {
        QString text;
        bool valid;
    };
    // Brackets and commas inside quotes or square-bracket comments do not count: "('a,b');" is
    // left with no comma for its pair and fails like "(A);". A doubled quote stays inside the
    // quoted name. A lone name is accepted, but "A;B;" is not.
    const std::vector<Case> cases = {
        {"((A,B),C);", true},
        {"(A,B);(C,D);", true},
        {"(A,B));", false},
        {"(A);", false},
        {"((A,B),(C));", false},
        {"(A,B[note (x]);", true},
        {"(A,B[,)]);", true},
        {"('x (y',B);", true},
        {"('it''s (',B);", true},
        {"('a,b');", false},
        {"A;", true},
        {"A;B;", false},
        {";(A,B);", false},
        {"((A,B),C)", false},
        {"(A,B:0.1)[&R];", true},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidNewickText(c.text), c.valid) << qPrintable(c.text);
}

TEST(VexaStrings, NewickSemicolonCheckAsksOnceWithoutSemicolon)
{
    struct Case
    {
        QString text;
        bool answer;
        int asked;
        bool result;
    };
    // A yes only supplies the missing semicolon; the text must still be well formed, so "(A)"
    // fails after it. A text that has its semicolon is judged without a question.
    const std::vector<Case> cases = {
        {"((A, B),\n C)", true, 1, true}, {"((A, B),\n C)", false, 1, false},
        {"(A)", false, 1, false}, // No returns false before the text is looked at
        {"(A)", true, 1, false},          {" ( A ,B ) ; ", true, 0, true},
        {"(A,B)); ", true, 0, false},
    };
    for (const Case &c : cases) {
        int asked = 0;
        QString caption;
        // Captures by reference, so counter and caption can be read after the check, and the row's
        // answer is returned.
        const TAskYesNo ask = [&](const QString &cap, const QString &) {
            ++asked;
            caption = cap;
            return c.answer;
        };
        EXPECT_EQ(CheckNewickTextSemicolon(c.text, ask), c.result) << qPrintable(c.text);
        EXPECT_EQ(asked, c.asked) << qPrintable(c.text);
        if (asked) {
            EXPECT_EQ(caption, "Semicolon Missing");
        }
    }
    // Without a callback nobody can agree to add the semicolon, so the check fails although the
    // brackets are balanced.
    EXPECT_FALSE(CheckNewickTextSemicolon("(A,B)", nullptr));
}

TEST(VexaStrings, NewickSemicolonCheckOfAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("tree.nwk");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("((A,\r\n  B),\n\tC)\n");
    // Closing writes out the buffered text before the check opens the same file by name.
    file.close();
    int asked = 0;
    const TAskYesNo yes = [&](const QString &, const QString &) { return ++asked, true; };
    EXPECT_TRUE(CheckNewickSemicolon(name, yes));
    EXPECT_EQ(asked, 1);
    // A tree text is never taken for a file name.
    EXPECT_FALSE(CheckNewickSemicolon("(A,B);", yes));
    // A missing file and a directory are both refused without a question, so the count below stays
    // at 1.
    EXPECT_FALSE(CheckNewickSemicolon(dir.filePath("missing.nwk"), yes));
    EXPECT_FALSE(CheckNewickSemicolon(dir.path(), yes));
    EXPECT_EQ(asked, 1);
}

TEST(VexaStrings, AddTaxonToNewick)
{
    // The old tree and the new taxon become the two children of a new root. In the next case only
    // the first tree is used; the text after its semicolon is dropped.
    EXPECT_EQ(AddTaxonToNewick("Q", "(A,B);"), "((A,B),Q);");
    EXPECT_EQ(AddTaxonToNewick("Q", " ((A,B),C);(D,E); "), "(((A,B),C),Q);");
    // Must be in place before the call, since the warning is sent during it.
    RecordingSink sink;
    try {
        AddTaxonToNewick("Q", "(A,B)");
        FAIL() << "no exception";
    } catch (const EVexaError &e) {
        // The explanation goes to the message sink, and the exception itself carries no text.
        EXPECT_TRUE(e.message().isEmpty());
    }
    EXPECT_EQ(sink.warnings, QStringList{"Invalid Newick tree; no semi-colon found."});
}

TEST(VexaStrings, FormatTextPattern)
{
    struct Case
    {
        QString pattern;
        QStringList args;
        QString expected; // empty: refused
        const char *reason;
    };
    // A width is a minimum and does not cut: "%2s" keeps "long text" whole. A minus sign pads on
    // the right, so "ver" under "%-5s" gains two blanks. Surplus values are ignored, missing ones
    // are refused.
    const std::vector<Case> cases = {
        {"%-5s = %-5s|", {"ver", "1.0"}, "ver   = 1.0  |", ""},
        {"%5s|%s", {"ab", "cd"}, "   ab|cd", ""},
        {"%2s", {"long text"}, "long text", ""},
        {"100%% %s", {"sure", "extra"}, "100% sure", ""},
        {"plain", {}, "plain", ""},
        {"%s and %s", {"one"}, "", "too few values"},
        {"%d", {"1"}, "", "only text directives"},
        {"%-10.3f", {"1"}, "", "only text directives"},
        {"trailing %", {}, "", "only text directives"},
        {"%99999s", {"x"}, "", "a width above 4096"},
    };
    for (const Case &c : cases) {
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(FormatTextPattern(c.pattern, c.args), c.expected) << qPrintable(c.pattern);
            continue;
        }
        try {
            FormatTextPattern(c.pattern, c.args);
            // ADD_FAILURE records the failure and lets the remaining rows run, whereas FAIL would
            // leave the test.
            ADD_FAILURE() << "no exception for " << qPrintable(c.pattern);
        } catch (const EVexaError &e) {
            EXPECT_TRUE(e.message().contains(c.pattern)) << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(c.reason)) << qPrintable(e.message());
        }
    }
}
