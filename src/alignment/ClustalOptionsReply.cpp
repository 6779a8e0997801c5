/*
 * Moves the aligner's options between the component and its web options page, in both directions.
 * One ordered field table for each page kind drives both ClustalOptionValues, which writes the
 * component's options as texts, and StoreClustalOptionValues, which reads such a list back, so
 * position alone ties a text to its option. The preset script goes another way: it addresses page
 * elements by id and does not use the tables. The codon page works on the protein settings and
 * adds a genetic code, which is passed by name and not kept in the component here.
 */
#include "alignment/ClustalOptionsReply.h"

#include "alignment/ClustalW.h"
#include "foundation/ErrorMessages.h"
#include "foundation/WebText.h"

#include <QLocale>

namespace {

// Keys for the switches that read and store a field. The numeric values carry no order: a text's
// place in the reply comes from the tables in ClustalOptionFields. A new id needs a case in both
// switches, or its field adds no text when read and is skipped when stored.
enum TId
{
    PWGapOpen,
    PWGapExtend,
    GapOpen,
    GapExtend,
    Matrix,
    ResidueSpecific,
    Hydrophilic,
    GapSeparation,
    EndGapSeparation,
    GeneticCode,
    NegativeMatrix,
    DivergentCutoff,
    KeepPredefinedGaps, // the page asks the opposite of ResetGaps
    GuideTree,
    TransitionWeight,
};

using K = TClustalOptionKind;

// The conversion of a field's text is chosen by its Id in the switches below, not by its Kind, so
// changing a Kind here does not change how the reply is parsed.
const TClustalOptionField FPWGapOpen{PWGapOpen, "Gap Opening Penalty (pairwise)", K::Number};
const TClustalOptionField FPWGapExtend{PWGapExtend, "Gap Extension Penalty (pairwise)", K::Number};
const TClustalOptionField FGapOpen{GapOpen, "Gap Opening Penalty (multiple)", K::Number};
const TClustalOptionField FGapExtend{GapExtend, "Gap Extension Penalty (multiple)", K::Number};
const TClustalOptionField FMatrix{Matrix, "Weight Matrix", K::Matrix};
const TClustalOptionField FResidueSpecific{ResidueSpecific, "Residue-specific Penalties", K::OnOff};
const TClustalOptionField FHydrophilic{Hydrophilic, "Hydrophilic Penalties", K::OnOff};
const TClustalOptionField FGapSeparation{GapSeparation, "Gap Separation Distance", K::Integer};
const TClustalOptionField FEndGapSeparation{EndGapSeparation, "End Gap Separation", K::OnOff};
const TClustalOptionField FGeneticCode{GeneticCode, "Genetic Code Table", K::GeneticCode};
const TClustalOptionField FNegativeMatrix{NegativeMatrix, "Use Negative Matrix", K::OnOff};
const TClustalOptionField FDivergentCutoff{DivergentCutoff, "Delay Divergent Cutoff (%)",
                                           K::Integer};
const TClustalOptionField FKeepGaps{KeepPredefinedGaps, "Keep Predefined Gaps", K::Boolean};
const TClustalOptionField FGuideTree{GuideTree, "Use a Guide Tree File", K::Boolean};
const TClustalOptionField FTransitionWeight{TransitionWeight, "Transition Weight", K::Number};

QString Number(double AValue)
{
    // Gives two decimals with a point whatever the user's locale, which is the form ToNumber reads
    // back: 10 becomes "10.00" and 0.751 becomes "0.75".
    return QString::number(AValue, 'f', 2);
}

double ToNumber(const QString &AText)
{
    bool ok = false;
    // The C locale keeps the point as decimal sign on systems set to a comma. The error below
    // quotes the text as it was given, untrimmed.
    const double value = QLocale::c().toDouble(AText.trimmed(), &ok);
    if (!ok)
        throw EVexaError(QStringLiteral("\"") + AText +
                         QStringLiteral("\" is not a valid floating point value"));
    return value;
}

int ToInteger(const QString &AText)
{
    bool ok = false;
    // A fraction such as "4.5" or a number too large for int clears ok, so it ends in the error
    // and is not rounded or cut.
    const int value = AText.trimmed().toInt(&ok);
    if (!ok)
        throw EVexaError(QStringLiteral("\"") + AText +
                         QStringLiteral("\" is not a valid integer value"));
    return value;
}

// Accepts true and false in either case and then any number, where nonzero means true: " TRUE "
// and "-1" give true, "0" gives false, "yes" raises the error.
bool ToBoolean(const QString &AText)
{
    const QString text = AText.trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        throw EVexaError(QStringLiteral("\"") + AText +
                         QStringLiteral("\" is not a valid boolean value"));
    return value != 0;
}

} // namespace

// The order in each table is the contract with the page, as texts are matched to fields by index.
// Moving an entry without the same move on the page would store values into the wrong options.
const std::vector<TClustalOptionField> &ClustalOptionFields(TClustalOptionsPage APage)
{
    // The tables are built on the first call and live until the program ends, so callers can hold
    // the returned reference. This one has 14 fields, with the end gap option straight after the
    // gap separation.
    static const std::vector<TClustalOptionField> Codons = {
        FPWGapOpen,       FPWGapExtend,     FGapOpen,       FGapExtend,        FMatrix,
        FResidueSpecific, FHydrophilic,     FGapSeparation, FEndGapSeparation, FGeneticCode,
        FNegativeMatrix,  FDivergentCutoff, FKeepGaps,      FGuideTree};
    // Ten fields: the transition weight takes the place of the residue-specific, hydrophilic and
    // gap separation options.
    static const std::vector<TClustalOptionField> DNA = {
        FPWGapOpen,        FPWGapExtend,    FGapOpen,         FGapExtend, FMatrix,
        FTransitionWeight, FNegativeMatrix, FDivergentCutoff, FKeepGaps,  FGuideTree};
    // Thirteen fields, with the end gap option last and not beside the gap separation as on the
    // codon page, so the two orders cannot be shared.
    static const std::vector<TClustalOptionField> Protein = {
        FPWGapOpen,       FPWGapExtend, FGapOpen,         FGapExtend,      FMatrix,
        FResidueSpecific, FHydrophilic, FGapSeparation,   FNegativeMatrix, FDivergentCutoff,
        FKeepGaps,        FGuideTree,   FEndGapSeparation};
    return APage == TClustalOptionsPage::Codons ? Codons
           : APage == TClustalOptionsPage::DNA  ? DNA
                                                : Protein;
}

QStringList ClustalMatrixNames(TClustalOptionsPage APage)
{
    if (APage == TClustalOptionsPage::DNA)
        return {DNAMatrixToDisplayName(iub), DNAMatrixToDisplayName(clustalw)};
    // The codon page gets the protein names too, which fits the store step: it reads the matrix as
    // a nucleotide one for the DNA page only.
    return {ProteinMatrixToDisplayName(blosum), ProteinMatrixToDisplayName(pam),
            ProteinMatrixToDisplayName(gonnet), ProteinMatrixToDisplayName(identity)};
}

QStringList ClustalOptionValues(const TCustomClustalW &C, TClustalOptionsPage APage,
                                const QString &ACodeTableName)
{
    // False for the codon page, which therefore reads the protein penalties and matrix.
    const bool dna = APage == TClustalOptionsPage::DNA;
    QStringList values;
    // Each case adds exactly one text, which keeps the list in step with the field table; a case
    // adding none or two would shift the texts after it.
    for (const TClustalOptionField &f : ClustalOptionFields(APage)) {
        switch (f.Id) {
        case PWGapOpen:
            values << Number(dna ? C.DNAPWGapOpenPenalty : C.ProteinPWGapOpenPenalty);
            break;
        case PWGapExtend:
            values << Number(dna ? C.DNAPWGapExtendPenalty : C.ProteinPWGapExtendPenalty);
            break;
        case GapOpen:
            values << Number(dna ? C.DNAGapOpenPenalty : C.ProteinGapOpenPenalty);
            break;
        case GapExtend:
            values << Number(dna ? C.DNAGapExtendPenalty : C.ProteinGapExtendPenalty);
            break;
        case Matrix:
            values << (dna ? DNAMatrixToDisplayName(C.DNAMatrix)
                           : ProteinMatrixToDisplayName(C.ProteinMatrix));
            break;
        case ResidueSpecific:
            values << BoolToOnOff(C.ResidueSpecificPenalty);
            break;
        case Hydrophilic:
            values << BoolToOnOff(C.HydrophilicPenalty);
            break;
        case GapSeparation:
            values << QString::number(C.GapSeparationDistance);
            break;
        case EndGapSeparation:
            values << BoolToOnOff(C.EndGapSeparation);
            break;
        case GeneticCode:
            // Comes from the caller, as the counterpart of the ASetGeneticCode callback used when
            // storing.
            values << ACodeTableName;
            break;
        case NegativeMatrix:
            values << BoolToOnOff(C.UseNegativeMatrix);
            break;
        case DivergentCutoff:
            values << QString::number(C.DivergentCutoff);
            break;
        case KeepPredefinedGaps:
            values << (C.ResetGaps ? QStringLiteral("false") : QStringLiteral("true"));
            break;
        case GuideTree:
            values << (C.OpenGuideTreeFile ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        case TransitionWeight:
            values << Number(C.TransitionWeight);
            break;
        }
    }
    return values;
}

// Walks the same table as ClustalOptionValues, so a list made there for the same page kind can be
// stored here. Options without a field on APage keep their values; the DNA page, for example,
// leaves the protein penalties alone.
void StoreClustalOptionValues(TCustomClustalW &C, TClustalOptionsPage APage,
                              const QStringList &AValues,
                              const std::function<void(const QString &)> &ASetGeneticCode)
{
    const bool dna = APage == TClustalOptionsPage::DNA;
    const std::vector<TClustalOptionField> &fields = ClustalOptionFields(APage);
    // Checked before the loop, so a short list changes nothing in the component and the indexing
    // below stays in range. Extra texts at the end are ignored.
    if (AValues.size() < qsizetype(fields.size()))
        throw EVexaError(QStringLiteral("The options page gave %1 values where %2 were expected.")
                             .arg(AValues.size())
                             .arg(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString &v = AValues.at(qsizetype(i));
        switch (fields[i].Id) {
        case PWGapOpen:
            (dna ? C.DNAPWGapOpenPenalty : C.ProteinPWGapOpenPenalty) = ToNumber(v);
            break;
        case PWGapExtend:
            (dna ? C.DNAPWGapExtendPenalty : C.ProteinPWGapExtendPenalty) = ToNumber(v);
            break;
        case GapOpen:
            (dna ? C.DNAGapOpenPenalty : C.ProteinGapOpenPenalty) = ToNumber(v);
            break;
        case GapExtend:
            (dna ? C.DNAGapExtendPenalty : C.ProteinGapExtendPenalty) = ToNumber(v);
            break;
        case Matrix:
            if (dna)
                C.DNAMatrix = DisplayNameToDNAMatrix(v);
            else
                C.ProteinMatrix = DisplayNameToProteinMatrix(v);
            break;
        case ResidueSpecific:
            C.ResidueSpecificPenalty = OnOffToBool(v);
            break;
        case Hydrophilic:
            C.HydrophilicPenalty = OnOffToBool(v);
            break;
        case GapSeparation:
            C.GapSeparationDistance = ToInteger(v);
            break;
        case EndGapSeparation:
            C.EndGapSeparation = OnOffToBool(v);
            break;
        case GeneticCode:
            // An empty callback is allowed; the genetic code text is then dropped and the
            // remaining fields are still stored.
            if (ASetGeneticCode)
                ASetGeneticCode(v);
            break;
        case NegativeMatrix:
            C.UseNegativeMatrix = OnOffToBool(v);
            break;
        case DivergentCutoff:
            C.DivergentCutoff = ToInteger(v);
            break;
        case KeepPredefinedGaps:
            // Inverted as in ClustalOptionValues: "true" for keeping gaps clears ResetGaps. Both
            // places have to change together or a round trip would flip the option.
            C.ResetGaps = !ToBoolean(v);
            break;
        case GuideTree:
            C.OpenGuideTreeFile = ToBoolean(v);
            break;
        case TransitionWeight:
            C.TransitionWeight = ToNumber(v);
            break;
        }
    }
}

// Codons and Protein differ in page file and DOM procedure but share the taller window and the
// help context; DNA, with fewer fields, gets 460 instead of 555.
THtmlOptionsPageRequest ClustalOptionsPageRequest(TClustalOptionsPage APage, const QString &AScript)
{
    THtmlOptionsPageRequest request;
    const bool dna = APage == TClustalOptionsPage::DNA;
    switch (APage) {
    case TClustalOptionsPage::Codons:
        request.Page = QStringLiteral(
            "Private/OptionsDialogs/vexa_web_dialogs/clustalw_parameters_codons.html");
        request.DomProcedure = QStringLiteral("visitdomproc-clustalcodingoptions");
        break;
    case TClustalOptionsPage::DNA:
        request.Page =
            QStringLiteral("Private/OptionsDialogs/vexa_web_dialogs/clustalw_parameters_DNA.html");
        request.DomProcedure = QStringLiteral("visitdomproc-clustaldnaoptions");
        break;
    case TClustalOptionsPage::Protein:
        request.Page = QStringLiteral(
            "Private/OptionsDialogs/vexa_web_dialogs/clustalw_parameters_protein.html");
        request.DomProcedure = QStringLiteral("visitdomproc-clustalproteinoptions");
        break;
    }
    request.Script = AScript;
    request.Caption = QStringLiteral("ClustalW Options");
    request.Width = 400;
    request.Height = dna ? 460 : 555;
    request.HelpContext = dna ? 2020 : 2021;
    return request;
}

// Builds jQuery statements that set page elements by id. The lambdas append to lines in call
// order, and the result is joined with line breaks. jQuery does nothing, without an error, for an
// id it cannot find, so the ids here have to be spelled exactly as on the page.
QString ClustalOptionsPresetScript(const TCustomClustalW &C, TClustalOptionsPage APage,
                                   const QString &ACodeTableName)
{
    QStringList lines;
    auto number = [&lines](const QString &AId, double AValue) {
        lines << QStringLiteral("$(\"#%1\").val(\"%2\");").arg(AId, Number(AValue));
    };
    // The value goes in unquoted because JsTextLiteral supplies the literal. val() alone fires no
    // event in jQuery, hence the explicit change trigger that lets the page's handlers see the new
    // choice.
    auto text = [&lines](const QString &AId, const QString &AValue) {
        lines << QStringLiteral("$(\"#%1\").val(%2).trigger(\"change\");")
                     .arg(AId, JsTextLiteral(AValue));
    };
    auto integer = [&lines](const QString &AId, int AValue) {
        lines << QStringLiteral("$(\"#%1\").val(\"%2\");").arg(AId).arg(AValue);
    };
    // Writes the state twice: the "ischecked" attribute gets a quoted text, while the checked
    // property gets a bare JavaScript boolean. There a quoted "false" would count as true.
    auto checked = [&lines](const QString &AId, bool AValue) {
        const QString flag = AValue ? QStringLiteral("true") : QStringLiteral("false");
        lines << QStringLiteral("$(\"#%1\").attr(\"ischecked\", \"%2\");").arg(AId, flag)
              << QStringLiteral("$(\"#%1\").prop(\"checked\", %2);").arg(AId, flag);
    };
    if (APage == TClustalOptionsPage::DNA) {
        const QString p = QStringLiteral("clustalw_dna_");
        number(p + QStringLiteral("pairwise_gap_opening_penalty"), C.DNAPWGapOpenPenalty);
        number(p + QStringLiteral("pairwise_gap_extension_penalty"), C.DNAPWGapExtendPenalty);
        number(p + QStringLiteral("multiple_gap_opening_penalty"), C.DNAGapOpenPenalty);
        number(p + QStringLiteral("multiple_gap_extension_penalty"), C.DNAGapExtendPenalty);
        // This id does not start with the prefix p that the other DNA ids share.
        text(QStringLiteral("select_dna_weight_matrix"), DNAMatrixToDisplayName(C.DNAMatrix));
        number(p + QStringLiteral("transition_weight"), C.TransitionWeight);
        text(p + QStringLiteral("use_negative_matrix"), BoolToOnOff(C.UseNegativeMatrix));
        integer(p + QStringLiteral("divergent_cutoff"), C.DivergentCutoff);
        // The page asks whether to keep the gaps; the component whether to reset them.
        checked(p + QStringLiteral("predefined_gap"), !C.ResetGaps);
        checked(p + QStringLiteral("upload_guide_tree_file"), C.OpenGuideTreeFile);
        // Returns here because the DNA page has none of the elements addressed below.
        return lines.join(QStringLiteral("\r\n"));
    }
    // From here on the two remaining pages differ only in the id prefix and the genetic code, so
    // one run of calls serves both.
    const QString p = APage == TClustalOptionsPage::Codons ? QStringLiteral("clustalw_codons_")
                                                           : QStringLiteral("clustalw_protein_");
    number(p + QStringLiteral("pairwise_gap_opening_penalty"), C.ProteinPWGapOpenPenalty);
    number(p + QStringLiteral("pairwise_gap_extension_penalty"), C.ProteinPWGapExtendPenalty);
    number(p + QStringLiteral("multiple_gap_opening_penalty"), C.ProteinGapOpenPenalty);
    number(p + QStringLiteral("multiple_gap_extension_penalty"), C.ProteinGapExtendPenalty);
    text(p + QStringLiteral("protein_weight_matrix"), ProteinMatrixToDisplayName(C.ProteinMatrix));
    text(p + QStringLiteral("residue_specific_pentalties"), BoolToOnOff(C.ResidueSpecificPenalty));
    text(p + QStringLiteral("hydrophilic_penalties"), BoolToOnOff(C.HydrophilicPenalty));
    integer(p + QStringLiteral("gap_separation"), C.GapSeparationDistance);
    text(p + QStringLiteral("use_negative_matrix"), BoolToOnOff(C.UseNegativeMatrix));
    integer(p + QStringLiteral("divergent_cutoff"), C.DivergentCutoff);
    if (APage == TClustalOptionsPage::Codons) {
        const QString name = JsTextLiteral(ACodeTableName);
        // Set as attribute and as property, so it can be read back either way; a property set by
        // jQuery does not show up as an attribute of the same name.
        lines << QStringLiteral("$(\"#select_genetic_code\").attr(\"result\", %1);").arg(name)
              << QStringLiteral("$(\"#select_genetic_code\").prop(\"result\", %1);").arg(name);
    }
    checked(p + QStringLiteral("predefined_gap"), !C.ResetGaps);
    text(p + QStringLiteral("end_gap_separation"), BoolToOnOff(C.EndGapSeparation));
    checked(p + QStringLiteral("upload_guide_tree_file"), C.OpenGuideTreeFile);
    return lines.join(QStringLiteral("\r\n"));
}
