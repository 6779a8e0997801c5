#pragma once

#include "divtime/TreeLoader.h"

class QWidget;

// The file-open dialog of the tree loader.
class TTreeFileDialog : public ITreeFileDialog
{
public:
    // AParent (may be none) is observed.
    explicit TTreeFileDialog(QWidget *AParent = nullptr);
    QString GetOpenFileName(const QString &ATitle, const QString &ADefaultExt,
                            const QString &AFilter, int AFilterIndex,
                            const QString &AStartFolder) override;

private:
    QWidget *FParent;
};
