/*
 * Tests genes and domains as ranges of sites, the list that owns them, and the per-site marks that
 * point to them and carry labels. A gene's bounds and used state derive from the domains linked to
 * it, and whether a site is included depends on its domain, the setting for independent sites and
 * the labels chosen. The last test sends the marks through a session block, where domains are
 * stored by value and must come back as single shared objects.
 */
#include "datamodel/DomainInfo.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include "ErrorMessageOf.h"

namespace {

// Both bounds are inclusive, so 5 to 9 is 9 - 5 + 1 = 5 sites; a bound of -1 means unset and makes
// the count -1.
std::unique_ptr<TDomainInfo> MakeDomain(const QString &name, int from, int to, bool coding = false,
                                        int codonStart = 0)
{
    auto d = std::make_unique<TDomainInfo>();
    d->Name = name;
    d->FromSite = from;
    d->ToSite = to;
    d->IsCoding = coding;
    d->CodonStart = codonStart;
    return d;
}

} // namespace

TEST(TDomainInfo, CreateAssignAndSiteCount)
{
    TDomainInfo d;
    EXPECT_TRUE(d.Name.isEmpty());
    EXPECT_TRUE(d.IsDomain());
    EXPECT_TRUE(d.IsUsed);
    EXPECT_EQ(d.NoOfSites(), -1);
    // Gene and domain are two views of one setting, so denying the one asserts the other.
    d.SetIsDomain(false);
    EXPECT_TRUE(d.IsGene);
    struct Case
    {
        int from, to, sites;
    } cases[] = {{5, 5, 1}, {5, 9, 5}, {-1, 9, -1}, {5, -1, -1}};
    for (const Case &c : cases) {
        d.FromSite = c.from;
        d.ToSite = c.to;
        EXPECT_EQ(d.NoOfSites(), c.sites);
    }
    TDomainInfo child;
    d.Children.push_back(&child);
    d.Name = "g";
    d.CodonStart = 2;
    TDomainInfo copy;
    // Assign copies the plain fields but not the links, so the copy does not claim children that
    // belong to the source.
    copy.Assign(d);
    EXPECT_EQ(copy.Name, "g");
    EXPECT_EQ(copy.CodonStart, 2);
    EXPECT_TRUE(copy.Children.empty());
}

TEST(TDomainInfo, CodonPositionOfASite)
{
    // Columns: codon start, then the class of sites 10, 11, 12, 13.
    struct Case
    {
        int codonStart;
        TSiteAttr classes[4];
    } cases[] = {
        {0, {saFirstPos, saSecondPos, saThirdPos, saFirstPos}},
        {1, {saThirdPos, saFirstPos, saSecondPos, saThirdPos}},
        {2, {saSecondPos, saThirdPos, saFirstPos, saSecondPos}},
    };
    for (const Case &c : cases) {
        // codonStart is the offset of the first site that begins a codon. With 1, site 11 is a
        // first position, so site 10 before it is the third position of a codon cut off by the
        // start.
        auto d = MakeDomain("d", 10, 30, true, c.codonStart);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d->GetSiteCodonPosition(10 + i), AttrBit(c.classes[i]))
                << c.codonStart << " " << i;
    }
    auto nonCoding = MakeDomain("n", 10, 30);
    for (int s : {10, 11, 12})
        EXPECT_EQ(nonCoding->GetSiteCodonPosition(s), AttrBit(saNonCoding));
}

TEST(TDomainInfo, GeneBoundsUsedStatesAndRelations)
{
    auto gene = MakeDomain("g", 10, 20);
    gene->IsGene = true;
    EXPECT_EQ(gene->GetUsedState(), 0);
    // Without children there is nothing to derive bounds from, so the gene keeps its own 10 to 20.
    gene->UpdateGeneBounds();
    EXPECT_EQ(gene->FromSite, 10);
    auto a = MakeDomain("a", 5, 12);
    auto b = MakeDomain("b", 15, 30);
    // The links run both ways and are set by hand here: the gene needs its children for bounds and
    // state, the domains need their parent and gene name for the relation checks.
    for (TDomainInfo *d : {a.get(), b.get()}) {
        gene->Children.push_back(d);
        d->ParentGene = gene.get();
        d->GeneName = "g";
    }
    gene->UpdateGeneBounds();
    EXPECT_EQ(gene->FromSite, 5);
    EXPECT_EQ(gene->ToSite, 30);
    a->UpdateGeneBounds(); // a domain: nothing
    EXPECT_EQ(a->FromSite, 5);
    EXPECT_TRUE(gene->HasDomain(b.get()));
    EXPECT_TRUE(a->IsSiblingOf(b.get()));
    EXPECT_TRUE(a->IsDomainOfGene(gene.get()));
    EXPECT_FALSE(gene->IsSiblingOf(a.get()));
    // State 0 is fully used, 2 is a used gene with only some of its domains used, and 1 is unused.
    // An unused gene gives 1 even when both domains are used, as in the last row.
    struct Case
    {
        bool geneUsed, aUsed, bUsed;
        int state;
    } cases[] = {{true, true, true, 0},
                 {true, true, false, 2},
                 {true, false, false, 1},
                 {false, true, true, 1}};
    for (const Case &c : cases) {
        gene->IsUsed = c.geneUsed;
        a->IsUsed = c.aUsed;
        b->IsUsed = c.bUsed;
        EXPECT_EQ(gene->GetUsedState(), c.state);
    }
    a->IsUsed = false;
    EXPECT_EQ(a->GetUsedState(), 1);
}

TEST(TAllDomainInfo, OwnsAddsAndHandsBack)
{
    TAllDomainInfo all;
    TDomainInfo *a = all.Add(MakeDomain("a", 0, 1));
    all.Add(MakeDomain("b", 2, 3));
    EXPECT_EQ(all.NoOfDomains(), 2);
    // Remove hands ownership back, so the object lives on in taken; a second Remove no longer
    // finds the pointer and returns null.
    auto taken = all.Remove(a);
    EXPECT_EQ(taken.get(), a);
    EXPECT_EQ(all.NoOfDomains(), 1);
    EXPECT_EQ(all.Items(0)->Name, "b");
    EXPECT_EQ(all.Remove(a), nullptr);
    EXPECT_EQ(ErrorMessageOf([&] { all.Items(1); }), "List index out of bounds (1)");
}

TEST(TAllSiteDomainMark, SizingLabelsAndInclusion)
{
    TAllSiteDomainMark marks;
    EXPECT_FALSE(marks.IsDirty);
    EXPECT_TRUE(marks.IndependentSitesUsed);
    marks.SetNoOfSites(8);
    // The marks can be sized only once; a second call throws and leaves the 8 sites as they were.
    EXPECT_EQ(ErrorMessageOf([&] { marks.SetNoOfSites(9); }), "TAllSiteDomainMark");
    EXPECT_EQ(marks.NoOfSites(), 8);
    EXPECT_EQ(marks.SiteLabel(3), QChar('_'));
    marks.SetSiteLabel(3, 'a');
    marks.SetSiteLabel(3, 'a');
    // Relabelling replaces the site's label, so one site is labelled, but 'a' stays in the list of
    // known labels. Setting a blank later clears the site and still keeps both labels.
    marks.SetSiteLabel(3, 'b');
    EXPECT_EQ(marks.NoOfLabelledSites(), 1);
    EXPECT_EQ(marks.NoOfLabels(), 2);
    EXPECT_EQ(marks.LabelAt(1), QChar('b'));
    marks.SetSiteLabel(3, ' ');
    EXPECT_EQ(marks.NoOfLabelledSites(), 0);
    EXPECT_EQ(marks.NoOfLabels(), 2);
    EXPECT_EQ(marks.IndexOfLabel('z'), -1);
    EXPECT_EQ(ErrorMessageOf([&] { marks.IsLabelUsed('z'); }),
              "List index out of bounds: the label z is not in use");
    EXPECT_EQ(ErrorMessageOf([&] { marks.SetLabelUsed('z', true); }),
              "List index out of bounds: the label z is not in use");

    TDomainInfo gene, domain;
    gene.IsGene = true;
    gene.IsCoding = true;
    for (int s = 0; s < 3; ++s)
        marks.SetItems(s, &gene);
    // Sites 0 to 2 now belong to the gene, 3 to a domain, and 4 to 7 are independent.
    marks.SetItems(3, &domain);
    marks.SetSiteLabel(0, 'a');
    marks.SetSiteLabel(1, 'b');
    EXPECT_TRUE(marks.HasCodingDomain());
    struct Case
    {
        bool geneUsed, independent;
        const char *included;         // sites 0..7, then 8 (beyond the end)
        const char *withLabelsChosen; // labels a chosen, b not
        const char *unlabelled;
    } cases[] = {
        {true, true, "111111110", "100000000", "001111110"},
        {false, true, "000111110", "000000000", "000111110"},
        {true, false, "111100000", "100000000", "001100000"},
    };
    // 'a' is never switched on, so a label starts out as used. Site 0 therefore passes the label
    // check in the first row while site 1, labelled 'b', does not.
    marks.SetLabelUsed('b', false);
    for (const Case &c : cases) {
        gene.IsUsed = c.geneUsed;
        marks.IndependentSitesUsed = c.independent;
        QString inc, lab, unl;
        for (int s = 0; s <= 8; ++s) {
            inc += marks.IsSiteIncluded(s) ? '1' : '0';
            lab += (s < 8 && marks.IsLabelledSiteIncluded(s, true)) ? '1' : '0';
            unl += (s < 8 && marks.IsUnlabelledSiteIncluded(s)) ? '1' : '0';
        }
        EXPECT_EQ(inc, c.included);
        EXPECT_EQ(lab, c.withLabelsChosen);
        EXPECT_EQ(unl, c.unlabelled);
        EXPECT_EQ(marks.IsLabelledSiteIncluded(1, false), marks.IsSiteIncluded(1));
    }
    // The list replaces the whole selection, so 'a' is dropped; "bx" is no single label and is
    // passed over. A null list deselects everything.
    QStringList chosen{"b", "bx"};
    marks.SetUsedLabels(&chosen);
    EXPECT_FALSE(marks.IsLabelUsed('a'));
    EXPECT_TRUE(marks.IsLabelUsed('b'));
    marks.SetUsedLabels(nullptr);
    EXPECT_FALSE(marks.IsLabelUsed('b'));
}

TEST(TAllSiteDomainMark, SessionBlockRoundTripKeepsOneObjectPerDomain)
{
    TAllDomainInfo all;
    TDomainInfo *a = all.Add(MakeDomain("A", 0, 6, true, 1));
    a->GeneName = "gene";
    TAllSiteDomainMark marks;
    marks.SetNoOfSites(8);
    // Sites 3 and 4 are left out, so A covers two separate runs.
    for (int s : {0, 1, 2, 5, 6})
        marks.SetItems(s, a);
    marks.SetSiteLabel(1, 'x');
    marks.SetSiteLabel(2, ',');
    marks.SetSiteLabel(4, '"');
    marks.SetSiteLabel(7, 'x');
    marks.IndependentSitesUsed = false;
    // This counts runs of sites, not distinct objects, which is why one domain gives 2.
    EXPECT_EQ(marks.NoOfDomains(), 2);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TSessionWriter writer(buffer);
    marks.WriteToSessionFile(writer);
    const QByteArray bytes = buffer.data();
    // Two copies of A's record (4+1 + 4+4 + 1+1 + 12 + 1 = 28 bytes each) after the run count.
    EXPECT_EQ(bytes.mid(4, 28), bytes.mid(32, 28));
    // Labels are written as comma-separated text in order of first use, with the comma quoted and
    // the quote doubled inside quotes.
    EXPECT_TRUE(bytes.endsWith("x,\",\",\"\"\"\""));

    buffer.seek(0);
    TSessionReader reader(buffer);
    TAllDomainInfo allBack;
    TAllSiteDomainMark back;
    back.ReadFromSessionFile(reader, allBack);
    EXPECT_EQ(reader.Remaining(), 0);
    // Two equal records were stored, but they must merge into one domain. Its bounds are 0 to 6,
    // so the sites 3 and 4 left out above come back marked as well.
    ASSERT_EQ(allBack.NoOfDomains(), 1);
    const TDomainInfo *b = allBack.Items(0);
    EXPECT_TRUE(b->SameRecord(*a));
    // Sites are rebuilt from the bounds of each record.
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(back.Items(s), s <= 6 ? b : nullptr) << s;
    EXPECT_EQ(back.NoOfLabelledSites(), 4);
    EXPECT_FALSE(back.IndependentSitesUsed);
    ASSERT_EQ(back.NoOfLabels(), 3);
    EXPECT_EQ(back.LabelAt(0), QChar('x'));
    EXPECT_EQ(back.LabelAt(1), QChar(','));
    EXPECT_EQ(back.LabelAt(2), QChar('"'));
    EXPECT_EQ(back.SiteLabel(4), QChar('"'));

    // The cuts fall inside the run count, inside the first record, after both records and inside
    // the label text.
    for (int cut : {3, 30, 70, int(bytes.size()) - 2}) {
        QByteArray part = bytes.left(cut);
        QBuffer b2(&part);
        b2.open(QIODevice::ReadOnly);
        TSessionReader r(b2);
        TAllDomainInfo d2;
        TAllSiteDomainMark m2;
        EXPECT_NE(ErrorMessageOf([&] { m2.ReadFromSessionFile(r, d2); }), "<no error>") << cut;
    }
    // A record whose sites lie outside the data.
    QBuffer bad;
    bad.open(QIODevice::ReadWrite);
    TSessionWriter w(bad);
    // A block written by hand with one run, whose domain claims sites 3 to 99.
    w.WriteInt32(1);
    MakeDomain("far", 3, 99)->WriteToSessionFile(w);
    w.WriteInt32(0);
    bad.seek(0);
    TSessionReader r(bad);
    TAllDomainInfo d3;
    TAllSiteDomainMark m3;
    EXPECT_EQ(
        ErrorMessageOf([&] { m3.ReadFromSessionFile(r, d3); }),
        "The data session file is damaged: the gene or domain \"far\" lies outside the sites.");
}
