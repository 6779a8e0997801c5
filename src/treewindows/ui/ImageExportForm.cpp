/*
 * Asks for an image format and a file name for a tree picture, and accepts only after both have
 * passed the checks in ExportClick. The checked radio button is the sole record of the format and
 * the name box that of the path; GetImageFormat and GetFileName read them back. Changing the
 * format rewrites the extension in the box. Browse stores its answer in FConfirmedName, which
 * ExportClick compares with the final path to decide whether to ask about overwriting.
 */
#include "treewindows/ui/ImageExportForm.h"

#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/UserQuestions.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

TImageExportForm::TImageExportForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("ImageExportForm"));
    setWindowTitle(QStringLiteral("Image Export Options"));
    setStyleSheet(QStringLiteral(
        "QDialog { background: #F7F8F8; } QLabel#Heading { font-weight: bold; color: #606060; }"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("    TREE IMAGE FORMAT"), this);
    heading->setObjectName(QStringLiteral("Heading"));
    layout->addWidget(heading);
    FBmp = new QRadioButton(QStringLiteral("BMP (Windows Bitmap)"), this);
    FPdf = new QRadioButton(QStringLiteral("PDF (Portable Document Format)"), this);
    FPng = new QRadioButton(QStringLiteral("PNG (Portable Network Graphics)"), this);
    FTif = new QRadioButton(QStringLiteral("TIF (Tagged Image Format)"), this);
    // The four buttons share this dialog as parent, so Qt lets only one be checked at a time. None
    // is checked here: until ChooseFormat or the user picks one, GetImageFormat throws.
    for (QRadioButton *b : {FBmp, FPdf, FPng, FTif}) {
        layout->addWidget(b);
        connect(b, &QRadioButton::toggled, this, [this](bool AOn) {
            // A change of format toggles two buttons, one off and one on. Acting only on the one
            // coming on replaces the extension once.
            if (AOn)
                FormatChanged();
        });
    }
    auto *name = new QLabel(QStringLiteral("FILENAME"), this);
    name->setObjectName(QStringLiteral("Heading"));
    layout->addWidget(name);
    auto *row = new QHBoxLayout;
    FFileName = new QLineEdit(this);
    row->addWidget(FFileName);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
    row->addWidget(browse);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *exportButton =
        buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    buttons->addButton(QDialogButtonBox::Help);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenHelpContext(HelpContext); });
    // The action sits in no menu, so it must be added to the dialog for its shortcut to work.
    auto *helpKey = new QAction(this);
    helpKey->setShortcut(QKeySequence::HelpContents);
    addAction(helpKey);
    connect(helpKey, &QAction::triggered, this, [] { OpenHelpContext(HelpContext); });
    connect(browse, &QPushButton::clicked, this, [this] { BrowseClick(); });
    // The button box's accepted signal is left unconnected, so a click on Export closes the dialog
    // only if ExportClick gets through its checks.
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Laid out to its radio buttons alone, the dialog was too narrow for its
    // own title (which the window manager shows with the program's name and
    // its buttons) and for a file name with a folder in it.
    const QString shownTitle =
        windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    setMinimumWidth(
        std::max(sizeHint().width(), fontMetrics().horizontalAdvance(shownTitle) + 200));
}

QString TImageExportForm::GetFileName() const
{
    return FFileName->text();
}

int TImageExportForm::GetImageFormat() const
{
    if (FBmp->isChecked())
        return iefBMP;
    if (FPdf->isChecked())
        return iefPDF;
    if (FPng->isChecked())
        return iefPNG;
    if (FTif->isChecked())
        return iefTIFF;
    throw EVexaError(QStringLiteral("Invalid image file format"));
}

QString TImageExportForm::FormatExtension(int AFormat)
{
    switch (AFormat) {
    case iefBMP:
        return QStringLiteral(".bmp");
    case iefPDF:
        return QStringLiteral(".pdf");
    case iefPNG:
        return QStringLiteral(".png");
    case iefTIFF:
        return QStringLiteral(".tif");
    default:
        throw EVexaError(QStringLiteral("Invalid image file format"));
    }
}

QStringList TImageExportForm::FormatExtensions(int AFormat)
{
    switch (AFormat) {
    case iefBMP:
        return SaveFormatExtensions(TSaveFormat::Bmp);
    case iefPDF:
        return SaveFormatExtensions(TSaveFormat::Pdf);
    case iefPNG:
        return SaveFormatExtensions(TSaveFormat::Png);
    case iefTIFF:
        return SaveFormatExtensions(TSaveFormat::Tiff);
    default:
        throw EVexaError(QStringLiteral("Invalid image file format"));
    }
}

// Checking a button that was off fires toggled, so this also runs FormatChanged and rewrites the
// extension of a name already in the box. Choosing the format already checked changes nothing.
void TImageExportForm::ChooseFormat(int AFormat)
{
    switch (AFormat) {
    case iefBMP:
        FBmp->setChecked(true);
        break;
    case iefPDF:
        FPdf->setChecked(true);
        break;
    case iefPNG:
        FPng->setChecked(true);
        break;
    case iefTIFF:
        FTif->setChecked(true);
        break;
    default:
        throw EVexaError(QStringLiteral("Invalid image file format"));
    }
}

void TImageExportForm::SetFileName(const QString &AName)
{
    FFileName->setText(AName);
}

void TImageExportForm::FormatChanged()
{
    // An empty box stays empty, so choosing a format first does not leave a bare extension as the
    // name.
    if (!FFileName->text().trimmed().isEmpty())
        FFileName->setText(
            ReplacedFileExtension(FFileName->text(), FormatExtension(GetImageFormat())));
}

void TImageExportForm::BrowseClick()
{
    // Indexed by the ief constants, so the order must follow their values. The empty fourth entry
    // keeps the PDF filter at index 4.
    const char *filters[] = {"Portable Network Graphics(.png) (*.png);;All files (*)",
                             "Windows Bitmap(.bmp) (*.bmp);;All files (*)",
                             "Tagged Image Format(.tif) (*.tif);;All files (*)", "",
                             "Portable Document Format(.pdf) (*.pdf);;All files (*)"};
    // With no format checked, GetImageFormat throws and PNG stays as the default for the save
    // dialog; the radio buttons are left as they are.
    int format = iefPNG;
    try {
        format = GetImageFormat();
    } catch (const EVexaError &) {
    }
    TSaveFileRequest request{QString(), FFileName->text().trimmed(),
                             QLatin1String(filters[format])};
    request.Extensions = FormatExtensions(format);
    const QString name = AskSaveFileName(this, request);
    if (!name.isEmpty()) {
        FFileName->setText(name);
        // The save dialog has asked about replacing this one.
        FConfirmedName = name;
    }
}

// Each failed check reports and returns with the dialog still open, so the user can correct the
// entry. The format comes first because FormatProblem and the extension list both need it.
void TImageExportForm::ExportClick()
{
    int format = 0;
    try {
        format = GetImageFormat();
    } catch (const EVexaError &e) {
        MessageSink().ShowError(e.message(), 0);
        return;
    }
    if (FormatProblem)
        if (const QString problem = FormatProblem(format); !problem.isEmpty()) {
            MessageSink().ShowError(problem, 0);
            return;
        }
    const QString name = FFileName->text().trimmed();
    // A bare tree.png would resolve against the working directory, which normally exists, so the
    // test below also demands an absolute path.
    const QFileInfo info(name);
    if (name.isEmpty()) {
        MessageSink().ShowError(
            QStringLiteral("Please type a file name for the image, or choose one with Browse."), 0);
        return;
    }
    // A name without a folder has no place to be saved in.
    if (!QDir::isAbsolutePath(name) || !info.absoluteDir().exists()) {
        MessageSink().ShowError(QStringLiteral("The specified save location does not exist"), 0);
        return;
    }
    const QString target = SavedFileName(name, FormatExtensions(format));
    // The box takes the final path before the overwrite question, so after accept GetFileName
    // returns the name that was checked. If Browse confirmed /a/tree.png and the user then
    // switches to PDF, the target no longer equals FConfirmedName, and an existing file is asked
    // about again.
    FFileName->setText(target);
    // A name typed in (or changed after Browse asked) replaces nothing unasked.
    if (target != FConfirmedName && QFileInfo::exists(target) &&
        UserQuestions().AskYesNo(NamingTheFile(
            QStringLiteral("The specified file already exists. Do you want to overwrite it?"),
            target)) != TQuestionAnswer::Yes)
        return;
    accept();
}
