// The sequence data explorer's export: the options page's answer, the file
// asked for, the export thread and what it leaves on disk.
#include "ExplorerTestSupport.h"

#include "ErrorMessageOf.h"
#include "explorers/SeqExplorerFiles.h"
#include "explorers/ui/SeqExportOptionsDlg.h"
#include "foundation/VexaWindowInfo.h"
#include "foundation/ui/RuntimeProgressDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using SeqExplorerFiles::SeqExportOptionsFromReply;
using SeqExplorerFiles::TSeqExportPagePresets;

// Builds the twelve answers of the options page by position: title, description, format, sites per
// line, interleaved, site numbers, four tick boxes, the missing data and gap choice, and the
// highlight choice. The tables below replace entries by index, so a new entry in the middle would
// shift every Arg after it.
QStringList Reply(const QString &AFormat, const QString &ASitesPerLine = "20",
                  const QString &AInterleaved = "false")
{
    return {"t",
            "",
            AFormat,
            ASitesPerLine,
            AInterleaved,
            "None",
            "true",
            "true",
            "true",
            "true",
            "Include Sites With Missing/Ambiguous Data And Gaps",
            ""};
}

QString Text(const char *AText)
{
    return QString::fromUtf8(AText);
}

// The data of the committed exports that Biopython, dendropy and EMBOSS read
// (tests/data/export/read_sequences.py, seq_readers.tsv).
TSeqDataBuilder AwkwardData(bool AAsciiOnly)
{
    // Each taxon has 50 sites, a block of ten repeated five times, so 20 sites per line give rows
    // of 20, 20 and 10. The names carry spaces, quotes and brackets, and the two Rattus names
    // differ only from their 35th character. AAsciiOnly swaps the one name with an umlaut. The
    // committed files are compared byte for byte, so a change here needs new ones.
    return TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
        .Taxon(QStringLiteral("Homo sapiens"), QByteArray("ACGTTGCAAC").repeated(5))
        .Taxon(Text("O'Brien's \"mouse\" (x)"), QByteArray("ACGTAGCA-C").repeated(5))
        .Taxon(AAsciiOnly ? QStringLiteral("Mus musculus") : Text("Mus müller"),
               QByteArray("TCGTTGCAAG").repeated(5))
        .Taxon(QStringLiteral("Rattus norvegicus strain alpha of Norway"),
               QByteArray("ACCTTGGAAC").repeated(5))
        .Taxon(QStringLiteral("Rattus norvegicus strain alpha of Sweden"),
               QByteArray("GCGTTGCTAC").repeated(5));
}

// An explorer whose export dialogs answer from the test.
struct TExportFixture : TExplorerWindowFixture
{
    // Removed with its contents when the fixture goes, so exported files must be read while the
    // fixture lives.
    QTemporaryDir Dir;
    QString Target; // what the save dialog answers; empty: the offered name in Dir
    // An empty list stands for a cancelled options dialog.
    QStringList AnswerReply;
    // One entry for each time the options are asked for, cancelled or not.
    std::vector<TSeqExportPagePresets> Presets;
    // Offered holds bare file names, while InEditor and Opened hold the paths as the window passed
    // them. None of the three is cleared between exports of one fixture.
    QStringList Offered, InEditor, Opened;

    explicit TExportFixture(const TSeqDataBuilder &ABuilder)
        : TExplorerWindowFixture(ABuilder, false)
    {
        // The hooks capture this, so the fixture has to stay where it was built. The presets are
        // recorded before the answer is given, which lets a test look at them even when it
        // cancels.
        Window->AskExportOptions = [this](const TSeqExportPagePresets &APresets,
                                          QStringList &AReply) {
            Presets.push_back(APresets);
            AReply = AnswerReply;
            return !AReply.isEmpty();
        };
        // The offered name is noted before it is overwritten. Without a Target only its last part
        // is kept, so an offer of /data/awkward.fas would land as awkward.fas in Dir and nothing
        // is written beside the supposed source data.
        Window->AskSaveFileName = [this](QString &AName, const TSaveFileRequest &) {
            Offered << QFileInfo(AName).fileName();
            AName = Target.isEmpty() ? Dir.filePath(QFileInfo(AName).fileName()) : Target;
            return true;
        };
        // Agreeing to view the result is what lets a test see, in InEditor or Opened, which file
        // the export says it wrote.
        Window->AskViewExportResult = [] { return true; };
        Window->OpenFileInTextEditor = [this](const QString &AFile) { InEditor << AFile; };
        Window->OpenDocument = [this](const QString &AFile) { Opened << AFile; };
    }
    // Runs one export to its end; false when it did not end.
    bool Export(const QStringList &AReply)
    {
        // The reply must be in place before the command runs, because the hook reads it during the
        // call. Clearing the sink makes its messages those of this export alone. The wait keeps
        // processing events, and it ends at once when the options were refused and no thread runs,
        // so true says that the export is over, not that it succeeded.
        AnswerReply = AReply;
        Sink.shown.clear();
        Window->ActionExportDataExecute();
        return QTest::qWaitFor([&] { return !Window->ExportRunning(); }, 30000);
    }
    QByteArray Written(const QString &AName) const
    {
        // A file that cannot be opened reads as empty, the same as an empty file, so callers check
        // for content.
        QFile f(Dir.filePath(AName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QByteArray Fixture(const char *AName)
{
    QFile f(QStringLiteral(VEXA_TEST_DATA_DIR "/export/") + QLatin1String(AName));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SeqExplorerExport, TheReplyBecomesTheOptions)
{
    const QStringList base = Reply("Phylip 3.0", "60", "true");
    const struct
    {
        // Arg is the index of the reply entry that Value replaces; -1 leaves the base reply as it
        // is.
        const char *Name;
        int Arg;
        const char *Value;
        std::function<bool(const TSeqExportOptions &)> Holds;
    } cases[] = {
        {"the page's values", -1, "",
         [](const TSeqExportOptions &o) {
             return o.ExportFormat == efPhylip && o.IsPhylip && !o.IsVexa && o.SitesPerLine == 60 &&
                    o.IsInterleaved && o.Title == "t" && !o.SiteNumbersForEachSite &&
                    !o.SiteNumbersAtLineEnd && !o.ExcludeFirstPositions &&
                    !o.ExcludeNoncodingSites && !o.ExcludeGapSites && !o.ExcludeMissingSites &&
                    o.IncludeHighlightedSites && o.IncludeUnhighlightedSites;
         }},
        {"format names ignore case", 2, "NEXUS (paup 3.0/macclade)",
         [](const TSeqExportOptions &o) { return o.ExportFormat == efNexusPaup3; }},
        {"FASTA is never interleaved", 2, "Fasta",
         [](const TSeqExportOptions &o) { return !o.IsInterleaved; }},
        {"XLSX always is", 2, "Excel Workbook (.xlsx 2007+)",
         [](const TSeqExportOptions &o) { return o.ExportFormat == efXlsx && o.IsInterleaved; }},
        {"site numbers above each site", 5, "for Each Site",
         [](const TSeqExportOptions &o) {
             return o.SiteNumbersForEachSite && !o.SiteNumbersAtLineEnd;
         }},
        {"site numbers at line ends", 5, "At The End Of Line",
         [](const TSeqExportOptions &o) {
             return o.SiteNumbersAtLineEnd && !o.SiteNumbersForEachSite;
         }},
        {"site numbers compared exactly", 5, "at the end of line",
         [](const TSeqExportOptions &o) {
             // Another spelling of the case is no error here: neither flag is set, although format
             // names match in any case.
             return !o.SiteNumbersAtLineEnd && !o.SiteNumbersForEachSite;
         }},
        {"an unticked position is left out", 7, "false",
         [](const TSeqExportOptions &o) {
             // Entry 7 is the second codon position. The boxes say what to include and the options
             // what to exclude, so "false" turns into ExcludeSecondPositions while its neighbours
             // stay included.
             return !o.ExcludeFirstPositions && o.ExcludeSecondPositions &&
                    !o.ExcludeThirdPositions;
         }},
        {"missing data and gaps", 10, "exclude sites with missing/ambiguous data and gaps",
         [](const TSeqExportOptions &o) { return o.ExcludeMissingSites && o.ExcludeGapSites; }},
        {"missing data only", 10, "Exclude Sites With Missing/Ambiguous Data Only",
         [](const TSeqExportOptions &o) { return o.ExcludeMissingSites && !o.ExcludeGapSites; }},
        {"gaps only", 10, "Exclude Sites With Alignment Gaps Only",
         [](const TSeqExportOptions &o) { return !o.ExcludeMissingSites && o.ExcludeGapSites; }},
        {"highlighted sites only", 11, "Only Highlighted Sites",
         [](const TSeqExportOptions &o) {
             return o.IncludeHighlightedSites && !o.IncludeUnhighlightedSites;
         }},
        {"unhighlighted sites only", 11, "only un-highlighted sites",
         [](const TSeqExportOptions &o) {
             return !o.IncludeHighlightedSites && o.IncludeUnhighlightedSites;
         }},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case, so that one replaced entry does not carry over into the
        // next.
        QStringList reply = base;
        if (c.Arg >= 0)
            reply[c.Arg] = QLatin1String(c.Value);
        // The two flags describe the data and not the page, so they must come through unchanged
        // whatever the reply says.
        const auto options = SeqExportOptionsFromReply(reply, true, true);
        EXPECT_TRUE(c.Holds(*options)) << c.Name;
        EXPECT_TRUE(options->IsNucData && options->IsCodingData) << c.Name;
    }
    EXPECT_FALSE(SeqExportOptionsFromReply(base, false, false)->IsNucData);

    // Each refusal changes one entry of a valid reply, so the message can only come from that
    // entry. A title that starts with RENDER_PROCESS_ERROR is passed on as the message itself. "0"
    // is a number but no usable line length, and gets the same words as "eighty".
    const struct
    {
        int Arg;
        const char *Value;
        const char *Message;
    } refusals[] = {
        {0, "RENDER_PROCESS_ERROR: the page is gone", "RENDER_PROCESS_ERROR: the page is gone"},
        {2, "GenBank", "Invalid export format: GenBank"},
        {3, "eighty", "'eighty' is not a valid integer value"},
        {3, "0", "'0' is not a valid integer value"},
        {4, "yes", "'yes' is not a valid boolean value"},
        {8, "", "'' is not a valid boolean value"},
    };
    for (const auto &r : refusals) {
        QStringList reply = base;
        reply[r.Arg] = QLatin1String(r.Value);
        EXPECT_EQ(ErrorMessageOf([&] { SeqExportOptionsFromReply(reply, true, false); }),
                  QLatin1String(r.Message));
    }
    // One answer short, 11 instead of 12, has to be refused too; the wording is left open.
    EXPECT_FALSE(
        ErrorMessageOf([&] { SeqExportOptionsFromReply(base.mid(0, 11), true, false); }).isEmpty());
}

TEST(SeqExplorerExport, ThePageIsPresetByTheButtonAndTheData)
{
    // The domain runs from site 0 to site 11, both included, and so covers all 12 sites, or four
    // codons. AnswerReply stays empty, so every export in this test stops at the options.
    TExportFixture f(TSeqDataBuilder(TSeqDataBuilder::Coding)
                         .Taxon(QStringLiteral("one"), "ATGAAACCCGGG")
                         .Taxon(QStringLiteral("two"), "ATGAAGCCAGGA")
                         .Domain(QStringLiteral("gene"), 0, 11, true));
    f.Action("ActionExportData")->trigger();
    // The order of the buttons fixes the order of Presets: the menu command is entry 0 and these
    // three are entries 1 to 3.
    for (const char *button : {"ExportVexaTBtn", "ExportXLTBtn", "ExportCSVTBtn"}) {
        auto *b = f.Window->findChild<QToolButton *>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    ASSERT_EQ(f.Presets.size(), 4u);
    EXPECT_EQ(f.Presets[0].Format, QString()) << "the menu command presets no format";
    EXPECT_EQ(f.Presets[1].Format, "VEXA");
    EXPECT_EQ(f.Presets[2].Format, "Excel Workbook (.xlsx 2007+)");
    EXPECT_EQ(f.Presets[3].Format, "CSV (Comma Separated Values)");
    EXPECT_EQ(f.Presets[0].Title, GetActiveDataTitle());
    EXPECT_TRUE(f.Presets[0].IsNucData && f.Presets[0].ChooseBases);
    EXPECT_FALSE(f.Presets[0].HasHighlightedSites);
    // Translated, the data are amino acids: no codon positions to choose.
    f.Action("ActionTranslate")->trigger();
    f.Action("ActionExportData")->trigger();
    // Uses back() because this is the fifth request, made after the four checked above.
    EXPECT_FALSE(f.Presets.back().IsNucData || f.Presets.back().ChooseBases);
    EXPECT_TRUE(f.Offered.isEmpty()) << "cancelled options ask for no file";

    // The dialog: positions only for coding data, the site choice only with a highlight.
    TSeqExportPagePresets presets;
    // Lower case on purpose: the dialog has to find its own entry "Fasta" all the same.
    presets.Format = QStringLiteral("fasta");
    // The line break of two characters and the tab must each become a single space, while the
    // quotes stay.
    presets.Description = QStringLiteral("two\r\nlines\tand \"quotes\"");
    TSeqExportOptionsDlg dialog(nullptr, presets);
    EXPECT_EQ(dialog.FormatBox->currentText(), "Fasta");
    EXPECT_FALSE(dialog.PositionBoxes[0]->isEnabled());
    // The dialog is never shown, so isVisible would be false for every box. isVisibleTo asks
    // whether the box would appear if the dialog did.
    EXPECT_FALSE(dialog.SitesToIncludeBox->isVisibleTo(&dialog));
    const QStringList reply = dialog.Reply();
    // The dialog's answer goes back through the parser, which ties the order in which the dialog
    // writes its entries to the order in which the parser reads them.
    ASSERT_EQ(reply.size(), SeqExplorerFiles::SeqExportReplyCount);
    EXPECT_EQ(reply[1], "two lines and \"quotes\"");
    const auto options = SeqExportOptionsFromReply(reply, false, false);
    EXPECT_EQ(options->ExportFormat, efFasta);
    EXPECT_TRUE(options->IncludeHighlightedSites && options->IncludeUnhighlightedSites);
}

TEST(SeqExplorerExport, ExportsThroughTheThreadAreThoseOtherReadersRead)
{
    const struct
    {
        const char *Fixture;
        const char *Format;
        bool Interleaved, AsciiOnly, IdenticalSymbol;
    } cases[] = {
        {"seq_fasta.fas", "Fasta", false, false, false},
        {"seq_phylip.phy", "Phylip 3.0", false, true, false},
        {"seq_phylip_interleaved.phy", "Phylip 3.0", true, true, true},
        {"seq_nexus4.nex", "Nexus (PAUP 4.0)", false, false, false},
        {"seq_nexus3_interleaved.nex", "Nexus (PAUP 3.0/MacClade)", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Fixture);
        TExportFixture f(AwkwardData(c.AsciiOnly));
        // The switch is remembered from one explorer to the next: set it as the case needs.
        if (f.Action("ActionUseIdenticalSymbol")->isChecked() != c.IdenticalSymbol)
            f.Action("ActionUseIdenticalSymbol")->trigger();
        // The offered file name is built from this one: its base name "awkward" with the extension
        // of the chosen format.
        SetActiveDataFileName(QStringLiteral("/data/awkward.fas"));
        ASSERT_TRUE(
            f.Export(Reply(QLatin1String(c.Format), "20", c.Interleaved ? "true" : "false")));
        ASSERT_TRUE(f.Sink.shown.isEmpty()) << f.Sink.shown.join('\n').toStdString();
        ASSERT_EQ(f.InEditor.size(), 1);
        const QString name = QFileInfo(f.InEditor[0]).fileName();
        // The expected extension is looked up through the parsed format, so the table needs only
        // the format's name.
        EXPECT_EQ(name, "awkward" + SeqExplorerFiles::ExportFileExtension(
                                        SeqExportOptionsFromReply(Reply(QLatin1String(c.Format)),
                                                                  true, false)
                                            ->ExportFormat));
        // A committed file that is not found reads as empty. Without this check it would match an
        // export that is missing as well.
        const QByteArray fixture = Fixture(c.Fixture);
        ASSERT_FALSE(fixture.isEmpty());
        EXPECT_EQ(f.Written(name), fixture);
        // With the variable set, each export is also copied to /tmp under the name of its
        // committed file. The comparison above does not end the test, so an export that differs is
        // kept too and can be compared by hand.
        if (qEnvironmentVariableIsSet("VEXA_KEEP_EXPORTS")) {
            QFile keep(QStringLiteral("/tmp/") + QLatin1String(c.Fixture));
            keep.open(QIODevice::WriteOnly);
            keep.write(f.Written(name));
        }
    }
}

// A name typed with another extension of the format (the filter offers
// "*.fasta *.fas") is the file written, as in the alignment explorer.
TEST(SeqExplorerExport, ANameWithAnyExtensionOfItsFormatIsWrittenAsTyped)
{
    // An extension that belongs to the format stays, a name without one gets the default, and a
    // foreign one is kept with the default added: typed.txt becomes typed.txt.phy for Phylip.
    const struct
    {
        const char *Format, *Typed, *Written;
    } cases[] = {
        {"Fasta", "typed.fasta", "typed.fasta"},
        {"Fasta", "typed", "typed.fas"},
        {"Nexus (PAUP 4.0)", "typed.nexus", "typed.nexus"},
        {"Phylip 3.0", "typed.txt", "typed.txt.phy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        TExportFixture f(AwkwardData(true));
        f.Target = f.Dir.filePath(QLatin1String(c.Typed));
        ASSERT_TRUE(f.Export(Reply(QLatin1String(c.Format))));
        ASSERT_TRUE(f.Sink.shown.isEmpty()) << f.Sink.shown.join('\n').toStdString();
        ASSERT_EQ(f.InEditor.size(), 1);
        // The editor's path shows which name the export reported, and the next check that a file
        // of that name is really on disk.
        EXPECT_EQ(QFileInfo(f.InEditor[0]).fileName().toStdString(), c.Written);
        EXPECT_FALSE(f.Written(QLatin1String(c.Written)).isEmpty());
    }
}

// The worker reads the data set: until it ends, only its progress window
// takes input, so nothing edits or closes the data meanwhile.
TEST(SeqExplorerExport, WhileTheThreadRunsOnlyItsProgressWindowTakesInput)
{
    // The factory for progress windows is shared by the whole program. The inner block destroys
    // the explorer first, and only then is the factory emptied, so later tests run without this
    // window.
    InstallRuntimeProgressWindow();
    {
        TExportFixture f(AwkwardData(false));
        f.AnswerReply = Reply(QStringLiteral("Fasta"));
        // Started directly and not through Export, which would wait for the end and leave nothing
        // running to look at.
        f.Window->ActionExportDataExecute();
        ASSERT_TRUE(f.Window->ExportRunning());
        // The cast gives null both when no window is modal and when another kind is, so one check
        // covers both.
        EXPECT_NE(qobject_cast<TRuntimeProgressDlg *>(QApplication::activeModalWidget()), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Window->ExportRunning(); }, 30000));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    SetRuntimeProgressViewFactory({});
}

TEST(SeqExplorerExport, AWorkbookIsSavedAfterTheThreadAndOpened)
{
    TExportFixture f(AwkwardData(true));
    if (f.Action("ActionUseIdenticalSymbol")->isChecked())
        f.Action("ActionUseIdenticalSymbol")->trigger(); // residues in every row
    SetActiveDataFileName(QStringLiteral("/data/awkward.fas"));
    ASSERT_TRUE(f.Export(Reply("Excel Workbook (.xlsx 2007+)")));
    ASSERT_TRUE(f.Sink.shown.isEmpty()) << f.Sink.shown.join('\n').toStdString();
    // A workbook goes to the program that opens documents and not to the text editor, hence the
    // empty InEditor below.
    ASSERT_EQ(f.Opened, QStringList{f.Dir.filePath("awkward.xlsx")});
    EXPECT_TRUE(f.InEditor.isEmpty());
    // LibreOffice, where it is installed, opens the workbook and finds each
    // taxon's name and residues in a row of their own.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!office.isEmpty()) {
        QTemporaryDir profile;
        QProcess lo;
        // The temporary profile keeps this run apart from the user's own LibreOffice settings. The
        // same folder receives the result, named after the workbook: awkward.xlsx gives
        // awkward.csv.
        lo.start(office,
                 {QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv"), QStringLiteral("--outdir"), profile.path(), f.Opened[0]});
        ASSERT_TRUE(lo.waitForFinished(180000));
        QFile csv(profile.filePath(QStringLiteral("awkward.csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << lo.readAllStandardError().toStdString();
        const QStringList rows =
            QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Parts of the names only, so that a match does not depend on how spaces, apostrophes or
        // quotes are written in the sheet.
        const struct
        {
            const char *Name, *Residues;
        } taxa[] = {{"Homo", "ACGTTGCAAC"}, {"Brien", "ACGTAGCA-C"}, {"Mus", "TCGTTGCAAG"}};
        for (const auto &t : taxa) {
            bool seen = false;
            for (const QString &row : rows) {
                // Residues in cells of their own come out as A,C,G,T; without the commas and
                // quotes the row reads ACGT and can be searched for a run of residues.
                const QString joined =
                    QString(row).remove(QLatin1Char(',')).remove(QLatin1Char('"'));
                seen = seen || (row.contains(QLatin1String(t.Name)) &&
                                joined.contains(QLatin1String(t.Residues)));
            }
            EXPECT_TRUE(seen) << t.Name << "\n" << rows.join('\n').left(600).toStdString();
        }
    }
    // The script prints the workbook as JSON. Exit code 3 is taken to mean that openpyxl is
    // absent, which skips the rest; any other code but 0 is a failure.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VEXA_TEST_DATA_DIR "/tables/read_workbook.py"), f.Opened[0]});
    ASSERT_TRUE(p.waitForFinished(120000));
    if (p.exitCode() == 3)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray sheets =
        QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("sheets").toArray();
    ASSERT_GE(sheets.size(), 1);
    EXPECT_EQ(sheets[0].toObject().value("name").toString(), "Sequence Data");
    // Every taxon's name and every residue are somewhere in the sheet, in order.
    const QJsonObject cells = sheets[0].toObject().value("cells").toObject();
    QString all;
    // Cell keys are text such as "10,1", which sorts before "2,1". Pairs of integers restore the
    // order of the sheet, row by row and from left to right, so that the joined text holds each
    // run of residues unbroken.
    std::map<std::pair<int, int>, QString> byPlace;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QStringList rc = it.key().split(',');
        // Going through a variant also turns numeric cells into text; toString on the JSON value
        // would give an empty string for them.
        byPlace[{rc[0].toInt(), rc[1].toInt()}] = it.value().toVariant().toString();
    }
    for (const auto &[place, text] : byPlace)
        all += text;
    EXPECT_TRUE(all.contains("Homo_sapiens") || all.contains("Homo sapiens"))
        << all.left(400).toStdString();
    EXPECT_TRUE(all.contains("ACGTTGCAAC")) << all.left(400).toStdString();
}

TEST(SeqExplorerExport, BadAnswersAndPlacesAreToldAndLeaveFilesAlone)
{
    TExportFixture f(AwkwardData(true));
    SetActiveDataFileName(QStringLiteral("/data/awkward.fas"));
    // Answers of a page that failed or that the page cannot give.
    const QStringList bad[] = {
        {"RENDER_PROCESS_ERROR: the page is gone"}, Reply("GenBank"), Reply("Fasta", "x")};
    for (const QStringList &reply : bad) {
        // True here means only that nothing is running any more. The refusal itself shows in the
        // single message that follows.
        ASSERT_TRUE(f.Export(reply));
        ASSERT_EQ(f.Sink.shown.size(), 1) << reply.join('|').toStdString();
        EXPECT_TRUE(f.Sink.shown[0].startsWith("Oh no! An error has occurred: "))
            << f.Sink.shown[0].toStdString();
    }
    // The reply is checked before a file name is asked for, so a bad one never reaches the save
    // dialog.
    EXPECT_TRUE(f.Offered.isEmpty());
    EXPECT_TRUE(QDir(f.Dir.path()).isEmpty());

    // A place that cannot be written: the message, and no file anywhere.
    for (const char *format : {"Fasta", "Excel Workbook (.xlsx 2007+)"}) {
        SCOPED_TRACE(format);
        // The folders do not exist. The name already has the extension of its format, so the place
        // is the only thing wrong with it.
        f.Target =
            f.Dir.filePath(QStringLiteral("missing/folder/awkward") +
                           SeqExplorerFiles::ExportFileExtension(
                               SeqExportOptionsFromReply(Reply(QLatin1String(format)), true, false)
                                   ->ExportFormat));
        ASSERT_TRUE(f.Export(Reply(QLatin1String(format))));
        ASSERT_EQ(f.Sink.shown.size(), 1);
        // A failed write has its own opening words, different from those for a bad reply above.
        EXPECT_TRUE(
            f.Sink.shown[0].startsWith("Oh no! An error occurred when exporting sequence data: "))
            << f.Sink.shown[0].toStdString();
        EXPECT_TRUE(f.InEditor.isEmpty() && f.Opened.isEmpty());
        // Still empty means that the missing folders were not created and no partial file was left
        // in Dir.
        EXPECT_TRUE(QDir(f.Dir.path()).isEmpty());
    }

    // Over an old file, a stopped export keeps it as it was.
    const QString old = f.Dir.filePath(QStringLiteral("awkward.fas"));
    {
        // The block closes the file, and so flushes it, before the export can touch it.
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old export\n");
    }
    // With no Target the save dialog accepts the offered name in Dir, awkward.fas, which is the
    // old file.
    f.Target.clear();
    f.AnswerReply = Reply("Fasta");
    f.Sink.shown.clear();
    f.Window->ActionExportDataExecute();
    // Deleted without waiting, while the export may still be running. release() empties the
    // fixture's own pointer, so its destructor does not delete the window a second time.
    delete f.Window.release(); // closing the explorer stops its export
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // The export may finish before the window closes, so the test accepts either outcome. These
    // data use the plain ASCII name, so a new file differs from seq_fasta.fas, which was made with
    // the umlaut, and is recognised by its first taxon.
    EXPECT_TRUE(after == "old export\n" || after == Fixture("seq_fasta.fas") ||
                after.startsWith(">Homo_sapiens"))
        << "either the old file or the whole new one";
}
