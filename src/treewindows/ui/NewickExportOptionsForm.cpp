/*
 * Asks which parts of a tree a Newick export should hold. SetOptions turns what the tree offers
 * into ticked or disabled controls, and GetOptions reads the user's choice back. The check boxes
 * are tied to the options by index alone, so the label order in the constructor and the orders in
 * SetOptions and GetOptions must agree.
 */
#include "treewindows/ui/NewickExportOptionsForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TNewickExportOptionsForm::TNewickExportOptionsForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("NewickExportOptionsForm"));
    setWindowTitle(QStringLiteral("Newick Export Options"));
    auto *layout = new QVBoxLayout(this);
    auto *general = new QGroupBox(QStringLiteral("General"), this);
    auto *g = new QVBoxLayout(general);
    auto *gene = new QGroupBox(QStringLiteral("Gene Tree"), this);
    auto *t = new QVBoxLayout(gene);
    const char *labels[] = {"Branch &Lengths", "Bootstrap &Values", "&Node Labels",
                            "&Gene Duplications", "S&peciations"};
    // Boxes 0 to 2 go into the general group, 3 and 4 into the gene tree group.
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
    QPushButton *exportButton =
        buttons->addButton(QStringLiteral("&Export"), QDialogButtonBox::AcceptRole);
    // Takes the place of the Alt+E shortcut that the ampersand in the caption would give.
    exportButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    exportButton->setToolTip(QStringLiteral("Execute the save operation"));
    QPushButton *cancel =
        buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setToolTip(QStringLiteral("Close this window without exporting the newick file"));
    layout->addWidget(buttons);
    connect(exportButton, &QPushButton::clicked, this, [this] { done(ResultExport); });
    // 2 differs from ResultExport and also from the 0 that Escape gives, so a caller should test
    // for ResultExport.
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TNewickExportOptionsForm::SetOptions(const TNewickExportOptions &A)
{
    const bool offered[] = {A.BranchLengths, A.BootstrapVals, A.NodeLabels, A.GeneDuplications,
                            A.Speciations};
    for (int i = 0; i < 5; ++i) {
        FBoxes[i]->setChecked(offered[i]);
        FBoxes[i]->setEnabled(offered[i]);
    }
    FDatree->setEnabled(A.RelativeTimes);
    // Undoes the disabling left by an earlier call. While the group itself is disabled, this has
    // no visible effect.
    FDivergence->setEnabled(true);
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
    TNewickExportOptions R;
    R.BranchLengths = FBoxes[0]->isChecked();
    R.BootstrapVals = FBoxes[1]->isChecked();
    R.NodeLabels = FBoxes[2]->isChecked();
    R.GeneDuplications = FBoxes[3]->isChecked();
    R.Speciations = FBoxes[4]->isChecked();
    // A radio button stays checked when its group is disabled, so the group is tested too. A tree
    // without relative times therefore gives false for both kinds of time.
    R.RelativeTimes = FDatree->isEnabled() && FRelative->isChecked();
    R.DivergenceTimes = FDatree->isEnabled() && FDivergence->isChecked();
    return R;
}
