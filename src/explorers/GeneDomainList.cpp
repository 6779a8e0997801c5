/*
 * Maintains the list of genes and domains of a sequence data set together with the marks that say
 * which record holds each site. AllDomainInfo owns the records; FList, the Children lists and the
 * marks hold plain pointers to them, so adding and deleting must keep them all in step. In FList a
 * gene is followed directly by its domains. AddDomain and ApplyDomainEdit check the sites and
 * throw before they change anything, then update the marks, count the independent sites and set
 * the dirty flag. The free functions at the end serve the site menu, the properties fields, site
 * picking and diagnosis query files.
 */
#include "explorers/GeneDomainList.h"

#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

TGeneDomainList::TGeneDomainList(TD_InputSeqData &AData) : FData(AData) {}

int TGeneDomainList::IndexOf(const TDomainInfo *ARecord) const
{
    const auto it = std::find(FList.begin(), FList.end(), ARecord);
    return it == FList.end() ? -1 : int(it - FList.begin());
}

// Gives 0 when there are no marks, which also keeps the site loops in Mark, Clear and
// CountIndependentSites from touching them.
int TGeneDomainList::NoOfSites() const
{
    return FData.DomainMarks ? FData.DomainMarks->NoOfSites() : 0;
}

bool TGeneDomainList::IsNucleotide() const
{
    return FData.IsNuc;
}

void TGeneDomainList::Initialize()
{
    if (FInitialized)
        return;
    // Set before the test below, so a first call without domain data counts too and later calls do
    // nothing.
    FInitialized = true;
    if (!FData.AllDomainInfo || !FData.DomainMarks)
        return;
    // Genes first: records read back from a session are genes already, and
    // their domains find them by name.
    const int n = FData.AllDomainInfo->NoOfDomains();
    // The bound n was read before AddLoadedDomain can add new genes to AllDomainInfo, so the
    // growth does not lengthen the loops.
    for (int i = 0; i < n; ++i) {
        TDomainInfo *d = FData.AllDomainInfo->Items(i);
        if (!d || !d->IsGene)
            continue;
        // The links between genes and domains are rebuilt from the gene names, so old ones are
        // dropped first to avoid listing a domain twice.
        d->Children.clear();
        d->ParentGene = nullptr;
        if (d->Name.isEmpty())
            d->Name = d->GeneName;
        FList.push_back(d);
    }
    for (int i = 0; i < n; ++i) {
        TDomainInfo *d = FData.AllDomainInfo->Items(i);
        if (d && !d->IsGene)
            AddLoadedDomain(d);
    }
    // Runs after the second pass because bounds and coding depend on the complete list of a gene's
    // domains.
    for (TDomainInfo *d : FList) {
        d->UpdateGeneBounds();
        // As after an edit: a gene is coding when one of its domains is.
        if (d->IsGene && FData.IsNuc && !d->Children.empty())
            d->IsCoding = std::any_of(d->Children.begin(), d->Children.end(),
                                      [](const TDomainInfo *c) { return c->IsCoding; });
    }
    CountIndependentSites();
}

// The comparison is exact, including case and blanks; with duplicates the first gene in the list
// wins.
TDomainInfo *TGeneDomainList::FindGene(const QString &AGeneName) const
{
    for (TDomainInfo *d : FList)
        if (d->IsGene && d->GeneName == AGeneName)
            return d;
    return nullptr;
}

// In a list G1, a, b, G2, where a and b belong to G1, the result for G1 is 3. The gene must be in
// the list, otherwise the count starts from the top.
int TGeneDomainList::IndexAfterDomainsOf(const TDomainInfo *AGene) const
{
    int i = IndexOf(AGene) + 1;
    while (i < Count() && FList[std::size_t(i)]->ParentGene == AGene)
        ++i;
    return i;
}

// Puts a loaded domain behind its gene, which is found by name or created when no gene has that
// name.
void TGeneDomainList::AddLoadedDomain(TDomainInfo *ARecord)
{
    ARecord->SetIsDomain(true);
    ARecord->ParentGene = nullptr;
    // Trimming serves only the test for an empty name, so a name of blanks means no gene. The
    // lookup below uses the name as stored.
    const QString gene = ARecord->GeneName.trimmed();
    if (gene.isEmpty()) {
        FList.push_back(ARecord);
        return;
    }
    TDomainInfo *g = FindGene(ARecord->GeneName);
    if (!g) {
        // The new gene starts with the sites and coding of the first domain that names it;
        // Initialize updates its bounds once all domains are attached.
        auto created = std::make_unique<TDomainInfo>();
        created->IsGene = true;
        created->GeneName = ARecord->GeneName;
        created->Name = ARecord->GeneName;
        created->FromSite = ARecord->FromSite;
        created->ToSite = ARecord->ToSite;
        created->IsCoding = ARecord->IsCoding;
        created->CodonStart = ARecord->CodonStart;
        created->IsUsed = true;
        g = FData.AllDomainInfo->Add(std::move(created));
        FList.push_back(g);
    }
    // Inserting after the last domain already there keeps the domains of a gene in their loaded
    // order.
    const int at = IndexAfterDomainsOf(g);
    g->Children.push_back(ARecord);
    ARecord->ParentGene = g;
    FList.insert(FList.begin() + at, ARecord);
}

void TGeneDomainList::CountIndependentSites()
{
    int n = 0;
    for (int s = 0; s < NoOfSites(); ++s)
        if (!FData.DomainMarks->Items(s))
            ++n;
    FIndependentSiteCount = n;
}

namespace {

QString NextFreeName(const QString &APrefix, const QStringList &ATaken)
{
    // Case is ignored, so with "gene-1" and "Gene-3" taken the result is "Gene-2": the first gap,
    // not the number after the highest.
    for (int k = 1;; ++k) {
        const QString name = APrefix + QString::number(k);
        if (!ATaken.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

} // namespace

QString TGeneDomainList::NextGeneName() const
{
    QStringList taken;
    for (const TDomainInfo *d : FList)
        if (d->IsGene)
            taken << d->GeneName;
    return NextFreeName(QStringLiteral("Gene-"), taken);
}

QString TGeneDomainList::NextDomainName() const
{
    QStringList taken;
    for (const TDomainInfo *d : FList)
        if (d->IsDomain())
            taken << d->Name;
    return NextFreeName(QStringLiteral("Domain-"), taken);
}

// The gene is not in the list yet, so a second call before it is added would give the same name. A
// negative ASite means no sites so far.
std::unique_ptr<TDomainInfo> TGeneDomainList::NewGene(int ASite) const
{
    auto g = std::make_unique<TDomainInfo>();
    g->IsGene = true;
    g->GeneName = NextGeneName();
    g->Name = g->GeneName;
    g->FromSite = g->ToSite = ASite;
    g->IsUsed = true;
    // Only a gene without sites takes over the coding flag of the data; one started at a site
    // begins as noncoding.
    g->IsCoding = ASite < 0 && FData.IsNuc && FData.IsCoding;
    return g;
}

std::unique_ptr<TDomainInfo> TGeneDomainList::NewDomain(TDomainInfo *AGene, int ASite) const
{
    auto d = std::make_unique<TDomainInfo>();
    d->Name = NextDomainName();
    if (AGene) {
        d->GeneName = AGene->GeneName;
        // The link goes one way for now: the gene's Children list gets the domain only in
        // AddDomain.
        d->ParentGene = AGene;
        d->IsCoding = AGene->IsCoding;
        d->CodonStart = AGene->CodonStart;
    } else {
        d->IsCoding = ASite < 0 && FData.IsNuc && FData.IsCoding;
    }
    d->FromSite = d->ToSite = ASite;
    d->IsUsed = true;
    return d;
}

// Takes ownership of the record and returns a plain pointer to it. When it throws, the list and
// marks are unchanged and the record is destroyed with its unique_ptr.
TDomainInfo *TGeneDomainList::AddDomain(std::unique_ptr<TDomainInfo> ARecord)
{
    TDomainInfo *gene = ARecord->IsDomain() ? ARecord->ParentGene : nullptr;
    int at = Count();
    if (gene) {
        if (IndexOf(gene) < 0)
            throw EVexaError(QStringLiteral("gene domain dialog missing parent domain info"));
        at = IndexAfterDomainsOf(gene);
    }
    // A record without sites has a negative start and is accepted unchecked; its sites can be set
    // later by ApplyDomainEdit.
    if (ARecord->FromSite >= 0) {
        const QString refusal = CheckSites(ARecord.get(), ARecord->FromSite, ARecord->ToSite);
        if (!refusal.isEmpty())
            throw EVexaError(refusal);
    }
    TDomainInfo *r = FData.AllDomainInfo->Add(std::move(ARecord));
    FList.insert(FList.begin() + at, r);
    Mark(*r);
    if (gene) {
        if (!gene->HasDomain(r))
            gene->Children.push_back(r);
        // A gene at 10 to 20 given a domain at 25 to 30 becomes 10 to 30. A gene without sites, at
        // -1, simply takes the domain's 25 to 30.
        if (r->FromSite >= 0)
            UpdateGeneExtent(
                *gene, std::min(gene->FromSite < 0 ? r->FromSite : gene->FromSite, r->FromSite),
                std::max(gene->ToSite, r->ToSite));
        if (FData.IsNuc)
            gene->IsCoding = std::any_of(gene->Children.begin(), gene->Children.end(),
                                         [](const TDomainInfo *d) { return d->IsCoding; });
    }
    CountIndependentSites();
    SetChanged();
    return r;
}

// Steps back from a domain to its gene, so a new record never splits a gene from its domains. In
// G, a, b, X a selection of b gives 0, before G; no valid selection gives the end.
int TGeneDomainList::InsertionIndex(int ASelected) const
{
    if (ASelected < 0 || ASelected >= Count())
        return Count();
    int i = ASelected;
    while (i > 0 && FList[std::size_t(i)]->ParentGene)
        --i;
    return i;
}

// Unlike AddDomain, this neither checks the sites nor links the record to a gene's Children. Sites
// held by other records stay with them, because Mark skips those.
TDomainInfo *TGeneDomainList::InsertDomain(std::unique_ptr<TDomainInfo> ARecord, int AIndex)
{
    const int at = AIndex < 0 || AIndex > Count() ? Count() : AIndex;
    TDomainInfo *r = FData.AllDomainInfo->Add(std::move(ARecord));
    FList.insert(FList.begin() + at, r);
    Mark(*r);
    CountIndependentSites();
    SetChanged();
    return r;
}

// Deleting a gene deletes its domains as well. Deleting a domain leaves its gene's range as it is,
// and the domain's sites become independent instead of returning to the gene.
void TGeneDomainList::Delete(TDomainInfo *ARecord)
{
    if (!ARecord || IndexOf(ARecord) < 0)
        return;
    // Remove comes last: until then the marks, FList and possibly CurDomain still point to the
    // record, and Clear reads its range.
    auto drop = [this](TDomainInfo *ADomain) {
        Clear(*ADomain);
        FList.erase(std::find(FList.begin(), FList.end(), ADomain));
        if (FData.CurDomain == ADomain)
            FData.CurDomain = nullptr;
        (void)FData.AllDomainInfo->Remove(ADomain);
    };
    if (ARecord->IsGene) {
        const std::vector<TDomainInfo *> children = ARecord->Children;
        for (TDomainInfo *d : children)
            if (IndexOf(d) >= 0)
                drop(d);
        ARecord->Children.clear();
    } else if (ARecord->ParentGene) {
        // The gene stays, so its Children list must lose the pointer before the record is removed.
        auto &siblings = ARecord->ParentGene->Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), ARecord), siblings.end());
    }
    drop(ARecord);
    CountIndependentSites();
    SetChanged();
}

// A site may go to ARecord when it is free, ARecord's already, a site of
// ARecord's own gene (for a domain) or of one of its domains (for a gene).
static bool MayTake(const TDomainInfo *ARecord, const TDomainInfo *AMark)
{
    if (!AMark || AMark == ARecord)
        return true;
    if (ARecord->IsDomain())
        return ARecord->ParentGene && AMark == ARecord->ParentGene;
    return AMark->ParentGene == ARecord;
}

// Returns an empty string when the range is allowed, otherwise the text to show. Sites count from
// 0 here and from 1 in the texts: with 90 sites, an end of 90 is refused as site 91.
QString TGeneDomainList::CheckSites(const TDomainInfo *ARecord, int AFrom, int ATo) const
{
    const QString kind = ARecord->IsGene ? QStringLiteral("gene") : QStringLiteral("domain");
    if (AFrom < 0 || ATo < AFrom)
        return QStringLiteral("Invalid %1 start site").arg(kind);
    if (ATo >= NoOfSites())
        return QStringLiteral("The %1 cannot end at site %2: the data have %3 sites.")
            .arg(kind)
            .arg(ATo + 1)
            .arg(NoOfSites());
    for (int s = AFrom; s <= ATo; ++s) {
        const TDomainInfo *m = FData.DomainMarks->Items(s);
        if (!MayTake(ARecord, m))
            return QStringLiteral("Site %1 belongs to the %2 \"%3\"; genes and domains cannot "
                                  "overlap. Please choose "
                                  "other sites.")
                .arg(s + 1)
                .arg(m->IsGene ? QStringLiteral("gene") : QStringLiteral("domain"))
                .arg(m->IsGene ? m->GeneName : m->Name);
    }
    return QString();
}

void TGeneDomainList::Mark(const TDomainInfo &ARecord)
{
    if (ARecord.FromSite < 0 || ARecord.ToSite < ARecord.FromSite)
        return;
    // An end beyond the data is cut to the last site, so no mark outside the data is touched.
    const int last = std::min(ARecord.ToSite, NoOfSites() - 1);
    for (int s = ARecord.FromSite; s <= last; ++s) {
        const TDomainInfo *m = FData.DomainMarks->Items(s);
        // A gene never takes the sites of its domains or of other records.
        if (!m || m == &ARecord || (ARecord.IsDomain() && m == ARecord.ParentGene))
            FData.DomainMarks->SetItems(s, const_cast<TDomainInfo *>(&ARecord));
    }
}

void TGeneDomainList::Clear(const TDomainInfo &ARecord)
{
    if (ARecord.FromSite < 0)
        return;
    const int last = std::min(ARecord.ToSite, NoOfSites() - 1);
    // Only marks that point to this very record are released; inside a gene's range the sites of
    // its domains stay marked.
    for (int s = ARecord.FromSite; s <= last; ++s)
        if (FData.DomainMarks->Items(s) == &ARecord)
            FData.DomainMarks->SetItems(s, nullptr);
}

// Starts from the range passed in and widens it over every domain that has sites: 10 to 20 with a
// domain at 5 to 8 gives 5 to 20. AddDomain passes the old range joined with the new domain, so
// the gene only grows; ApplyDomainEdit passes just the edited domain, so the gene can also shrink
// to the span of its domains.
void TGeneDomainList::UpdateGeneExtent(TDomainInfo &AGene, int AFirst, int ALast)
{
    // The old range is saved before it is overwritten, since the marks to release lie in it.
    const int oldFirst = AGene.FromSite;
    const int oldLast = AGene.ToSite;
    AGene.FromSite = AFirst;
    AGene.ToSite = ALast;
    for (const TDomainInfo *d : AGene.Children) {
        if (d->FromSite < 0)
            continue;
        // A negative start means that no range is known yet, as after an edit that took the sites
        // from a domain; the first domain with sites then supplies it.
        if (AGene.FromSite < 0 || d->FromSite < AGene.FromSite)
            AGene.FromSite = d->FromSite;
        if (d->ToSite > AGene.ToSite)
            AGene.ToSite = d->ToSite;
    }
    // The gene keeps the sites of its own that stay inside it; free sites it
    // now spans stay independent, so an edit never takes them unasked.
    if (oldFirst >= 0)
        for (int s = oldFirst; s <= std::min(oldLast, NoOfSites() - 1); ++s)
            if ((s < AGene.FromSite || s > AGene.ToSite) && FData.DomainMarks->Items(s) == &AGene)
                FData.DomainMarks->SetItems(s, nullptr);
    for (const TDomainInfo *d : AGene.Children)
        Mark(*d);
}

void TGeneDomainList::ApplyDomainEdit(TDomainInfo &ARecord, const TDomainInfo &AValues)
{
    // Both ends negative means the record gives up its sites, which needs no check. If just one is
    // negative, CheckSites refuses the range.
    if (AValues.FromSite >= 0 || AValues.ToSite >= 0) {
        const QString refusal = CheckSites(&ARecord, AValues.FromSite, AValues.ToSite);
        if (!refusal.isEmpty())
            throw EVexaError(refusal);
    }
    // Must come before the new range is stored, because Clear walks the old one. When a domain at
    // 10 to 20 is cut to 10 to 15, sites 16 to 20 become independent.
    Clear(ARecord);
    if (ARecord.IsGene)
        RenameGene(ARecord, AValues.GeneName);
    else
        ARecord.Name = AValues.Name;
    ARecord.FromSite = AValues.FromSite;
    ARecord.ToSite = AValues.ToSite;
    ARecord.IsUsed = AValues.IsUsed;
    ARecord.IsCoding = AValues.IsCoding;
    ARecord.CodonStart = AValues.CodonStart;
    if (TDomainInfo *gene = ARecord.ParentGene) {
        Mark(ARecord);
        // Runs after the domain has its new range, which UpdateGeneExtent reads through the gene's
        // Children.
        UpdateGeneExtent(*gene, ARecord.FromSite, ARecord.ToSite);
        if (FData.IsNuc && !gene->Children.empty())
            gene->IsCoding = std::any_of(gene->Children.begin(), gene->Children.end(),
                                         [](const TDomainInfo *d) { return d->IsCoding; });
    } else if (ARecord.IsGene) {
        ARecord.UpdateGeneBounds();
    }
    Mark(ARecord);
    for (const TDomainInfo *d : ARecord.Children)
        Mark(*d);
    CountIndependentSites();
    SetChanged();
}

void TGeneDomainList::ToggleUsed(TDomainInfo &ARecord)
{
    ARecord.IsUsed = !ARecord.IsUsed;
    // The domains take the gene's new state instead of each being flipped, so a mixed gene becomes
    // uniform. Toggling a domain leaves its gene alone.
    for (TDomainInfo *d : ARecord.Children)
        d->IsUsed = ARecord.IsUsed;
    SetChanged();
}

void TGeneDomainList::RenameGene(TDomainInfo &AGene, const QString &AName)
{
    AGene.GeneName = AName;
    AGene.Name = AName;
    // Each domain carries its own copy of the gene name, and Initialize finds the gene by it, so
    // the copies must change together.
    for (TDomainInfo *d : AGene.Children)
        d->GeneName = AName;
    SetChanged();
}

bool TGeneDomainList::NothingSelected() const
{
    // Independent sites in use count as a selection, even when no gene or domain is used.
    if (FData.DomainMarks && FData.DomainMarks->IndependentSitesUsed)
        return false;
    return std::none_of(FList.begin(), FList.end(), [](const TDomainInfo *d) { return d->IsUsed; });
}

// Returns 0 for noncoding, 1 for coding and 2 for a gene marked as coding in which at least one
// domain is not.
int TGeneDomainList::CodingState(const TDomainInfo &ARecord)
{
    if (!ARecord.IsGene || ARecord.Children.empty())
        return ARecord.IsCoding ? 1 : 0;
    if (!ARecord.IsCoding)
        return 0;
    const bool all = std::all_of(ARecord.Children.begin(), ARecord.Children.end(),
                                 [](const TDomainInfo *d) { return d->IsCoding; });
    return all ? 1 : 2;
}

void TGeneDomainList::SetChanged()
{
    if (FData.DomainMarks)
        FData.DomainMarks->IsDirty = true;
}

// A free site offers adding, a gene's own site adds a domain or deletes the gene, and a domain's
// site offers editing or deleting it. Deleting the gene is offered there only if the domain names
// one.
TSitePopupStates SitePopupStates(const TDomainInfo *AMark)
{
    TSitePopupStates s;
    if (!AMark) {
        s.AddGene = s.AddDomain = true;
    } else if (AMark->IsGene) {
        s.DeleteGene = s.AddDomain = true;
    } else {
        s.DeleteGene = !AMark->GeneName.isEmpty();
        s.EditDomain = s.DeleteDomain = true;
    }
    return s;
}

// The number returned with a text names the field at fault: 0 the name, 1 the start, 2 the end.
// Sites count from 1 here, and an end before the start is reported against the start. For a gene
// the sites are judged before the name, for a domain the name first.
TPropertiesCheck CheckPropertiesFields(bool AGene, const QString &AName, const QString &AFrom,
                                       const QString &ATo)
{
    const QString kind = AGene ? QStringLiteral("gene") : QStringLiteral("domain");
    bool fromOk = false, toOk = false;
    const int from = AFrom.trimmed().toInt(&fromOk);
    const int to = ATo.trimmed().toInt(&toOk);
    if (!fromOk)
        return {QStringLiteral("A valid integer is required for the %1 start site").arg(kind), 1};
    if (!toOk)
        return {QStringLiteral("A valid integer is required for the %1 end site").arg(kind), 2};
    const bool sitesOk = from >= 1 && to >= from;
    const bool nameOk = !AName.trimmed().isEmpty();
    if (AGene) {
        if (!sitesOk)
            return {QStringLiteral("Invalid gene start site"), 1};
        if (!nameOk)
            return {QStringLiteral("Gene name is required"), 0};
    } else {
        if (!nameOk)
            return {QStringLiteral("Domain name is required"), 0};
        if (!sitesOk)
            return {QStringLiteral("Invalid domain start site"), 1};
    }
    return {};
}

QString CheckPickedSite(const TD_InputSeqData &AData, const TDomainInfo *AEdited, int ASite,
                        bool APickingStart)
{
    const TAllSiteDomainMark *marks = AData.DomainMarks.get();
    if (!marks || ASite < 0 || ASite >= marks->NoOfSites())
        return QStringLiteral("Please choose a site of the data.");
    const TDomainInfo *m = marks->Items(ASite);
    if (m) {
        // An occupied site passes only if it belongs to the edited record or to that record's
        // gene.
        if (m == AEdited || (AEdited && m == AEdited->ParentGene))
            return QString();
        return QStringLiteral(
            "Selected site is used by another domain.  Please choose another site.");
    }
    if (!AEdited)
        return QString();
    // The pick replaces one end and the other is kept: for a record at 10 to 20, picking 5 as the
    // start tests sites 5 to 20.
    const int first = APickingStart ? ASite : AEdited->FromSite;
    const int last = APickingStart ? AEdited->ToSite : ASite;
    // While the other end is not set there is no range to test, so the free site is accepted.
    if (first < 0 || last < 0)
        return QString();
    // Free sites between the pick and the range join the range; what may not
    // lie in between is a site of another record.
    for (int s = first; s <= last && s < marks->NoOfSites(); ++s) {
        const TDomainInfo *x = marks->Items(s);
        if (x && x != AEdited && x->ParentGene != AEdited && x != AEdited->ParentGene)
            return QStringLiteral("Current site selection leads to a Noncontinuous domain. Please "
                                  "choose another site.");
    }
    return QString();
}

QStringList DiagnosisQueryLines(const QString &AGeneId, int ASite, const QString &AChoice)
{
    QString choice = AChoice;
    // The first ampersand goes before the tests below; otherwise "&All" would not match "All", and
    // "&K (x)" would be cut to the ampersand instead of K.
    const int amp = choice.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        choice.remove(amp, 1);
    if (choice.contains(QLatin1Char('(')))
        choice = choice.left(1);
    const QString head = AGeneId + QLatin1Char(' ') + QString::number(ASite) + QLatin1Char(' ');
    QStringList lines;
    // "All" gives twenty lines, one for each letter of the string; another choice gives one, such
    // as "id 5 K" for gene id, site 5 and K.
    if (choice == QLatin1String("All")) {
        for (const char c : QByteArrayLiteral("ACDEFGHIKLMNPQRSTVWY"))
            lines << head + QLatin1Char(c);
    } else {
        lines << head + choice;
    }
    return lines;
}

QString WriteDiagnosisQueryFile(const QString &AFolder, const QString &AAlignmentId, int ASite,
                                const QStringList &ALines)
{
    // The id comes from the database service: only its plain characters make
    // up the name, so no id can lead the file out of the folder.
    QString id = AAlignmentId;
    for (QChar &c : id)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') &&
            c != QLatin1Char('-') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    const QByteArray bytes = (ALines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    const QDir dir(AFolder);
    // The number rises until CreateFileWith succeeds: id "AB:1" at site 5 gives
    // "AB_1_5_1_result.xml" first, then "AB_1_5_2_result.xml".
    for (int k = 1;; ++k) {
        const QString name =
            dir.filePath(id + QLatin1Char('_') + QString::number(ASite) + QLatin1Char('_') +
                         QString::number(k) + QStringLiteral("_result.xml"));
        if (CreateFileWith(name, bytes))
            return name;
    }
}
