#pragma once

#include "browser/FormReading.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TSequence;

// Sequences shown on a web page or read from a file, as FASTA or GenBank
// text, on their way into the alignment explorer.

using TSequenceVector = std::vector<std::unique_ptr<TSequence>>;

enum class TSequenceTextKind
{
    None,
    Fasta,
    GenBank
};

// What the lines hold. The FASTA test first drops the lines that contain
// "External link".
TSequenceTextKind SequenceTextKind(QStringList &ALines);

// 2 when at least 90% of a sample of about 500 sequence letters are
// nucleotide symbols, else 3. FASTA: lines other than name lines, trimmed;
// GenBank: the letters between an "ORIGIN" line and the next "//".
int DetectSequenceDataType(const QStringList &ALines, bool AFasta);

// The records from the first ">" line on; text before it is no record.
// A record the factory refuses raises EVexaError.
TSequenceVector ParseFastaText(const QStringList &ALines);
// The records from "LOCUS" or "DEFINITION" to "//" that have an ORIGIN
// section.
TSequenceVector ParseGenBankText(const QStringList &ALines);

// The sequence-name page and its reply.
namespace SequenceNamePage {
inline constexpr const char *PageFile =
    "Private/OptionsDialogs/vexa_web_dialogs/seqname_option.html";
inline constexpr const char *DomProcedure = "visitdomproc-seqname-options";
inline constexpr const char *Caption = "Input Sequence Label";
inline constexpr int Width = 380;
inline constexpr int Height = 500;
inline constexpr int HelpContext = 2014;
} // namespace SequenceNamePage

// The page's presets from the first record: the word lists with its
// fields, the initial box set, the full information and the label.
QString SequenceNamePresetScript(const TSequence &AFirst);

struct TSequenceNameChoices
{
    QString Words[4];
    bool UseInitial = false;
    QString Label;
};
// Raises EVexaError with the reply's text when the page could not be read.
TSequenceNameChoices SequenceNameChoicesFromReply(const TProcessMessage &AReply);

// A record's field by its choice word ("species", "uids", ...; "empty" is
// empty; any other word is itself).
QString FieldByChoice(const TSequence &ASeq, const QString &AChoice);
// "Homo sapiens" as "H. sapiens"; a species of one word stays as it is.
QString SpeciesWithInitial(const QString &ASpecies);
// Names the records: the first with the label, the others by the chosen
// words, keeping their own names when every word is empty.
void ApplySequenceNames(TSequenceVector &ASeqs, const TSequenceNameChoices &AChoices);

// The messages of the import.
QString NoSequenceDataMessage();
QString NoSequenceDataInLinesMessage();
QString ImportWhileAligningMessage();
QString ProteinIntoDnaQuestion();
QString DnaIntoProteinQuestion();

// Where imported sequences go: the alignment explorer, installed by the
// program. Without one nothing can be imported.
class IWebImportTarget
{
public:
    virtual ~IWebImportTarget() = default;
    virtual bool IsAligning() const = 0;
    // Leaves a translated protein view for the sequences themselves.
    virtual void ShowSequencePage() = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool IsDNA() const = 0;
    virtual void SetIsDNA(bool AValue) = 0;
    virtual void AddSequence(std::unique_ptr<TSequence> ASeq) = 0;
    // Shows the explorer with its data pages brought up to date.
    virtual void ShowWithData() = 0;
};
IWebImportTarget *SetWebImportTarget(IWebImportTarget *ATarget);
IWebImportTarget *WebImportTarget();
