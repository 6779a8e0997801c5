// The Help of an options window opens a page that explains that window: its
// caption and the names of its options and buttons are all on the page.
#include "../foundation/ScopedConfigFolder.h"
#include "app/HelpFiles.h"
#include "foundation/PrivateFolder.h"
#include "results/DisplayMatrixExport.h"
#include "treewindows/TreeOptionPages.h"
#include "treewindows/genedup/ui/GDWizardForm.h"
#include "treewindows/ui/ImageExportForm.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

// The text a reader sees on the help page of AContext.
QString HelpPageText(int AContext)
{
    // The pages are looked for in the folder that holds the help index, so the index path serves
    // only to find that folder.
    const QString site =
        QFileInfo(GetPrivateFile(QLatin1String(HelpIndexName), false)).absolutePath() + '/';
    // A topic may carry its folder separator encoded: "a%2Fb.htm" becomes "a/b.htm", which can be
    // opened as a path on disk.
    QFile file(site + MapHelpContextToTopic(AContext).replace(QLatin1String("%2F"), "/"));
    // A page that cannot be opened gives an empty text, which the test reports as a failure for
    // that window.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Tags and entities are resolved first, then each run of blanks and line breaks becomes one
    // space, so a label wrapped over two lines in the HTML still matches.
    return QTextDocumentFragment::fromHtml(QString::fromUtf8(file.readAll()))
        .toPlainText()
        .simplified();
}

} // namespace

TEST(WindowHelpPages, EachOptionsWindowsHelpExplainsItsOptions)
{
    ScopedConfigFolder folder;
    // Must come before the first HelpPageText call; without the help files no page could be read,
    // so the test stops here.
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    // Each context is taken from the request or form itself, so the page checked follows the
    // number the window carries. The empty strings passed to the requests do not matter here, as
    // only HelpContext is read.
    const struct
    {
        const char *Window;
        int Context;
        QStringList Texts;
    } cases[] = {
        {"distance export",
         DistExportPageRequest(QString()).HelpContext,
         {"Distance Data Export Options", "Output format", "Excel Workbook (.xlsx 2007+)",
          "Excel Workbook (.xls all versions)", "Open/Libre Office Workbook (.ods)",
          "CSV (Comma Separated Values)", "Export as", "Column (one pair a row)", "Distances in",
          "Lower left", "Upper right", "Standard errors", "Beside the distances",
          "In the opposite triangle", "Decimal places"}},
        {"Newick export",
         TreeOptionPageRequest(TTreeOptionPage::NewickExport, QString()).HelpContext,
         {"Newick Export Options", "Write into the Newick tree", "Branch lengths",
          "Bootstrap values", "Node labels", "Gene duplications", "Speciations", "Relative times",
          "Divergence times"}},
        {"image export",
         TImageExportForm::HelpContext,
         {"Image Export Options", "TREE IMAGE FORMAT", "BMP (Windows Bitmap)",
          "PDF (Portable Document Format)", "PNG (Portable Networks Graphic)",
          "TIF (Tagged Image Format)", "FILENAME", "Browse...", "Export"}},
        {"gene-duplication wizard",
         TGDWizardForm::HelpContext,
         {"Gene Duplication Wizard", "LOAD GENE TREE FILE", "Load Gene Tree...",
          "MAP SPECIES NAMES TO TAXA", "Map species names...", "LOAD SPECIES TREE (OPTIONAL)",
          "Load Species Tree...", "ROOT THE GENE TREE (OPTIONAL)", "Set Gene Tree Root...",
          "ROOT THE SPECIES TREE", "Set Species Tree Root...", "Skip", "Launch Analysis", "CANCEL",
          "HELP"}},
    };
    for (const auto &c : cases) {
        const QString text = HelpPageText(c.Context);
        // An unreadable page ends the whole test, leaving later windows unchecked, whereas a
        // missing text below is only recorded and the loop goes on.
        ASSERT_FALSE(text.isEmpty()) << c.Window;
        // The search is for a substring and minds case: "Help" on the page does not satisfy
        // "HELP".
        for (const QString &wanted : c.Texts)
            EXPECT_TRUE(text.contains(wanted))
                << c.Window << ": the page " << MapHelpContextToTopic(c.Context).toStdString()
                << " does not mention \"" << wanted.toStdString() << "\"";
    }
}
