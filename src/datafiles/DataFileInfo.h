#pragma once

#include "foundation/ErrorMessages.h"
#include "foundation/KeywordConsts.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// File kinds by extension; the values are fixed (15 is not used).
enum TDataFileKind : std::uint8_t
{
    dfkUnknown = 0,
    dfkFasta = 1,
    dfkNative = 2,
    dfkNexus = 3,
    dfkAlignmentSession = 4,
    dfkTreeSession = 5,
    dfkNewick = 6,
    dfkDataSession = 7,
    dfkPhylip = 8,
    dfkPir = 9,
    dfkNbrf = 10,
    dfkMsf = 11,
    dfkIg = 12,
    dfkClustal = 13,
    dfkText = 14,
    dfkAbi = 16,
    dfkXml = 17,
    dfkScf = 18,
    dfkGcg = 19,
    dfkBlast = 20,
    dfkAnalysisOptions = 21,
    dfkBlastList = 22,
};

// The extension of AFileName with its dot, in the case it has in the name:
// from the last "." after the last path separator; empty when there is none.
QString FileExtensionOf(const QString &AFileName);
// The kind of AFileName by its lower-cased extension. A list row matches when
// the extension occurs in the list's text ("*.fas;*.fst;..."), so a short
// extension such as ".fa" or "." matches the first list that holds it.
TDataFileKind DataFileKindOf(const QString &AFileName);
// Whether AExtension occurs, with regard to case, in APatternList.
bool ExtensionInList(const QString &AExtension, const char *APatternList);

// The extension lists the opener and the kinds share.
// ".fa" ends the list: it is the commonest FASTA name, and lists compared
// entry by entry must hold it whole.
inline constexpr const char *FastaExtensionList =
    "*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa;*.fa";
inline constexpr const char *NexusExtensionList = "*.nexus;*.nex;*.nexorg";

// Raised where an opener stops because a window now asks the user and its
// answer will finish the opening; callers end silently.
class EAbort : public EVexaError
{
public:
    using EVexaError::EVexaError;
};

inline constexpr const char *AbortForPromptMessage =
    "Aborting normal process execution in order to prompt user for needed information";
inline constexpr const char *UndeterminedDataTypeMessage =
    "VEXA failed to parse the input data file because it did not determine the data type correctly";

// The decision record of one data file being opened: what the reader needs to
// know and the file does not always say.
class TDataFileInfo
{
public:
    explicit TDataFileInfo(const QString &AFileName) : FileName(AFileName) {}
    virtual ~TDataFileInfo() = default;
    TDataFileInfo(const TDataFileInfo &) = default;
    TDataFileInfo &operator=(const TDataFileInfo &) = default;

    QString FileName;
    TSnTokenCode DataType =
        snNoToken; // snNucleotide, snProtein, snDistance; snNoToken while unknown
    TSnTokenCode DataFormat = snNoToken; // snLowerMatrix or snUpperMatrix for distances
    char MissingSym = 0;
    char IdenticalSym = 0;
    char GapSym = 0;

    // Recomputed from FileName on every call.
    TDataFileKind FileKind() const { return DataFileKindOf(FileName); }
    // Whether the reply reads the file (with explorers) once answered.
    bool ResumeOnReply() const { return FResumeOnReply; }
    void SetResumeOnReply(bool AValue) { FResumeOnReply = AValue; }

    // Takes the input-data options page's reply, twelve strings: 0-2 DNA
    // missing, gap, identical; 3-5 the same for protein; 6 distance missing;
    // 7 lower-left matrix; 8 upper-right matrix; 9 nucleotide, 10 protein,
    // 11 distances selected ("true"/"false"). Sets the answer and, when
    // ResumeOnReply, reads the file. Failures are shown as
    // "Oh no! VEXA failed to parse the input file: " and the reason. A reader
    // that asks for its own purposes (the alignment loaders) continues here.
    virtual void InputDataOptionsReply(const QStringList &AArgs);
    // Only the answer: data type, layout and symbols from the reply; raises for
    // a reply that reports an error or chooses no data type.
    void ApplyInputDataOptions(const QStringList &AArgs);

private:
    bool FResumeOnReply = false;
};
