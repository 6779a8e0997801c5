/*
 * Checks the grid model that pairs taxa with species names: cleaning names, reading and writing
 * map files, copying, pasting and searching. The tests call the model directly, without a window.
 * Two kinds of row number are in use: grid rows count the header as row 0, so the first taxon is
 * row 1, while the name lists and the rows given to the cleaning start at 0. Cleaning works
 * against a backup taken by BeginCleaning, which RevertCleaning restores and FinishCleaning can
 * replace. The model also remembers the last search, so the order of search calls matters.
 */
#include "treewindows/genedup/SpeciesMap.h"

#include "RecordingMessageSink.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fills a model with taxa and, from the top, as many species as are given. The shift by one turns
// a list index into a grid row, so ASpecies[0] lands in row 1, below the header.
TSpeciesMapModel ModelOf(const QStringList &ATaxa, const QStringList &ASpecies = {})
{
    TSpeciesMapModel model;
    model.SetTaxaNames(ATaxa);
    for (int i = 0; i < ASpecies.size(); ++i)
        model.SetSpecies(i + 1, ASpecies[i]);
    return model;
}

} // namespace

// The filters work on whole words split at spaces, and the words left over are joined again. Each
// case cleans the first row and leaves the second unchosen.
TEST(SpeciesMap, CleaningFilters)
{
    TCleanOptions none;
    const struct
    {
        const char *Name;
        const char *Species;
        TCleanOptions Options;
        const char *Expected;
    } cases[] = {
        {"first two words", "Homo sapiens neanderthalensis",
         [] {
             // No count is set here, so the default applies, and it keeps two words.
             TCleanOptions o;
             o.MaxTokens = true;
             return o;
         }(),
         "Homo sapiens"},
        {"first word", "Homo sapiens",
         [] {
             TCleanOptions o;
             o.MaxTokens = true;
             o.MaxTokensText = "1";
             return o;
         }(),
         "Homo"},
        // Every word with a digit goes, the words after it stay.
        {"numbers", "Homo sapiens 12 x",
         [] {
             TCleanOptions o;
             o.Numbers = true;
             return o;
         }(),
         "Homo sapiens x"},
        {"digits inside a word", "Mus mus2 musculus",
         [] {
             TCleanOptions o;
             o.Numbers = true;
             return o;
         }(),
         "Mus musculus"},
        {"non-alphanumeric", "Mus musculus (house) strain_B6",
         [] {
             // A word goes when it holds a character that is neither letter, digit nor underscore.
             // That drops "(house)" and keeps "strain_B6".
             TCleanOptions o;
             o.NonAlphanumeric = true;
             return o;
         }(),
         "Mus musculus strain_B6"},
        // The text is literal and case-sensitive.
        {"text", "Danio rerio sp. SP. x",
         [] {
             TCleanOptions o;
             o.Text = true;
             o.TextValue = "sp.";
             return o;
         }(),
         "Danio rerio SP. x"},
        {"text with regex characters", "Gallus a.b aXb",
         [] {
             // Read as a pattern, "a.b" would match aXb as well, so the survival of aXb shows that
             // the text is taken literally.
             TCleanOptions o;
             o.Text = true;
             o.TextValue = "a.b";
             return o;
         }(),
         "Gallus aXb"},
        {"regex", "Bos taurus subsp1 subsp2 indicus",
         [] {
             // The expression is tried on each word by itself. The anchor therefore matches subsp1
             // and subsp2 in the middle of the name, where it could not match against the whole
             // name.
             TCleanOptions o;
             o.Regex = true;
             o.RegexValue = "^sub";
             return o;
         }(),
         "Bos taurus indicus"},
        // Word count first, then the word filters.
        {"all in order", "Pan 1troglodytes verus x",
         [] {
             // Cutting to three words leaves "Pan 1troglodytes verus", and the number filter then
             // gives "Pan verus". In the other order the x would move up into the third place and
             // stay.
             TCleanOptions o;
             o.MaxTokens = true;
             o.MaxTokensText = "3";
             o.Numbers = true;
             return o;
         }(),
         "Pan verus"},
        {"nothing ticked", "Pan troglodytes 12", none, "Pan troglodytes 12"},
    };
    for (const auto &c : cases) {
        // The second name has three words and a number, so the word limit or the number filter
        // would alter it if the row choice were ignored.
        TSpeciesMapModel model = ModelOf({"t1", "t2"}, {c.Species, "Keep 1 this"});
        // Takes the backup that NamesChanged compares with, so it must come before the cleaning.
        model.BeginCleaning();
        const bool changed = model.ApplyCleaning(c.Options, {0});
        EXPECT_EQ(model.SpeciesNames()[0], QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_EQ(model.SpeciesNames()[1], "Keep 1 this") << c.Name << ": a row not chosen changed";
        // The return value tells whether a name really changed, not whether an option was ticked.
        // With nothing ticked it is false.
        EXPECT_EQ(changed, QString::fromUtf8(c.Species) != QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_EQ(model.NamesChanged(), changed) << c.Name;
    }
}

// CheckCleanOptions returns the message and, through its second argument, the box at fault. An
// empty message together with None means that the options can be used.
TEST(SpeciesMap, CleaningOptionRefusalsAndRevert)
{
    const struct
    {
        TCleanOptions Options;
        TCleanOptionBox Box;
        const char *Message;
    } cases[] = {
        {[] {
             // Spaces alone count as no text.
             TCleanOptions o;
             o.Text = true;
             o.TextValue = "  ";
             return o;
         }(),
         TCleanOptionBox::Text, "To use the text option, please provide some text"},
        {[] {
             TCleanOptions o;
             o.Regex = true;
             return o;
         }(),
         TCleanOptionBox::Regex, "To use the regex option, please provide a regular expression"},
        {[] {
             // The count must be at least 1, so "0" is refused with the same message as the word
             // "two".
             TCleanOptions o;
             o.MaxTokens = true;
             o.MaxTokensText = "0";
             return o;
         }(),
         TCleanOptionBox::MaxTokens,
         "To use the max tokens option, please provide a positive integer value"},
        {[] {
             TCleanOptions o;
             o.MaxTokens = true;
             o.MaxTokensText = "two";
             return o;
         }(),
         TCleanOptionBox::MaxTokens,
         "To use the max tokens option, please provide a positive integer value"},
        {[] {
             // Spaces around a number are ignored, so this is a valid 3.
             TCleanOptions o;
             o.MaxTokens = true;
             o.MaxTokensText = " 3 ";
             return o;
         }(),
         TCleanOptionBox::None, ""},
    };
    for (const auto &c : cases) {
        TCleanOptionBox box = TCleanOptionBox::None;
        EXPECT_EQ(TSpeciesMapModel::CheckCleanOptions(c.Options, box),
                  QString::fromUtf8(c.Message));
        EXPECT_EQ(box, c.Box) << c.Message;
    }

    TSpeciesMapModel model = ModelOf({"a", "b"}, {"Homo sapiens x", "Mus musculus y"});
    model.BeginCleaning();
    TCleanOptions first;
    first.MaxTokens = true;
    model.ApplyCleaning(first, {0, 1});
    EXPECT_EQ(model.SpeciesNames(), (QStringList{"Homo sapiens", "Mus musculus"}));
    model.RevertCleaning();
    EXPECT_EQ(model.SpeciesNames(), (QStringList{"Homo sapiens x", "Mus musculus y"}));
    // Done after a revert has nothing to ask about.
    EXPECT_FALSE(model.NamesChanged());
    // Row 1 alone is cleaned before the names are kept. The later revert must therefore leave "Mus
    // musculus" short, while row 0 still has its third word.
    model.ApplyCleaning(first, {1});
    model.FinishCleaning(true);
    model.RevertCleaning();
    EXPECT_EQ(model.SpeciesNames(), (QStringList{"Homo sapiens x", "Mus musculus"}))
        << "kept names are the new backup";
    // An invalid expression is reported and changes nothing.
    RecordingMessageSink sink;
    TCleanOptions bad;
    bad.Regex = true;
    // An unclosed group cannot be compiled as an expression. The refusal arrives as a shown
    // message and a false return, not as an exception.
    bad.RegexValue = "(";
    EXPECT_FALSE(model.ApplyCleaning(bad, {0}));
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].startsWith("Oh no! An error occurred: "));
}

TEST(SpeciesMap, MapFileRoundTripAndImportRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("map.txt");
    TSpeciesMapModel written = ModelOf({"gA1", "gB1", "gC1"}, {"Homo sapiens", "", "Mus musculus"});
    WriteSpeciesMapFile(path, written.GetSpeciesMap());
    // Lines end in CR LF, and a taxon without a species is still written, with nothing after the
    // equals sign.
    EXPECT_EQ(ReadFileBytes(path), QByteArray("gA1=Homo sapiens\r\ngB1=\r\ngC1=Mus musculus\r\n"));
    TSpeciesMapModel read = ModelOf({"gA1", "gB1", "gC1"});
    EXPECT_TRUE(read.ImportFromFile(path).isEmpty());
    EXPECT_EQ(read.GetSpeciesMap(), written.GetSpeciesMap());

    // Taxa match ignoring case, species keep the file's text trimmed, the
    // later line wins, and names not in the grid are reported.
    WriteFileBytes(
        path,
        "GA1 =  Pan troglodytes \nga1=Pan paniscus\nnobody=x\nno pair here\ngc1=Bos Taurus=2\n");
    // gB1 has no line in the file and keeps its old species. A line is split at its first equals
    // sign, so the species of gC1 is "Bos Taurus=2". A line without any equals sign is reported
    // whole as a name not found.
    TSpeciesMapModel model = ModelOf({"gA1", "gB1", "gC1"}, {"old", "kept", "old"});
    const QStringList notFound = model.ImportFromFile(path);
    EXPECT_EQ(model.SpeciesNames(), (QStringList{"Pan paniscus", "kept", "Bos Taurus=2"}));
    EXPECT_EQ(notFound, (QStringList{"nobody", "no pair here"}));
    EXPECT_EQ(TSpeciesMapModel::NotFoundMessage(notFound),
              "Some imported names were not found in the active data: \r\n   nobody\r\n   no pair "
              "here\r\n");
    // Two names more than the message lists: it stops after the fifth and says so in a closing
    // line.
    const QStringList seven = {"1", "2", "3", "4", "5", "6", "7"};
    EXPECT_TRUE(TSpeciesMapModel::NotFoundMessage(seven).endsWith(
        "   5\r\nOnly the first 5 anomolies are shown"));

    // Empty and unreadable files leave the grid as it was.
    WriteFileBytes(path, "");
    // The exception is caught by hand because its text is checked too, which EXPECT_THROW cannot
    // do.
    try {
        model.ImportFromFile(path);
        ADD_FAILURE() << "an empty file was taken";
    } catch (const EVexaError &e) {
        EXPECT_EQ(e.message(), "no key/value pairs found");
    }
    EXPECT_THROW(model.ImportFromFile(dir.filePath("missing.txt")), EVexaError);
    // Still the value from the import above, so neither failed import touched the grid.
    EXPECT_EQ(model.SpeciesNames()[0], "Pan paniscus");

    // A map that cannot be written leaves the old file whole.
    WriteFileBytes(path, "old=map\r\n");
    EXPECT_THROW(
        WriteSpeciesMapFile(dir.filePath("no/such/folder/map.txt"), written.GetSpeciesMap()),
        EVexaError);
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old=map\r\n"));
}

TEST(SpeciesMap, CopyPasteAndCopyTaxa)
{
    TSpeciesMapModel model = ModelOf({"t1", "t2", "t3", "t4", "t5"}, {"s1", "", "s3", "", "s5"});
    // The whole grid, header and last row included.
    EXPECT_EQ(model.CopyText({0, 0, 1, 5}),
              "Taxon\tSpecies\r\nt1\ts1\r\nt2\r\nt3\ts3\r\nt4\r\nt5\ts5");
    // Row 2 has no species and adds no empty line, so the copied text is just s3.
    EXPECT_EQ(model.CopyText({1, 2, 1, 3}), "s3");

    // Several lines go in once from the top row of the selection. They may run past its end but
    // not past the grid: five lines from row 4 fill rows 4 and 5, and c, d and e are dropped. A
    // shorter text leaves the remaining rows alone. A single line is repeated over all selected
    // rows.
    const struct
    {
        const char *Name;
        const char *Text;
        TGridRect Rect;
        QStringList Expected;
        const char *Refusal;
    } pastes[] = {
        {"three lines into five rows", "a\r\nb\r\nc", {1, 1, 1, 5}, {"a", "b", "c", "", "s5"}, ""},
        {"five lines at the second-to-last row",
         "a\r\nb\r\nc\r\nd\r\ne\r\n",
         {1, 4, 1, 4},
         {"s1", "", "s3", "a", "b"},
         ""},
        {"one text into every row", "Homo", {1, 2, 1, 3}, {"s1", "Homo", "Homo", "", "s5"}, ""},
        {"blank text", "  \r\n ", {1, 1, 1, 5}, {"s1", "", "s3", "", "s5"}, ""},
        {"taxon column",
         "x",
         {0, 1, 1, 2},
         {"s1", "", "s3", "", "s5"},
         "Taxa names cannot be edited here"},
    };
    for (const auto &p : pastes) {
        // Each case pastes into its own copy, so the expected lists can all start from the same
        // five species.
        TSpeciesMapModel m = model;
        EXPECT_EQ(m.Paste(QString::fromUtf8(p.Text), p.Rect), QString::fromUtf8(p.Refusal))
            << p.Name;
        EXPECT_EQ(m.SpeciesNames(), p.Expected) << p.Name;
    }

    EXPECT_EQ(model.NonBlankSpecies(), 3);
    // The range covers the first two taxa, s1 and a blank, which gives 1. Counting s3 as well
    // would give 2.
    EXPECT_EQ(model.NonBlankSpecies(0, 2), 1);
    TSpeciesMapModel selected = model;
    // Existing species are overwritten too: s1 becomes t1, and the blank becomes t2.
    selected.CopySelectedTaxa(0, 2);
    EXPECT_EQ(selected.SpeciesNames(), (QStringList{"t1", "t2", "s3", "", "s5"}));
    // This is a grid row: the blank is at list index 3, so the answer is 4. Row 0 is the header
    // and can never be blank in this sense, which frees 0 to mean that no blank is left.
    EXPECT_EQ(selected.FirstBlankRow(), 4);
    selected.CopyAllTaxa();
    EXPECT_EQ(selected.SpeciesNames(), selected.TaxaNames());
    EXPECT_EQ(selected.FirstBlankRow(), 0);
}

TEST(SpeciesMap, SearchCyclesOverTheHits)
{
    TSpeciesMapModel model = ModelOf({"geneA", "geneB", "other"}, {"Homo", "homo x", "Mus"});
    QString message;
    // Turns a hit into a pair of column and grid row, with -1 and -1 for no hit. Column 0 is the
    // taxon and column 1 the species.
    auto hit = [&](const char *ATerm, bool AUp) {
        const auto h = model.Search(QString::fromUtf8(ATerm), AUp, message);
        return h ? std::make_pair(h->Col, h->Row) : std::make_pair(-1, -1);
    };
    // Only species match: Up from a new search starts at the last hit.
    EXPECT_EQ(hit(" HOMO ", true), std::make_pair(1, 2));
    // The term is trimmed and compared without case, so this is the same search as " HOMO " and
    // moves on from row 2. A new search would start at row 2 again.
    EXPECT_EQ(hit("homo", true), std::make_pair(1, 1));
    // Going up from the first hit wraps round to the last one.
    EXPECT_EQ(hit("homo", true), std::make_pair(1, 2));
    EXPECT_EQ(hit("homo", false), std::make_pair(1, 1));
    // Taxon hits come before species hits.
    EXPECT_EQ(hit("e", false), std::make_pair(0, 1));
    EXPECT_EQ(hit("e", false), std::make_pair(0, 2));
    EXPECT_EQ(hit("e", false), std::make_pair(0, 3));
    // The three taxa all contain an e, so a fourth step down returns to the first.
    EXPECT_EQ(hit("e", false), std::make_pair(0, 1));
    EXPECT_EQ(hit("mus", false), std::make_pair(1, 3));
    EXPECT_EQ(hit("mus", true), std::make_pair(1, 3)) << "a single hit is always shown";
    EXPECT_EQ(hit("zebra", false), std::make_pair(-1, -1));
    EXPECT_EQ(message, "The search term 'zebra' was not found");
    EXPECT_EQ(hit("   ", false), std::make_pair(-1, -1));
    // A blank term is not searched for, and it clears the message left by zebra.
    EXPECT_TRUE(message.isEmpty());
}
