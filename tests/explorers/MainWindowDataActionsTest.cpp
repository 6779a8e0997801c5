// The main window's data actions on real explorers: the genetic code chosen
// from the main window re-translates the explorer as Biopython and transeq
// translate (references by tests/data/explorers/make_peer_references.sh), and
// the taxa/groups and text-editor actions reach their windows.
#include "ExplorerTestSupport.h"

#include "app/ui/ProtoDataTypeDlg.h"
#include "app/ui/VexaForm.h"
#include "datafiles/ActiveDataSets.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "explorers/editors/ui/EditorForm.h"
#include "explorers/editors/ui/TaxaGpsDlg.h"
#include "explorers/ui/GeneDomainDlg.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "foundation/ProgramFlags.h"
#include "foundation/ResidueCodes.h"

#include "../foundation/ScopedConfigFolder.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Gives the first line only, without its line end, or an empty string when the file cannot be
// opened. The caller checks the length to notice that.
QString ReadLine(const QString &ARelative)
{
    QFile f(QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelative);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QString();
}

// Takes the place of the genetic code dialog. It selects the entry whose text equals Table and
// accepts; a Table that is not among the choices acts as Cancel, because false is returned and the
// selection is left alone.
class TChooseCode : public IGeneticCodeDialog
{
public:
    QString Table;
    bool ExecuteGeneticCode(TGeneticCodeChoice &AChoice) override
    {
        const int index = AChoice.Tables().indexOf(Table);
        if (index < 0)
            return false;
        AChoice.SetSelectedIndex(index);
        return true;
    }
};

} // namespace

TEST(MainWindowDataActions, TheChosenGeneticCodeRetranslatesTheExplorerAndTheEditorsOpen)
{
    ScopedConfigFolder config;
    config.Set("HOME", config.Path("home"));
    RecordingMessageSink sink;
    TSeqDataExplorerWindows explorers;
    explorers.Install();
    InstallTextEditor();
    IsPrototyper = false;
    TVexaForm::TOptions options;
    options.StartUpdateTimer = false;
    options.StartUnpackThreads = false;
    options.CopyExampleFiles = false;
    auto window = std::make_unique<TVexaForm>(options);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(window->AnalyzeBtn(), Qt::LeftButton);
    ASSERT_FALSE(IsPrototyper);
    TChooseCode code;
    // The current hooks are copied and only the genetic code one is replaced, so the others keep
    // working. The hook holds a plain pointer, which is why the test can change code.Table later
    // and have it take effect.
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.GeneticCode = &code;
    SetDataOpenHooks(hooks);

    TSeqDataBuilder builder(TSeqDataBuilder::Coding);
    int sites = 0;
    for (const auto &[name, seq] : ReadFastaFixture(QStringLiteral("explorers/coding.fas"))) {
        builder.Taxon(name, seq);
        // The length of the last sequence stands for all of them, as the sequences are aligned.
        // The domain's end is inclusive: 300 sites would give 0 to 299.
        sites = int(seq.size());
    }
    builder.Domain(QStringLiteral("gene"), 0, sites - 1, true)
        .CodeTable(QLatin1String(StandardCodeTableText));
    TBuiltSeqData built;
    // The view state is made first because Build() needs it; both are then handed over together by
    // the move into ActivateSeqData().
    built.ViewState = std::make_unique<TVS_SeqDataExplorer>();
    built.Data = builder.Build(built.ViewState.get());
    built.FileName = QStringLiteral(VEXA_TEST_DATA_DIR "/explorers/coding.fas");
    ActivateSeqData(std::move(built), true);
    TV_SeqDataExplorer *explorer = explorers.SeqDataExplorer();
    ASSERT_NE(explorer, nullptr);
    // The rows are compared with complete protein sequences, so they have to show each letter
    // itself and not a symbol for one that equals the first row's.
    explorer->Action(QStringLiteral("ActionUseIdenticalSymbol"))->trigger();
    explorer->Action(QStringLiteral("ActionTranslate"))->trigger();
    // Joins the cells of one row as the explorer shows them, skipping the name columns. Sequences
    // count from 0 but their grid rows from 1. The site count is read on every call, so it follows
    // the translation.
    auto shownRow = [&](int ARow) {
        QString shown;
        for (int site = 0; site < explorer->Model().SiteCount(); ++site)
            shown += explorer->Model()
                         .Cell(explorer->Model().VisibleNameColumns() + site, ARow + 1)
                         .Text;
        return shown;
    };
    const auto table1 = ReadFastaFixture(QStringLiteral("explorers/biopython_table1.fas"));
    const auto table2 = ReadFastaFixture(QStringLiteral("explorers/biopython_table2.fas"));
    ASSERT_FALSE(table2.empty());
    EXPECT_EQ(shownRow(0), QString::fromLatin1(table1[0].second));

    code.Table = ReadLine(QStringLiteral("explorers/code_table2.txt"));
    // A code table has one amino acid letter for each of the 4 * 4 * 4 = 64 codons; an unreadable
    // file would give 0 here.
    ASSERT_EQ(code.Table.size(), 64);
    window->Action(QStringLiteral("SelectGeneticCodeAction"))->trigger();
    // The explorer is not reopened or translated again by the test, so the new letters can only
    // come from the action in the main window.
    for (int row = 0; row < int(table2.size()); ++row)
        EXPECT_EQ(shownRow(row), QString::fromLatin1(table2[std::size_t(row)].second))
            << "row " << row;
    // Cancelled: the chosen code stays.
    code.Table.clear();
    window->Action(QStringLiteral("SelectGeneticCodeAction"))->trigger();
    EXPECT_EQ(shownRow(0), QString::fromLatin1(table2[0].second));

    // The taxa/groups editor, modal.
    bool editorShown = false;
    // Set up before the action, which does not return while the modal editor is open. The timer
    // fires inside the editor's own event loop, notes that it came and closes it.
    QTimer::singleShot(200, [&] {
        if (auto *dialog = qobject_cast<TTaxaGpsDlg *>(QApplication::activeModalWidget())) {
            editorShown = true;
            // Called through QDialog; reject() is virtual, so an override in the editor would
            // still run.
            static_cast<QDialog *>(dialog)->reject();
        }
    });
    window->Action(QStringLiteral("SelectTaxaGroupAction"))->trigger();
    EXPECT_TRUE(editorShown);
    // The genes/domains organizer, modal.
    bool organizerShown = false;
    QTimer::singleShot(200, [&] {
        if (auto *dialog = qobject_cast<TGeneDomainDlg *>(QApplication::activeModalWidget())) {
            organizerShown = true;
            dialog->reject();
        }
    });
    window->Action(QStringLiteral("SelectGeneDomainAction"))->trigger();
    EXPECT_TRUE(organizerShown);
    // The text editor, with an untitled page.
    window->Action(QStringLiteral("OpenTextEditorAction"))->trigger();
    ASSERT_NE(TextEditorWindow(), nullptr);
    EXPECT_TRUE(TextEditorWindow()->isVisible());
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    TextEditorWindow()->hide();
    // The data go while the main window exists, and the window goes before the explorers and the
    // sink, which were made earlier and are destroyed when the test ends.
    window->State().FreeActiveData();
    window.reset();
}
