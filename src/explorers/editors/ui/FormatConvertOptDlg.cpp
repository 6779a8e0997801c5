/*
 * Asks for a data file and the format it is in, before a conversion. The constructor builds the
 * widgets and connects them; from then on a change of the file name, whether typed, browsed or set
 * by SetInputFileName, goes through FileNameEditChange, which picks the format by the extension.
 * The user can still pick another format afterwards. OK and Cancel just close the dialog with a
 * result, and the caller then reads InputFileName and FormatCode.
 */
#include "explorers/editors/ui/FormatConvertOptDlg.h"

#include "app/HelpFiles.h"
#include "app/ui/ImageButton.h"
#include "datafiles/FormatConvertToVexa.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/WheelScrollsPage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TFormatConvertOptDlg::TFormatConvertOptDlg(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Select File and Format"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("DATA FILE TO CONVERT:"), this), 0, 0, 1, 2);
    FileNameEdit = new QLineEdit(this);
    FileNameEdit->setMinimumWidth(380);
    BitBtn4 = new QToolButton(this);
    BitBtn4->setText(QStringLiteral("..."));
    BitBtn4->setToolTip(QStringLiteral("Browse"));
    grid->addWidget(FileNameEdit, 1, 0);
    grid->addWidget(BitBtn4, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("DATA FORMAT"), this), 2, 0, 1, 2);
    FormatCbx = new QComboBox(this);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    FormatCbx->setFont(fixed);
    // The position in this list is the format code: FormatCode returns the index and
    // FileNameEditChange sets it from the detected format, so the names must stay in the order of
    // those codes.
    for (const char *name : ImportFormatDisplayNames)
        FormatCbx->addItem(QString::fromLatin1(name));
    FormatCbx->setCurrentIndex(0);
    grid->addWidget(FormatCbx, 3, 0, 1, 2);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    HelpBtn = NewDialogImageButton(QStringLiteral("Help"), 90, this);
    CancelBtn = NewDialogImageButton(QStringLiteral("Cancel"), 115, this);
    SaveBtn = NewDialogImageButton(QStringLiteral("OK"), 115, this);
    SaveBtn->setDefault(true);
    buttons->addWidget(HelpBtn);
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    buttons->addWidget(SaveBtn);
    layout->addLayout(buttons);

    connect(FileNameEdit, &QLineEdit::textChanged, this, &TFormatConvertOptDlg::FileNameEditChange);
    connect(BitBtn4, &QToolButton::clicked, this, &TFormatConvertOptDlg::BitBtn4Click);
    connect(SaveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, &TFormatConvertOptDlg::HelpBtnClick);
    AddHelpKey(this, [this] { HelpBtnClick(); });
    // Set after the signals are connected, so the format guess already runs for this first text.
    FileNameEdit->setText(QStringLiteral("*.*"));
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

QString TFormatConvertOptDlg::InputFileName() const
{
    return FileNameEdit->text();
}

void TFormatConvertOptDlg::SetInputFileName(const QString &AValue)
{
    // QLineEdit sends no textChanged for an equal text, so the guess is called directly; a format
    // picked by hand earlier is replaced either way.
    if (FileNameEdit->text() == AValue)
        FileNameEditChange(AValue);
    else
        FileNameEdit->setText(AValue);
}

int TFormatConvertOptDlg::FormatCode() const
{
    return FormatCbx->currentIndex();
}

void TFormatConvertOptDlg::FileNameEditChange(const QString &AText)
{
    FormatCbx->setCurrentIndex(int(FormatOfFileByExtension(AText)));
}

void TFormatConvertOptDlg::BitBtn4Click()
{
    const QString current = FileNameEdit->text();
    // The pattern *.* is no existing file, so the file dialog then starts without a preset; a real
    // file is preselected. Cancel returns an empty string and leaves the name as it was.
    const QString chosen = QFileDialog::getOpenFileName(
        this, QString(), QFileInfo(current).isFile() ? current : QString());
    if (!chosen.isEmpty())
        FileNameEdit->setText(chosen);
}

void TFormatConvertOptDlg::HelpBtnClick()
{
    ShowContextHelp(MapHelpContextToTopic(5023));
}
