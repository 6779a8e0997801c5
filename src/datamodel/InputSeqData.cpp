/*
 * Holds one sequence alignment in memory and works out what is shown and counted per site: codon
 * positions, variability, degeneracy, coverage, inclusion and the translation to amino acids. The
 * taxa, the counts and the sequences are set first, then Initialize sizes the per-site attribute
 * sets and marks the derived data as out of date in DirtyFlags. UpdateSiteAttributes later
 * recomputes what is marked and what the current view needs, ending with the summary that is
 * copied from the other members. Translate and Untranslate switch the view by changing NoOfSites
 * between codons and nucleotides, while NoOfNucSites keeps the nucleotide length. Display methods
 * go from a row through DispTaxaList to a taxon.
 */
#include "datamodel/InputSeqData.h"

#include "datamodel/Codons.h"
#include "datamodel/DataSetWait.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/Sequences.h"
#include "datamodel/SiteAttributeKernels.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaConsts.h"

#include <algorithm>
#include <cstring>

TD_InputSeqData *D_InputSeqData = nullptr;

namespace {

// The masks clear whole groups of attributes before new ones are stored. Each covers a run of enum
// members, so members between the two named ends must stay adjacent.
constexpr TSiteAttrMask PositionMembers = AttrRange(saNonCoding, saThirdPos);
constexpr TSiteAttrMask SummaryMembers = AttrRange(saGap, saSingleton);
constexpr TSiteAttrMask SummaryDegeneracyMembers = AttrRange(saZeroFold, saFourFold);
// Must list its classes in the same order as the summary degeneracy range, because UpdateSummary
// moves one onto the other with a single shift.
constexpr TSiteAttrMask NucDegeneracyMembers = AttrRange(saNucZeroFold, saNucFourFold);

// Changes a to z only, so the result does not depend on the locale and letters such as é still
// compare by exact case.
QString UpperAscii(const QString &AText)
{
    QString s = AText;
    for (QChar &c : s)
        if (c >= 'a' && c <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return s;
}

} // namespace

// A null AViewState is allowed; ViewState() then looks for another state each time it is called.
TD_InputSeqData::TD_InputSeqData(TVS_SeqDataExplorer *AViewState) : FViewState(AViewState) {}

TD_InputSeqData::~TD_InputSeqData()
{
    // An exception leaving a destructor would end the program, so it is reported to the user here
    // instead.
    try {
        SiteAttrs.clear();
        NexusFile.reset();
        CodonInfo.reset();
        FirstPosSites.reset();
        SecondPosSites.reset();
        ThirdPosSites.reset();
        DispTaxaList.reset();
        // The taxa hold plain pointers into both buffer lists. From here until OtuInfos is
        // released those pointers are dangling, so nothing in between may read a sequence.
        FTranslatedBuffers.clear();
        FSequenceBuffers.clear();
        OtuInfos.reset();
        DomainMarks.reset();
        AllDomainInfo.reset();
        IncludedSites.clear();
        FSearchResults.clear();
    } catch (const std::exception &e) {
        ShowWarningMessage(
            QStringLiteral("VEXA Encountered an error while closing the file.  Please submit a bug "
                           "report with details about how this happened, the data file, and this "
                           "information: \n\r") +
            QString::fromUtf8(e.what()));
    }
}

// The state is looked up on every call: the one given to the constructor, then the program-wide
// one, then a private one. The answer can change when the program-wide state appears or goes, so a
// reference should not be kept.
TVS_SeqDataExplorer &TD_InputSeqData::ViewState() const
{
    if (FViewState)
        return *FViewState;
    if (VS_SeqDataExplorer)
        return *VS_SeqDataExplorer;
    // The cast lets const queries create the private state on first use; later calls get the same
    // object, so settings written to it persist.
    auto *self = const_cast<TD_InputSeqData *>(this);
    if (!self->FOwnViewState)
        self->FOwnViewState = std::make_unique<TVS_SeqDataExplorer>();
    return *self->FOwnViewState;
}

bool TD_InputSeqData::IsTranslatedView() const
{
    // The view flag alone is not enough, because the state can be shared: protein or non-coding
    // data stays untranslated even when IsTranslated is set.
    return IsNuc && IsCoding && ViewState().IsTranslated;
}

bool TD_InputSeqData::IsNucleotideView() const
{
    return IsNuc && !IsTranslatedView();
}

bool TD_InputSeqData::IsAminoAcidView() const
{
    return IsAmino || IsTranslatedView();
}

int TD_InputSeqData::NoOfCodons() const
{
    // The three position lists grow together in IdentifyCodons, so the length of the first is the
    // number of complete codons. It is 0 until codons have been identified.
    return FirstPosSites ? FirstPosSites->Count() : 0;
}

// ---- filling ----

char *TD_InputSeqData::AllocateSequence(TOtuInfo &AOtu)
{
    // The buffer length comes from NoOfSites, so the count has to be final before the first
    // sequence is allocated.
    if (NoOfSites < 0)
        throw EVexaError(QStringLiteral("The number of sites must be set before the sequences."));
    // make_unique fills the array with zeros, so the extra byte ends the text. The buffer belongs
    // to this object; the taxon only points to it, and a second call for the same taxon keeps the
    // earlier buffer until destruction.
    FSequenceBuffers.push_back(std::make_unique<char[]>(std::size_t(NoOfSites) + 1));
    AOtu.Data = FSequenceBuffers.back().get();
    return FSequenceBuffers.back().get();
}

void TD_InputSeqData::SetSequence(TOtuInfo &AOtu, const QByteArray &ASequence)
{
    // The length is checked before allocating, so a refused sequence leaves the taxon's Data as it
    // was.
    if (ASequence.size() != NoOfSites)
        throw EVexaError(QStringLiteral("The sequence of %1 has %2 sites instead of %3.")
                             .arg(AOtu.Name)
                             .arg(ASequence.size())
                             .arg(NoOfSites));
    std::memcpy(AllocateSequence(AOtu), ASequence.constData(), std::size_t(NoOfSites));
}

void TD_InputSeqData::CheckFilled() const
{
    // Zero taxa or zero sites pass; only negative counts, a missing list or a list of another
    // length are refused.
    if (!OtuInfos || NoOfTaxa < 0 || OtuInfos->NoOfOtus() != NoOfTaxa)
        throw EVexaError(QStringLiteral("The data set has no taxa list of %1 taxa.").arg(NoOfTaxa));
    if (NoOfSites < 0)
        throw EVexaError(QStringLiteral("The data set has no sites."));
    for (int i = 0; i < NoOfTaxa; ++i) {
        const TOtuInfo *o = OtuInfos->Otu(i);
        if (!o || !o->Data)
            throw EVexaError(
                QStringLiteral("Taxon %1 of the data set has no sequence.").arg(i + 1));
    }
    // Later steps index the marks by site number without checking again, so the lengths must agree
    // here.
    if (DomainMarks && DomainMarks->NoOfSites() != NoOfSites)
        throw EVexaError(QStringLiteral("The genes and domains cover %1 sites, the data %2.")
                             .arg(DomainMarks->NoOfSites())
                             .arg(NoOfSites));
}

// IsNuc, IsCoding, the counts and the sequences must be set before this call. The order inside
// matters too: position types need the attribute sets and domain marks, and FirstSeq needs the
// display list.
void TD_InputSeqData::Initialize()
{
    CheckFilled();
    // Data without genes or domains still gets marks for all its sites, so lookups by site work; a
    // site whose mark is null is later classed as non-coding.
    if (!DomainMarks) {
        DomainMarks = std::make_unique<TAllSiteDomainMark>();
        DomainMarks->SetNoOfSites(NoOfSites);
    }
    if (!AllDomainInfo)
        AllDomainInfo = std::make_unique<TAllDomainInfo>();
    // One flat array holds SiteAttrSetBytes per site. Nucleotide data sizes it by nucleotides, and
    // the translated view reuses its front: with 300 sites and 100 codons, codon 99 uses set 99.
    SiteAttrs.assign(std::size_t(NoOfSites) * SiteAttrSetBytes, 0);
    AttrCounts.fill(0);
    if (IsNuc) {
        // Keeps the nucleotide length for later, since Translate overwrites NoOfSites with the
        // number of codons.
        NoOfNucSites = NoOfSites;
        IsAmino = false;
    }
    DispTaxaList = std::make_unique<TLongintList>();
    UpdateDispTaxaList();
    FirstSeq = GetDispTaxaSequence(0);
    // A plain assignment drops flags left from earlier data. Position types are computed at once
    // because identifying codons reads them.
    DirtyFlags = dfPositionTypes;
    UpdateSitePositionTypes();
    DirtyFlags |= dfSummary;
    if (IsNuc)
        DirtyFlags |= dfNucVariability | dfCoverage;
    else
        DirtyFlags |= dfAminoVariability;
    if (IsNuc && IsCoding) {
        if (!CodonInfo)
            CodonInfo = std::make_unique<TCodonInfo>();
        // A zero first letter means no genetic code has been chosen; a table set before this call
        // is kept.
        if (CodeTable[0] == 0)
            SetCodeTable(QString::fromLatin1(StandardCodeTableText));
        CodonInfo->SetCodeTable(GetCodeTable());
        FirstPosSites = std::make_unique<TLongintList>();
        SecondPosSites = std::make_unique<TLongintList>();
        ThirdPosSites = std::make_unique<TLongintList>();
        // Codons are only marked here, not computed. IdentifyCodons does nothing without the
        // position lists, so those are created first.
        DirtyFlags |= dfCodons | dfTranslation | dfDegeneracy | dfAminoVariability;
    }
}

void TD_InputSeqData::UpdateDispTaxaList()
{
    TVS_SeqDataExplorer &vs = ViewState();
    if (!DispTaxaList)
        DispTaxaList = std::make_unique<TLongintList>();
    // The filtered list also updates NoOfSelTaxa in the view state; the full list below leaves
    // that count untouched.
    if (vs.ShowOnlySelected || vs.FilterDisplayedTaxa) {
        vs.NoOfSelTaxa = OtuInfos->GetUsedVisibleIndices(*DispTaxaList);
        return;
    }
    DispTaxaList->Clear();
    for (int i = 0; i < NoOfTaxa; ++i)
        DispTaxaList->Add(i);
}

// ---- display ----

TOtuInfo *TD_InputSeqData::DispOtu(int ARow) const
{
    // Rows count from 0. With a display list of 2 and 5, row 1 gives taxon 5. A row or index out
    // of range gives nullptr, which the callers turn into an empty text, false or nullptr.
    if (!DispTaxaList || ARow < 0 || ARow >= DispTaxaList->Count())
        return nullptr;
    const int index = DispTaxaList->Items(ARow);
    if (index < 0 || index >= OtuInfos->NoOfOtus())
        return nullptr;
    return OtuInfos->Otu(index);
}

// The pointer to member lets the four text getters share one check for a row without a taxon.
QString TD_InputSeqData::DispText(int ARow, QString TOtuInfo::*AField) const
{
    const TOtuInfo *o = DispOtu(ARow);
    return o ? o->*AField : QString();
}

QString TD_InputSeqData::GetDispTaxaName(int ARow) const
{
    return DispText(ARow, &TOtuInfo::Name);
}
QString TD_InputSeqData::GetDispTaxaGroupName(int ARow) const
{
    return DispText(ARow, &TOtuInfo::GroupName);
}
QString TD_InputSeqData::GetDispTaxaSpName(int ARow) const
{
    return DispText(ARow, &TOtuInfo::SpeciesName);
}
QString TD_InputSeqData::GetDispTaxaPopName(int ARow) const
{
    return DispText(ARow, &TOtuInfo::PopulationName);
}

bool TD_InputSeqData::GetDispTaxaUsed(int ARow) const
{
    const TOtuInfo *o = DispOtu(ARow);
    return o && o->IsUsed;
}

const char *TD_InputSeqData::GetDispTaxaSequence(int ARow) const
{
    const TOtuInfo *o = DispOtu(ARow);
    if (!o)
        return nullptr;
    // The pointer is borrowed. A translated row is valid only until IdentifyCodons replaces the
    // translated buffers.
    return IsTranslatedView() ? o->TranslatedData : o->SeqData();
}

TDomainInfo *TD_InputSeqData::GetSiteDomainMark(int ASite) const
{
    if (IsTranslatedView()) {
        if (ASite < 0 || ASite >= NoOfCodons())
            return nullptr;
        // In the translated view ASite is a codon index. With first positions 0, 3 and 6, codon 2
        // is looked up at nucleotide site 6, so the first position decides the domain of the whole
        // codon.
        ASite = FirstPosSites->Items(ASite);
    }
    if (!DomainMarks || ASite < 0 || ASite >= DomainMarks->NoOfSites())
        return nullptr;
    return DomainMarks->Items(ASite);
}

QChar TD_InputSeqData::GetDispSiteLabel(int ASite) const
{
    if (IsTranslatedView()) {
        if (ASite < 0 || ASite >= NoOfCodons())
            return QChar('_');
        const QChar a = DomainMarks->SiteLabel(FirstPosSites->Items(ASite));
        const QChar b = DomainMarks->SiteLabel(SecondPosSites->Items(ASite));
        const QChar c = DomainMarks->SiteLabel(ThirdPosSites->Items(ASite));
        // A codon has a label only when its three sites agree: A, A, A gives A, while A, A, B
        // gives the underscore used for no label.
        return (a == b && b == c) ? a : QChar('_');
    }
    if (!DomainMarks || ASite < 0 || ASite >= DomainMarks->NoOfSites())
        return QChar('_');
    return DomainMarks->SiteLabel(ASite);
}

int TD_InputSeqData::NoOfLabels() const
{
    return DomainMarks ? DomainMarks->NoOfLabels() : 0;
}

QChar TD_InputSeqData::LabelAt(int AIndex) const
{
    // No marks means NoOfLabels() is 0, so every index is out of bounds.
    if (!DomainMarks)
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return DomainMarks->LabelAt(AIndex);
}

int TD_InputSeqData::CountGroups() const
{
    std::vector<TOtuInfo *> all;
    for (int i = 0; OtuInfos && i < OtuInfos->NoOfOtus(); ++i)
        if (OtuInfos->Otu(i))
            all.push_back(OtuInfos->Otu(i));
    // The leading :: reaches the free function, which the member of the same name would otherwise
    // hide.
    return ::CountGroups(all);
}

std::unique_ptr<TSequenceList> TD_InputSeqData::CreateSequenceList(const QString &ATitle) const
{
    auto list = std::make_unique<TSequenceList>();
    list->Title = ATitle;
    list->IsNuc = IsNuc;
    list->IsCoding = IsCoding;
    for (int i = 0; OtuInfos && i < OtuInfos->NoOfOtus(); ++i) {
        const TOtuInfo *o = OtuInfos->Otu(i);
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = o->Name;
        seq->GroupName = o->GroupName;
        // Copies the original letters even in the translated view, where NoOfSites is the codon
        // count. For 300 nucleotides shown as 100 codons the length is still 300. NoOfSites serves
        // other data and nucleotide data whose NoOfNucSites is still negative.
        seq->SetRawText(QString::fromLatin1(o->SeqData(),
                                            NoOfNucSites >= 0 && IsNuc ? NoOfNucSites : NoOfSites));
        list->Add(std::move(seq));
    }
    return list;
}

// ---- search ----

int TD_InputSeqData::Find(const QString &AQuery, int ARow, TRuntimeProgress *AProgress,
                          bool AGroups, bool AForward) const
{
    // Rows count from 1 here, for ARow and for the result, while the row getters count from 0;
    // hence the row - 1 below. The result is -1 when nothing matches.
    const int rows = DispTaxaList ? DispTaxaList->Count() : 0;
    if (rows == 0 || AQuery.isEmpty())
        return -1;
    // Rows beyond the list are stepped over, as the walk would find nothing there.
    const int start = AForward ? std::max(ARow, 1) : std::min(ARow, rows);
    // Only a start before the walk is pulled in. With 10 rows, a forward search from 0 starts at 1
    // but one from 11 fails, and a backward search from 12 starts at 10 but one from 0 fails.
    if (start > rows || start < 1)
        return -1;
    const QString query = UpperAscii(AQuery);
    const QString anywhere = AGroups ? QStringLiteral("For query anywhere in Group")
                                     : QStringLiteral("For query anywhere in Taxa");
    const QString phases[3] = {QStringLiteral("For an exact match ..."),
                               QStringLiteral("For \"begins with\" ..."), anywhere};
    // Each phase walks all rows from the start before a weaker match is tried, so a distant exact
    // match wins over a near partial one. Searching ab forward from row 1 through xab, abc, ab
    // returns 3. The start row is tested too, and the walk does not wrap around.
    for (int phase = 0; phase < 3; ++phase) {
        if (AProgress) {
            AProgress->SetPercentProgress(0);
            AProgress->UpdateRunStatusInfo(QStringLiteral("Searching"), phases[phase]);
        }
        for (int row = start; AForward ? row <= rows : row >= 1; row += AForward ? 1 : -1) {
            const QString name =
                UpperAscii(AGroups ? GetDispTaxaGroupName(row - 1) : GetDispTaxaName(row - 1));
            const bool match = phase == 0   ? name == query
                               : phase == 1 ? name.startsWith(query)
                                            : name.contains(query);
            if (match)
                return row;
            if (AProgress)
                AProgress->SetPercentProgress((row + 1) * 100 / rows);
        }
    }
    return -1;
}

int TD_InputSeqData::FindTaxonForward(const QString &AQuery, int ARow,
                                      TRuntimeProgress *AProgress) const
{
    return Find(AQuery, ARow, AProgress, false, true);
}

int TD_InputSeqData::FindTaxonBackward(const QString &AQuery, int ARow,
                                       TRuntimeProgress *AProgress) const
{
    return Find(AQuery, ARow, AProgress, false, false);
}

int TD_InputSeqData::FindGroupForward(const QString &AQuery, int ARow,
                                      TRuntimeProgress *AProgress) const
{
    return Find(AQuery, ARow, AProgress, true, true);
}

int TD_InputSeqData::FindGroupBackward(const QString &AQuery, int ARow,
                                       TRuntimeProgress *AProgress) const
{
    return Find(AQuery, ARow, AProgress, true, false);
}

// ---- code table and translation ----

void TD_InputSeqData::SetCodeTable(const QString &ACodeTable)
{
    // A new codon object is kept aside until it has accepted the table, so a refused first table
    // does not leave a half-set CodonInfo behind.
    auto info = CodonInfo ? nullptr : std::make_unique<TCodonInfo>();
    (CodonInfo ? *CodonInfo : *info)
        .SetCodeTable(ACodeTable); // refuses a table that is not 64 letters
    if (info)
        CodonInfo = std::move(info);
    const QByteArray letters = ACodeTable.toLatin1();
    // Reads exactly 64 letters, relying on the length check made above. No dirty flag is set here,
    // so translations and degeneracy already computed stay as they are until their flags are
    // marked.
    std::copy(letters.begin(), letters.begin() + 64, CodeTable.begin());
}

QString TD_InputSeqData::GetCodeTable() const
{
    // Stops at the first zero or at the end of the array, so an unset table gives an empty text
    // and a full one needs no terminator.
    const auto end = std::find(CodeTable.begin(), CodeTable.end(), '\0');
    return QString::fromLatin1(CodeTable.data(), end - CodeTable.begin());
}

QChar TD_InputSeqData::CodonToAminoAcid(const QString &ACodon) const
{
    // Letters after the third are ignored.
    if (ACodon.size() < 3)
        return QChar('?');
    const char a = ACodon[0].toLatin1(), b = ACodon[1].toLatin1(), c = ACodon[2].toLatin1();
    // The OR of the three indices is negative as soon as one of them is: 2, 0 and 3 give 3, but
    // -1, 0 and 3 give -1. Only a codon of three recognised bases therefore stops here for want of
    // a table.
    if (CodeTable[0] == 0 && (SiteKernels::UpperBaseIndex(a) | SiteKernels::UpperBaseIndex(b) |
                              SiteKernels::UpperBaseIndex(c)) >= 0)
        return QChar('?'); // no genetic code to answer with
    return QChar::fromLatin1(SiteKernels::CodonToAmino(a, b, c, CodeTable.data(), GapSym));
}

bool TD_InputSeqData::CodonPartner(int AFrom, int APrevious, TSiteAttr AMember, int &AFound) const
{
    // Steps over non-coding sites, so a codon may be split by them. With a first position at site
    // 9, non-coding sites 10 to 19 and a second position at 20, AFound becomes 20.
    int s = AFrom + 1;
    while (s < NoOfNucSites && HasAttr(AttrSet(s), saNonCoding))
        ++s;
    // The next coding site must be exactly the wanted position; there is no search beyond it. On
    // failure AFound keeps its value.
    if (s >= NoOfNucSites || !HasAttr(AttrSet(s), AMember))
        return false;
    const TDomainInfo *a = DomainMarks->Items(APrevious);
    const TDomainInfo *b = DomainMarks->Items(s);
    // Both sites need the same domain or two domains with the same gene name, so a codon may cross
    // domains but not genes.
    if (a != b && !(a && b && a->GeneName == b->GeneName))
        return false;
    AFound = s;
    return true;
}

void TD_InputSeqData::IdentifyCodons()
{
    // Position types must be up to date before this runs, as codons are found from them alone.
    if (!(DirtyFlags & dfCodons) || !FirstPosSites)
        return;
    FirstPosSites->Clear();
    SecondPosSites->Clear();
    ThirdPosSites->Clear();
    {
        TPassWait wait(SiteAttributesWaitCaption(), QStringLiteral("Identifying codons"),
                       NoOfNucSites, 0);
        for (int s1 = 0; s1 < NoOfNucSites; ++s1) {
            if (!HasAttr(AttrSet(s1), saFirstPos))
                continue;
            wait.StepsDone(s1);
            int s2 = -1, s3 = -1;
            // The second call runs only when the first has set s2. A codon lacking a partner is
            // left out of all three lists, which keeps them equally long and index i the same
            // codon in each.
            if (!CodonPartner(s1, s1, saSecondPos, s2) || !CodonPartner(s2, s2, saThirdPos, s3))
                continue;
            FirstPosSites->Add(s1);
            SecondPosSites->Add(s2);
            ThirdPosSites->Add(s3);
        }
    }
    // The old rows are freed here, so every taxon, used or not, must get a new one below. The new
    // rows are zero-filled and hold no letters until TranslateBuffers runs.
    FTranslatedBuffers.clear();
    const std::size_t codons = std::size_t(NoOfCodons());
    for (int i = 0; i < NoOfTaxa; ++i) {
        FTranslatedBuffers.push_back(std::make_unique<char[]>(codons + 1));
        OtuInfos->Otu(i)->TranslatedData = FTranslatedBuffers.back().get();
    }
    DirtyFlags &= std::uint8_t(~dfCodons);
}

void TD_InputSeqData::UpdateCodingFromDomains()
{
    if (!IsNuc || !DomainMarks)
        return;
    // Has to come before IsCoding changes: IsTranslatedView() depends on it, and once it is false
    // NoOfSites would be left at the codon count.
    if (IsTranslatedView())
        Untranslate();
    IsCoding = DomainMarks->HasCodingDomain();
    DirtyFlags |= dfPositionTypes | dfSummary | dfNucVariability | dfCoverage;
    if (IsCoding) {
        if (!CodonInfo)
            CodonInfo = std::make_unique<TCodonInfo>();
        if (CodeTable[0] == 0)
            SetCodeTable(QString::fromLatin1(StandardCodeTableText));
        CodonInfo->SetCodeTable(GetCodeTable());
        if (!FirstPosSites) {
            FirstPosSites = std::make_unique<TLongintList>();
            SecondPosSites = std::make_unique<TLongintList>();
            ThirdPosSites = std::make_unique<TLongintList>();
        }
        // Genes may have moved, so everything built on codon positions is out of date even when
        // the data was coding before.
        DirtyFlags |= dfCodons | dfTranslation | dfDegeneracy | dfAminoVariability;
    }
    // Position types come first because IdentifyCodons looks for sites marked as first, second and
    // third positions.
    UpdateSitePositionTypes();
    if (IsCoding)
        IdentifyCodons();
}

void TD_InputSeqData::TranslateBuffers()
{
    if (DirtyFlags & dfCodons)
        IdentifyCodons();
    if (NoOfCodons() == 0)
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("There are 0 full codons in the data, so no translation is possible."),
            true);
    const std::int64_t codons = NoOfCodons();
    TPassWait wait(QString(), QStringLiteral("Translating..."), std::int64_t(NoOfTaxa) * codons, 0);
    // Unused taxa are translated as well, since the display can show them and they may be selected
    // later without a new translation.
    for (int i = 0; i < NoOfTaxa; ++i) {
        TOtuInfo *o = OtuInfos->Otu(i);
        SiteKernels::TranslateRow(o->SeqData(), FirstPosSites->Values(), SecondPosSites->Values(),
                                  ThirdPosSites->Values(), CodeTable.data(), GapSym,
                                  o->TranslatedData);
        wait.StepsDone((i + 1) * codons);
    }
    // The amino-acid members are read from these buffers: new letters (another
    // genetic code, other codons) make them and their summary out of date.
    DirtyFlags &= std::uint8_t(~dfTranslation);
    DirtyFlags |= dfAminoVariability | dfSummary;
}

bool TD_InputSeqData::Translate()
{
    if (!IsNuc || !IsCoding || !FirstPosSites)
        RaiseErrorMessage(ErrorCodeNotCodingData,
                          QStringLiteral("Only protein-coding nucleotide data can be translated."),
                          true);
    // Rows that are still current are reused, so switching back and forth does not translate
    // again.
    if (DirtyFlags & dfTranslation)
        TranslateBuffers();
    if (NoOfCodons() == 0)
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("There are 0 full codons in the data, so no translation possible."),
            true);
    // From here on site numbers mean codons: 300 nucleotides in 100 full codons give NoOfSites
    // 100.
    NoOfSites = NoOfCodons();
    ViewState().IsTranslated = true;
    // Read after IsTranslated is set, because GetDispTaxaSequence picks the translated or the
    // original row by that flag.
    FirstSeq = GetDispTaxaSequence(0);
    // Both views keep their summary members in the same attribute sets, so each switch needs a new
    // summary.
    DirtyFlags |= dfSummary;
    return true;
}

void TD_InputSeqData::Untranslate()
{
    // Meant for nucleotide data only, as Initialize sets NoOfNucSites for no other kind. The
    // translated rows stay in memory for the next Translate.
    NoOfSites = NoOfNucSites;
    ViewState().IsTranslated = false;
    FirstSeq = GetDispTaxaSequence(0);
    DirtyFlags |= dfSummary;
}

// ---- site attributes ----

std::vector<const char *> TD_InputSeqData::UsedRows(bool ATranslated) const
{
    // The rows are borrowed pointers in taxon order, and their number is the number of used taxa,
    // not NoOfTaxa.
    std::vector<const char *> rows;
    for (int i = 0; i < NoOfTaxa; ++i) {
        const TOtuInfo *o = OtuInfos->Otu(i);
        if (o->IsUsed)
            rows.push_back(ATranslated ? o->TranslatedData : o->SeqData());
    }
    return rows;
}

int TD_InputSeqData::UsedTaxaCount() const
{
    return OtuInfos ? OtuInfos->GetNoOfSelOtus() : 0;
}

void TD_InputSeqData::CountAttrs(int AFirst, int ALast)
{
    // ALast is included, and the member number is also the index into AttrCounts.
    for (int k = AFirst; k <= ALast; ++k)
        AttrCounts[std::size_t(k)] = CountSitesWithAttribute(k);
}

bool TD_InputSeqData::IsSiteIncluded(int ASite) const
{
    if (!DomainMarks)
        return false;
    if (IsTranslatedView()) {
        if (ASite < 0 || ASite >= NoOfCodons())
            return false;
        // A codon counts as included only when all three of its sites are; one excluded site drops
        // it.
        return DomainMarks->IsSiteIncluded(FirstPosSites->Items(ASite)) &&
               DomainMarks->IsSiteIncluded(SecondPosSites->Items(ASite)) &&
               DomainMarks->IsSiteIncluded(ThirdPosSites->Items(ASite));
    }
    return DomainMarks->IsSiteIncluded(ASite);
}

bool TD_InputSeqData::HasSiteAttribute(int ASite, int AMember) const
{
    // Also covers the time before Initialize, when the empty array makes every site out of range.
    if (ASite < 0 || std::size_t(ASite) * SiteAttrSetBytes >= SiteAttrs.size() || AMember < 0 ||
        AMember >= 8 * SiteAttrSetBytes)
        return false;
    return HasAttr(AttrSet(ASite), AMember);
}

int TD_InputSeqData::CountSitesWithAttribute(int AMember) const
{
    if (AMember < 0 || AMember >= 8 * SiteAttrSetBytes)
        return 0;
    // Counts within the current view: with 100 codons shown from 300 nucleotides only the first
    // 100 sets are read. The second bound protects against sets not yet allocated.
    const int sites = std::min<int>(NoOfSites, int(SiteAttrs.size() / SiteAttrSetBytes));
    int count = 0;
    for (int s = 0; s < sites; ++s)
        count += HasAttr(AttrSet(s), AMember);
    return count;
}

void TD_InputSeqData::UpdateSitePositionTypes()
{
    if (!(DirtyFlags & dfPositionTypes))
        return;
    // Position types belong to nucleotides, so the nucleotide length is used even if codons are
    // being shown.
    const int sites = IsNuc ? NoOfNucSites : NoOfSites;
    {
        TPassWait wait(SiteAttributesWaitCaption(), QStringLiteral("Site/Codon position types"),
                       sites, 0);
        for (int s = 0; s < sites; ++s) {
            std::uint8_t *set = AttrSet(s);
            // The old position is removed first; otherwise a site whose gene moved would carry two
            // positions at once.
            TSiteAttrMask m = LoadAttrSet(set) & ~PositionMembers;
            if (IsNuc) {
                const TDomainInfo *d = DomainMarks->Items(s);
                m |= d ? d->GetSiteCodonPosition(s) : AttrBit(saNonCoding);
            } else {
                m |= AttrBit(saNonCoding);
            }
            StoreAttrSet(set, m);
            wait.StepsDone(s + 1);
        }
    }
    DirtyFlags &= std::uint8_t(~dfPositionTypes);
}

void TD_InputSeqData::UpdateNucVariability()
{
    const std::int64_t taxa = NoOfTaxa;
    TPassWait wait(SiteAttributesWaitCaption(), QStringLiteral("Nucleotide variability"),
                   std::int64_t(NoOfSites) * taxa, 400);
    // Runs only in the nucleotide view, so NoOfSites is the nucleotide length here. The callback
    // gets sites done and multiplies by the taxa to match the total given to the wait.
    SiteKernels::ComputeVariability(
        UsedRows(false), NoOfSites, SiteKernels::NucleotideClasses(GapSym),
        {saNucGap, saNucMissing, saNucConserved, saNucVariable, saNucParsimInfo, saNucSingleton},
        SiteAttrs.data(), [&wait, taxa](std::int64_t ADone) { wait.StepsDone(ADone * taxa); });
}

void TD_InputSeqData::UpdateAminoVariability()
{
    const bool coding = IsNuc && IsCoding;
    // TranslateBuffers marks amino-acid variability as out of date again, so UpdateSiteAttributes
    // clears that flag only after this method has returned.
    if (coding && (DirtyFlags & (dfTranslation | dfCodons)))
        TranslateBuffers();
    // Read after the translation, which may have changed the number of codons.
    const int sites = coding ? NoOfCodons() : NoOfSites;
    const std::int64_t taxa = NoOfTaxa;
    TPassWait wait(SiteAttributesWaitCaption(), QStringLiteral("Amino acid variability"),
                   std::int64_t(sites) * taxa, 0);
    SiteKernels::ComputeVariability(
        UsedRows(coding), sites, SiteKernels::AminoAcidClasses(GapSym),
        {saAminoGap, saAminoMissing, saAminoConserved, saAminoVariable, saAminoParsimInfo,
         saAminoSingleton},
        SiteAttrs.data(), [&wait, taxa](std::int64_t ADone) { wait.StepsDone(ADone * taxa); });
}

void TD_InputSeqData::UpdateDegeneracy()
{
    if (DirtyFlags & dfCodons)
        IdentifyCodons();
    DirtyFlags &= std::uint8_t(~dfDegeneracy);
    DirtyFlags |= dfSummary;
    // Clears all nucleotide sites, not just those in codons, so a site that has left a codon does
    // not keep its former class.
    for (int s = 0; s < NoOfNucSites; ++s)
        RemoveAttrs(AttrSet(s), SummaryDegeneracyMembers | NucDegeneracyMembers);
    // The redundancy of 64 codons at 3 positions is copied into a plain table once, so the kernel
    // works from the table and not from CodonInfo.
    SiteKernels::TRedundancyTable redundancy{};
    for (int codon = 0; codon < 64; ++codon)
        for (int k = 0; k < 3; ++k)
            redundancy[std::size_t(codon)][std::size_t(k)] =
                std::int8_t(CodonInfo->GetRedundancy(std::uint8_t(codon), k));
    const std::int64_t taxa = NoOfTaxa;
    TPassWait wait(SiteAttributesWaitCaption(), QStringLiteral("Codon position degeneracy"),
                   std::int64_t(NoOfCodons()) * taxa, 133);
    SiteKernels::ComputeDegeneracy(
        UsedRows(false), FirstPosSites->Values(), SecondPosSites->Values(), ThirdPosSites->Values(),
        redundancy, {saNucZeroFold, saNucTwoFold, saNucFourFold}, SiteAttrs.data(),
        [&wait, taxa](std::int64_t ADone) { wait.StepsDone(ADone * taxa); });
}

void TD_InputSeqData::UpdateCoverage()
{
    TVS_SeqDataExplorer &vs = ViewState();
    DirtyFlags &= std::uint8_t(~dfCoverage);
    // Zero is taken as not set, and the replacement is written back to the view state.
    if (vs.CoveragePercent == 0)
        vs.CoveragePercent = 100;
    const double percent = vs.CoveragePercent;
    const int kind = vs.HighlightBit;
    const bool translated = IsTranslatedView();
    // The thresholds count the taxa that are counted: the used ones.
    const double used = UsedTaxaCount();
    const std::int64_t taxa = NoOfTaxa;
    TPassWait wait(SiteAttributesWaitCaption(), QStringLiteral("Partial Deletion"),
                   std::int64_t(NoOfSites) * taxa, 0);
    const auto progress = [&wait, taxa](std::int64_t ADone) { wait.StepsDone(ADone * taxa); };

    std::vector<std::int32_t> nonResidues;
    SiteKernels::TDinucleotideCounts pairs;
    if (kind == saCoverage) {
        const auto classes = (IsNuc && !translated) ? SiteKernels::NucleotideClasses(GapSym)
                                                    : SiteKernels::AminoAcidClasses(GapSym);
        SiteKernels::CountNonResidues(UsedRows(translated), NoOfSites, classes, nonResidues,
                                      progress);
    } else if (kind == saCpG && IsNucleotideView()) {
        SiteKernels::CountDinucleotides(UsedRows(false), NoOfSites, pairs, progress);
    }
    // With 20 used taxa at 95 percent, a site may miss at most 20 * 5 / 100 = 1 residue, and a
    // pair must occur in at least 19 taxa.
    const double allowedMissing = used * (100.0 - percent) / 100.0;
    const double neededPairs = used * percent / 100.0;
    bool previousMatched = false;
    for (int s = 0; s < NoOfSites; ++s) {
        std::uint8_t *set = AttrSet(s);
        RemoveAttrs(set, AttrBit(saCoverage) | AttrBit(saCpG));
        // A pair found at s marks s and s + 1. The second site is then barred from starting a pair
        // of its own, so marked pairs never overlap.
        const bool secondOfPair = previousMatched;
        previousMatched = false;
        if (secondOfPair)
            AddAttr(set, saCpG);
        if (kind == saCoverage) {
            if (allowedMissing >= nonResidues[std::size_t(s)])
                AddAttr(set, saCoverage);
        } else if (kind == saCpG && !pairs.CpG.empty() && !secondOfPair && s + 1 < NoOfSites) {
            // The three kinds of pair are not added up; the most frequent one alone has to reach
            // the threshold.
            const std::int32_t best = std::max(
                {pairs.CpG[std::size_t(s)], pairs.TpG[std::size_t(s)], pairs.CpA[std::size_t(s)]});
            // The test for more than 0 matters when no taxa are used, as neededPairs is then 0 and
            // every site would match.
            if (best > 0 && best >= neededPairs) {
                AddAttr(set, saCpG);
                previousMatched = true;
            }
        }
    }
    progress(NoOfSites);
    if (kind < NoOfAttrCounts)
        AttrCounts[std::size_t(kind)] = CountSitesWithAttribute(kind);
    // The loop removed this member from every site, so its count is renewed even when another
    // attribute is highlighted.
    AttrCounts[saCpG] = CountSitesWithAttribute(saCpG);
}

void TD_InputSeqData::SummariseVariability(const std::array<int, 6> &AFrom)
{
    // AFrom must name its members in this same order, because entry k there is copied to entry k
    // here.
    static constexpr int To[6] = {saConserved, saVariable, saParsimInfo,
                                  saSingleton, saGap,      saMissing};
    NoOfIncludedSites = 0;
    for (int s = 0; s < NoOfSites; ++s) {
        std::uint8_t *set = AttrSet(s);
        // Cleared before the inclusion test, so an excluded site ends with no summary members at
        // all.
        TSiteAttrMask m = LoadAttrSet(set) & ~SummaryMembers;
        if (IsSiteIncluded(s)) {
            ++NoOfIncludedSites;
            for (int k = 0; k < 6; ++k)
                if (m & AttrBit(AFrom[std::size_t(k)]))
                    m |= AttrBit(To[k]);
        }
        StoreAttrSet(set, m);
    }
    CountAttrs(saConserved, saSingleton);
}

void TD_InputSeqData::UpdateSummary()
{
    const bool translated = IsTranslatedView();
    if (IsNucleotideView())
        SummariseVariability({saNucConserved, saNucVariable, saNucParsimInfo, saNucSingleton,
                              saNucGap, saNucMissing});
    if (IsNuc && IsCoding) {
        NoOfIncludedCodingSites = 0;
        for (int s = 0; s < NoOfSites; ++s) {
            std::uint8_t *set = AttrSet(s);
            TSiteAttrMask m = LoadAttrSet(set) & ~SummaryDegeneracyMembers;
            if (translated) {
                // A codon has no degeneracy class of its own; the included codons are counted.
                NoOfIncludedCodingSites += IsSiteIncluded(s);
            } else if (!(m & AttrBit(saNonCoding)) && IsSiteIncluded(s)) {
                ++NoOfIncludedCodingSites;
                // Both degeneracy ranges have the same order, so one shift by the distance between
                // their first members puts each nucleotide class on its summary counterpart.
                m |= (m & NucDegeneracyMembers) >> (saNucZeroFold - saZeroFold);
            }
            StoreAttrSet(set, m);
        }
        CountAttrs(saZeroFold, saFourFold);
    }
    if (IsAminoAcidView())
        SummariseVariability({saAminoConserved, saAminoVariable, saAminoParsimInfo,
                              saAminoSingleton, saAminoGap, saAminoMissing});
    DirtyFlags &= std::uint8_t(~dfSummary);
}

void TD_InputSeqData::UpdateSiteAttributes()
{
    // Without this check the updates below would write into sets that do not exist.
    if (SiteAttrs.empty() && NoOfSites > 0)
        throw EVexaError(QStringLiteral("The data set has not been initialized."));
    // In the translated view the flag stays set, and the work is done on the first update after
    // returning to nucleotides.
    if ((DirtyFlags & dfNucVariability) && IsNucleotideView()) {
        UpdateNucVariability();
        for (int k : {saNucConserved, saNucVariable, saNucParsimInfo, saNucSingleton})
            AttrCounts[std::size_t(k)] = CountSitesWithAttribute(k);
        DirtyFlags &= std::uint8_t(~dfNucVariability);
    }
    if (DirtyFlags & dfCoverage)
        UpdateCoverage();
    if ((DirtyFlags & dfAminoVariability) && IsAminoAcidView()) {
        UpdateAminoVariability();
        CountAttrs(saAminoConserved, saAminoSingleton);
        DirtyFlags &= std::uint8_t(~dfAminoVariability);
    }
    if ((DirtyFlags & dfDegeneracy) && IsNuc && IsCoding && !IsTranslatedView())
        UpdateDegeneracy();
    // Must stay last: it copies members computed above, and both the degeneracy and the
    // translation steps mark the summary as out of date again.
    if (DirtyFlags & dfSummary)
        UpdateSummary();
}

// ---- data check before maximum likelihood ----

bool TD_InputSeqData::HasEnoughDataForML(const QStringList &ASequences, QString &AMessage)
{
    if (ASequences.size() < 3) {
        AMessage = QStringLiteral("at least 3 sequences are needed for ML analysis");
        return false;
    }
    const QString insufficient = QStringLiteral(
        "insufficient data available for ML analysis. Please validate your sequence data");
    // Blanks and control characters at either end do not count.
    QStringList trimmed;
    int longest = 0;
    for (const QString &s : ASequences) {
        int from = 0, to = int(s.size());
        while (from < to && s[from].unicode() <= ' ')
            ++from;
        while (to > from && s[to - 1].unicode() <= ' ')
            --to;
        // One sequence with nothing but blanks fails the whole check, however good the others are.
        if (from == to) {
            AMessage = insufficient;
            return false;
        }
        trimmed << s.mid(from, to - from);
        longest = std::max(longest, to - from);
    }
    // One position with residues in three sequences is enough. For AC-, A-- and G?T, position 0
    // holds A, A and G, so the result is true. Positions are compared after trimming, and shorter
    // sequences simply do not count past their end.
    for (int p = 0; p < longest; ++p) {
        int count = 0;
        for (const QString &s : trimmed) {
            // The count is raised last in the condition, so gaps and question marks never add to
            // it.
            if (p < s.size() && s[p] != '-' && s[p] != '?' && ++count == 3)
                return true;
        }
    }
    AMessage = insufficient;
    return false;
}
