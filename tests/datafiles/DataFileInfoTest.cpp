/*
 * Pins down how a data file is recognised before its contents are read. The extension gives a kind
 * and a route; a format command in the text gives the data type and the symbols; when the type is
 * still open, an options page is asked and its reply is applied to a TDataFileInfo. The tests are
 * mostly tables of input and expected result, so a new rule is usually a new row. Those that write
 * files or change hooks run on the OpenDataTest fixture, the others need no set-up.
 */
#include "ErrorMessageOf.h"
#include "OpenDataTestSupport.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/DataFileRoutes.h"
#include "datafiles/InputDataOptions.h"
#include "datafiles/ProcessInputData.h"

#include <gtest/gtest.h>

namespace {

struct TKindCase
{
    const char *Name;
    TDataFileKind Kind;
};

} // namespace

TEST(DataFileKind, EveryRowOfTheTableInItsOrder)
{
    // The extension "ph" begins both "phb" and "phylip" and comes out as Newick, while "phy",
    // which "phb" does not contain, comes out as PHYLIP. The result for a shortened extension
    // therefore depends on which list is tried first, and reordering the lists can change it. A
    // dot in a directory name, as in "dir.d/a", does not count as an extension.
    const TKindCase cases[] = {
        {"a.vas", dfkAlignmentSession},
        {"a.VASX", dfkAlignmentSession},
        {"a.vts", dfkTreeSession},
        {"a.vtsx", dfkTreeSession},
        {"a.vdsx", dfkDataSession},
        {"a.nwk", dfkNewick},
        {"a.tre", dfkNewick},
        {"a.dnd", dfkNewick},
        {"a.newick", dfkNewick},
        {"a.phb", dfkNewick},
        {"a.fas", dfkFasta},
        {"a.fasta", dfkFasta},
        {"a.fst", dfkFasta},
        {"a.fta", dfkFasta},
        {"a.fsa", dfkFasta},
        {"a.fsta", dfkFasta},
        {"a.faa", dfkFasta},
        {"a.vex", dfkNative},
        {"a.vexa", dfkNative},
        {"a.phylip", dfkPhylip},
        {"a.phylip2", dfkPhylip},
        {"a.nex", dfkNexus},
        {"a.nexus", dfkNexus},
        {"a.nexorg", dfkNexus},
        {"a.blast", dfkBlast},
        {"a.aln", dfkClustal},
        {"a.gcg", dfkGcg},
        {"a.pir", dfkPir},
        {"a.nbrf", dfkNbrf},
        {"a.nbr", dfkNbrf},
        {"a.vao", dfkAnalysisOptions},
        {"a.msf", dfkMsf},
        {"a.ig", dfkIg},
        {"a.abi", dfkAbi},
        {"a.ab1", dfkAbi},
        {"a.scf", dfkScf},
        {"a.xml", dfkXml},
        {"a.txt", dfkText},
        {"a.seq", dfkText},
        {"a.zip", dfkUnknown},
        {"a", dfkUnknown},
        {"dir.d/a", dfkUnknown},
        // Extensions are lower-cased and then looked for inside the lists.
        {"a.PHY", dfkPhylip},
        {"a.ph", dfkNewick},
        {"a.p", dfkNewick},
        {"a.b", dfkBlastList},
        {"a.FAS", dfkFasta},
        {"a.NEX", dfkNexus},
        {"a.fa", dfkFasta},
    };
    // Comparing as int makes a mismatch print two plain numbers, with the file name beside them.
    for (const TKindCase &c : cases)
        EXPECT_EQ(int(DataFileKindOf(QString::fromLatin1(c.Name))), int(c.Kind)) << c.Name;
    // The kind comes from the name alone; no file x.fas has to exist.
    EXPECT_EQ(TDataFileInfo(QStringLiteral("x.fas")).FileKind(), dfkFasta);
}

TEST(DataFileRoute, ByExtensionInTheOpenersOrder)
{
    using R = TDataFileRoute;
    // Session extensions are matched in any case, the FASTA and Nexus ones only in lower case. The
    // route can thus differ from the kind: an extension "NEX" has the kind dfkNexus above but
    // takes the native route here. A name that ends in a bare dot goes to FASTA, while one without
    // a dot goes to native.
    const std::pair<const char *, R> cases[] = {
        {"a.vdsx", R::DataSession},
        {"a.VDSX", R::DataSession},
        {"a.vts", R::TreeSession},
        {"a.VTSX", R::TreeSession},
        {"a.vas", R::AlignmentSession},
        {"a.Vasx", R::AlignmentSession},
        {"a.fas", R::Fasta},
        {"a.fasta", R::Fasta},
        {"a.fa", R::Fasta},
        {"data.", R::Fasta},
        {"a.faa", R::Fasta},
        {"a.nex", R::Nexus},
        {"a.nexus", R::Nexus},
        {"a.nexorg", R::Nexus},
        // Case counts in the lists: upper-case extensions take the native path.
        {"alignment.FASTA", R::Native},
        {"data.NEX", R::Native},
        {"a.vex", R::Native},
        {"data", R::Native},
        {"data.txt", R::Native},
    };
    for (const auto &[name, route] : cases)
        EXPECT_EQ(int(DataFileRouteOf(QString::fromLatin1(name))), int(route)) << name;
}

TEST(ScanFormatCommand, FindsTheCommandOnOneOrSeveralLines)
{
    struct TCase
    {
        QStringList Lines;
        bool Found;
        QString Type, Gap, Missing, Identical;
    };
    // Found says whether a data type was given, not whether a format command was seen: the third
    // row has a command with gap and missing symbols, yet Found is false and the type stays "nil".
    // Symbols not given keep the defaults "-", "?" and ".". Values add up over several commands,
    // so the fifth row takes its gap from the first command and its type from the second. In the
    // last row "missing=" has no value and leaves "?" in place.
    const TCase cases[] = {
        {{"#vexa", "!Format DataType=DNA indel=- Missing=N Identical=. ;"},
         true,
         "DNA",
         "-",
         "N",
         "."},
        {{"#vexa", "!Format DataType=Protein", "  Indel=~", "  MatchChar=: ;"},
         true,
         "Protein",
         "~",
         "?",
         ":"},
        {{"#vexa", "!Format indel=~ missing=X;", "#a ACGT"}, false, "nil", "~", "X", "."},
        {{"#vexa", "!Title x;", "#a ACGT"}, false, "nil", "-", "?", "."},
        {{"#vexa", "!format indel=* ;", "!FORMAT datatype=distance;"},
         true,
         "distance",
         "*",
         "?",
         "."},
        {{"!Format DataType=dna missing=;"}, true, "dna", "-", "?", "."},
    };
    for (const TCase &c : cases) {
        const TFormatScan scan = ScanFormatCommandInStrings(c.Lines);
        // The lines are joined into the failure text, since the rows have no names of their own.
        EXPECT_EQ(scan.Found, c.Found) << c.Lines.join('|').toStdString();
        EXPECT_EQ(scan.DataType, c.Type);
        EXPECT_EQ(scan.Gap, c.Gap);
        EXPECT_EQ(scan.Missing, c.Missing);
        EXPECT_EQ(scan.Identical, c.Identical);
    }
    // A file that cannot be opened counts as one without a data type; no exception is expected.
    EXPECT_FALSE(ScanFormatCommand(QStringLiteral("/no/such/file.vex")).Found);
}

TEST_F(OpenDataTest, FileInfoOfEachKind)
{
    // The command names the type and all the symbols, so the page is not needed and its counter
    // stays at 0.
    const QString native =
        WriteFile("a.vex", "#vexa\n!Format DataType=Protein indel=~ missing=X identical=: ;\n");
    auto info = GetDataFileInfo(native, true);
    EXPECT_EQ(info->DataType, snProtein);
    EXPECT_EQ(info->GapSym, '~');
    EXPECT_EQ(info->MissingSym, 'X');
    EXPECT_EQ(info->IdenticalSym, ':');
    EXPECT_EQ(W.PagesShown, 0);

    // No data type: the page is asked and the opener stops.
    const QString bare = WriteFile("b.vex", "#vexa\n!Format indel=- ;\n#a ACGT\n");
    EXPECT_THROW(GetDataFileInfo(bare, true), EAbort);
    EXPECT_EQ(W.PagesShown, 1);
    // The opener has already been left through EAbort, so the info held for the page has to carry
    // the file name and the wish to resume once the reply comes.
    EXPECT_EQ(W.PendingInfo->FileName, bare);
    EXPECT_TRUE(W.PendingInfo->ResumeOnReply());

    // FASTA has no format command that could name the type, so even a plain DNA sequence leads to
    // the page.
    EXPECT_THROW(GetDataFileInfo(WriteFile("c.fas", ">a\nACGT\n"), true), EAbort);
    EXPECT_EQ(W.PagesShown, 2);

    // A Nexus file passes without a type and without a question, whereas an unsupported kind such
    // as .txt is an error with a message rather than a silent EAbort.
    EXPECT_EQ(GetDataFileInfo(WriteFile("d.nex", "#NEXUS\n"), true)->DataType, snNoToken);
    EXPECT_EQ(ErrorMessageOf([&] { GetDataFileInfo(WriteFile("e.txt", "x"), true); }),
              QStringLiteral("Invalid data file format specified"));

    // Text in memory is never handed to the page, which could not answer it.
    auto text = GetDataFileInfoFromStrings({"#vexa", "#a ACGT"}, QStringLiteral("joined.vex"));
    EXPECT_EQ(text->DataType, snNoToken);
    // Still 2: neither the Nexus file, nor the refused text file, nor the text in memory asked for
    // the page.
    EXPECT_EQ(W.PagesShown, 2);
}

TEST_F(OpenDataTest, WithoutAnOptionsWindowTheFileIsRefusedWithAMessage)
{
    // Working on a copy of the current hooks changes the options page alone and leaves the other
    // hooks as the fixture set them.
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.OptionsPage = nullptr;
    SetDataOpenHooks(hooks);
    // The caller sees the same EAbort as when the page is asked; only the message tells the user
    // that no answer can follow.
    EXPECT_THROW(GetDataFileInfo(WriteFile("c.fas", ">a\nACGT\n"), true), EAbort);
    ASSERT_EQ(W.Messages.size(), 1);
    EXPECT_EQ(W.Messages[0], NoInputDataOptionsWindowMessage());
}

TEST(InputDataOptionsReply, TakesTheLastChosenKindAndItsSymbols)
{
    TDataFileInfo info(QStringLiteral("x.fas"));
    // The reply is a flat list of twelve strings, seven symbols followed by five flags. Counting
    // from 0, the protein symbols are entries 3 to 5, here "X", "*" and ",", and entry 6 is the
    // missing symbol for distances. The position alone gives an entry its meaning, so the order
    // must match what the page sends.
    info.ApplyInputDataOptions(
        {"N", "~", ":", "X", "*", ",", "?", "true", "false", "true", "true", "false"});
    EXPECT_EQ(info.DataType, snProtein); // protein after nucleotide wins
    EXPECT_EQ(info.MissingSym, 'X');
    EXPECT_EQ(info.GapSym, '*');
    EXPECT_EQ(info.IdenticalSym, ',');

    // Applied to the same object, this reply replaces the protein choice. The flags are read in
    // any case: "TRUE" and "True" both count as set.
    info.ApplyInputDataOptions(
        {"", "", "", "", "", "", "M", "false", "TRUE", "false", "false", "True"});
    EXPECT_EQ(info.DataType, snDistance);
    EXPECT_EQ(info.DataFormat, snUpperMatrix);
    EXPECT_EQ(info.MissingSym, 'M');

    // A reply of full length in which no flag is set chooses no data type and is refused.
    EXPECT_EQ(ErrorMessageOf(
                  [&] { info.ApplyInputDataOptions(QStringList(12, QStringLiteral("false"))); }),
              QString::fromLatin1(UndeterminedDataTypeMessage));
    // A reply with a single entry that starts with the error mark is not read as a choice; its
    // text becomes the error message.
    EXPECT_EQ(
        ErrorMessageOf([&] { info.ApplyInputDataOptions({"RENDER_PROCESS_ERROR: no form"}); }),
        QStringLiteral("RENDER_PROCESS_ERROR: no form"));
}

TEST(InputDataOptions, ChecksTheSymbolsAsTheReaderDoes)
{
    struct TCase
    {
        TSnTokenCode Type;
        const char *Gap, *Missing, *Identical;
        const char *Message;
    };
    // A missing symbol may not be a residue of the chosen type, in either case of the letter: "A"
    // and "a" fail for nucleotides and "E" fails for protein, while "N" and "X" pass. Using "-"
    // both as gap and as missing symbol fails the check that the three differ. With gap "T" and
    // identical symbol "G" both are bases, and the later complaint replaces the earlier one.
    const TCase cases[] = {
        {snNucleotide, "-", "?", ".", ""},
        {snNucleotide, "-", "N", ".", ""},
        {snNucleotide, "-", "A", ".", "Invalid Missing data symbol: A"},
        {snNucleotide, "-", "a", ".", "Invalid Missing data symbol: a"},
        {snProtein, "-", "X", ".", ""},
        {snProtein, "-", "E", ".", "Invalid Missing data symbol: E"},
        {snNucleotide, " ", "?", ".", "Please provide a gap symbol"},
        {snNucleotide, "-", "", ".", "Please provide a missing data symbol"},
        {snNucleotide, "-", "?", "", "Please provide an identical data symbol"},
        {snNucleotide, "-", "-", ".", "Three symbols must be different: -,-,."},
        {snNucleotide, "T", "?", "G",
         "Invalid identical symbol: G"}, // the last failure is the one shown
        {snDistance, "", "", "", ""},
    };
    for (const TCase &c : cases) {
        TInputDataOptions options;
        options.DataType = c.Type;
        options.GapText = QString::fromLatin1(c.Gap);
        options.MissingText = QString::fromLatin1(c.Missing);
        options.IdenticalText = QString::fromLatin1(c.Identical);
        EXPECT_EQ(options.CheckForOk(), QString::fromLatin1(c.Message))
            << c.Gap << c.Missing << c.Identical;
    }
}

TEST(InputDataOptions, ItsReplyReadsBackAsTheChoice)
{
    // ReplyArgs has to write the same layout that ApplyInputDataOptions reads, so the two are
    // tested against each other for the three types.
    for (TSnTokenCode kind : {snNucleotide, snProtein, snDistance}) {
        TInputDataOptions options;
        options.DataType = kind;
        options.MissingText = QStringLiteral("N");
        options.GapText = QStringLiteral("~");
        // This setting matters for distances only, where it turns into snUpperMatrix; a distance
        // choice in turn has no gap symbol to compare.
        options.LowerLeftMatrix = false;
        TDataFileInfo info(QStringLiteral("x.vex"));
        info.ApplyInputDataOptions(options.ReplyArgs());
        EXPECT_EQ(info.DataType, kind);
        EXPECT_EQ(info.MissingSym, 'N');
        if (kind == snDistance)
            EXPECT_EQ(info.DataFormat, snUpperMatrix);
        else
            EXPECT_EQ(info.GapSym, '~');
    }
}

TEST(GeneticCodeChoice, FindsACodeByNameWithUnderscoresAndAnyCase)
{
    TGeneticCodeChoice choice;
    ASSERT_GE(choice.Names().size(), 2);
    const QString second = choice.Names()[1];
    // The name is spoilt in two ways at once, underscores for blanks and upper case for lower, and
    // must still find entry 1. What is read back is the name as listed.
    choice.SetCodeTableName(QString(second).replace(' ', '_').toUpper());
    EXPECT_EQ(choice.SelectedIndex(), 1);
    EXPECT_EQ(choice.GetCodeTableName(), second);
    // One entry for each codon: 4 bases at 3 positions make 64.
    EXPECT_EQ(choice.GetCodeTable().size(), 64);
    choice.SetCodeTableName(choice.Names()[0].toLower());
    EXPECT_EQ(choice.SelectedIndex(), 0);
    // An unknown name is an error that repeats the name, not a silent return to the first code.
    EXPECT_EQ(ErrorMessageOf([&] { choice.SetCodeTableName(QStringLiteral("Martian")); }),
              QStringLiteral("Code Table : Martian was not found."));
}
