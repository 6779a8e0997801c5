/*
 * Shows the real question box about an unusable user tree three times and presses a different
 * button each time, checking the answer that comes back. The question blocks until the box closes,
 * so the press is scheduled first and runs from the box's own event loop.
 */
#include "launch/run/ui/LaunchDialogs.h"
#include "launch/run/RelTimeLaunchers.h"
#include "launch/run/ResolveUserTree.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses the button captioned ACaption of the modal box once it shows; the
// box's picture goes to AShot when a name is given.
void PressWhenShown(const QString &ACaption, const QString &AShot = QString())
{
    // The strings are captured by value because this function has returned by the time the timer
    // fires. An ASSERT in here leaves the lambda alone, not the test.
    QTimer::singleShot(50, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (!AShot.isEmpty())
            box->grab().save(AShot);
        for (QAbstractButton *button : box->buttons())
            if (button->text() == ACaption)
                return button->click();
        // Without the wanted button the box is still closed; otherwise the question would wait for
        // an answer and the test would hang.
        ADD_FAILURE() << "no button " << ACaption.toStdString();
        box->reject();
    });
}

} // namespace

TEST(LaunchDialogs, UserTreeQuestionOffersItsThreeAnswers)
{
    InstallLaunchDialogs();
    const QString text = QStringLiteral(
        "The contents of this tree file need to be edited.\r\nHow would you like to resolve this?");
    struct Case
    {
        const char *Button;
        bool Automatic;
        IUserTreeResolver::TAnswer Answer;
    } cases[] = {
        {"Automatic Tree", true, IUserTreeResolver::AutomaticTree},
        {"Use Topology Editor", true, IUserTreeResolver::UseTopologyEditor},
        {"Cancel Analysis", false, IUserTreeResolver::CancelAnalysis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Button);
        // VEXA_SHOT_DIR, when set, receives a picture of the box.
        const QString shots = QString::fromLocal8Bit(qgetenv("VEXA_SHOT_DIR"));
        PressWhenShown(QString::fromLatin1(c.Button),
                       shots.isEmpty() ? QString() : shots + QStringLiteral("/usertree.png"));
        EXPECT_EQ(UserTreeResolver().AskHowToResolve(QStringLiteral("Taxa Name Mismatch"), text,
                                                     c.Automatic),
                  c.Answer);
    }
    // Both hooks are process-wide, so they are emptied here to keep later tests from reaching
    // these dialogs.
    SetUserTreeResolver(nullptr);
    SetRateRatioInput({});
}
