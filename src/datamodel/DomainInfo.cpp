/*
 * Keeps the genes and domains laid over a sequence of sites, together with a one-character label
 * per site, and answers which sites are in use. One type is a single record with its site range,
 * the second owns the records, and the third holds, for each site, a plain pointer to a record
 * plus the label. The marks don't own what they point to, so the owning list must keep a record
 * alive while sites refer to it. Sites must be sized before any can be marked or labelled. Reading
 * a session puts the records into the owning list first and then points the sites at them.
 */
#include "datamodel/DomainInfo.h"

#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

#include <algorithm>

namespace {

// Limit of 1,048,576 handed to the string reads below, so that a damaged length isn't taken at
// face value.
constexpr std::int32_t MaxSessionText = 1 << 20;

[[noreturn]] void RaiseLabelIndexError(QChar ALabel)
{
    throw EVexaError(
        QStringLiteral("List index out of bounds: the label %1 is not in use").arg(ALabel));
}

} // namespace

// ---- TDomainInfo ----

void TDomainInfo::Assign(const TDomainInfo &ASource)
{
    // Copies the record's own values only; Children and ParentGene keep the links of the target.
    Name = ASource.Name;
    GeneName = ASource.GeneName;
    IsGene = ASource.IsGene;
    IsCoding = ASource.IsCoding;
    CodonStart = ASource.CodonStart;
    FromSite = ASource.FromSite;
    ToSite = ASource.ToSite;
    IsUsed = ASource.IsUsed;
}

// Both ends are inclusive, so sites 5 to 7 count as 3. An end of -1 means unset and makes the
// whole result -1.
int TDomainInfo::NoOfSites() const
{
    if (FromSite == -1 || ToSite == -1)
        return -1;
    return ToSite - FromSite + 1;
}

// CodonStart is the offset from FromSite of the first site that opens a codon. With FromSite 10
// and CodonStart 2, site 10 gives 0 - 2 = -2, raised to 1, a second position; site 11 gives a
// third and site 12 a first. Expects ASite not to lie before FromSite.
TSiteAttrMask TDomainInfo::GetSiteCodonPosition(int ASite) const
{
    if (!IsCoding)
        return AttrBit(saNonCoding);
    int r = ((ASite - FromSite) % 3) - CodonStart;
    if (r < 0)
        r += 3;
    switch (r) {
    case 0:
        return AttrBit(saFirstPos);
    case 1:
        return AttrBit(saSecondPos);
    default:
        return AttrBit(saThirdPos);
    }
}

void TDomainInfo::UpdateGeneBounds()
{
    if (!IsGene)
        return;
    // The range is only ever widened: moving or removing a child doesn't shrink the gene again.
    for (const TDomainInfo *d : Children) {
        if (d->FromSite < FromSite)
            FromSite = d->FromSite;
        if (d->ToSite > ToSite)
            ToSite = d->ToSite;
    }
}

// Returns 0 for used, 1 for unused and 2 for a gene whose domains are partly used. With no child
// used the answer is 1 whatever the gene's own flag says; with all of them used, that flag
// decides.
int TDomainInfo::GetUsedState() const
{
    if (!IsGene || Children.empty())
        return IsUsed ? 0 : 1;
    const auto used = std::count_if(Children.begin(), Children.end(),
                                    [](const TDomainInfo *d) { return d->IsUsed; });
    if (used == 0)
        return 1;
    if (used == std::ptrdiff_t(Children.size()))
        return IsUsed ? 0 : 1;
    return 2;
}

bool TDomainInfo::HasDomain(const TDomainInfo *ADomain) const
{
    return std::find(Children.begin(), Children.end(), ADomain) != Children.end();
}

// Compares by pointer through the parent's list, so a domain listed in its gene also counts as a
// sibling of itself.
bool TDomainInfo::IsSiblingOf(const TDomainInfo *ADomain) const
{
    return ParentGene && ParentGene->HasDomain(ADomain);
}

// The order and width of these fields must match ReadFromSessionFile. Links to the parent gene and
// children aren't stored.
void TDomainInfo::WriteToSessionFile(TSessionWriter &AStream) const
{
    AStream.WriteString(Name.toUtf8());
    AStream.WriteString(GeneName.toUtf8());
    AStream.WriteBool(IsGene);
    AStream.WriteBool(IsCoding);
    AStream.WriteInt32(CodonStart);
    AStream.WriteInt32(FromSite);
    AStream.WriteInt32(ToSite);
    AStream.WriteBool(IsUsed);
}

std::unique_ptr<TDomainInfo> TDomainInfo::ReadFromSessionFile(TSessionReader &AStream)
{
    auto d = std::make_unique<TDomainInfo>();
    d->Name = QString::fromUtf8(AStream.ReadString("a gene or domain name", MaxSessionText));
    d->GeneName = QString::fromUtf8(AStream.ReadString("a gene name", MaxSessionText));
    d->IsGene = AStream.ReadBool("a gene or domain");
    d->IsCoding = AStream.ReadBool("a gene or domain");
    d->CodonStart = AStream.ReadInt32("a gene or domain");
    d->FromSite = AStream.ReadInt32("a gene or domain");
    d->ToSite = AStream.ReadInt32("a gene or domain");
    d->IsUsed = AStream.ReadBool("a gene or domain");
    // -1 passes as an unset end, and the order of the ends is checked only when both are set.
    if (d->CodonStart < 0 || d->CodonStart > 2 || d->FromSite < -1 || d->ToSite < -1 ||
        (d->FromSite >= 0 && d->ToSite >= 0 && d->ToSite < d->FromSite))
        throw EVexaError(
            QStringLiteral(
                "The data session file is damaged: the gene or domain \"%1\" has invalid sites.")
                .arg(d->Name));
    return d;
}

// Compares exactly the fields that a session stores, which lets the reader recognise a record that
// was written more than once.
bool TDomainInfo::SameRecord(const TDomainInfo &AOther) const
{
    return Name == AOther.Name && GeneName == AOther.GeneName && IsGene == AOther.IsGene &&
           IsCoding == AOther.IsCoding && CodonStart == AOther.CodonStart &&
           FromSite == AOther.FromSite && ToSite == AOther.ToSite && IsUsed == AOther.IsUsed;
}

// ---- TAllDomainInfo ----

TDomainInfo *TAllDomainInfo::Items(int AIndex) const
{
    if (AIndex < 0 || AIndex >= NoOfDomains())
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return FItems[static_cast<std::size_t>(AIndex)].get();
}

void TAllDomainInfo::SetItems(int AIndex, std::unique_ptr<TDomainInfo> ADomain)
{
    // Called only for its bounds check, which throws before the slot is touched. The assignment
    // then destroys the former record, so pointers to it become stale.
    Items(AIndex);
    FItems[static_cast<std::size_t>(AIndex)] = std::move(ADomain);
}

// The returned pointer stays valid as the list grows, because only the owning pointers move, not
// the record.
TDomainInfo *TAllDomainInfo::Add(std::unique_ptr<TDomainInfo> ADomain)
{
    FItems.push_back(std::move(ADomain));
    return FItems.back().get();
}

// Hands ownership to the caller, or returns null if the record isn't in the list. Sites marked
// with it aren't cleared here.
std::unique_ptr<TDomainInfo> TAllDomainInfo::Remove(TDomainInfo *ADomain)
{
    auto it = std::find_if(FItems.begin(), FItems.end(),
                           [ADomain](const auto &d) { return d.get() == ADomain; });
    if (it == FItems.end())
        return nullptr;
    auto taken = std::move(*it);
    FItems.erase(it);
    return taken;
}

// ---- TAllSiteDomainMark ----

void TAllSiteDomainMark::SetNoOfSites(int n)
{
    // Sizing is accepted only while there are no sites yet; a second call after a positive size is
    // an error.
    if (FNoOfSites > 0 || n < 0)
        RaiseErrorMessage(-1, QStringLiteral("TAllSiteDomainMark"), true);
    FDomains.assign(static_cast<std::size_t>(n), nullptr);
    FLabels.assign(static_cast<std::size_t>(n), ' ');
    FLabelList.clear();
    FNoOfSites = n;
}

QChar TAllSiteDomainMark::SiteLabel(int ASite) const
{
    const char c = FLabels[static_cast<std::size_t>(ASite)];
    return c == ' ' ? QChar('_') : QChar::fromLatin1(c);
}

// The labelled count changes only when a site goes between blank and labelled: replacing A by B
// leaves it alone but lists B if it is new. New labels start as used, and a label stays listed
// even when its last site is cleared.
void TAllSiteDomainMark::SetSiteLabel(int ASite, QChar ALabel)
{
    const char ch = ALabel.toLatin1();
    char &current = FLabels[static_cast<std::size_t>(ASite)];
    if (current == ch)
        return;
    if (ch == ' ') {
        if (current != ' ')
            --FNoOfLabelledSites;
    } else {
        if (IndexOfLabel(ALabel) < 0)
            FLabelList.push_back({ch, true});
        if (current == ' ')
            ++FNoOfLabelledSites;
    }
    current = ch;
}

bool TAllSiteDomainMark::HasCodingDomain() const
{
    return std::any_of(FDomains.begin(), FDomains.end(),
                       [](const TDomainInfo *d) { return d && d->IsCoding; });
}

bool TAllSiteDomainMark::IsSiteIncluded(int ASite) const
{
    if (ASite < 0 || ASite >= FNoOfSites)
        return false;
    const TDomainInfo *d = FDomains[static_cast<std::size_t>(ASite)];
    // A site outside every domain follows the common switch for independent sites.
    return d ? d->IsUsed : IndependentSitesUsed;
}

bool TAllSiteDomainMark::IsLabelledSiteIncluded(int ASite, bool AWithLabels) const
{
    const bool b = IsSiteIncluded(ASite);
    if (!b || !AWithLabels)
        return b;
    const char c = FLabels[static_cast<std::size_t>(ASite)];
    // The blank test must come first, since IsLabelUsed throws for a character that isn't in the
    // label list.
    return c != ' ' && IsLabelUsed(QChar::fromLatin1(c));
}

bool TAllSiteDomainMark::IsUnlabelledSiteIncluded(int ASite) const
{
    return IsSiteIncluded(ASite) && FLabels[static_cast<std::size_t>(ASite)] == ' ';
}

QChar TAllSiteDomainMark::LabelAt(int AIndex) const
{
    if (AIndex < 0 || AIndex >= NoOfLabels())
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return QChar::fromLatin1(FLabelList[static_cast<std::size_t>(AIndex)].Label);
}

int TAllSiteDomainMark::IndexOfLabel(QChar ALabel) const
{
    const char ch = ALabel.toLatin1();
    for (std::size_t i = 0; i < FLabelList.size(); ++i)
        if (FLabelList[i].Label == ch)
            return int(i);
    return -1;
}

int TAllSiteDomainMark::CheckedLabelIndex(QChar ALabel) const
{
    const int i = IndexOfLabel(ALabel);
    if (i < 0)
        RaiseLabelIndexError(ALabel);
    return i;
}

bool TAllSiteDomainMark::IsLabelUsed(QChar ALabel) const
{
    return FLabelList[static_cast<std::size_t>(CheckedLabelIndex(ALabel))].Used;
}

void TAllSiteDomainMark::SetLabelUsed(QChar ALabel, bool AUsed)
{
    FLabelList[static_cast<std::size_t>(CheckedLabelIndex(ALabel))].Used = AUsed;
}

// Replaces the whole selection: a null list leaves every label unused. Only the first character of
// each string counts, and one that isn't listed throws after the old selection is already cleared.
void TAllSiteDomainMark::SetUsedLabels(const QStringList *AList)
{
    for (auto &e : FLabelList)
        e.Used = false;
    if (!AList)
        return;
    for (const QString &s : *AList)
        if (!s.isEmpty())
            SetLabelUsed(s[0], true);
}

// Counts runs of neighbouring sites with the same record, not distinct records: sites marked A A B
// A give 3.
int TAllSiteDomainMark::NoOfDomains() const
{
    int runs = 0;
    for (std::size_t i = 0; i < FDomains.size(); ++i)
        if (FDomains[i] && (i == 0 || FDomains[i] != FDomains[i - 1]))
            ++runs;
    return runs;
}

// Joins the labels with commas, quoting those that would confuse the reader: a blank or comma is
// wrapped in quotes, and a quote becomes four quotes.
QByteArray TAllSiteDomainMark::LabelCommaText() const
{
    QByteArray text;
    for (std::size_t i = 0; i < FLabelList.size(); ++i) {
        if (i > 0)
            text += ',';
        const char c = FLabelList[i].Label;
        if (c == ' ' || c == ',')
            text += QByteArray("\"") + c + '"';
        else if (c == '"')
            text += "\"\"\"\"";
        else
            text += c;
    }
    return text;
}

void TAllSiteDomainMark::WriteToSessionFile(TSessionWriter &AStream) const
{
    AStream.WriteInt32(NoOfDomains());
    // The condition must stay the same as in NoOfDomains, or the count written above won't match
    // the records. A domain split into two runs is written twice, and the reader merges the
    // copies.
    for (std::size_t i = 0; i < FDomains.size(); ++i)
        if (FDomains[i] && (i == 0 || FDomains[i] != FDomains[i - 1]))
            FDomains[i]->WriteToSessionFile(AStream);
    AStream.WriteInt32(FNoOfSites);
    AStream.WriteBytes(QByteArray(FLabels.data(), qsizetype(FLabels.size())));
    AStream.WriteBool(IsDirty);
    AStream.WriteBool(IndependentSitesUsed);
    AStream.WriteInt32(FNoOfLabelledSites);
    AStream.WriteString(LabelCommaText());
}

void TAllSiteDomainMark::ReadFromSessionFile(TSessionReader &AStream, TAllDomainInfo &ADomains)
{
    // The smallest record: two empty names, 3 Booleans and 3 integers.
    constexpr qint64 MinRecordBytes = 4 + 4 + 3 + 12;
    const std::int32_t runs = AStream.ReadInt32("the number of genes and domains");
    // The product is 64-bit, so a huge count can't overflow. At 23 bytes per record, 100 remaining
    // bytes allow at most 4 records.
    if (runs < 0 || runs * MinRecordBytes > AStream.Remaining())
        throw EVexaError(
            QStringLiteral("The data session file is damaged: it holds %1 genes and domains.")
                .arg(runs));
    std::vector<TDomainInfo *> read;
    for (int r = 0; r < runs; ++r) {
        auto d = TDomainInfo::ReadFromSessionFile(AStream);
        // Repeated records collapse into the first one, and the extra copy is freed at the end of
        // the pass. Records already added stay in ADomains if a later check throws.
        auto same = std::find_if(read.begin(), read.end(),
                                 [&](const TDomainInfo *x) { return x->SameRecord(*d); });
        if (same == read.end())
            read.push_back(ADomains.Add(std::move(d)));
    }
    const std::int32_t sites = AStream.ReadInt32("the number of sites");
    // Each site has one label byte, so the bytes left bound the count before anything is
    // allocated.
    if (sites < 0 || sites > AStream.Remaining())
        throw EVexaError(
            QStringLiteral("The data session file is damaged: it holds %1 site labels.")
                .arg(sites));
    SetNoOfSites(sites);
    const QByteArray labels = AStream.ReadBytes(sites, "the site labels");
    // Must run before the marking loop, which indexes FDomains without a check of its own.
    for (TDomainInfo *d : read)
        if (d->FromSite < 0 || d->ToSite >= sites)
            throw EVexaError(QStringLiteral("The data session file is damaged: the gene or domain "
                                            "\"%1\" lies outside the sites.")
                                 .arg(d->Name));
    // A gene's range spans its domains: the domains are marked after it, so
    // that they keep their own sites.
    for (const bool genes : {true, false})
        for (TDomainInfo *d : read)
            if (d->IsGene == genes)
                for (int s = d->FromSite; s <= d->ToSite; ++s)
                    FDomains[static_cast<std::size_t>(s)] = d;
    IsDirty = AStream.ReadBool("the site labels");
    IndependentSitesUsed = AStream.ReadBool("the site labels");
    AStream.ReadInt32("the number of labelled sites"); // recounted below from the labels themselves
    // Setting the labels one by one rebuilds both the count and a label list in site order. Zero
    // bytes are taken as blanks.
    for (int s = 0; s < sites; ++s)
        SetSiteLabel(s, QChar::fromLatin1(labels[s] == '\0' ? ' ' : labels[s]));
    // The label list keeps the written order of first use.
    const QByteArray text = AStream.ReadString("the label list", MaxSessionText);
    // Every entry read here becomes used, as the stream holds no flags for single labels.
    std::vector<TLabelEntry> ordered;
    for (int i = 0; i < text.size();) {
        char c;
        if (text[i] == '"') {
            // The four-quote form must be tested before the three-character one, which would also
            // match it but leave a stray quote behind.
            if (i + 3 < text.size() && text[i + 1] == '"' && text[i + 2] == '"' &&
                text[i + 3] == '"') {
                c = '"';
                i += 4;
            } else if (i + 2 < text.size() && text[i + 2] == '"') {
                c = text[i + 1];
                i += 3;
            } else {
                throw EVexaError(QStringLiteral(
                    "The data session file is damaged: the label list cannot be read."));
            }
        } else {
            c = text[i++];
        }
        if (i < text.size() && text[i] == ',')
            ++i;
        // A repeated label keeps its first place.
        if (std::none_of(ordered.begin(), ordered.end(),
                         [c](const TLabelEntry &e) { return e.Label == c; }))
            ordered.push_back({c, true});
    }
    // Labels found on sites but absent from the text are appended, so that looking up any site's
    // label still succeeds.
    for (const TLabelEntry &e : FLabelList)
        if (std::none_of(ordered.begin(), ordered.end(),
                         [&e](const TLabelEntry &x) { return x.Label == e.Label; }))
            ordered.push_back(e);
    FLabelList = ordered;
}
