#pragma once

#include <QString>
#include <memory>

class TD_InputSeqData;
class TRuntimeProgress;
class TSequenceList;

// Reads one aligned sequence file into a sequence list of its own, without
// touching the open data set. A silent loader (the concatenation, on its
// worker thread) hands every failure to its caller and touches no window; an
// interactive one (the alignment explorer) shows the file in the text editor
// at the failing place and the message itself.
class TAlignmentFileLoader
{
public:
    TAlignmentFileLoader(const QString &AFileName, bool AShowProgress);
    virtual ~TAlignmentFileLoader();
    TAlignmentFileLoader(const TAlignmentFileLoader &) = delete;
    TAlignmentFileLoader &operator=(const TAlignmentFileLoader &) = delete;

    void SetSilent(bool AValue) { FSilent = AValue; }
    bool Silent() const { return FSilent; }
    const QString &FileName() const { return FFileName; }

    // True once the file is loaded. False when the data type is being asked
    // of the user (native files) or after a failure that was shown.
    virtual bool LoadFile() = 0;
    // The gap, identical and missing symbols of the loaded file; false when
    // the loader cannot tell.
    virtual bool GetSpecialSymbols(char &AGap, char &AIdentical, char &AMissing) const;

    // A new list holding copies of the loaded sequences; the caller owns it.
    std::unique_ptr<TSequenceList> GetSequenceListCopy() const;
    // The loaded sequences themselves, for a caller that needs them only once
    // (the loader is empty afterwards).
    std::unique_ptr<TSequenceList> TakeSequenceList();
    int SequenceCount() const;
    // The private data set of the loaded file, made on first request (the
    // alignment explorer's view of it); nullptr before loading.
    TD_InputSeqData *SeqData();

protected:
    // The data type of the private data set.
    virtual bool IsNucleotide() const = 0;

    bool FSilent = false;
    bool FShowProgress = false;
    QString FFileName;
    std::unique_ptr<TRuntimeProgress> FProgress;
    std::unique_ptr<TSequenceList> FSequenceList;
    std::unique_ptr<TD_InputSeqData> FSeqData;
};
