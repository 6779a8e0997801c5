#pragma once

#include "datamodel/TreeList.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QRadioButton;

// What a Newick export of the explorer's tree holds.
class TNewickExportOptionsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewickExportOptionsForm(QWidget *AParent = nullptr);
    // Each option the tree offers starts ticked; the others cannot be chosen.
    void SetOptions(const TNewickExportOptions &AOptions);
    TNewickExportOptions GetOptions() const;
    static constexpr int ResultExport = 6;
    QCheckBox *Box(int i) const { return FBoxes[i]; }
    QRadioButton *RelativeTimesButton() const { return FRelative; }
    QRadioButton *DivergenceTimesButton() const { return FDivergence; }
    QGroupBox *DatreeGroup() const { return FDatree; }

private:
    QCheckBox *FBoxes[5] = {};
    QGroupBox *FDatree = nullptr;
    QRadioButton *FRelative = nullptr, *FDivergence = nullptr;
};
