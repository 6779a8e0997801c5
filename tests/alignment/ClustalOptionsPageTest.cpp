// The aligner's three options pages in the browser engine answer as the
// aligner's own options dialog does for the same options.
#include "OptionsPageTestSupport.h"
#include "alignment/ClustalOptionsReply.h"
#include "alignment/ClustalW.h"
#include "alignment/ui/ClustalOptionsDlg.h"
#include "app/WebDialogFiles.h"

#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TClustalCase
{
    const char *Name;
    std::function<void(TCustomClustalW &)> Change;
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
             C.TransitionWeight = 1;
             C.UseNegativeMatrix = true;
             C.ResidueSpecificPenalty = false;
             C.HydrophilicPenalty = false;
             C.EndGapSeparation = true;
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
            TCustomClustalW clustal;
            c.Change(clustal);
            const QString code = QString::fromUtf8(c.CodeTable);
            const QStringList dialogAnswer =
                TClustalOptionsDlg(page, ClustalOptionValues(clustal, page, code)).Values();
            const auto answer = AnswerOptionsPage(
                ClustalOptionsPageRequest(page, ClustalOptionsPresetScript(clustal, page, code)));
            ASSERT_TRUE(answer) << PageName(page) << " " << c.Name << " "
                                << OptionsPageErrors().toStdString();
            EXPECT_EQ(*answer, dialogAnswer) << PageName(page) << " " << c.Name;
            EXPECT_EQ(RunPageScript(SharedHtmlOptionsDialog()->Chromium1->page(),
                                    QStringLiteral("typeof window.pwned"))
                          .toString(),
                      QStringLiteral("undefined"));
            // What the page gave is what the aligner takes back.
            TCustomClustalW back;
            QString backCode;
            StoreClustalOptionValues(back, page, *answer,
                                     [&](const QString &AName) { backCode = AName; });
            EXPECT_EQ(ClustalOptionValues(back, page, backCode),
                      ClustalOptionValues(clustal, page, code))
                << PageName(page) << " " << c.Name;
        }
    }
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
        EXPECT_TRUE(SharedHtmlOptionsDialog()->isVisible());
    }
    DestroySharedHtmlOptionsDialog();
}
