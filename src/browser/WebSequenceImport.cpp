/*
 * Turns FASTA or GenBank lines into sequence records and names them for the alignment explorer.
 * The text kind is settled first, because it decides both how letters are sampled for the data
 * type and which parser runs; the parsers only cut the text into records and leave their reading
 * to TSequenceFactory. For naming, the preset script offers the first record's fields under choice
 * words, the page's reply brings four words back, and each record's own fields are then looked up
 * by them. The one piece of shared state is the installed import target, which is not owned here.
 */
#include "browser/WebSequenceImport.h"

#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/WebText.h"

namespace {

constexpr int SampleSize = 500;

// Returns a reference to the pointer itself, so that the setter can assign through it. It is null
// until a target is installed, and nothing here deletes the target.
IWebImportTarget *&Target()
{
    static IWebImportTarget *target = nullptr;
    return target;
}

bool IsTrueText(const QString &AText)
{
    return AText.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The order matters: the FASTA test may remove lines from ALines, so the GenBank test and the
// caller go on with the shortened list.
TSequenceTextKind SequenceTextKind(QStringList &ALines)
{
    if (TSequenceFactory::IsFastaText(ALines))
        return TSequenceTextKind::Fasta;
    if (TSequenceFactory::IsGenBankText(ALines))
        return TSequenceTextKind::GenBank;
    return TSequenceTextKind::None;
}

int DetectSequenceDataType(const QStringList &ALines, bool AFasta)
{
    QString sample;
    bool inSection = false;
    for (const QString &line : ALines) {
        // Tested before a line is added, so the sample can pass 500 by the rest of its last line:
        // 490 letters and a line of 70 give 560.
        if (sample.size() >= SampleSize)
            break;
        if (AFasta) {
            // A ">" anywhere in the line leaves it out, not just one at the start.
            if (!line.contains(QLatin1Char('>')))
                sample += line.trimmed();
            continue;
        }
        if (line.contains(QLatin1String("ORIGIN")))
            inSection = true;
        else if (line.contains(QLatin1String("//")))
            inSection = false;
        if (!inSection)
            continue;
        // Drops the position numbers and blanks of a sequence line: "61 acgt ttga" adds
        // "acgtttga".
        for (QChar c : line)
            if (c != QLatin1Char(' ') && !c.isDigit())
                sample += c;
    }
    return TSequenceFactory::GuessDataType(sample);
}

// A record stays open until the next name line: ">a", "AC", "GT", ">b", "TT" gives the factory
// (">a", "ACGT") and then (">b", "TT"). The header keeps its ">", and a name line without letters
// is still passed on.
TSequenceVector ParseFastaText(const QStringList &ALines)
{
    TSequenceVector seqs;
    QString header, letters;
    bool open = false;
    for (const QString &raw : ALines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('>'))) {
            if (open)
                seqs.push_back(TSequenceFactory::ParseFastaRecord(header, letters));
            header = line;
            letters.clear();
            open = true;
        } else if (open) {
            letters += line;
        }
    }
    // No name line follows the last record, so it would be lost without this step.
    if (open)
        seqs.push_back(TSequenceFactory::ParseFastaRecord(header, letters));
    return seqs;
}

TSequenceVector ParseGenBankText(const QStringList &ALines)
{
    TSequenceVector seqs;
    QStringList record;
    bool open = false, hasOrigin = false;
    for (const QString &raw : ALines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("LOCUS")) || line.startsWith(QLatin1String("DEFINITION")))
            open = true;
        if (line.startsWith(QLatin1String("ORIGIN")))
            hasOrigin = true;
        // Lines are kept trimmed and without blank ones. The closing "//" is added too, before the
        // test below ends the record.
        if (open && !line.isEmpty())
            record << line;
        // Both flags and the lines start afresh after each "//", so an ORIGIN from one record
        // cannot count for the next. A record with no closing "//" is not returned.
        if (line == QLatin1String("//")) {
            if (open && hasOrigin)
                seqs.push_back(TSequenceFactory::ParseGenBank(record));
            record.clear();
            open = hasOrigin = false;
        }
    }
    return seqs;
}

QString SequenceNamePresetScript(const TSequence &AFirst)
{
    QStringList lines;
    // Runs parallel to the ids below: the two arrays must keep the same order and length, and the
    // loop's 8 must match them. The ids are also the words that FieldByChoice compares with,
    // "senotype" included, so a change to one belongs in both places.
    const QString fields[] = {
        AFirst.SpeciesName,  AFirst.SubspeciesName, AFirst.StrainName, AFirst.HostName,
        AFirst.SerotypeName, AFirst.GeneName,       AFirst.AlleleName, AFirst.UIDs};
    const char *const ids[] = {"species",  "subspecies", "strain", "host",
                               "senotype", "gene",       "allele", "uids"};
    QString data = QStringLiteral("[{id:\"empty\",text:\"\"}");
    // The field texts become part of script source, where a bare quote would end the string early;
    // hence JsTextLiteral.
    for (int i = 0; i < 8; ++i)
        data += QStringLiteral(", {id:\"") + QLatin1String(ids[i]) + QStringLiteral("\",text:") +
                JsTextLiteral(fields[i]) + QLatin1Char('}');
    data += QLatin1Char(']');
    for (const char *list : {"seqname_first", "seqname_second", "seqname_third", "seqname_fourth"})
        lines << QStringLiteral("$(\"#") + QLatin1String(list) +
                     QStringLiteral(
                         "\").select2({minimumResultsForSearch: Infinity, width: 340, data: ") +
                     data + QStringLiteral("});");
    // Box state is written twice because setting the property does not change an attribute, and
    // "ischecked" is an attribute.
    lines << QStringLiteral("$(\"#seqname_use_initial\").prop(\"checked\", true);");
    lines << QStringLiteral("$(\"#seqname_use_initial\").attr(\"ischecked\", \"true\");");
    lines << QStringLiteral("$(\"#seqname_full_info\").val(") + JsTextLiteral(AFirst.SeqName) +
                 QStringLiteral(");");
    lines << QStringLiteral("$(\"#seqname_seq_label\").val(") + JsTextLiteral(AFirst.SeqName) +
                 QStringLiteral(");");
    return lines.join(QStringLiteral("\r\n"));
}

TSequenceNameChoices SequenceNameChoicesFromReply(const TProcessMessage &AReply)
{
    // Must come before the words are read: the error text sits in position 0, where the first word
    // would be.
    if (AReply.IsRenderError())
        throw EVexaError(AReply.Text(0));
    TSequenceNameChoices choices;
    // Positions 0 to 3 are the words, 4 the initial box and 6 the label; position 5 is not used
    // here.
    for (int i = 0; i < 4; ++i)
        choices.Words[i] = AReply.Text(i);
    choices.UseInitial = IsTrueText(AReply.Text(4));
    choices.Label = AReply.Text(6);
    return choices;
}

// Words match by exact case, so "Species" is not a field and comes back as literal text.
QString FieldByChoice(const TSequence &ASeq, const QString &AChoice)
{
    if (AChoice == QLatin1String("empty"))
        return QString();
    if (AChoice == QLatin1String("species"))
        return ASeq.SpeciesName;
    if (AChoice == QLatin1String("subspecies"))
        return ASeq.SubspeciesName;
    if (AChoice == QLatin1String("strain"))
        return ASeq.StrainName;
    if (AChoice == QLatin1String("host"))
        return ASeq.HostName;
    if (AChoice == QLatin1String("senotype"))
        return ASeq.SerotypeName;
    if (AChoice == QLatin1String("gene"))
        return ASeq.GeneName;
    if (AChoice == QLatin1String("allele"))
        return ASeq.AlleleName;
    if (AChoice == QLatin1String("uids"))
        return ASeq.UIDs;
    return AChoice;
}

QString SpeciesWithInitial(const QString &ASpecies)
{
    const QString species = ASpecies.trimmed();
    const int space = species.indexOf(QLatin1Char(' '));
    // A genus alone has nothing to abbreviate it before.
    if (species.isEmpty() || space < 0)
        return ASpecies;
    // The rest is taken from the blank on, which keeps the gap: "H" + "." + " sapiens". A name
    // already shortened comes out the same.
    return species.left(1) + QLatin1Char('.') + species.mid(space);
}

void ApplySequenceNames(TSequenceVector &ASeqs, const TSequenceNameChoices &AChoices)
{
    for (size_t i = 0; i < ASeqs.size(); ++i) {
        TSequence &seq = *ASeqs[i];
        // Shortened before the name is built, so that the name uses the short form. The record's
        // own species field changes too, for the first record as well.
        if (AChoices.UseInitial)
            seq.SpeciesName = SpeciesWithInitial(seq.SpeciesName);
        QString name = FieldByChoice(seq, AChoices.Words[0]);
        for (int w = 1; w < 4; ++w)
            name += QLatin1Char(' ') + FieldByChoice(seq, AChoices.Words[w]);
        // The first record takes the label even when it is empty. For the others, four empty parts
        // joined by blanks make exactly three blanks, which is the text tested for below; this
        // also happens when the chosen fields are empty in that record.
        if (i == 0)
            seq.SeqName = AChoices.Label;
        else if (!name.isEmpty() && name != QLatin1String("   "))
            seq.SeqName = name;
    }
}

QString NoSequenceDataMessage()
{
    return QStringLiteral(
        "Unable to find sequence data in the web document. Please make sure that you display the "
        "sequence data in FASTA/GenBank format. If you are using NCBI Blast, check the sequences "
        "you "
        "want to download first.");
}

QString NoSequenceDataInLinesMessage()
{
    return QStringLiteral(
        "Unable to find sequence data in the web document. Please make sure that you display the "
        "sequence data in FASTA(default) or GenBank format. If you are using NCBI, try \"Send to "
        "Text\" before fetching data.");
}

QString ImportWhileAligningMessage()
{
    return QStringLiteral(
        "Cannot import sequence data to Alignment Explorer while a sequence alignment is still in "
        "progress");
}

QString ProteinIntoDnaQuestion()
{
    return QStringLiteral(
        "Warning: about to add protein sequence(s) to DNA alignment. Please confirm.");
}

QString DnaIntoProteinQuestion()
{
    return QStringLiteral(
        "Warning: about to add DNA sequence(s) to protein alignment. Please confirm");
}

// Returns the former target so that a caller can put it back later; null uninstalls.
IWebImportTarget *SetWebImportTarget(IWebImportTarget *ATarget)
{
    IWebImportTarget *previous = Target();
    Target() = ATarget;
    return previous;
}

IWebImportTarget *WebImportTarget()
{
    return Target();
}
