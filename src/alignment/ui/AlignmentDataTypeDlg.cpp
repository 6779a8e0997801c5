/*
 * Shows the modal question that decides whether a new alignment holds DNA or protein and turns its
 * answer into a small code. One dialog can be installed for shared use through a guarded static
 * pointer. AskAlignmentDataType runs that dialog when there is one and otherwise builds a
 * temporary one over the given parent. Each button closes the dialog with its own result value.
 */
#include "alignment/ui/AlignmentDataTypeDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A QPointer goes null when its dialog is destroyed, so a dead dialog is not handed out.
QPointer<TAlignmentDataTypeDlg> &Installed()
{
    static QPointer<TAlignmentDataTypeDlg> dialog;
    return dialog;
}

} // namespace

TAlignmentDataTypeDlg::TAlignmentDataTypeDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("AlignmentDataTypeDlg"));
    setWindowTitle(QStringLiteral("Data Type for Alignment"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *text =
        new QLabel(QStringLiteral("Are you building a DNA or protein sequence alignment?"), this);
    text->setObjectName(QStringLiteral("QuestionLbl"));
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const struct
    {
        const char *Name, *Caption;
        int Result;
    } choices[] = {{"DnaBtn", "&DNA", ResultYes},
                   {"ProteinBtn", "&Protein", ResultNo},
                   {"CancelBtn", "&Cancel", ResultCancel}};
    for (const auto &c : choices) {
        auto *button = new QPushButton(QString::fromLatin1(c.Caption), this);
        button->setObjectName(QLatin1String(c.Name));
        // Without auto-default, Enter alone does not pick an answer.
        button->setAutoDefault(false);
        // Copied because the click comes after the choices array is gone.
        const int result = c.Result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

TAlignmentDataTypeDlg::~TAlignmentDataTypeDlg()
{
    if (Installed() == this)
        Installed() = nullptr;
}

void SetAlignmentDataTypeDlg(TAlignmentDataTypeDlg *ADialog)
{
    Installed() = ADialog;
}

TAlignmentDataTypeDlg *InstalledAlignmentDataTypeDlg()
{
    return Installed();
}

int AskAlignmentDataType(QWidget *AParent)
{
    int result = TAlignmentDataTypeDlg::ResultCancel;
    if (TAlignmentDataTypeDlg *dialog = InstalledAlignmentDataTypeDlg()) {
        result = dialog->exec();
    } else {
        TAlignmentDataTypeDlg own(AParent);
        result = own.exec();
    }
    // Results 6 and 7 become 0 and 1; anything else counts as cancelled.
    return result == TAlignmentDataTypeDlg::ResultYes  ? 0
           : result == TAlignmentDataTypeDlg::ResultNo ? 1
                                                       : -1;
}
