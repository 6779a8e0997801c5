#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class TTreeCustomControl;

// The jump between the gene duplications and speciations of a tree.
class TJumpToGeneDupForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJumpToGeneDupForm(QWidget *AParent = nullptr);
    TTreeCustomControl *Tree = nullptr;
    std::function<void(int)> OnJump;
    int CurrentOrdinal = 0, CurrentNode = 0;
    // Next and previous event of a kind; a tree without one says so.
    void Jump(bool ABackward, bool AGeneDup);
    // Counts and the status of the focused node, as on showing.
    void Refresh();
    QString GeneDupCount() const, GeneDupCurrent() const, SpeciationCount() const,
        SpeciationCurrent() const;
    QString Status() const;
    bool SpeciationsEnabled() const;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void UpdateStatus();
    QLabel *FDupCount, *FDupCurrent, *FSpecCount, *FSpecCurrent, *FStatus;
    QAction *FNextSpec, *FPrevSpec;
    QWidget *FSpecGroup;
};
