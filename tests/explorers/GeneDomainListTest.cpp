// The order, counts and checks of the genes/domains organizer, apart from its window.
#include "explorers/GeneDomainList.h"

#include "../datamodel/SeqDataBuilder.h"
#include "datamodel/SiteAttributes.h"
#include "foundation/ErrorMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Twelve sites: D1 and D3 of gene G1 around D2 of gene G2; sites 9..11 independent.
std::unique_ptr<TD_InputSeqData>
ThreeDomains(TSeqDataBuilder::TKind AKind = TSeqDataBuilder::Nucleotide)
{
    // Site numbers count from 0 and both ends belong to the domain, so 0 to 2 covers three sites.
    // G1 deliberately has a foreign domain between its two own ones.
    return TSeqDataBuilder(AKind)
        .Taxon(QStringLiteral("a"), "ACGTACGTACGT")
        .Taxon(QStringLiteral("b"), "ACGAACGAACGA")
        .Domain(QStringLiteral("D1"), 0, 2, false, 0, QStringLiteral("G1"))
        .Domain(QStringLiteral("D2"), 3, 5, false, 0, QStringLiteral("G2"))
        .Domain(QStringLiteral("D3"), 6, 8, false, 0, QStringLiteral("G1"))
        .Build();
}

// The list as the organizer orders it. A gene is named by GeneName and a domain by Name, because a
// domain's GeneName is only the gene it belongs to.
QStringList Names(const TGeneDomainList &AList)
{
    QStringList names;
    for (int i = 0; i < AList.Count(); ++i)
        names << (AList.Items(i)->IsGene ? AList.Items(i)->GeneName : AList.Items(i)->Name);
    return names;
}

// Which record (by its list name, "-" for none) marks each site.
QString MarksText(const TD_InputSeqData &AData)
{
    QStringList marks;
    for (int s = 0; s < AData.DomainMarks->NoOfSites(); ++s) {
        // A null mark is an independent site, owned by no record.
        const TDomainInfo *d = AData.DomainMarks->Items(s);
        marks << (!d ? QStringLiteral("-") : d->IsGene ? d->GeneName : d->Name);
    }
    return marks.join(QLatin1Char(' '));
}

// Returns the first record with exactly this name, or null. Genes and domains are searched
// together, so a test must not give a gene and a domain the same name.
TDomainInfo *Find(const TGeneDomainList &AList, const QString &AName)
{
    for (int i = 0; i < AList.Count(); ++i)
        if ((AList.Items(i)->IsGene ? AList.Items(i)->GeneName : AList.Items(i)->Name) == AName)
            return AList.Items(i);
    return nullptr;
}

// Copies the whole record and changes only its two ends, since ApplyDomainEdit takes a full set of
// values. The listed record itself stays unchanged until the edit is accepted.
TDomainInfo Values(const TDomainInfo &ARecord, int AFrom, int ATo)
{
    TDomainInfo v;
    v.Assign(ARecord);
    v.FromSite = AFrom;
    v.ToSite = ATo;
    return v;
}

} // namespace

TEST(GeneDomainList, GenesComeBeforeTheirDomainsInFileOrder)
{
    auto data = ThreeDomains();
    TGeneDomainList list(*data);
    list.Initialize();
    // D3 comes third in the file but moves up beside D1, under their common gene; G2 follows with
    // its own domain.
    EXPECT_EQ(Names(list), (QStringList{"G1", "D1", "D3", "G2", "D2"}));
    const TDomainInfo *g1 = Find(list, "G1");
    ASSERT_NE(g1, nullptr);
    // The gene reaches from the start of D1 to the end of D3, 0 to 8, although sites 3 to 5 in
    // between belong to G2's domain.
    EXPECT_EQ(g1->FromSite, 0);
    EXPECT_EQ(g1->ToSite, 8);
    EXPECT_EQ(g1->Children.size(), 2u);
    EXPECT_EQ(Find(list, "D3")->ParentGene, g1);
    // Twelve sites less three domains of three sites each.
    EXPECT_EQ(list.IndependentSiteCount(), 3);
    // The genes are the data set's records too, and the marks are untouched.
    EXPECT_EQ(data->AllDomainInfo->NoOfDomains(), 5);
    EXPECT_EQ(MarksText(*data), "D1 D1 D1 D2 D2 D2 D3 D3 D3 - - -");
    list.Initialize();
    EXPECT_EQ(list.Count(), 5) << "a second Initialize takes nothing over again";
}

TEST(GeneDomainList, NextNamesTakeTheSmallestFreeNumber)
{
    auto data = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                    .Taxon(QStringLiteral("a"), "ACGTACGTAC")
                    .Domain(QStringLiteral("Domain-2"), 0, 1, false, 0, QStringLiteral("Gene-1"))
                    .Domain(QStringLiteral("domain-1"), 2, 3, false, 0, QStringLiteral("GENE-3"))
                    .Build();
    TGeneDomainList list(*data);
    list.Initialize();
    // Case does not matter: "Gene-1" and "GENE-3" take 1 and 3 and leave 2 as the smallest free
    // number. For domains, "Domain-2" and "domain-1" take 1 and 2, so 3 is next.
    EXPECT_EQ(list.NextGeneName(), "Gene-2");
    EXPECT_EQ(list.NextDomainName(), "Domain-3");
}

TEST(GeneDomainList, SitesThatOverlapOrLieOutsideAreRefusedAndChangeNothing)
{
    auto data = ThreeDomains();
    TGeneDomainList list(*data);
    list.Initialize();
    TDomainInfo *d1 = Find(list, "D1");
    TDomainInfo *d2 = Find(list, "D2");
    TDomainInfo *g1 = Find(list, "G1");
    // From and To count from 0 while the messages count from 1: ending at 3 is refused over "Site
    // 4", and ending at 12 is reported as site 13. G1 from 0 to 8 is refused as well, although
    // Initialize gave it that span, because D2 lies inside it.
    struct TCase
    {
        const char *Why;
        TDomainInfo *Record;
        int From, To;
        const char *Refusal; // empty: accepted
    } cases[] = {
        {"into a domain of another gene", d1, 0, 3, "Site 4 belongs to the domain \"D2\""},
        {"into a sibling domain", Find(list, "D3"), 5, 8, "Site 6 belongs to the domain \"D2\""},
        {"beyond the last site", d2, 9, 12, "cannot end at site 13: the data have 12 sites"},
        {"before the first site", d2, -1, 3, "Invalid domain start site"},
        {"end before start", d2, 5, 4, "Invalid domain start site"},
        {"into independent sites", d1, 0, 2, ""},
        {"a lone domain up to the last site", d2, 9, 11, ""},
        {"a gene over its own domains", g1, 0, 8, "Site 4 belongs to the domain \"D2\""},
        {"a gene's own domains only", g1, 0, 2, ""},
    };
    const QString before = MarksText(*data);
    for (const TCase &c : cases) {
        const QString refusal = list.CheckSites(c.Record, c.From, c.To);
        // Accepted cases are only checked and never applied, so every case starts from the same
        // three domains.
        if (!*c.Refusal) {
            EXPECT_TRUE(refusal.isEmpty()) << c.Why << ": " << refusal.toStdString();
            continue;
        }
        EXPECT_TRUE(refusal.contains(QLatin1String(c.Refusal)))
            << c.Why << ": " << refusal.toStdString();
        // The edit must repeat the check itself and throw the same text, so a caller that skipped
        // CheckSites cannot store overlapping sites.
        try {
            list.ApplyDomainEdit(*c.Record, Values(*c.Record, c.From, c.To));
            ADD_FAILURE() << c.Why << ": the edit was stored";
        } catch (const EVexaError &e) {
            EXPECT_EQ(e.message(), refusal) << c.Why;
        }
        // A refusal has to come before the first change: neither the marks nor the dirty flag may
        // differ afterwards.
        EXPECT_EQ(MarksText(*data), before) << c.Why;
        EXPECT_FALSE(data->DomainMarks->IsDirty) << c.Why;
    }
    EXPECT_EQ(d1->ToSite, 2);
    EXPECT_EQ(d2->FromSite, 3);
}

TEST(GeneDomainList, EditingADomainWidensItsGeneAndCountsTheSites)
{
    auto data = ThreeDomains();
    TGeneDomainList list(*data);
    list.Initialize();
    TDomainInfo *d3 = Find(list, "D3");
    TDomainInfo *g1 = Find(list, "G1");
    // D3 grows from 6..8 to 6..10 and takes sites 9 and 10, which leaves only site 11 independent.
    // The gene's end follows to 10.
    list.ApplyDomainEdit(*d3, Values(*d3, 6, 10));
    EXPECT_EQ(g1->ToSite, 10);
    EXPECT_EQ(MarksText(*data), "D1 D1 D1 D2 D2 D2 D3 D3 D3 D3 D3 -");
    EXPECT_EQ(list.IndependentSiteCount(), 1);
    EXPECT_TRUE(data->DomainMarks->IsDirty);
    // Shrinking it frees its sites, and the gene shrinks with it.
    list.ApplyDomainEdit(*d3, Values(*d3, 6, 7));
    EXPECT_EQ(g1->ToSite, 7);
    EXPECT_EQ(MarksText(*data), "D1 D1 D1 D2 D2 D2 D3 D3 - - - -");
    // Ending at 7 releases sites 8, 9 and 10, which join site 11.
    EXPECT_EQ(list.IndependentSiteCount(), 4);
}

TEST(GeneDomainList, DeletingFreesTheRecordsAndTheirSites)
{
    auto data = ThreeDomains();
    TGeneDomainList list(*data);
    list.Initialize();
    // D3 is never deleted by name here; it goes together with its gene. The current-domain pointer
    // must then be cleared, or it would point to a freed record.
    data->CurDomain = Find(list, "D3");
    // A domain first, then its gene: each record goes exactly once.
    list.Delete(Find(list, "D1"));
    EXPECT_EQ(Names(list), (QStringList{"G1", "D3", "G2", "D2"}));
    EXPECT_EQ(Find(list, "G1")->Children.size(), 1u);
    // The three sites of D1 join the three that were already independent.
    EXPECT_EQ(list.IndependentSiteCount(), 6);
    // Deleting a gene takes its remaining domains too, so D3 and its three sites go and nine sites
    // are independent.
    list.Delete(Find(list, "G1"));
    EXPECT_EQ(Names(list), (QStringList{"G2", "D2"}));
    EXPECT_EQ(MarksText(*data), "- - - D2 D2 D2 - - - - - -");
    EXPECT_EQ(list.IndependentSiteCount(), 9);
    EXPECT_EQ(data->AllDomainInfo->NoOfDomains(), 2);
    EXPECT_EQ(data->CurDomain, nullptr);
}

TEST(GeneDomainList, AddedRecordsGoWhereTheOrganizerShowsThem)
{
    auto data = ThreeDomains();
    TGeneDomainList list(*data);
    list.Initialize();
    TDomainInfo *g1 = Find(list, "G1");
    // The new record is held by the caller and is not yet in the list. Its end site is set first,
    // because AddDomain takes it over and marks its sites as they then stand.
    auto inGene = list.NewDomain(g1, 9);
    inGene->ToSite = 10;
    EXPECT_EQ(inGene->Name, "Domain-1");
    list.AddDomain(std::move(inGene));
    EXPECT_EQ(Names(list), (QStringList{"G1", "D1", "D3", "Domain-1", "G2", "D2"}));
    EXPECT_EQ(g1->ToSite, 10);
    EXPECT_EQ(list.IndependentSiteCount(), 1);
    // A gene inserted at a domain of a gene goes above that gene.
    list.InsertDomain(list.NewGene(), list.InsertionIndex(4 + 1));
    EXPECT_EQ(Names(list), (QStringList{"G1", "D1", "D3", "Domain-1", "Gene-1", "G2", "D2"}));
    // A domain whose gene is not listed is refused.
    TDomainInfo stray;
    stray.IsGene = true;
    // The gene exists as an object but was never added to the list, so the domain has no place to
    // go.
    auto orphan = list.NewDomain(&stray, 11);
    EXPECT_THROW(list.AddDomain(std::move(orphan)), EVexaError);
    // The refused record leaves no trace: still seven entries, and site 11 has no mark.
    EXPECT_EQ(list.Count(), 7);
    EXPECT_EQ(data->DomainMarks->Items(11), nullptr);
}

TEST(GeneDomainList, CodonPositionsFollowAnEditedCodingDomain)
{
    // Sites 2..9 coding, codon start at their first site: first positions at
    // 2 5 8, second at 3 6 9, third at 4 7; whole codons 2-4 and 5-7. Codon
    // start at the second site: first at 3 6 9, second at 4 7, third at 2 5 8;
    // whole codons 3-5 and 6-8.
    auto data = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                    .Taxon(QStringLiteral("a"), "AAATGAAACCCG")
                    .Taxon(QStringLiteral("b"), "AAATGAAACCTG")
                    .Build();
    TGeneDomainList list(*data);
    list.Initialize();
    EXPECT_EQ(list.IndependentSiteCount(), 12);
    // A null gene makes a domain that stands alone.
    auto domain = list.NewDomain(nullptr, 2);
    domain->ToSite = 9;
    domain->IsCoding = true;
    // The list takes the record over, so the returned pointer is the only handle the test keeps
    // for later edits.
    TDomainInfo *d = list.AddDomain(std::move(domain));
    // The coding attributes are worked out again from the domains here. The call follows every
    // edit, before any count is read.
    data->UpdateCodingFromDomains();
    EXPECT_TRUE(data->IsCoding);
    auto counts = [&] {
        return std::vector<int>{data->CountSitesWithAttribute(saFirstPos),
                                data->CountSitesWithAttribute(saSecondPos),
                                data->CountSitesWithAttribute(saThirdPos),
                                data->CountSitesWithAttribute(saNonCoding), data->NoOfCodons()};
    };
    // Non-coding are sites 0, 1, 10 and 11. Sites 8 and 9 begin a third codon that the domain cuts
    // short, so it is not counted.
    EXPECT_EQ(counts(), (std::vector<int>{3, 3, 2, 4, 2}));
    EXPECT_EQ(list.IndependentSiteCount(), 4);
    TDomainInfo v = Values(*d, 2, 9);
    // CodonStart counts from 0 within the domain, so 1 means its second site, site 3.
    v.CodonStart = 1;
    list.ApplyDomainEdit(*d, v);
    data->UpdateCodingFromDomains();
    EXPECT_EQ(counts(), (std::vector<int>{3, 2, 3, 4, 2}));
    // Coding switched off: the data are no longer coding.
    v.IsCoding = false;
    list.ApplyDomainEdit(*d, v);
    data->UpdateCodingFromDomains();
    EXPECT_FALSE(data->IsCoding);
    // With coding switched off, the domain's eight sites join the four outside it.
    EXPECT_EQ(data->CountSitesWithAttribute(saNonCoding), 12);
}

TEST(GeneDomainList, UsedSwitchesAndCodingStates)
{
    auto data = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                    .Taxon(QStringLiteral("a"), "ACGTACGTACGT")
                    .Domain(QStringLiteral("D1"), 0, 2, true, 0, QStringLiteral("G1"))
                    .Domain(QStringLiteral("D2"), 3, 5, false, 0, QStringLiteral("G1"))
                    .Domain(QStringLiteral("D3"), 6, 8, false)
                    .Build();
    TGeneDomainList list(*data);
    list.Initialize();
    TDomainInfo *g1 = Find(list, "G1");
    // The state is 0 for no coding, 1 for coding and 2 for a gene whose domains differ.
    EXPECT_EQ(TGeneDomainList::CodingState(*g1), 2) << "a coding gene with a non-coding domain";
    EXPECT_EQ(TGeneDomainList::CodingState(*Find(list, "D1")), 1);
    EXPECT_EQ(TGeneDomainList::CodingState(*Find(list, "D3")), 0);
    // With D1 off and D2 still on, the gene shows the mixed state.
    list.ToggleUsed(*Find(list, "D1"));
    EXPECT_EQ(g1->GetUsedState(), 2);
    // Toggling a gene in the mixed state turns all its domains off, not on.
    list.ToggleUsed(*g1);
    EXPECT_FALSE(Find(list, "D1")->IsUsed);
    EXPECT_FALSE(Find(list, "D2")->IsUsed);
    list.ToggleUsed(*Find(list, "D3"));
    // Every domain is off by now, so the independent sites alone decide: nothing is selected only
    // while they are off as well.
    data->DomainMarks->IndependentSitesUsed = false;
    EXPECT_TRUE(list.NothingSelected());
    data->DomainMarks->IndependentSitesUsed = true;
    EXPECT_FALSE(list.NothingSelected());
    // The new name has to reach the gene's domains too, since each one stores GeneName itself.
    list.RenameGene(*g1, QStringLiteral("psbA"));
    EXPECT_EQ(Find(list, "D2")->GeneName, "psbA");
}

TEST(GeneDomainList, SitePopupStates)
{
    // Plain records without a list are enough: the states depend only on whether there is a mark,
    // whether it is a gene, and whether GeneName is filled.
    TDomainInfo gene;
    gene.IsGene = true;
    TDomainInfo inGene;
    inGene.GeneName = QStringLiteral("G");
    TDomainInfo alone;
    struct TCase
    {
        const char *Why;
        const TDomainInfo *Mark;
        bool AddGene, DeleteGene, EditDomain, AddDomain, DeleteDomain;
    } cases[] = {
        {"independent site", nullptr, true, false, false, true, false},
        {"gene site", &gene, false, true, false, true, false},
        {"domain of a gene", &inGene, false, true, true, false, true},
        {"domain without gene", &alone, false, false, true, false, true},
    };
    // In every case EditDomain and DeleteDomain go together, and AddDomain is their opposite: a
    // site that already has a domain cannot take another. AddGene is offered only where nothing
    // owns the site.
    for (const TCase &c : cases) {
        const TSitePopupStates s = SitePopupStates(c.Mark);
        EXPECT_EQ(
            std::vector<bool>({s.AddGene, s.DeleteGene, s.EditDomain, s.AddDomain, s.DeleteDomain}),
            std::vector<bool>({c.AddGene, c.DeleteGene, c.EditDomain, c.AddDomain, c.DeleteDomain}))
            << c.Why;
    }
}

TEST(GeneDomainList, PropertiesFieldsAreCheckedInOrder)
{
    // Both numbers are read first, then their range is checked, and the name comes last: an empty
    // name with 6 to 5 is reported as a bad start site. Field tells which entry to return to: 0
    // name, 1 start, 2 end, -1 none. Typed sites count from 1, and blanks around a number are
    // accepted.
    struct TCase
    {
        bool Gene;
        const char *Name, *From, *To;
        const char *Message;
        int Field;
    } cases[] = {
        {true, "g", "", "5", "A valid integer is required for the gene start site", 1},
        {true, "g", "1", "x", "A valid integer is required for the gene end site", 2},
        {true, "g", "0", "5", "Invalid gene start site", 1},
        {true, "", "6", "5", "Invalid gene start site", 1},
        {true, " ", "1", "5", "Gene name is required", 0},
        {false, "", "1", "5", "Domain name is required", 0},
        {false, "", "a", "5", "A valid integer is required for the domain start site", 1},
        {false, "d", "0", "5", "Invalid domain start site", 1},
        {false, "d", " 2 ", "2", "", -1},
    };
    for (const TCase &c : cases) {
        const TPropertiesCheck r = CheckPropertiesFields(c.Gene, c.Name, c.From, c.To);
        EXPECT_EQ(r.Message, QLatin1String(c.Message)) << c.Name << "/" << c.From << "/" << c.To;
        EXPECT_EQ(r.Field, c.Field) << c.Message;
    }
}

TEST(GeneDomainList, PickedSites)
{
    auto data = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                    .Taxon(QStringLiteral("a"), "ACGTACGTACGT")
                    .Domain(QStringLiteral("D1"), 2, 3, false, 0, QStringLiteral("G1"))
                    .Domain(QStringLiteral("D2"), 6, 7, false)
                    .Build();
    TGeneDomainList list(*data);
    list.Initialize();
    TDomainInfo *d1 = Find(list, "D1");
    TDomainInfo *g1 = Find(list, "G1");
    // The gene owns site 4 as well.
    g1->ToSite = 4;
    data->DomainMarks->SetItems(4, g1);
    const QString used =
        QStringLiteral("Selected site is used by another domain.  Please choose another site.");
    const QString split = QStringLiteral(
        "Current site selection leads to a Noncontinuous domain. Please choose another site.");
    // Sites 2 and 3 are D1, 4 is the gene's own, 6 and 7 are D2, and the rest are free. Ending D1
    // at 9 would enclose D2, and starting D2 at 1 would enclose D1, so both are refused although
    // the picked sites are free. Start tells which end is being picked.
    struct TCase
    {
        const char *Why;
        const TDomainInfo *Edited;
        int Site;
        bool Start;
        QString Refusal;
    } cases[] = {
        {"a site of its own", d1, 3, false, ""},
        {"a site of its gene", d1, 4, false, ""},
        {"a site of another domain", d1, 6, false, used},
        {"a free site beyond another domain", d1, 9, false, split},
        {"a free site before it", d1, 0, true, ""},
        {"a free start beyond another domain", Find(list, "D2"), 1, true, split},
        {"a gene's end over its domain", g1, 5, false, ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(CheckPickedSite(*data, c.Edited, c.Site, c.Start), c.Refusal) << c.Why;
}

TEST(GeneDomainList, DiagnosisQueries)
{
    const QStringList all = DiagnosisQueryLines(QStringLiteral("BRCA1"), 1, QStringLiteral("All"));
    // One line for each of the twenty amino acids, from A to Y by their one-letter codes.
    ASSERT_EQ(all.size(), 20);
    EXPECT_EQ(all.first(), "BRCA1 1 A");
    EXPECT_EQ(all[1], "BRCA1 1 C");
    EXPECT_EQ(all.last(), "BRCA1 1 Y");
    // The "&" that marks a menu shortcut is dropped, and of the remaining text only the letter
    // goes into the query.
    EXPECT_EQ(DiagnosisQueryLines(QStringLiteral("g"), 17, QStringLiteral("&D (Aspartic Acid)")),
              QStringList{"g 17 D"});
    EXPECT_EQ(DiagnosisQueryLines(QStringLiteral("g"), 3, QStringLiteral("&All")).size(), 20);

    // The files are made new, under the first free name: a file there already
    // and a link planted there (dangling or not) are passed over, and nothing
    // is written through the link.
    QTemporaryDir dir;
    const QString first =
        WriteDiagnosisQueryFile(dir.path(), QStringLiteral("aln7"), 5, {QStringLiteral("g 5 A")});
    // The name is made of the base, the site and the first free number, starting at 1.
    EXPECT_EQ(QFileInfo(first).fileName(), "aln7_5_1_result.xml");
    QFile written(first);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "g 5 A\n");
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    // The link's target does not exist, so an ordinary existence test would follow the link and
    // call the name free. Number 2 must still count as taken, which makes the next file number 3.
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral("aln7_5_2_result.xml"))));
    const QString third = WriteDiagnosisQueryFile(dir.path(), QStringLiteral("aln7"), 5, all);
    EXPECT_EQ(QFileInfo(third).fileName(), "aln7_5_3_result.xml");
    // Had the file been written through the link, its target would exist now.
    EXPECT_FALSE(QFileInfo::exists(victim));
    // Slashes in the base name become underscores, so "../x/y" stays a plain file name inside the
    // given folder.
    EXPECT_EQ(
        QFileInfo(WriteDiagnosisQueryFile(dir.path(), QStringLiteral("../x/y"), 2, all)).fileName(),
        ".._x_y_2_1_result.xml");
}
