/*
 * Builds the update prompt: a plain-text header, a read-only notes box, an ignore check box and a
 * row with Download and Close. The getters hand these widgets to the caller, who fills in the
 * texts, runs the dialog, and afterwards reads its result and the check box. The dialog itself
 * neither fetches an update nor stores the ignore choice.
 */
#include "app/ui/UpdatesDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TUpdatesDlg::TUpdatesDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("TUpdatesDlg"));
    setWindowTitle(QStringLiteral("VEXA Update Wizard"));
    resize(408, 216);
    auto *layout = new QVBoxLayout(this);
    FHeader = new QLabel(this);
    FHeader->setObjectName(QStringLiteral("HeaderLbl"));
    FHeader->setWordWrap(true);
    // The header carries the update service's words, which are never markup.
    FHeader->setTextFormat(Qt::PlainText);
    layout->addWidget(FHeader);
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("MessagesMemo"));
    FMemo->setReadOnly(true);
    layout->addWidget(FMemo);
    FIgnore = new QCheckBox(QStringLiteral("Ignore this update"), this);
    FIgnore->setObjectName(QStringLiteral("IgnoreUpdateCheckBox"));
    layout->addWidget(FIgnore);
    auto *buttons = new QDialogButtonBox(this);
    // The accept role makes the button box emit accepted, so exec gives QDialog::Accepted for
    // Download alone.
    buttons->addButton(QStringLiteral("Download"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("DownloadBtn"));
    buttons->addButton(QDialogButtonBox::Close)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
