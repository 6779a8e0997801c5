// The data-type question of a new alignment: one dialog made at start-up for
// the whole run, shown by the alignment explorer's Create New.
#include "AlignWindowTestSupport.h"

#include "alignment/ui/AlignmentDataTypeDlg.h"
#include "alignment/ui/AlignmentWindows.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Presses AButton of the modal dialog as soon as it is shown, and notes which dialog that was.
void PressWhenShown(const QString &AButton, QWidget **AShown = nullptr)
{
    // A zero timer fires once an event loop runs, so this must be called before the dialog opens;
    // it then acts from inside the modal loop that blocks the test.
    QTimer::singleShot(0, [AButton, AShown] {
        QWidget *modal = QApplication::activeModalWidget();
        if (AShown)
            *AShown = modal;
        // A name that matches no button closes the dialog instead, so the modal loop still ends.
        if (auto *button = modal ? modal->findChild<QPushButton *>(AButton) : nullptr)
            button->click();
        else if (modal)
            modal->close();
    });
}

} // namespace

TEST(AlignmentDataTypeDlg, ButtonsAnswerTheQuestion)
{
    TAlignmentDataTypeDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Data Type for Alignment"));
    ASSERT_NE(dlg.findChild<QLabel *>(QStringLiteral("QuestionLbl")), nullptr);
    EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("QuestionLbl"))->text(),
              QStringLiteral("Are you building a DNA or protein sequence alignment?"));
    // Result is what exec() returns and Answer what AskAlignmentDataType makes of it: 0 for DNA, 1
    // for protein, -1 for no choice. No button is called "closed", so that row takes the closing
    // path.
    const struct
    {
        const char *Button, *Caption;
        int Result, Answer;
    } cases[] = {{"DnaBtn", "&DNA", TAlignmentDataTypeDlg::ResultYes, 0},
                 {"ProteinBtn", "&Protein", TAlignmentDataTypeDlg::ResultNo, 1},
                 {"CancelBtn", "&Cancel", TAlignmentDataTypeDlg::ResultCancel, -1},
                 {"closed", "", TAlignmentDataTypeDlg::ResultCancel, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Button);
        if (auto *button = dlg.findChild<QPushButton *>(QLatin1String(c.Button))) {
            EXPECT_EQ(button->text(), QLatin1String(c.Caption));
        }
        PressWhenShown(QLatin1String(c.Button));
        EXPECT_EQ(dlg.exec(), c.Result);
        // The dialog lives on the stack, so it is installed for this one question and taken out
        // again before it can go out of scope.
        SetAlignmentDataTypeDlg(&dlg);
        PressWhenShown(QLatin1String(c.Button));
        EXPECT_EQ(AskAlignmentDataType(nullptr), c.Answer);
        SetAlignmentDataTypeDlg(nullptr);
    }
}

// The start-up's dialog serves every question and goes with its owner.
TEST(AlignmentDataTypeDlg, StartUpDialogServesCreateNew)
{
    auto owner = std::make_unique<QWidget>();
    QWidget *made = CreateAlignmentDataTypeDlg(owner.get());
    ASSERT_EQ(InstalledAlignmentDataTypeDlg(), made);
    EXPECT_EQ(made->parent(), owner.get());
    {
        ScopedConfigFolder folders;
        RecordingMessageSink messages;
        TTestQuestions questions;
        TAlignEditMainForm *form = GetAlignEditMainForm(false);
        // Protein comes first, so the DNA round has to switch the grid back.
        for (const bool dna : {false, true}) {
            // Each round starts from an unmodified grid, whatever the round before left.
            form->DnaGrid().IsModified = false;
            QWidget *shown = nullptr;
            PressWhenShown(dna ? QStringLiteral("DnaBtn") : QStringLiteral("ProteinBtn"), &shown);
            form->ActionNewFileExecute();
            EXPECT_EQ(shown, made) << "the dialog kept for the run, not one of its own";
            EXPECT_EQ(form->DnaGrid().IsDNA(), dna);
        }
        form->DnaGrid().IsModified = false;
        delete form;
    }
    // Deleting the owner deletes its child dialog, and the installed pointer must become null
    // rather than dangle.
    owner.reset();
    EXPECT_EQ(InstalledAlignmentDataTypeDlg(), nullptr);
}
