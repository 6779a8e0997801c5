// The aligner's three options pages in the browser engine answer as the
// aligner's own options dialog does for the same options.
#include "OptionsPageTestSupport.h"
#include "alignment/ClustalOptionsReply.h"
#include "alignment/ClustalW.h"
#include "alignment/ui/ClustalOptionsDlg.h"
#include "app/HelpFiles.h"
#include "app/WebDialogFiles.h"
#include "foundation/PrivateFolder.h"

#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <map>

namespace {

// Runs the ClustalW options pages in the embedded browser and compares them with the options
// dialog, the expected range messages and the defaults written in the help topics. The browser
// tests turn a TCustomClustalW into a preset script, wrap it in a page request and examine what
// the page answers. Option values travel as a string list in the page's field order, so
// comparisons go by position. These tests need the web dialog files checked first, and they share
// one dialog, which is destroyed at the end. The help test opens no page and works from the
// aligner's values alone.
struct TClustalCase
{
    const char *Name;
    // Applied to a newly constructed aligner, so a case lists only what it sets and leaves the
    // rest at the defaults.
    std::function<void(TCustomClustalW &)> Change;
    // Kept apart from Change because ClustalOptionValues takes the code name as an argument of its
    // own. It is decoded as UTF-8.
    const char *CodeTable;
};

const char *PageName(TClustalOptionsPage APage)
{
    return APage == TClustalOptionsPage::DNA      ? "DNA"
           : APage == TClustalOptionsPage::Codons ? "codons"
                                                  : "protein";
}

} // namespace

TEST(ClustalOptionsPage, AnswersAsItsDialogForTheSameOptions)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    RecordingMessageSink sink;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    const TClustalCase cases[] = {
        {"defaults", [](TCustomClustalW &) {}, "Standard"},
        {"every switch turned",
         [](TCustomClustalW &C) {
             C.DNAMatrix = clustalw;
             C.ProteinMatrix = pam;
             C.DNAPWGapOpenPenalty = 12.5;
             C.DNAGapExtendPenalty = 0.05;
             C.ProteinPWGapExtendPenalty = 0.25;
             C.ProteinGapOpenPenalty = 99.99;
             // The top of the 0 to 1 range that the DNA page accepts.
             C.TransitionWeight = 1;
             C.UseNegativeMatrix = true;
             C.ResidueSpecificPenalty = false;
             C.HydrophilicPenalty = false;
             C.EndGapSeparation = true;
             // Zero here and 100 on the next line are the two ends of the whole-number range the
             // pages accept, so both limits must pass.
             C.GapSeparationDistance = 0;
             C.DivergentCutoff = 100;
             C.ResetGaps = false;
             C.OpenGuideTreeFile = true;
         },
         "Vertebrate Mitochondrial"},
        {"identity matrix",
         [](TCustomClustalW &C) {
             C.ProteinMatrix = identity;
             C.ResetGaps = true;
         },
         "Yeast Mitochondrial"},
        // The code's name reaches the page as a literal and comes back as it was.
        {"a name that tries to leave its literal", [](TCustomClustalW &) {},
         "a \"code\"</script><script>window.pwned=1</script>\u2028x"},
    };
    for (const TClustalOptionsPage page :
         {TClustalOptionsPage::DNA, TClustalOptionsPage::Protein, TClustalOptionsPage::Codons}) {
        for (const TClustalCase &c : cases) {
            // A new aligner for each pairing of page and case keeps one case's changes out of the
            // next.
            TCustomClustalW clustal;
            c.Change(clustal);
            const QString code = QString::fromUtf8(c.CodeTable);
            // The dialog is filled and read back without being shown. Its list is the expected
            // answer, including whatever formatting its fields give the numbers.
            const QStringList dialogAnswer =
                TClustalOptionsDlg(page, ClustalOptionValues(clustal, page, code)).Values();
            const auto answer = AnswerOptionsPage(
                ClustalOptionsPageRequest(page, ClustalOptionsPresetScript(clustal, page, code)));
            // Stops the test on an empty answer, because the next check dereferences it.
            ASSERT_TRUE(answer) << PageName(page) << " " << c.Name << " "
                                << OptionsPageErrors().toStdString();
            EXPECT_EQ(*answer, dialogAnswer) << PageName(page) << " " << c.Name;
            // If the code name had ended its literal, its script would have set window.pwned to 1
            // and typeof would give "number". Asking for the type also works when the variable
            // does not exist.
            EXPECT_EQ(RunPageScript(SharedHtmlOptionsDialog()->Chromium1->page(),
                                    QStringLiteral("typeof window.pwned"))
                          .toString(),
                      QStringLiteral("undefined"));
            // What the page gave is what the aligner takes back.
            TCustomClustalW back;
            QString backCode;
            // The code name comes back through the callback, not through the aligner, so it is
            // caught in backCode for the comparison below.
            StoreClustalOptionValues(back, page, *answer,
                                     [&](const QString &AName) { backCode = AName; });
            // Comparing the lists, not the aligners, limits the check to the options this page
            // carries. Since back starts from the defaults, a changed option that was not stored
            // would show up here.
            EXPECT_EQ(ClustalOptionValues(back, page, backCode),
                      ClustalOptionValues(clustal, page, code))
                << PageName(page) << " " << c.Name;
        }
    }
    // Read after the loops, so the title and help context are those of the last page opened,
    // Codons.
    EXPECT_EQ(SharedHtmlOptionsDialog()->windowTitle(), QStringLiteral("ClustalW Options"));
    EXPECT_EQ(SharedHtmlOptionsDialog()->HelpContext(), 2021);
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    DestroySharedHtmlOptionsDialog();
}

// Each page opens in the size the aligner gives it with every option, down
// to "Gaps and Guide Tree", in view.
TEST(ClustalOptionsPage, EveryOptionIsInViewWithoutScrolling)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    for (const TClustalOptionsPage page :
         {TClustalOptionsPage::DNA, TClustalOptionsPage::Protein, TClustalOptionsPage::Codons}) {
        TCustomClustalW clustal;
        const auto fits = OptionsPageFitsItsWindow(ClustalOptionsPageRequest(
            page, ClustalOptionsPresetScript(clustal, page, QStringLiteral("Standard"))));
        // An empty result means no measurement was made, which is kept apart from a measured page
        // that does not fit.
        ASSERT_TRUE(fits.has_value()) << PageName(page);
        EXPECT_TRUE(*fits) << PageName(page);
    }
    DestroySharedHtmlOptionsDialog();
}

TEST(ClustalOptionsPage, RefusesPenaltiesOutsideTheirRange)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    RecordingMessageSink sink;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    // Each script spoils one field and leaves the others at their defaults, so the message can
    // only come from that field: -1 is below 0, 1.5 is above 1, 2.5 is in range but not whole, and
    // an empty field is refused, not read as zero.
    const struct
    {
        TClustalOptionsPage Page;
        const char *UserScript, *Error;
    } cases[] = {
        {TClustalOptionsPage::DNA, "$('#clustalw_dna_pairwise_gap_opening_penalty').val('-1')",
         "Please enter a number from 0 to 100."},
        {TClustalOptionsPage::DNA, "$('#clustalw_dna_transition_weight').val('1.5')",
         "Please enter a number from 0 to 1."},
        {TClustalOptionsPage::Protein, "$('#clustalw_protein_gap_separation').val('2.5')",
         "Please enter a whole number from 0 to 100."},
        {TClustalOptionsPage::Codons, "$('#clustalw_codons_divergent_cutoff').val('')",
         "Please enter a whole number from 0 to 100."},
    };
    for (const auto &c : cases) {
        TCustomClustalW clustal;
        const auto answer = AnswerOptionsPage(
            ClustalOptionsPageRequest(
                c.Page, ClustalOptionsPresetScript(clustal, c.Page, QStringLiteral("Standard"))),
            QLatin1String(c.UserScript), 1500);
        EXPECT_FALSE(answer) << c.UserScript;
        EXPECT_EQ(OptionsPageErrors(), QLatin1String(c.Error)) << c.UserScript;
        // A refused entry must leave the dialog open, so the value can be corrected.
        EXPECT_TRUE(SharedHtmlOptionsDialog()->isVisible());
    }
    DestroySharedHtmlOptionsDialog();
}

namespace {

// The rows of the options table on a help page: the option, and its default.
std::map<QString, QString> HelpDefaults(const QString &ATopic)
{
    // Topics are looked up relative to the folder that holds the help index.
    const QString site =
        QFileInfo(GetPrivateFile(QLatin1String(HelpIndexName), false)).absolutePath() + '/';
    // A topic name may carry its folder separator as %2F, which has to become a slash again to
    // form a file path. The copy is needed because replace changes the string in place.
    QFile file(site + QString(ATopic).replace(QLatin1String("%2F"), "/"));
    std::map<QString, QString> rows;
    // An unreadable topic gives an empty map, which the caller asserts against.
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    // Matches only rows whose first two cells are plain text, since a nested tag would end the
    // [^<]* run. Later cells are ignored.
    static const QRegularExpression row(QStringLiteral("<tr><td>([^<]*)</td><td>([^<]*)</td>"));
    for (auto it = row.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
        const auto m = it.next();
        // If an option name occurs twice, the later row wins.
        rows[m.captured(1)] = m.captured(2);
    }
    return rows;
}

// A default as the page shows it: on and off for the switches, numbers as numbers.
QString Shown(const QString &AValue)
{
    const QString v = AValue.trimmed().toLower();
    if (v == "true" || v == "on")
        return "on";
    if (v == "false" || v == "off")
        return "off";
    bool number = false;
    const double d = v.toDouble(&number);
    // Going through a double removes differences in notation, so "10.00" and "10" both become
    // "10". Text that is not wholly a number stays as lower-case words, which makes matrix names
    // compare without regard to case.
    return number ? QString::number(d) : v;
}

} // namespace

// The help of each options page gives the defaults the page opens with.
TEST(ClustalOptionsPage, TheHelpPagesGiveTheDefaultsThePagesOpenWith)
{
    ScopedConfigFolder config;
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    const TCustomClustalW defaults;
    const struct
    {
        TClustalOptionsPage Page;
        int HelpContext;
        // A row of the help page and the fields of the page that it gives.
        std::vector<std::pair<QString, QStringList>> Rows;
    } cases[] = {
        {TClustalOptionsPage::DNA,
         2020,
         {{"DNA Weight Matrix", {"Weight Matrix"}},
          {"Transition Weight", {"Transition Weight"}},
          {"Use Negative Matrix", {"Use Negative Matrix"}},
          {"Pairwise Alignment: Gap Opening / Extension Penalty",
           {"Gap Opening Penalty (pairwise)", "Gap Extension Penalty (pairwise)"}},
          {"Multiple Alignment: Gap Opening / Extension Penalty",
           {"Gap Opening Penalty (multiple)", "Gap Extension Penalty (multiple)"}},
          {"Delay Divergent Cutoff (%)", {"Delay Divergent Cutoff (%)"}},
          {"Keep Predefined Gaps", {"Keep Predefined Gaps"}},
          {"Use a Guide Tree File", {"Use a Guide Tree File"}}}},
        {TClustalOptionsPage::Protein,
         2021,
         {{"Protein Weight Matrix", {"Weight Matrix"}},
          {"Pairwise Alignment: Gap Opening / Extension Penalty",
           {"Gap Opening Penalty (pairwise)", "Gap Extension Penalty (pairwise)"}},
          {"Multiple Alignment: Gap Opening / Extension Penalty",
           {"Gap Opening Penalty (multiple)", "Gap Extension Penalty (multiple)"}},
          {"Residue-specific Penalties", {"Residue-specific Penalties"}},
          {"Hydrophilic Penalties", {"Hydrophilic Penalties"}},
          {"Gap Separation Distance", {"Gap Separation Distance"}},
          {"End Gap Separation", {"End Gap Separation"}},
          {"Use Negative Matrix", {"Use Negative Matrix"}},
          {"Delay Divergent Cutoff (%)", {"Delay Divergent Cutoff (%)"}},
          {"Keep Predefined Gaps, Use a Guide Tree File",
           {"Keep Predefined Gaps", "Use a Guide Tree File"}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(PageName(c.Page));
        const std::map<QString, QString> help = HelpDefaults(MapHelpContextToTopic(c.HelpContext));
        ASSERT_FALSE(help.empty());
        const std::vector<TClustalOptionField> &fields = ClustalOptionFields(c.Page);
        const QStringList values =
            ClustalOptionValues(defaults, c.Page, QStringLiteral("Standard"));
        // Fields and values are parallel lists, and the index i below is used in both.
        ASSERT_EQ(values.size(), qsizetype(fields.size()));
        for (const auto &[row, captions] : c.Rows) {
            // Must hold before help.at(row) below, which throws for a missing key.
            ASSERT_TRUE(help.count(row)) << row.toStdString();
            // Filled in the order of the captions, which must therefore follow the order of the
            // values in the help cell.
            QStringList opens;
            for (const QString &caption : captions)
                for (size_t i = 0; i < fields.size(); ++i)
                    if (caption == QLatin1String(fields[i].Caption))
                        opens << Shown(values[qsizetype(i)]);
            // Catches a caption that matches no field or more than one, before the values are
            // compared.
            ASSERT_EQ(opens.size(), captions.size()) << row.toStdString();
            QStringList told;
            // One help cell can give several defaults: "10 / 0.1" splits into "10" and "0.1",
            // matching an opening and an extension penalty in turn.
            for (const QString &part : help.at(row).split(QRegularExpression("\\s*[/,]\\s*")))
                told << Shown(part);
            EXPECT_EQ(told, opens) << row.toStdString();
        }
    }
}
