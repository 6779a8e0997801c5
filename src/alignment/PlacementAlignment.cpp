/*
 * Aligns a placement query with its references by one of three routes: MUSCLE on each pair, MUSCLE
 * on all sequences together, or ClustalW on each pair with settings from a key list.
 * InstallQueryAligner registers the function that picks the route. Each route strips gaps from the
 * inputs, raises EVexaError when a sequence is empty or an alignment fails, and returns query and
 * reference rows in alternation. The MUSCLE routes share RunMuscleAlignmentStep, which takes a run
 * from input file to rows.
 */
#include "alignment/PlacementAlignment.h"

#include "alignment/ClustalWThread.h"
#include "alignment/MuscleLink.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UsageStatistics.h"
#include "launch/run/SarvikLauncher.h"

namespace {

// Takes its argument by value, so the caller's text keeps its gaps. A text of nothing but gaps and
// blanks comes out empty.
QString Ungapped(QString AText)
{
    AText.remove(QLatin1Char('-'));
    AText.remove(QLatin1Char(' '));
    return AText;
}

std::unique_ptr<TSequence> NamedSequence(const QString &AName, const QString &AText)
{
    auto s = std::make_unique<TSequence>();
    s->SeqName = AName;
    s->SetSeqData(AText);
    return s;
}

// The first line with the key wins, and case and blanks around the key do not matter. The split is
// at the first equals sign, so later ones stay in the value. A missing key and a key with no value
// both give an empty text, and the helpers below then use their default.
QString ValueOfKey(const QStringList &AKeyValues, const QString &AKey)
{
    for (const QString &line : AKeyValues) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(AKey, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

// Text that is present but not a number raises instead of falling back to the default. The
// conversion expects a decimal point in any locale: "6.66" is read, "6,66" raises.
double NumberOfKey(const QStringList &AKeyValues, const QString &AKey, double ADefault)
{
    const QString text = ValueOfKey(AKeyValues, AKey);
    if (text.isEmpty())
        return ADefault;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw EVexaError(QStringLiteral("\"%1\" is not a valid number for %2.").arg(text, AKey));
    return value;
}

// Accepts integers only, so "4.0" raises, and so does a number too large for an int.
int WholeNumberOfKey(const QStringList &AKeyValues, const QString &AKey, int ADefault)
{
    const QString text = ValueOfKey(AKeyValues, AKey);
    if (text.isEmpty())
        return ADefault;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw EVexaError(
            QStringLiteral("\"%1\" is not a valid whole number for %2.").arg(text, AKey));
    return value;
}

bool SwitchOfKey(const QStringList &AKeyValues, const QString &AKey, bool ADefault)
{
    const QString text = ValueOfKey(AKeyValues, AKey);
    // Only "ON" in capitals switches on. Any other text, "On" and "True" included, switches off,
    // even where the default is true.
    return text.isEmpty() ? ADefault : text == QLatin1String("ON");
}

// The sequences aligned by MUSCLE on the calling thread, rows in input order.
QStringList RunMuscleAlignmentStep(const QStringList &ANames, const QStringList &ATexts,
                                   bool AIsNucleotide)
{
    // The link's folder, with the input, log and output files, goes away with this object, so the
    // rows have to be read before the function returns.
    TMuscleLink link;
    if (link.ProgramFile.isEmpty())
        throw EVexaError(MuscleMissingMessage());
    link.IsDNA = AIsNucleotide;
    TSequenceList list;
    // The position in this list becomes the index in the header, and ReadMuscleResult needs the
    // same unchanged list to put the rows back in order. The texts set the count; a missing name
    // becomes empty.
    for (qsizetype i = 0; i < ATexts.size(); ++i)
        list.Add(NamedSequence(ANames.value(i), ATexts[i]));
    // Has to be set before Align, which writes the sequence type into the options. A U in protein
    // data must not count as RNA, hence the first condition.
    link.IsRNA = AIsNucleotide && SequencesAreRna(list);
    QString replaced;
    const QByteArray input = MuscleInputText(list, AIsNucleotide, replaced);
    try {
        ReplaceFileWith(link.InputFile, input);
    } catch (const EVexaError &E) {
        throw EVexaError(QStringLiteral("The sequences could not be written for MUSCLE: ") +
                         E.message());
    }
    link.Align();
    // Align does not pass on its errors, so the code is what tells of a failure. Messages adds the
    // details that the fixed text for a code lacks.
    if (link.ResultCode != 0) {
        QString why = TMuscleLink::ResultCodeMessage(link.ResultCode);
        if (!link.Messages.isEmpty())
            why += QLatin1Char(' ') + link.Messages.join(QLatin1Char(' '));
        throw EVexaError(why);
    }
    QStringList dropped;
    const QStringList rows =
        ReadMuscleResult(link.OutputFile, replaced, list, AIsNucleotide, dropped);
    // ReadMuscleResult fills a dropped sequence with gaps. Raising here keeps such a row out of
    // the answer, so the rows returned are all real ones, one for each text.
    if (!dropped.isEmpty())
        throw EVexaError(QStringLiteral("MUSCLE left out the sequence %1.")
                             .arg(dropped.join(QStringLiteral(", "))));
    return rows;
}

// Expects the query with its gaps already removed but strips the references itself. All references
// are tested before the first MUSCLE run, so an empty last one does not cost the runs before it.
void CheckInputs(const QString &AQueryName, const QString &AQuery,
                 const QStringList &AReferenceNames, const QStringList &AReferences)
{
    if (AQuery.isEmpty())
        throw EVexaError(
            QStringLiteral("The query sequence %1 holds no residues to align.").arg(AQueryName));
    for (qsizetype k = 0; k < AReferences.size(); ++k)
        if (Ungapped(AReferences[k]).isEmpty())
            throw EVexaError(
                QStringLiteral(
                    "The reference sequence %1 holds no residues to align with the query.")
                    .arg(AReferenceNames.value(k)));
}

} // namespace

// Overwrites only the options whose keys hold a value; the rest keep what the aligner had. Returns
// true when gaps already in the sequences are to be dropped, that is, when KeepPredefinedGaps is
// missing or false. A malformed number raises midway, with the earlier options already set.
bool ReadClustalOptionsFromKeyList(TClustalWThread &AAligner, const QStringList &AKeyValues)
{
    const QString dataType = ValueOfKey(AKeyValues, QStringLiteral("DataType"));
    const bool coding = ValueOfKey(AKeyValues, QStringLiteral("containsCodingNuc"))
                            .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    // Without a DataType the aligner's own setting stays. "DNA" together with
    // containsCodingNuc=True gives false, as does any other type; the type names are compared with
    // their case.
    if (!dataType.isEmpty())
        AAligner.IsDNA =
            (dataType == QLatin1String("DNA") || dataType == QLatin1String("snNucleotide")) &&
            !coding;
    AAligner.DNAPWGapOpen =
        NumberOfKey(AKeyValues, QStringLiteral("DNAPWGapOpeningPenalty"), AAligner.DNAPWGapOpen);
    AAligner.DNAPWGapExtend = NumberOfKey(AKeyValues, QStringLiteral("DNAPWGapExtensionPenalty"),
                                          AAligner.DNAPWGapExtend);
    AAligner.DNAGapOpen =
        NumberOfKey(AKeyValues, QStringLiteral("DNAMAGapOpeningPenalty"), AAligner.DNAGapOpen);
    AAligner.DNAGapExtend =
        NumberOfKey(AKeyValues, QStringLiteral("DNAMAGapExtensionPenalty"), AAligner.DNAGapExtend);
    // The option files name the DNA matrix row "DNA Weight Matrix".
    QString dnaMatrix = ValueOfKey(AKeyValues, QStringLiteral("DNAWeightMatrix"));
    if (dnaMatrix.isEmpty())
        dnaMatrix = ValueOfKey(AKeyValues, QStringLiteral("DNA Weight Matrix"));
    // A prefix is enough here, so "ClustalW 1.6" selects this matrix, while iub must match in
    // full. Any other name leaves the matrix as it was.
    if (dnaMatrix.startsWith(QLatin1String("clustalw"), Qt::CaseInsensitive))
        AAligner.SetDNAMatrix(clustalw);
    else if (dnaMatrix.compare(QLatin1String("iub"), Qt::CaseInsensitive) == 0)
        AAligner.SetDNAMatrix(iub);
    AAligner.TransitionWeight =
        NumberOfKey(AKeyValues, QStringLiteral("TransitionWeightNEdit"), AAligner.TransitionWeight);
    AAligner.ProteinPWGapOpen = NumberOfKey(
        AKeyValues, QStringLiteral("ProteinPWGapOpeningPenalty"), AAligner.ProteinPWGapOpen);
    AAligner.ProteinPWGapExtend = NumberOfKey(
        AKeyValues, QStringLiteral("ProteinPWGapExtensionPenalty"), AAligner.ProteinPWGapExtend);
    AAligner.ProteinGapOpen = NumberOfKey(AKeyValues, QStringLiteral("ProteinMAGapOpeningPenalty"),
                                          AAligner.ProteinGapOpen);
    AAligner.ProteinGapExtend = NumberOfKey(
        AKeyValues, QStringLiteral("ProteinMAGapExtensionPenalty"), AAligner.ProteinGapExtend);
    const QString proteinMatrix =
        ValueOfKey(AKeyValues, QStringLiteral("ProteinWeightMatrix")).toLower();
    const struct
    {
        const char *Name;
        TProteinMatrix Matrix;
    } matrices[] = {{"blosum", blosum}, {"pam", pam}, {"gonnet", gonnet}, {"identity", identity}};
    // The name was put in lower case above, so "Gonnet" matches. An unknown or empty name matches
    // no entry and the current matrix stays.
    for (const auto &m : matrices)
        if (proteinMatrix == QLatin1String(m.Name))
            AAligner.SetProteinMatrix(m.Matrix);
    AAligner.ResidueSpecificPenalty = SwitchOfKey(
        AKeyValues, QStringLiteral("Residue-specificPenalties"), AAligner.ResidueSpecificPenalty);
    // The keys are looked up by this exact spelling, apart from case. Changing a letter here would
    // make the lookup find nothing and silently keep the default.
    AAligner.HydrophilicPenalty = SwitchOfKey(AKeyValues, QStringLiteral("HydrophillicPenalties"),
                                              AAligner.HydrophilicPenalty);
    AAligner.EndGapSeparation =
        SwitchOfKey(AKeyValues, QStringLiteral("EndGapSeperation"), AAligner.EndGapSeparation);
    AAligner.GapSeparationDistance = WholeNumberOfKey(
        AKeyValues, QStringLiteral("GapSeperationDistance"), AAligner.GapSeparationDistance);
    AAligner.UseNegativeMatrix =
        SwitchOfKey(AKeyValues, QStringLiteral("UseNegativeMatrix"), AAligner.UseNegativeMatrix);
    AAligner.DivergentCutoff = WholeNumberOfKey(AKeyValues, QStringLiteral("DelayDivergentCutoff"),
                                                AAligner.DivergentCutoff);
    // The option files write "True"/"False"; "0" is the older spelling of False.
    const QString keep = ValueOfKey(AKeyValues, QStringLiteral("KeepPredefinedGaps"));
    return keep.isEmpty() || keep == QLatin1String("0") ||
           keep.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
}

// Starts MUSCLE once for each reference. The query is gapped anew in each run, so its rows can
// differ in gaps and length from one pair to the next. The first failure ends the call, and its
// message names the reference.
std::unique_ptr<TSequenceList> AlignQueryByMusclePairwise(
    const QString &AQueryName, const QString &AQuery, const QStringList &AReferenceNames,
    const QStringList &AReferences, bool AIsNucleotide,
    const std::function<void(const QString &, const QString &)> &AReportStatus)
{
    // Calling an empty std::function throws, so a missing callback is replaced by one that can be
    // called.
    const auto report = AReportStatus ? AReportStatus : IgnoreStatusUpdate;
    const QString query = Ungapped(AQuery);
    CheckInputs(AQueryName, query, AReferenceNames, AReferences);
    auto pairs = std::make_unique<TSequenceList>();
    pairs->IsNuc = AIsNucleotide;
    report(QStringLiteral("status"), QStringLiteral("Performing pairwise alignments using MUSCLE"));
    for (qsizetype k = 0; k < AReferences.size(); ++k) {
        const QString name = AReferenceNames.value(k);
        QStringList rows;
        try {
            rows = RunMuscleAlignmentStep({AQueryName, name}, {query, Ungapped(AReferences[k])},
                                          AIsNucleotide);
        } catch (const EVexaError &e) {
            throw EVexaError(QStringLiteral("The query could not be aligned with %1: %2")
                                 .arg(name, e.message()));
        }
        // The query was passed first and rows keep the input order, so row 0 is the query and row
        // 1 the reference.
        pairs->Add(NamedSequence(AQueryName, rows[0]));
        pairs->Add(NamedSequence(name, rows[1]));
    }
    report(QStringLiteral("status"), QStringLiteral(" "));
    return pairs;
}

// Runs MUSCLE once over all the references and the query, after removing the references' own gaps,
// so their earlier alignment is not kept. All rows share one width, and a pair can hold columns in
// which both rows have a gap. With three references, four rows become six sequences, the query row
// being repeated three times.
std::unique_ptr<TSequenceList> AlignQueryByMuscleProfile(
    const QString &AQueryName, const QString &AQuery, const QStringList &AReferenceNames,
    const QStringList &AReferences, bool AIsNucleotide,
    const std::function<void(const QString &, const QString &)> &AReportStatus)
{
    const auto report = AReportStatus ? AReportStatus : IgnoreStatusUpdate;
    const QString query = Ungapped(AQuery);
    CheckInputs(AQueryName, query, AReferenceNames, AReferences);
    // Cuts or pads the names to the number of references. Otherwise the query's name, appended
    // next, would not stand at the same position as its text.
    QStringList names = AReferenceNames.mid(0, AReferences.size());
    while (names.size() < AReferences.size())
        names << QString();
    QStringList texts;
    for (const QString &r : AReferences)
        texts << Ungapped(r);
    names << AQueryName;
    texts << query;
    QStringList rows;
    report(QStringLiteral("status"),
           QStringLiteral("Waiting for MUSCLE to perform profile alignment"));
    try {
        rows = RunMuscleAlignmentStep(names, texts, AIsNucleotide);
    } catch (const EVexaError &e) {
        throw EVexaError(QStringLiteral("The query could not be aligned with the references: ") +
                         e.message());
    }
    report(QStringLiteral("status"), QStringLiteral("Reading profile alignment"));
    auto pairs = std::make_unique<TSequenceList>();
    pairs->IsNuc = AIsNucleotide;
    // The last row is the query, so the loop stops one short of it: with four rows, k runs from 0
    // to 2.
    for (qsizetype k = 0; k + 1 < rows.size(); ++k) {
        pairs->Add(NamedSequence(AQueryName, rows.last()));
        pairs->Add(NamedSequence(names[k], rows[k]));
    }
    return pairs;
}

// Registers the function that maps a request to one of the three routes. The settings list reaches
// only the ClustalW route, which also takes any method the switch does not name.
void InstallQueryAligner()
{
    SetPlacementAligner([](const TPlacementAlignment &A) {
        switch (A.Method) {
        case TPlacementAlignment::Muscle:
            return AlignQueryByMusclePairwise(A.QueryName, A.Query, A.ReferenceNames, A.References,
                                              A.IsNucleotide, A.ReportStatus);
        case TPlacementAlignment::MuscleProfile:
            return AlignQueryByMuscleProfile(A.QueryName, A.Query, A.ReferenceNames, A.References,
                                             A.IsNucleotide, A.ReportStatus);
        case TPlacementAlignment::ClustalW:
        default:
            return AlignQueryPairs(A.QueryName, A.Query, A.ReferenceNames, A.References,
                                   A.IsNucleotide, A.Settings, A.ReportStatus);
        }
    });
}

// The ClustalW route with options. A reference is checked only when its turn comes, so an empty
// one raises after the pairs before it were aligned.
std::unique_ptr<TSequenceList>
AlignQueryPairs(const QString &AQueryName, const QString &AQuery,
                const QStringList &AReferenceNames, const QStringList &AReferences,
                bool AIsNucleotide, const QStringList &AClustalSettings,
                const std::function<void(const QString &, const QString &)> &AReportStatus)
{
    const std::function<void(const QString &, const QString &)> report =
        AReportStatus ? AReportStatus : IgnoreStatusUpdate;
    const QString query = Ungapped(AQuery);
    if (query.isEmpty())
        throw EVexaError(
            QStringLiteral("The query sequence %1 holds no residues to align.").arg(AQueryName));
    // Used only to label the usage count; it does not change how the pair is aligned.
    const bool coding = ValueOfKey(AClustalSettings, QStringLiteral("containsCodingNuc"))
                            .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    auto pairs = std::make_unique<TSequenceList>();
    pairs->IsNuc = AIsNucleotide;
    for (qsizetype k = 0; k < AReferences.size(); ++k) {
        const QString name = AReferenceNames.value(k);
        const QString reference = Ungapped(AReferences[k]);
        if (reference.isEmpty())
            throw EVexaError(
                QStringLiteral(
                    "The reference sequence %1 holds no residues to align with the query.")
                    .arg(name));
        report(QStringLiteral("status"),
               QStringLiteral("ClustalW aligning pair: ") + QString::number(k + 1));
        // A new aligner for each pair starts from the default options, so the settings are read
        // again every time round. A bad number in them therefore raises at the first reference.
        TClustalWThread aligner;
        aligner.IsDNA = AIsNucleotide;
        aligner.PairwiseThreads = 1;
        // Gaps of the inputs are dropped whatever the options say: the
        // query and the references come from different alignments.
        ReadClustalOptionsFromKeyList(aligner, AClustalSettings);
        // The data, not the options, say whether these are nucleotides.
        aligner.IsDNA = AIsNucleotide;
        // Counting never stops an alignment.
        try {
            TUsageStatistics().IncrementCount(QStringLiteral("clustalWAlign"),
                                              AIsNucleotide ? QStringLiteral("dna")
                                              : coding      ? QStringLiteral("codingDna")
                                                            : QStringLiteral("aminoAcid"));
        } catch (...) {
        }
        aligner.SetSequences({query, reference});
        aligner.SetSequenceNames({AQueryName, name});
        if (aligner.RunAlignment() != TClustalRunResult::Done ||
            aligner.AlignedRows().size() != 2) {
            // With AskIgnore unset, a pair whose distances are too large is abandoned, and an
            // abandoned run may have no message of its own.
            const QString why =
                aligner.FailureMessage().isEmpty()
                    ? QStringLiteral("the sequences are too divergent to be aligned.")
                    : aligner.FailureMessage();
            throw EVexaError(
                QStringLiteral("The query could not be aligned with %1: %2").arg(name, why));
        }
        pairs->Add(NamedSequence(AQueryName, aligner.AlignedRows()[0]));
        pairs->Add(NamedSequence(name, aligner.AlignedRows()[1]));
    }
    return pairs;
}
