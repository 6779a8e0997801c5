#pragma once

#include "mutation/Ruxo.h"

#include <QWidget>
#include <functional>

class QAction;
class QTableWidget;
class QToolBar;
class QToolButton;

// The property/value list of the selected mutation beside the explorer, from
// which the gene's 46-species alignment is opened and its ancestral
// sequences inferred.
class TMutationDetailViewForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMutationDetailViewForm(QWidget *AParent = nullptr);
    ~TMutationDetailViewForm() override;

    // The record shown (owned by the explorer's table), or none.
    void ShowDiagnosis(const TMutationDiagnosis *ADiagnosis);
    const TMutationDiagnosis *Diagnosis() const { return FDiagnosis; }
    void SetPrecision(int APrecision);
    int Precision() const { return FPrecision; }
    void SetAlignmentActionsEnabled(bool AEnabled);
    // Downloads and opens the alignment of a gene chosen in the gene table.
    void LoadGeneAlignment(const QString &ANmid, const QString &ANpid);
    bool AlignmentLoaded() const { return FAlignmentLoaded; }
    // The amino-acid position of the record shown (-1 before one is shown).
    int AaPosition() const { return FAaPosition; }
    QString Nmid() const { return FNmid; }
    QString Npid() const { return FNpid; }

    void GetAlignmentActionExecute();
    void AncMLActionExecute();
    void AncParsimonyActionExecute();

    QTableWidget *DetailsDrawGrid = nullptr;
    QAction *GetAlignmentAction = nullptr;
    QAction *AncMLAction = nullptr;
    QAction *AncParsimonyAction = nullptr;
    QToolButton *AncestorsButton = nullptr;

    // The main window's analysis action with this window's caption as the
    // sender; installed by the program.
    static void SetAnalysisRunner(std::function<void(const QString &AAction, const QString &ACaption)> ARunner);

private:
    void LoadAlignment(bool AShow);
    // Downloads the alignment of ANmid and opens it as the active data; false
    // when the user kept the open data.
    bool OpenAlignment(const QString &ANmid, const QString &ANpid, bool AShow);
    void RunAncestral(QAction *AAction, const QString &AMainAction);
    void Redraw();

    const TMutationDiagnosis *FDiagnosis = nullptr;
    QString FNmid;
    QString FNpid;
    QString FLoadedNpid;
    int FAaPosition = -1;
    int FPrecision = 2;
    bool FNeedsReload = true;
    bool FAlignmentLoaded = false;
    QStringList FDownloaded;
};
