/*
 * Holds four small dialogs that serve a tree window. The find and jump dialogs act on the tree
 * control in their Tree pointer, do nothing to it while that is null, and hide when finished so
 * that they can be shown again. The image and Newick dialogs write no file: they check or collect
 * the user's choices, and the caller reads these through the getters after the dialog closes. The
 * caller should therefore set Tree, the format, the file name or the options before showing the
 * dialog concerned.
 */
#include "treewindows/ui/TreeSideDialogs.h"

#include "foundation/ErrorMessages.h"
#include "treecontrol/TreeCustomControl.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

// ---- Find ---------------------------------------------------------------------------------------

TFindDlg::TFindDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("FindDlg"));
    setWindowTitle(QStringLiteral("Find Taxa Name"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Search For:"), this));
    FText = new QLineEdit(this);
    row->addWidget(FText);
    layout->addLayout(row);
    FContains = new QRadioButton(QStringLiteral("Contains ..."), this);
    FStartsWith = new QRadioButton(QStringLiteral("Starts with ..."), this);
    // The two radio buttons share a parent and so exclude each other. One is checked from the
    // start, so Search can take "not Contains" to mean "Starts with".
    FStartsWith->setChecked(true);
    layout->addWidget(FContains);
    layout->addWidget(FStartsWith);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *search = buttons->addButton(QStringLiteral("&Search"), QDialogButtonBox::AcceptRole);
    // As the default button it is pressed by Enter in the text field.
    search->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(search, &QPushButton::clicked, this, [this] {
        Search(FText->text());
        hide();
    });
    // Cancel also drops the search: an empty text goes to the tree and becomes LastSearch, so the
    // next search, even for the former text, starts anew.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        Search(QString());
        hide();
    });
}

void TFindDlg::Search(const QString &AText)
{
    // The same text again, in whatever case, continues the search instead of restarting it.
    // Searching "homo", then "Homo", restarts only the first time; after Cancel, "homo" restarts
    // again.
    const bool restart = AText.compare(LastSearch, Qt::CaseInsensitive) != 0;
    LastSearch = AText;
    if (Tree)
        Tree->FindOTUs(AText, FContains->isChecked(), true, restart);
}

// Searches as the Search button does, but leaves the dialog's visibility alone.
void TFindDlg::DoSearchClick()
{
    Search(FText->text());
}

void TFindDlg::showEvent(QShowEvent *AEvent)
{
    // The dialog is reused, so the focus is put back in the text field at each showing, ready for
    // typing.
    QDialog::showEvent(AEvent);
    FText->setFocus();
}

// ---- Jump to events -------------------------------------------------------------------------------

TJumpToGeneDupForm::TJumpToGeneDupForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("JumpToGeneDupForm"));
    setWindowTitle(QStringLiteral("Jump to Gene Duplication/ Speciation Events"));
    auto *layout = new QVBoxLayout(this);
    // Builds one group of labels and buttons for an event kind. The labels and actions go back
    // through reference parameters, so the caller decides which ones to keep. The inner handlers
    // capture AGeneDup by value, since they run long after this lambda has returned.
    auto group = [this, layout](const QString &ATitle, QLabel *&ACount, QLabel *&ACurrent, bool AGeneDup,
                                const QKeySequence &ANext, const QKeySequence &APrev, QAction *&ANextAction,
                                QAction *&APrevAction) {
        auto *box = new QGroupBox(ATitle, this);
        auto *form = new QFormLayout(box);
        ACount = new QLabel(box);
        ACurrent = new QLabel(box);
        form->addRow(QStringLiteral("Count:"), ACount);
        form->addRow(QStringLiteral("Current:"), ACurrent);
        auto *row = new QHBoxLayout;
        ANextAction = new QAction(QStringLiteral("Next"), this);
        ANextAction->setShortcut(ANext);
        APrevAction = new QAction(QStringLiteral("Previous"), this);
        APrevAction->setShortcut(APrev);
        for (QAction *a : {ANextAction, APrevAction}) {
            // An action's shortcut works only once the action belongs to a widget; adding it to
            // the dialog makes the keys work wherever the focus is in this window.
            addAction(a);
            // The shortcut must be set before this, because the caption includes it, as in "Next
            // (F3)".
            auto *b = new QPushButton(a->text() + QStringLiteral(" (") + a->shortcut().toString() + QStringLiteral(")"), box);
            connect(b, &QPushButton::clicked, a, &QAction::trigger);
            // A plain push button does not follow the action it triggers, so the enabled state is
            // copied over whenever the action changes. Refresh then only has to set the actions.
            connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
            row->addWidget(b);
        }
        connect(ANextAction, &QAction::triggered, this, [this, AGeneDup] { Jump(false, AGeneDup); });
        connect(APrevAction, &QAction::triggered, this, [this, AGeneDup] { Jump(true, AGeneDup); });
        form->addRow(row);
        layout->addWidget(box);
        return box;
    };
    // Locals are enough here, as the dialog owns the actions and Refresh never disables the
    // duplication pair. The speciation pair is kept in members because Refresh does.
    QAction *nextDup = nullptr, *prevDup = nullptr;
    group(QStringLiteral("Gene Duplication Events"), FDupCount, FDupCurrent, true, QKeySequence(Qt::Key_F3),
          QKeySequence(Qt::SHIFT | Qt::Key_F3), nextDup, prevDup);
    FSpecGroup = group(QStringLiteral("Speciation Events"), FSpecCount, FSpecCurrent, false, QKeySequence(Qt::Key_F5),
                       QKeySequence(Qt::SHIFT | Qt::Key_F5), FNextSpec, FPrevSpec);
    auto *done = new QPushButton(QStringLiteral("Done   "), this);
    connect(done, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(done);
    FStatus = new QLabel(this);
    layout->addWidget(FStatus);
}

// Moves the tree's focus to the next or previous event of one kind and brings the labels in line.
// When the tree reports none, the user is told and the labels, CurrentOrdinal and CurrentNode stay
// as they were, and OnJump is not called.
void TJumpToGeneDupForm::Jump(bool ABackward, bool AGeneDup)
{
    if (!Tree)
        return;
    int ordinal = 0, node = 0;
    if (!Tree->FocusNextMarkedNode(ordinal, node, ABackward, AGeneDup)) {
        const char *message = AGeneDup ? (ABackward ? "Oops! No gene duplication events found in the tree"
                                                    : "Oops! No gene duplications found in the tree")
                                       : "Oops! No speciation events found in the tree";
        MessageSink().ShowInformation(windowTitle(), QLatin1String(message));
        return;
    }
    // The number is written before UpdateStatus, which then blanks the counter of a kind the
    // focused node does not belong to. OnJump comes last, so its receiver finds the dialog up to
    // date.
    CurrentOrdinal = ordinal;
    CurrentNode = node;
    (AGeneDup ? FDupCurrent : FSpecCurrent)->setText(QString::number(ordinal));
    UpdateStatus();
    if (OnJump)
        OnJump(node);
}

// Reads all counts from the tree again. UpdateStatus must come last, as it replaces the position
// numbers with "-" where the focus is not on an event of that kind.
void TJumpToGeneDupForm::Refresh()
{
    if (!Tree)
        return;
    FDupCount->setText(QString::number(Tree->NumGeneDups()));
    FDupCurrent->setText(QString::number(Tree->CountMarkedUpToFocus(true)));
    const int speciations = Tree->NumSpeciations();
    // With no speciations the count reads "-" rather than 0, and both actions are disabled, which
    // also turns off their shortcuts and buttons.
    FSpecCount->setText(speciations == 0 ? QStringLiteral("-") : QString::number(speciations));
    FSpecCurrent->setText(QString::number(Tree->CountMarkedUpToFocus(false)));
    FNextSpec->setEnabled(speciations > 0);
    FPrevSpec->setEnabled(speciations > 0);
    UpdateStatus();
}

void TJumpToGeneDupForm::UpdateStatus()
{
    // NodeInfo is looked at only when there is a tree with a focused node; otherwise both flags
    // are false, both positions show "-" and the status is empty.
    const bool focused = Tree && Tree->NodeFocused;
    const bool dup = focused && Tree->NodeInfo.IsGeneDuplication(), spec = focused && Tree->NodeInfo.IsSpeciation();
    if (!dup)
        FDupCurrent->setText(QStringLiteral("-"));
    if (!spec)
        FSpecCurrent->setText(QStringLiteral("-"));
    // Duplication is tested first, so a node marked as both would be reported as a duplication.
    FStatus->setText(dup    ? QStringLiteral("Focused on gene duplication event")
                     : spec ? QStringLiteral("Focused on speciation event")
                            : QString());
}

// These getters answer the text on the labels, so a caller must expect "-" as well as a number,
// and empty text before the first Refresh with a tree.
QString TJumpToGeneDupForm::GeneDupCount() const { return FDupCount->text(); }
QString TJumpToGeneDupForm::GeneDupCurrent() const { return FDupCurrent->text(); }
QString TJumpToGeneDupForm::SpeciationCount() const { return FSpecCount->text(); }
QString TJumpToGeneDupForm::SpeciationCurrent() const { return FSpecCurrent->text(); }
QString TJumpToGeneDupForm::Status() const { return FStatus->text(); }
// One action answers for both, since Refresh enables and disables them together.
bool TJumpToGeneDupForm::SpeciationsEnabled() const { return FNextSpec->isEnabled(); }

void TJumpToGeneDupForm::showEvent(QShowEvent *AEvent)
{
    // The tree may have changed while the dialog was hidden, so the counts are read again at each
    // showing.
    QDialog::showEvent(AEvent);
    Refresh();
}

// ---- Image export ---------------------------------------------------------------------------------

TImageExportForm::TImageExportForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("ImageExportForm"));
    setWindowTitle(QStringLiteral("Image Export Options"));
    setStyleSheet(QStringLiteral("QDialog { background: #F7F8F8; } QLabel#Heading { font-weight: bold; color: #606060; }"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("    TREE IMAGE FORMAT"), this);
    heading->setObjectName(QStringLiteral("Heading"));
    layout->addWidget(heading);
    FBmp = new QRadioButton(QStringLiteral("BMP (Windows Bitmap)"), this);
    FPdf = new QRadioButton(QStringLiteral("PDF (Portable Document Format)"), this);
    FPng = new QRadioButton(QStringLiteral("PNG (Portable Networks Graphic)"), this);
    FTif = new QRadioButton(QStringLiteral("TIF (Tagged Image Format)"), this);
    for (QRadioButton *b : {FBmp, FPdf, FPng, FTif}) {
        layout->addWidget(b);
        // Changing the format fires twice, once for the button going off and once for the one
        // coming on. Reacting only to the latter runs FormatChanged once, with the new format
        // checked.
        connect(b, &QRadioButton::toggled, this, [this](bool AOn) {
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
    QPushButton *exportButton = buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(browse, &QPushButton::clicked, this, [this] { BrowseClick(); });
    // The button is tied to ExportClick and not straight to accept, so the dialog closes only
    // after the format and the location have been checked.
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Laid out to its radio buttons alone, the dialog was too narrow for its
    // own title (which the window manager shows with the program's name and
    // its buttons) and for a file name with a folder in it.
    const QString shownTitle = windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    // The wider need wins: with a size hint of 300 pixels and a title 350 pixels wide, the minimum
    // is max(300, 550) = 550.
    setMinimumWidth(std::max(sizeHint().width(), fontMetrics().horizontalAdvance(shownTitle) + 200));
}

QString TImageExportForm::GetFileName() const
{
    return FFileName->text();
}

int TImageExportForm::GetImageFormat() const
{
    // No button is checked by the constructor, so this throws until ChooseFormat or the user picks
    // a format. Callers inside the dialog either catch that or run only after a button came on.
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
    // The extension includes its dot, as WithExtension appends it unchanged.
    switch (AFormat) {
    case iefBMP: return QStringLiteral(".bmp");
    case iefPDF: return QStringLiteral(".pdf");
    case iefPNG: return QStringLiteral(".png");
    case iefTIFF: return QStringLiteral(".tif");
    default: throw EVexaError(QStringLiteral("Invalid image file format"));
    }
}

void TImageExportForm::ChooseFormat(int AFormat)
{
    // Checking a button that was off also runs FormatChanged, so a file name already entered takes
    // the new extension at once.
    switch (AFormat) {
    case iefBMP: FBmp->setChecked(true); break;
    case iefPDF: FPdf->setChecked(true); break;
    case iefPNG: FPng->setChecked(true); break;
    case iefTIFF: FTif->setChecked(true); break;
    default: throw EVexaError(QStringLiteral("Invalid image file format"));
    }
}

void TImageExportForm::SetFileName(const QString &AName)
{
    // The name is taken as given; its extension is brought in line at the next change of format or
    // on Export.
    FFileName->setText(AName);
}

namespace {

QString WithExtension(const QString &AName, const QString &AExtension)
{
    // Replaces the part after the last dot of the file name, or appends when there is none. For
    // "/d/tree.png", 11 characters with a suffix of 3, left(7) keeps "/d/tree", and ".pdf" makes
    // "/d/tree.pdf". QFileInfo looks at the file name alone, so a dot in a folder name does not
    // count.
    const QFileInfo info(AName);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? AName : AName.left(AName.size() - suffix.size() - 1);
    return base + AExtension;
}

} // namespace

void TImageExportForm::FormatChanged()
{
    // An empty field stays empty; otherwise choosing a format would put a bare ".png" there as the
    // name.
    if (!FFileName->text().trimmed().isEmpty())
        FFileName->setText(WithExtension(FFileName->text(), FormatExtension(GetImageFormat())));
}

void TImageExportForm::BrowseClick()
{
    // Indexed by the format constant, so the order must follow the constants' values and not that
    // of the radio buttons. The empty entry keeps the later one in its place.
    const char *filters[] = {"Portable Network Graphics(.png) (*.png);;All files (*)", "Windows Bitmap(.bmp) (*.bmp);;All files (*)",
                             "Tagged Image Format(.tif) (*.tif);;All files (*)", "", "Portable Document Format(.pdf) (*.pdf);;All files (*)"};
    // Browsing is allowed before a format is chosen; the PNG filter then serves.
    int format = iefPNG;
    try {
        format = GetImageFormat();
    } catch (const EVexaError &) {
    }
    const QString name = QFileDialog::getSaveFileName(this, QString(), QDir::currentPath(), QLatin1String(filters[format]));
    // Cancel gives an empty name, which must not wipe out the one already typed.
    if (!name.isEmpty())
        FFileName->setText(name);
}

void TImageExportForm::ExportClick()
{
    // Checks the format, then the location, and closes with accept only when both hold. Each
    // failure shows a message and leaves the dialog open with its entries.
    int format = 0;
    try {
        format = GetImageFormat();
    } catch (const EVexaError &e) {
        MessageSink().ShowError(e.message(), 0);
        return;
    }
    const QString name = FFileName->text().trimmed();
    const QFileInfo info(name);
    // A blank name, or one without a folder, has no place to be saved in.
    if (name.isEmpty() || !QDir::isAbsolutePath(name) || !info.absoluteDir().exists()) {
        MessageSink().ShowError(QStringLiteral("The specified save location does not exist"), 0);
        return;
    }
    // The extension is forced to the chosen format just before closing, so GetFileName afterwards
    // gives the trimmed, final name: "/d/tree.bmp" with PDF checked becomes "/d/tree.pdf".
    FFileName->setText(WithExtension(name, FormatExtension(format)));
    accept();
}

// ---- Newick export options ------------------------------------------------------------------------

TNewickExportOptionsForm::TNewickExportOptionsForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("NewickExportOptionsForm"));
    setWindowTitle(QStringLiteral("Newick Export Options"));
    auto *layout = new QVBoxLayout(this);
    auto *general = new QGroupBox(QStringLiteral("General"), this);
    auto *g = new QVBoxLayout(general);
    auto *gene = new QGroupBox(QStringLiteral("Gene Tree"), this);
    auto *t = new QVBoxLayout(gene);
    // The order is fixed: SetOptions and GetOptions address the boxes by these positions, and the
    // first three go into the General group, the other two into Gene Tree.
    const char *labels[] = {"Branch &Lengths", "Bootstrap &Values", "&Node Labels", "&Gene Duplications", "S&peciations"};
    for (int i = 0; i < 5; ++i) {
        FBoxes[i] = new QCheckBox(QLatin1String(labels[i]), i < 3 ? general : gene);
        (i < 3 ? g : t)->addWidget(FBoxes[i]);
    }
    layout->addWidget(general);
    layout->addWidget(gene);
    FDatree = new QGroupBox(QStringLiteral("Datree"), this);
    auto *d = new QVBoxLayout(FDatree);
    FRelative = new QRadioButton(QStringLiteral("Relative Times"), FDatree);
    FDivergence = new QRadioButton(QStringLiteral("Divergence Times"), FDatree);
    d->addWidget(FRelative);
    d->addWidget(FDivergence);
    layout->addWidget(FDatree);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *exportButton = buttons->addButton(QStringLiteral("&Export"), QDialogButtonBox::AcceptRole);
    exportButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    exportButton->setToolTip(QStringLiteral("Execute the save operation"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setToolTip(QStringLiteral("Close this window without exporting the newick file"));
    layout->addWidget(buttons);
    // The caller tells the outcome by the dialog's result, ResultExport here and 2 from the Cancel
    // button, not by accept and reject.
    connect(exportButton, &QPushButton::clicked, this, [this] { done(ResultExport); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TNewickExportOptionsForm::SetOptions(const TNewickExportOptions &A)
{
    // The flags passed in say what the tree can offer, in the order of the boxes. An offered item
    // starts checked and may be turned off; one not offered is unchecked and disabled, so
    // GetOptions cannot return it.
    const bool offered[] = {A.BranchLengths, A.BootstrapVals, A.NodeLabels, A.GeneDuplications, A.Speciations};
    for (int i = 0; i < 5; ++i) {
        FBoxes[i]->setChecked(offered[i]);
        FBoxes[i]->setEnabled(offered[i]);
    }
    FDatree->setEnabled(A.RelativeTimes);
    // Undoes the disabling that an earlier call may have left, as the dialog can be given options
    // more than once.
    FDivergence->setEnabled(true);
    // RelativeTimes opens the whole group, and DivergenceTimes decides the starting choice. With
    // both set, Divergence Times is checked and the user may switch; with relative times alone,
    // that is the only choice left.
    if (A.RelativeTimes) {
        if (A.DivergenceTimes) {
            FDivergence->setChecked(true);
        } else {
            FRelative->setChecked(true);
            FDivergence->setEnabled(false);
        }
    }
}

TNewickExportOptions TNewickExportOptionsForm::GetOptions() const
{
    // Before SetOptions has been called nothing is checked, and every flag comes back false.
    TNewickExportOptions R;
    R.BranchLengths = FBoxes[0]->isChecked();
    R.BootstrapVals = FBoxes[1]->isChecked();
    R.NodeLabels = FBoxes[2]->isChecked();
    R.GeneDuplications = FBoxes[3]->isChecked();
    R.Speciations = FBoxes[4]->isChecked();
    // A radio button can stay checked from an earlier SetOptions after its group was disabled, so
    // the group's state is tested too. The buttons exclude each other, so at most one of the two
    // flags is true, even if SetOptions was given both.
    R.RelativeTimes = FDatree->isEnabled() && FRelative->isChecked();
    R.DivergenceTimes = FDatree->isEnabled() && FDivergence->isChecked();
    return R;
}
