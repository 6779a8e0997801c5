#pragma once

#include "browser/WebSequenceImport.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class THtmlOptionsDialog;

// One import of FASTA or GenBank text into the alignment explorer. GenBank
// records wait for the sequence-name page; the controller keeps itself
// alive through the page's callbacks until the answer or the cancel came.
class TBrowserImportController : public std::enable_shared_from_this<TBrowserImportController>
{
public:
    explicit TBrowserImportController(THtmlOptionsDialog *ADialog);
    ~TBrowserImportController();

    // True for FASTA or GenBank text; fixes the data type. The FASTA test
    // drops the lines that contain "External link".
    bool HasSequenceData(QStringList &ALines);
    // Adds the sequences, or for GenBank text opens the name page; every
    // refusal is told to the user and adds nothing.
    void ImportToAlignmentExplorer(QStringList &ALines);
    void SequenceNameOptionsReply(const TProcessMessage &AReply);

    int DataType() const { return FDataType; }
    size_t PendingCount() const { return FSeqs.size(); }

private:
    bool PrepareTarget(IWebImportTarget &ATarget);
    void ShowSequenceNameOptions();

    QPointer<THtmlOptionsDialog> FDialog;
    TSequenceVector FSeqs;
    TSequenceTextKind FKind = TSequenceTextKind::None;
    int FDataType = 2;
};

// Imports a caller's lines (the alignment explorer's file import) through
// the shared options dialog, telling the user when they hold no sequences.
void ImportSequencesFromLines(THtmlOptionsDialog *ADialog, QStringList ALines);
