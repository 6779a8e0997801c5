// Opening a data file in the real main window shows it in the explorer.
#include "app/ui/MProtoDataTypeDlg.h"
#include "app/ui/vexa_main.h"
#include "datafiles/ui/MInputDataOptionsDlg.h"
#include "datamodel/MD_InputSeqData.h"
#include "explorers/SeqGridModel.h"
#include "explorers/ui/MSeqGridView.h"
#include "explorers/ui/MV_SeqDataExplorer.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "foundation/MUserQuestions.h"
#include "foundation/ProgramFlags.h"

#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class TNoToEverything : public IUserQuestions
{
public:
    TNoToEverything() : FPrevious(SetUserQuestions(this)) {}
    ~TNoToEverything() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer AskYesNo(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &, bool) override
    {
        return TQuestionAnswer::No;
    }

private:
    IUserQuestions *FPrevious;
};

// Answers the modal windows that opening a FASTA file shows: the way to open
// it, then the kind of data (nucleotides).
void AnswerModals(int ACount)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    auto left = std::make_shared<int>(ACount);
    auto tries = std::make_shared<int>(0);
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, left, tries, last] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != last->data()) {
            *last = modal;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == "Analyze")
                        button->click();
            } else if (auto *dialog = qobject_cast<TInputDataOptionsDlg *>(modal)) {
                dialog->DataTypeLBx->setCurrentRow(0);
                dialog->accept();
            }
            --*left;
        }
        if (*left <= 0 || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace

TEST(MainWindowExplorer, OpeningAFastaFileShowsTheExplorer)
{
    ScopedConfigFolder config;
    config.Set("HOME", config.Path("home"));
    RecordingMessageSink sink;
    TNoToEverything questions;
    TSeqDataExplorerWindows explorers;
    explorers.Install();
    IsPrototyper = false;
    IsDeveloper = false;
    TVexaForm::TOptions options;
    options.StartUpdateTimer = false;
    options.StartUnpackThreads = false;
    options.CopyExampleFiles = false;
    auto window = std::make_unique<TVexaForm>(options);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(window->AnalyzeBtn(), Qt::LeftButton);
    ASSERT_FALSE(IsPrototyper);
    EXPECT_EQ(explorers.SeqDataExplorer(), nullptr) << "the prototyper's template makes no explorer";

    AnswerModals(2);
    const QString fasta = QStringLiteral(VEXA_TEST_DATA_DIR "/export/seq_fasta.fas");
    window->State().OpenFileByExtension(fasta, ".fas", 2);
    QDeadlineTimer deadline(10000);
    while (!explorers.SeqDataExplorer() && !deadline.hasExpired())
        QTest::qWait(20);
    TV_SeqDataExplorer *explorer = explorers.SeqDataExplorer();
    ASSERT_NE(explorer, nullptr) << sink.shown.join('\n').toStdString();
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_EQ(explorer->windowTitle().endsWith("Sequence Data Explorer (seq_fasta.fas)"), true)
        << explorer->windowTitle().toStdString();
    EXPECT_EQ(explorer->Model().TaxaCount(), D_InputSeqData->NoOfTaxa);
    EXPECT_EQ(explorer->Model().Cell(0, 1).Text, "1. Homo sapiens");
    EXPECT_EQ(explorer->StatusPanelText(1), "Highlighted: None");
    // "Explore Active Data" brings a hidden explorer back.
    explorer->hide();
    window->Action("ExploreDataAction")->trigger();
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    // Closing the data frees the explorer.
    window->State().FreeActiveData();
    EXPECT_EQ(explorers.SeqDataExplorer(), nullptr);
    window.reset();
    IsPrototyper = false;
}
