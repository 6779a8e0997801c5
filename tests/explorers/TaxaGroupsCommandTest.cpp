// The sequence data explorer's taxa/groups command opens the taxa/groups
// editor and shows what it changed.
#include "ExplorerTestSupport.h"

#include "datamodel/OtuInfo.h"
#include "explorers/editors/ui/TaxaGpsDlg.h"

#include <gtest/gtest.h>

TEST(SeqExplorerTaxaGroups, TheEditorsRenamingShowsInTheGrid)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("alpha"), "ACGT", QStringLiteral("g1"))
                                 .Taxon(QStringLiteral("beta"), "ACGA", QString()));
    int runs = 0;
    // Stands in for running the editor. The dialog works on the window's own OtuInfos, so the new
    // name is in the data before the command goes on.
    f.Window->EditTaxaGroups = [&] {
        TTaxaGpsDlg dialog(f.Data->OtuInfos.get());
        dialog.Initialize();
        dialog.NodeEdited(dialog.FindNode(QStringLiteral("beta")), QStringLiteral("beta_2"));
        ++runs;
        return true;
    };
    const int nameColumn = 0;
    f.Action("ActionEditGroups")->trigger();
    EXPECT_EQ(runs, 1);
    // The underscore typed in the editor is stored as a blank. Otu counts from 0, whereas the
    // grid's row 0 is the header, so beta is Otu(1) but row 2.
    EXPECT_EQ(f.Data->OtuInfos->Otu(1)->Name, QStringLiteral("beta 2"));
    // The command must leave the dirty flag cleared.
    EXPECT_FALSE(f.Data->OtuInfos->IsDirty);
    EXPECT_TRUE(f.Window->Model().Cell(nameColumn, 2).Text.contains(QStringLiteral("beta 2")))
        << f.Window->Model().Cell(nameColumn, 2).Text.toStdString();
}
