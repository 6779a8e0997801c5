/*
 * Checks a sequence data set from its filling, through the site attribute passes, codon
 * translation, display order and searching, to the data check for ML, mostly on tiny alignments
 * whose answers can be worked out by hand. The usual path is to build the data with
 * TSeqDataBuilder, call UpdateSiteAttributes, and compare the attribute bits of single sites and
 * the totals in AttrCounts. DirtyFlags steers the passes, so a test that changes a domain or the
 * highlight directly sets the matching flag before it updates again. View settings sit in a
 * TVS_SeqDataExplorer that is handed to Build and partly written back to, so it is declared before
 * the data set that uses it. Two tests compare with reference tables from other programs, and the
 * last one records the wait windows through the helper classes below.
 */
#include "datamodel/InputSeqData.h"
#include "datamodel/Codons.h"
#include "datamodel/DataSetWait.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/Sequences.h"
#include "foundation/PleaseWait.h"
#include "foundation/ResidueCodes.h"
#include "foundation/RuntimeProgress.h"

#include <gtest/gtest.h>
#include <map>

#include "ErrorMessageOf.h"
#include "ReferenceTable.h"
#include "SeqDataBuilder.h"
#include "WaitTestSupport.h"

namespace {

TSiteAttrMask SetOf(const TD_InputSeqData &d, int site)
{
    // SiteAttrs is one flat byte array with SiteAttrSetBytes bytes per site, so the set of site 2
    // starts at byte 2 * SiteAttrSetBytes. The cast makes the product a size_t rather than an int.
    // There is no range check: the site must exist in the filled array.
    return LoadAttrSet(d.SiteAttrs.data() + std::size_t(site) * SiteAttrSetBytes);
}

TSiteAttrMask Members(std::initializer_list<int> members)
{
    // An empty list gives 0, the set without members. Because tests compare whole masks with this
    // result, an unexpected extra member fails them just as a lacking one does.
    TSiteAttrMask m = 0;
    for (int k : members)
        m |= AttrBit(k);
    return m;
}

// One column of characters (one per taxon) as a one-site data set.
std::unique_ptr<TD_InputSeqData> OneSite(TSeqDataBuilder::TKind kind, const QByteArray &column,
                                         const QByteArray &used = QByteArray())
{
    // The column "AAG" becomes the taxa t0, t1 and t2 with one site each. An empty used string
    // means that all taxa are used; otherwise it needs one character per taxon, because used[i] is
    // read for every row.
    TSeqDataBuilder b(kind);
    for (int i = 0; i < column.size(); ++i)
        b.Taxon(QStringLiteral("t%1").arg(i), column.mid(i, 1), QString(),
                used.isEmpty() || used[i] == '1');
    return b.Build();
}

// These masks cut one family of members out of a site's set. They depend on the order of the
// attribute enum: the gap and missing members that the tables below expect must lie between the
// two ends named here.
constexpr TSiteAttrMask NucVariabilityMembers = AttrRange(saNucConserved, saNucSingleton);
constexpr TSiteAttrMask AminoVariabilityMembers = AttrRange(saAminoConserved, saAminoMissing);

// Records the wait windows the passes open.
struct TWaitLog
{
    // What one view was told. It holds copies, so the tests can read it after the pass is over.
    struct TWindow
    {
        QString Caption, Action;
        std::vector<int> Percents; // when shown and when hidden
        bool Hidden = false;
    };
    // In order of creation, which lets the last test compare the sequence of passes and not just
    // their names.
    std::vector<TWindow> Windows;
};

// Takes the place of a real wait window: each instance adds one entry to the log and writes what
// it is told into that entry.
class TRecordingWait : public IPleaseWaitView
{
public:
    TRecordingWait(TWaitLog &ALog, TPleaseWait &AWait) : FLog(ALog), FWait(AWait)
    {
        FLog.Windows.emplace_back();
        // An index is kept rather than a pointer or reference, because the entry of a later window
        // can make the vector reallocate and move the earlier ones.
        FIndex = FLog.Windows.size() - 1;
    }
    // The percentage is read from the wait object at the moment of showing and again at hiding, so
    // a window that is shown and hidden once leaves exactly two values.
    void ShowWindow() override { W().Percents.push_back(FWait.PercentDone()); }
    void HideWindow() override
    {
        W().Percents.push_back(FWait.PercentDone());
        W().Hidden = true;
    }
    // Caption and action are overwritten, so the log keeps the last text of each window.
    void SetCaption(const QString &ACaption) override { W().Caption = ACaption; }
    void SetAction(const QString &AText) override { W().Action = AText; }
    void SetCancelShown(bool) override {}
    void ProcessMessages() override {}

private:
    TWaitLog::TWindow &W() { return FLog.Windows[FIndex]; }
    TWaitLog &FLog;
    TPleaseWait &FWait;
    std::size_t FIndex;
};

using ScopedWaitLog = TWaitViewScope<TWaitLog, TRecordingWait>;

} // namespace

TEST(TD_InputSeqData, FreshDataSetHasTheDefaults)
{
    TD_InputSeqData d;
    // Both counts start at -1 rather than 0; the first message in the next test quotes this value.
    EXPECT_EQ(d.NoOfTaxa, -1);
    EXPECT_EQ(d.NoOfSites, -1);
    EXPECT_EQ(d.GapSym, '-');
    EXPECT_EQ(d.MissSym, '?');
    EXPECT_EQ(d.IdenSym, '.');
    EXPECT_EQ(d.GetCodeTable(), "");
    EXPECT_FALSE(d.OtuInfos);
    EXPECT_FALSE(d.DomainMarks);
    EXPECT_FALSE(d.FirstPosSites);
    EXPECT_TRUE(d.SiteAttrs.empty());
}

TEST(TD_InputSeqData, BadFillingIsRefusedWithAMessage)
{
    TD_InputSeqData d;
    // Nothing has been filled in yet, so the message shows the default count of -1.
    EXPECT_EQ(ErrorMessageOf([&] { d.Initialize(); }), "The data set has no taxa list of -1 taxa.");
    d.NoOfTaxa = 2;
    d.NoOfSites = 4;
    d.OtuInfos = std::make_unique<TAllOtuInfo>();
    d.OtuInfos->SetNoOfOtus(2);
    for (int i = 0; i < 2; ++i) {
        auto o = std::make_unique<TOtuInfo>();
        o->Name = QStringLiteral("t%1").arg(i);
        d.OtuInfos->SetOtu(i, std::move(o));
    }
    // SetSequence compares the length with NoOfSites, so the site count has to be set before any
    // sequence: "ACG" has 3 characters against 4.
    EXPECT_EQ(ErrorMessageOf([&] { d.SetSequence(*d.OtuInfos->Otu(0), "ACG"); }),
              "The sequence of t0 has 3 sites instead of 4.");
    d.SetSequence(*d.OtuInfos->Otu(0), "ACGT");
    // Messages number the taxa from 1, so the empty Otu(1) is reported as taxon 2.
    EXPECT_EQ(ErrorMessageOf([&] { d.Initialize(); }), "Taxon 2 of the data set has no sequence.");
    d.SetSequence(*d.OtuInfos->Otu(1), "ACGA");
    d.DomainMarks = std::make_unique<TAllSiteDomainMark>();
    // One site short of the data. This check is reached only now that both taxa have sequences.
    d.DomainMarks->SetNoOfSites(3);
    EXPECT_EQ(ErrorMessageOf([&] { d.Initialize(); }),
              "The genes and domains cover 3 sites, the data 4.");
    // On a data set that was never filled, the update returns without an error instead of refusing
    // as Initialize does.
    TD_InputSeqData empty;
    EXPECT_EQ(ErrorMessageOf([&] { empty.UpdateSiteAttributes(); }), "<no error>");
}

TEST(TD_InputSeqData, InitializeSetsUpEachKindOfData)
{
    auto protein =
        TSeqDataBuilder(TSeqDataBuilder::Protein).Taxon("a", "MKV").Taxon("b", "MRV").Build();
    EXPECT_FALSE(protein->FirstPosSites);
    // DirtyFlags lists the passes still owed after building. Protein data owe no nucleotide,
    // coverage or codon pass.
    EXPECT_EQ(protein->DirtyFlags, dfSummary | dfAminoVariability);
    EXPECT_EQ(protein->GetDispTaxaSequence(1), protein->OtuInfos->Otu(1)->SeqData());
    // The whole set is compared, so before any update the site carries the non-coding member and
    // nothing else.
    EXPECT_EQ(SetOf(*protein, 2), Members({saNonCoding}));

    auto nuc = TSeqDataBuilder(TSeqDataBuilder::Nucleotide).Taxon("a", "ACGT").Build();
    EXPECT_EQ(nuc->DirtyFlags, dfSummary | dfNucVariability | dfCoverage);
    EXPECT_EQ(nuc->NoOfNucSites, 4);
    EXPECT_EQ(nuc->FirstSeq, nuc->OtuInfos->Otu(0)->SeqData());

    auto coding = TSeqDataBuilder(TSeqDataBuilder::Coding)
                      .Taxon("a", "ATGAAA")
                      .Domain("g", 0, 5, true)
                      .Build();
    EXPECT_EQ(coding->GetCodeTable(), StandardCodeTableText);
    ASSERT_TRUE(coding->CodonInfo);
    // Coding data owe the nucleotide passes and also those for codons, translation, degeneracy and
    // amino acids.
    EXPECT_EQ(coding->DirtyFlags, dfSummary | dfNucVariability | dfCoverage | dfCodons |
                                      dfTranslation | dfDegeneracy | dfAminoVariability);
    // Codon positions are marked already by building, without an update. In a domain that starts
    // at site 0, site 4 is the second site of the codon 3 to 5, hence the second position.
    EXPECT_EQ(SetOf(*coding, 0), Members({saFirstPos}));
    EXPECT_EQ(SetOf(*coding, 4), Members({saSecondPos}));
}

TEST(TD_InputSeqData, NucleotideVariabilityOfOneSite)
{
    // A site is informative when at least two bases occur at least twice each: AAGG is, while AAG
    // and AAGC have just one such base and are singletons. Fewer than two residues make a site
    // neither conserved nor variable, and two different ones make it variable but no singleton.
    // Ambiguity codes such as R and N count as missing, so RRAA is conserved on the strength of
    // its two As.
    struct Case
    {
        const char *column;
        const char *used;
        TSiteAttrMask expected;
    } cases[] = {
        {"AAG", "", Members({saNucVariable, saNucSingleton})},
        {"AAGG", "", Members({saNucVariable, saNucParsimInfo})},
        {"AG", "", Members({saNucVariable})},
        {"AG", "10", 0},
        {"A", "", 0},
        {"---", "", Members({saNucGap})},
        {"AANA", "", Members({saNucConserved, saNucMissing})},
        {"RRAA", "", Members({saNucConserved, saNucMissing})},
        // T and U are one base.
        {"TUCC", "", Members({saNucVariable, saNucParsimInfo})},
        {"TTUU", "", Members({saNucConserved})},
        {"aAgG", "", Members({saNucVariable, saNucParsimInfo})},
        {"A-G?", "", Members({saNucVariable, saNucGap, saNucMissing})},
        {"AAGC", "", Members({saNucVariable, saNucSingleton})},
        {"AAGGC-", "", Members({saNucVariable, saNucParsimInfo, saNucGap})},
        // Unused taxa do not count.
        {"AAGG", "1110", Members({saNucVariable, saNucSingleton})},
    };
    for (const Case &c : cases) {
        auto d = OneSite(TSeqDataBuilder::Nucleotide, c.column, c.used);
        d->UpdateSiteAttributes();
        // Members of other families, such as the codon position, are masked out, since the table
        // speaks of variability alone.
        EXPECT_EQ(SetOf(*d, 0) & NucVariabilityMembers, c.expected) << c.column << " " << c.used;
        // The included site carries the same answer in the summary members.
        const TSiteAttrMask summary = (SetOf(*d, 0) & AttrRange(saGap, saSingleton));
        // Both sides are either 0 or the same bit, so this checks that the summary member is
        // present exactly when the nucleotide member is.
        EXPECT_EQ(summary & AttrBit(saConserved),
                  (c.expected & AttrBit(saNucConserved)) ? AttrBit(saConserved) : 0);
        EXPECT_EQ(summary & AttrBit(saMissing),
                  (c.expected & AttrBit(saNucMissing)) ? AttrBit(saMissing) : 0);
        // A finished pass must clear its flag, or the next update would run it again.
        EXPECT_EQ(d->DirtyFlags & (dfNucVariability | dfSummary), 0);
    }
}

TEST(TD_InputSeqData, AminoAcidVariabilityOfOneSite)
{
    // The rule is the one for nucleotides, with amino acids as residues. In "BZ*K" only K counts,
    // so one residue is left and the site is neither conserved nor variable.
    struct Case
    {
        const char *column;
        TSiteAttrMask expected;
    } cases[] = {
        {"MML", Members({saAminoVariable, saAminoSingleton})},
        {"MMLL", Members({saAminoVariable, saAminoParsimInfo})},
        {"ML", Members({saAminoVariable})},
        {"---", Members({saAminoGap})},
        {"KKX", Members({saAminoConserved, saAminoMissing})},
        // B, Z and * are not unambiguous amino acids.
        {"BZ*K", Members({saAminoMissing})},
        {"kK-", Members({saAminoConserved, saAminoGap})},
    };
    for (const Case &c : cases) {
        auto d = OneSite(TSeqDataBuilder::Protein, c.column);
        d->UpdateSiteAttributes();
        EXPECT_EQ(SetOf(*d, 0) & AminoVariabilityMembers, c.expected) << c.column;
        EXPECT_EQ(d->HasSiteAttribute(0, saConserved), bool(c.expected & AttrBit(saAminoConserved)))
            << c.column;
    }
}

// The site counts of simulated alignments against iqtree's alignment summary
// and ape's segregating sites. iqtree counts a site with fewer than two
// residues as constant and every variable site that is not informative as a
// singleton; here such sites are neither conserved nor variable, and a
// variable site with only two residues is no singleton.
TEST(TD_InputSeqData, SiteCountsAgreeWithPeerPrograms)
{
    // Maps the data set name to counts keyed by program and measure, such as "iqtree/constant".
    std::map<QString, std::map<QString, int>> expected;
    for (const QStringList &row : ReadReferenceTable("dataset/site_counts_expected.txt", 4))
        expected[row[0]][row[1] + "/" + row[2]] = row[3].toInt();
    // Without this check an empty table would let the loop below pass with nothing compared.
    ASSERT_EQ(expected.size(), 4u);
    for (const auto &[name, peer] : expected) {
        const bool protein = name.startsWith("protein");
        const auto records = ReadFastaFixture("dataset/" + name + ".fasta");
        ASSERT_EQ(records.size(), 24u) << name.toStdString();
        TSeqDataBuilder b(protein ? TSeqDataBuilder::Protein : TSeqDataBuilder::Nucleotide);
        for (const auto &[taxon, seq] : records)
            b.Taxon(taxon, seq);
        auto d = b.Build();
        d->UpdateSiteAttributes();
        const int conserved = d->AttrCounts[saConserved];
        const int variable = d->AttrCounts[saVariable];
        const int informative = d->AttrCounts[saParsimInfo];
        // Conserved and variable exclude each other, so the remainder is the sites with fewer than
        // two residues. With 100 sites, 60 conserved and 35 variable, 5 remain, and iqtree's
        // constant count would have to be 65.
        const int fewResidues = d->NoOfSites - conserved - variable;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(d->NoOfIncludedSites, d->NoOfSites);
        EXPECT_EQ(conserved + fewResidues, peer.at("iqtree/constant"));
        EXPECT_EQ(informative, peer.at("iqtree/parsimony-informative"));
        // Taken as a difference because saSingleton leaves out the variable sites with just two
        // residues, which iqtree does count.
        EXPECT_EQ(variable - informative, peer.at("iqtree/singleton"));
        if (name.endsWith("clean")) {
            EXPECT_EQ(fewResidues, 0);
            // With no sparse sites in the clean data, the singleton member can be compared
            // directly.
            EXPECT_EQ(d->AttrCounts[saSingleton], peer.at("iqtree/singleton"));
        } else {
            // Makes sure that the other data sets really contain sparse sites, gaps and missing
            // data; otherwise they would test no more than the clean ones.
            EXPECT_GT(fewResidues, 0);
            EXPECT_GT(d->CountSitesWithAttribute(saGap), 0);
            EXPECT_GT(d->CountSitesWithAttribute(saMissing), 0);
        }
        if (!protein) {
            EXPECT_EQ(variable, peer.at("ape/segregating"));
            EXPECT_EQ(d->AttrCounts[saNucVariable], variable);
        }
    }
}

TEST(TD_InputSeqData, SwitchingOffADomainClearsOnlyTheSummaryMembers)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "AAAC")
                 .Taxon("b", "AGAC")
                 .Taxon("c", "AGAN")
                 .Domain("d", 1, 2, false)
                 .Build();
    // The columns are AAA, AGG, AAA and CCN. Site 1 has G twice and A once, which makes it a
    // variable singleton.
    d->UpdateSiteAttributes();
    EXPECT_EQ(SetOf(*d, 1) & AttrRange(saGap, saSingleton), Members({saVariable, saSingleton}));
    EXPECT_EQ(d->NoOfIncludedSites, 4);
    d->AllDomainInfo->Items(0)->IsUsed = false;
    // IsUsed is a plain field, so changing it marks nothing as outdated; the flag has to be set by
    // hand for the summary to be recounted.
    d->DirtyFlags |= dfSummary;
    d->UpdateSiteAttributes();
    EXPECT_EQ(SetOf(*d, 1) & AttrRange(saGap, saSingleton), 0u);
    // The nucleotide members describe the column itself and stay, whether or not its domain is in
    // use.
    EXPECT_EQ(SetOf(*d, 1) & NucVariabilityMembers, Members({saNucVariable, saNucSingleton}));
    EXPECT_EQ(d->NoOfIncludedSites, 2);
    // Sites 0 and 3 remain included, and both are conserved: AAA, and CCN with its two Cs.
    EXPECT_EQ(d->AttrCounts[saConserved], 2);
    EXPECT_EQ(d->AttrCounts[saMissing], 0); // counts 8..11 only
    EXPECT_TRUE(d->HasSiteAttribute(3, saMissing));
    // Sites 0 and 3 belong to no domain. With the independent sites off as well as the domain, no
    // site is left.
    d->DomainMarks->IndependentSitesUsed = false;
    d->DirtyFlags |= dfSummary;
    d->UpdateSiteAttributes();
    EXPECT_EQ(d->NoOfIncludedSites, 0);
}

TEST(TD_InputSeqData, DegeneracyNeedsEveryTaxonToAgree)
{
    // GCT: third position four-fold; GAT: two-fold; first and second zero-fold in both.
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a", "GCTGGG")
                 .Taxon("b", "GATGG-")
                 .Taxon("c", "GCTGGA", QString(), false)
                 .Domain("g", 0, 5, true)
                 .Build();
    // Taxon c is unused, so a and b alone decide.
    d->UpdateSiteAttributes();
    EXPECT_EQ(SetOf(*d, 0) & AttrRange(saNucZeroFold, saNucFourFold), Members({saNucZeroFold}));
    EXPECT_EQ(SetOf(*d, 1) & AttrRange(saNucZeroFold, saNucFourFold), Members({saNucZeroFold}));
    // Taxon a finds this position four-fold and b finds it two-fold, so the site gets none of the
    // degeneracy members.
    EXPECT_EQ(SetOf(*d, 2) & AttrRange(saNucZeroFold, saNucFourFold), 0u);
    // GGG is the only full codon among the used taxa at the second codon.
    EXPECT_EQ(SetOf(*d, 5) & AttrRange(saNucZeroFold, saNucFourFold), Members({saNucFourFold}));
    EXPECT_EQ(SetOf(*d, 5) & AttrRange(saZeroFold, saFourFold), Members({saFourFold}));
    // Sites 0, 1, 3 and 4 are zero-fold and site 5 is four-fold; site 2 is in neither count.
    EXPECT_EQ(d->AttrCounts[saZeroFold], 4);
    EXPECT_EQ(d->AttrCounts[saFourFold], 1);
    // Sites count as coding through their domain, so site 2 without a degeneracy member and site 5
    // with a gap are included too.
    EXPECT_EQ(d->NoOfIncludedCodingSites, 6);
    EXPECT_EQ(d->DirtyFlags & (dfDegeneracy | dfCodons), 0);
}

TEST(TD_InputSeqData, CoverageCountsAgainstTheUsedTaxa)
{
    // Ten taxa; site s holds s non-bases. Taxa 8 and 9 are unused in the second run.
    auto build = [](const QByteArray &used) {
        TSeqDataBuilder b(TSeqDataBuilder::Nucleotide);
        for (int t = 0; t < 10; ++t) {
            QByteArray seq;
            // Taxon t has N at the sites above t: site 3 holds N in t0, t1 and t2, and site 0
            // holds none.
            for (int s = 0; s < 8; ++s)
                seq += t < s ? 'N' : 'A';
            b.Taxon(QStringLiteral("t%1").arg(t), seq, QString(), used[t] == '1');
        }
        return b;
    };
    struct Case
    {
        const char *used;
        int percent;
        int coveredSites; // sites 0 .. coveredSites-1 are covered
    } cases[] = {
        {"1111111111", 0, 1}, // 0 means 100: no non-base allowed
        {"1111111111", 100, 1},
        {"1111111111", 50, 6}, // up to 5 of 10
        {"1111111100", 50, 5}, // up to 4 of the 8 used; site s holds min(s, 8) among them
    };
    for (const Case &c : cases) {
        TVS_SeqDataExplorer vs;
        // The coverage members are computed only while coverage is the highlighted attribute; with
        // another highlight no site would be marked.
        vs.HighlightBit = saCoverage;
        vs.CoveragePercent = c.percent;
        auto d = build(c.used).Build(&vs);
        d->UpdateSiteAttributes();
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(d->HasSiteAttribute(s, saCoverage), s < c.coveredSites)
                << c.used << " " << c.percent << " " << s;
        EXPECT_EQ(d->AttrCounts[saCoverage], c.coveredSites);
        // A percentage of 0 is replaced by 100 in the view settings themselves, not just in the
        // calculation.
        EXPECT_EQ(vs.CoveragePercent, c.percent == 0 ? 100 : c.percent);
    }
}

TEST(TD_InputSeqData, DinucleotideHighlightMarksBothSitesOfThePair)
{
    // In ACGTC the pair CG lies at sites 1 and 2, giving 01100. When one of four used taxa reads
    // AAGTC, 3 of 4 or 75 percent have the pair: enough for a threshold of 75, too few for 100.
    struct Case
    {
        std::vector<const char *> rows;
        const char *used;
        int percent;
        const char *marked; // one character per site
    } cases[] = {
        {{"ACGTC", "ACGTC", "ACGTC", "ACGTC"}, "1111", 100, "01100"},
        {{"ACGTC", "ACGTC", "ACGTC", "AAGTC"}, "1111", 100, "00000"},
        {{"ACGTC", "ACGTC", "ACGTC", "AAGTC"}, "1111", 75, "01100"},
        // The unused taxon neither counts nor raises the bar.
        {{"ACGTC", "ACGTC", "ACGTC", "AAGTC"}, "1110", 100, "01100"},
        // TpG and CpA; a site that ends one pair does not start another.
        {{"TGCAC", "TGCAC"}, "11", 100, "11110"},
        {{"CGGTG", "CGGTG"}, "11", 100, "11011"},
    };
    for (const Case &c : cases) {
        TVS_SeqDataExplorer vs;
        vs.HighlightBit = saCpG;
        // The coverage percentage doubles as the share of used taxa that must show the pair.
        vs.CoveragePercent = c.percent;
        TSeqDataBuilder b(TSeqDataBuilder::Nucleotide);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            b.Taxon(QStringLiteral("t%1").arg(i), c.rows[i], QString(), c.used[i] == '1');
        auto d = b.Build(&vs);
        d->UpdateSiteAttributes();
        QString marked;
        for (int s = 0; s < d->NoOfSites; ++s)
            marked += d->HasSiteAttribute(s, saCpG) ? '1' : '0';
        EXPECT_EQ(marked, c.marked) << c.rows[0] << " " << c.used << " " << c.percent;
        // The count is of sites, not pairs: "11110" stands for two pairs and gives 4.
        EXPECT_EQ(d->AttrCounts[saCpG], int(QString(c.marked).count('1')));
    }
}

TEST(TD_InputSeqData, OtherHighlightsClearTheComputedMembers)
{
    TVS_SeqDataExplorer vs;
    vs.HighlightBit = saCoverage;
    auto d =
        TSeqDataBuilder(TSeqDataBuilder::Nucleotide).Taxon("a", "ACG").Taxon("b", "ACG").Build(&vs);
    d->UpdateSiteAttributes();
    EXPECT_EQ(d->CountSitesWithAttribute(saCoverage), 3);
    vs.HighlightBit = saConserved;
    // A new highlight needs this flag, since assigning HighlightBit does not tell the data set
    // that its computed members are outdated.
    d->DirtyFlags |= dfCoverage;
    d->UpdateSiteAttributes();
    // The marks from the earlier highlight must be removed, not merely left without an update.
    EXPECT_EQ(d->CountSitesWithAttribute(saCoverage), 0);
    // The summary does not depend on the highlight.
    EXPECT_EQ(d->AttrCounts[saConserved], 3);
}

TEST(TD_InputSeqData, CodonToAminoAcid)
{
    auto d =
        TSeqDataBuilder(TSeqDataBuilder::Coding).Taxon("a", "ATG").Domain("g", 0, 2, true).Build();
    // A gap wins over an ambiguous base, so "N-N" gives '-' while "ANG" gives '?'. U reads as T.
    // Lower case and strings shorter than three characters are not looked up and give '?'.
    struct Case
    {
        const char *codon;
        char expected;
    } cases[] = {{"ATG", 'M'}, {"AUG", 'M'}, {"TAA", '*'}, {"A-G", '-'},
                 {"ANG", '?'}, {"atg", '?'}, {"N-N", '-'}, {"AT", '?'}};
    for (const Case &c : cases)
        EXPECT_EQ(d->CodonToAminoAcid(c.codon), QChar(c.expected)) << c.codon;
}

TEST(TD_InputSeqData, TranslationAgreesWithBiopython)
{
    // Maps the name of a genetic code to its table text.
    std::map<QString, QString> tables;
    for (const QStringList &row : ReadReferenceTable("dataset/translation_codes_expected.txt", 2))
        tables[row[0]] = row[1];
    const auto rows = ReadReferenceTable("dataset/translations_expected.txt", 4);
    // Guards against an empty or cut-off table, with which the loop would check little or nothing.
    ASSERT_EQ(tables.size(), 6u);
    for (const auto &[code, table] : tables) {
        // As it is, behind two non-coding sites, and in a domain that starts two sites early.
        for (int layout = 0; layout < 3; ++layout) {
            TSeqDataBuilder b(TSeqDataBuilder::Coding);
            std::vector<QString> proteins;
            int length = 0;
            for (const QStringList &row : rows) {
                if (row[0] != code)
                    continue;
                // Layouts 1 and 2 put the two sites "CA" in front, so that the first full codon
                // starts at site 2.
                const QByteArray dna = (layout == 0 ? "" : "CA") + row[2].toLatin1();
                b.Taxon(row[1], dna);
                proteins.push_back(row[3]);
                // Taken from the last row, which is enough because all sequences of a data set
                // must have the same length.
                length = int(dna.size());
            }
            if (layout == 0)
                b.Domain("g", 0, length - 1, true);
            else if (layout == 1)
                b.Domain("g", 2, length - 1, true);
            else
                b.Domain("g", 0, length - 1, true, 2);
            // The final argument 2 of the last layout puts site 0 on the second codon position.
            // "CA" is then the tail of a codon without a first site, and the reading frame again
            // starts at site 2.
            b.CodeTable(table);
            auto d = b.Build();
            SCOPED_TRACE(code.toStdString() + " layout " + std::to_string(layout));
            ASSERT_TRUE(d->Translate());
            // The protein is the same in all three layouts, because the two leading sites never
            // form a codon.
            EXPECT_EQ(d->NoOfSites, int(proteins[0].size()));
            // Translation changes NoOfSites to the number of codons, while NoOfNucSites keeps the
            // nucleotide length.
            EXPECT_EQ(d->NoOfNucSites, length);
            for (int t = 0; t < d->NoOfTaxa; ++t)
                EXPECT_EQ(QString::fromLatin1(d->GetDispTaxaSequence(t)), proteins[std::size_t(t)]);
            d->Untranslate();
            EXPECT_EQ(d->NoOfSites, length);
        }
    }
}

TEST(TD_InputSeqData, CodonsFormAcrossNonCodingSitesButNotAcrossGenes)
{
    // Site 0 first position, site 1 non-coding, sites 2 and 3 second and third positions.
    struct Case
    {
        // Two empty gene names count as the same gene, but an empty name and "h" do not.
        const char *firstGene;
        const char *secondGene;
        int codons;
    } cases[] = {{"", "", 1}, {"g", "g", 1}, {"g", "h", 0}, {"", "h", 0}};
    for (const Case &c : cases) {
        auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                     .Taxon("a", "AxGG")
                     .Taxon("b", "TxGG")
                     .Domain("d1", 0, 0, true, 0, c.firstGene)
                     .Domain("nc", 1, 1, false)
                     .Domain("d2", 2, 3, true, 2, c.secondGene)
                     .Build();
        d->UpdateSiteAttributes();
        d->IdentifyCodons();
        SCOPED_TRACE(std::string(c.firstGene) + "/" + c.secondGene);
        ASSERT_EQ(d->NoOfCodons(), c.codons);
        if (c.codons == 0) {
            EXPECT_EQ(ErrorMessageOf([&] { d->Translate(); }),
                      "There are 0 full codons in the data, so no translation is possible.");
            // A refused translation must leave the data set as it was, with its four sites and the
            // nucleotide view.
            EXPECT_EQ(d->NoOfSites, 4);
            EXPECT_FALSE(d->ViewState().IsTranslated);
            continue;
        }
        // The three lists run in parallel: entry k of each holds the 0-based site of that position
        // in codon k. Here codon 0 is made of sites 0, 2 and 3.
        EXPECT_EQ(d->FirstPosSites->Items(0), 0);
        EXPECT_EQ(d->SecondPosSites->Items(0), 2);
        EXPECT_EQ(d->ThirdPosSites->Items(0), 3);
        d->Translate();
        // Skipping the x gives AGG for taxon a, which is R, and TGG for b, which is W.
        EXPECT_EQ(QString::fromLatin1(d->GetDispTaxaSequence(0)), "R");
        EXPECT_EQ(QString::fromLatin1(d->GetDispTaxaSequence(1)), "W");
    }
}

TEST(TD_InputSeqData, TranslatedViewReadsCodons)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a", "ATGAAACCC--")
                 .Taxon("b", "ATGAAGCCN--")
                 .Taxon("c", "ATGAAACCT--")
                 .Domain("g", 0, 5, true)
                 .Domain("h", 6, 10, true)
                 .Build();
    // Codon 0 has the label at all three sites, codon 1 at its first site alone. That is the
    // difference between the 'x' and the '_' expected below.
    d->DomainMarks->SetSiteLabel(0, 'x');
    d->DomainMarks->SetSiteLabel(1, 'x');
    d->DomainMarks->SetSiteLabel(2, 'x');
    d->DomainMarks->SetSiteLabel(3, 'x');
    d->UpdateSiteAttributes();
    ASSERT_TRUE(d->Translate());
    // Eleven sites give three codons; sites 9 and 10 lack a third position and drop out.
    EXPECT_EQ(d->NoOfSites, 3);
    // In the translated view a site index counts codons: index 1 covers sites 3 to 5 in g, and
    // index 2 covers sites 6 to 8 in h.
    EXPECT_EQ(d->GetSiteDomainMark(1), d->AllDomainInfo->Items(0));
    EXPECT_EQ(d->GetSiteDomainMark(2), d->AllDomainInfo->Items(1));
    EXPECT_EQ(d->GetDispSiteLabel(0), QChar('x'));
    EXPECT_EQ(d->GetDispSiteLabel(1), QChar('_'));
    // CCN becomes '?' although all four of its readings are proline: ambiguous codons are not
    // resolved.
    EXPECT_EQ(QString::fromLatin1(d->GetDispTaxaSequence(1)), "MK?");
    d->UpdateSiteAttributes();
    EXPECT_EQ(SetOf(*d, 0) & AminoVariabilityMembers, Members({saAminoConserved}));
    // The column is P, ?, P: the two known residues make it conserved, the third makes it missing
    // as well.
    EXPECT_EQ(SetOf(*d, 2) & AminoVariabilityMembers, Members({saAminoConserved, saAminoMissing}));
    EXPECT_EQ(d->AttrCounts[saConserved], 3);
    EXPECT_EQ(d->NoOfIncludedSites, 3);
    d->AllDomainInfo->Items(1)->IsUsed = false;
    // Inclusion is read from the domain directly, so it changes at once, without an update.
    EXPECT_FALSE(d->IsSiteIncluded(2));
    EXPECT_TRUE(d->IsSiteIncluded(1));
    d->Untranslate();
    EXPECT_EQ(d->NoOfSites, 11);
    d->UpdateSiteAttributes();
    // Domain h is still off, so sites 0 to 5 remain. No flag was set by hand here: leaving the
    // translated view is enough to have the summary recounted.
    EXPECT_EQ(d->NoOfIncludedSites, 6);
    EXPECT_EQ(d->GetDispSiteLabel(0), QChar('x'));
}

TEST(TD_InputSeqData, NewCodeTableRetranslates)
{
    TVS_SeqDataExplorer vs;
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a", "TGAATA")
                 .Domain("g", 0, 5, true)
                 .Build(&vs);
    d->Translate();
    EXPECT_EQ(QString::fromLatin1(d->GetDispTaxaSequence(0)), "*I");
    vs.HighlightBit = saConserved;
    // The table lists codons with the bases in the order T, C, A, G, at index 16 * first + 4 *
    // second + third. TGA is 16 * 0 + 4 * 3 + 2 = 14 and ATA is 16 * 2 + 4 * 0 + 2 = 34.
    QString mito = QString::fromLatin1(StandardCodeTableText);
    mito[14] = 'W'; // TGA
    mito[34] = 'M'; // ATA
    d->SetCodeTable(mito);
    // SetCodeTable is followed by the view's own update. After the two calls the displayed
    // sequence is in the new code, without another Translate, and the highlight is reset to 0.
    vs.UpdateCodeTable(*d, nullptr);
    EXPECT_EQ(vs.HighlightBit, 0);
    EXPECT_EQ(QString::fromLatin1(d->GetDispTaxaSequence(0)), "WM");
    // A table of 63 letters is refused, and the code set before stays in force.
    EXPECT_EQ(ErrorMessageOf([&] { d->SetCodeTable(QString(63, 'A')); }),
              "Invalid code table: " + QString(63, 'A'));
    EXPECT_EQ(d->GetCodeTable(), mito);
}

TEST(TD_InputSeqData, NewCodeTableRecountsTheAminoAcidSites)
{
    // ATA, ATT, ATC: three isoleucines under the standard code, but ATA is a
    // methionine under the mitochondrial one.
    TVS_SeqDataExplorer vs;
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a", "ATAAAA")
                 .Taxon("b", "ATTAAA")
                 .Taxon("c", "ATCAAG")
                 .Domain("g", 0, 5, true)
                 .Build(&vs);
    QString mito = QString::fromLatin1(StandardCodeTableText);
    mito[34] = 'M'; // ATA
    // Amino acid results have to be renewed on both paths: when the code changes while the
    // translation is shown, and when it changes in the nucleotide view before a new translation.
    for (const bool translatedFirst : {true, false}) {
        SCOPED_TRACE(translatedFirst ? "code changed in the translated view"
                                     : "code changed before translating again");
        // The second round has to start from the standard code again, because the first one ends
        // with the mitochondrial code set.
        d->SetCodeTable(QString::fromLatin1(StandardCodeTableText));
        vs.UpdateCodeTable(*d, nullptr);
        d->Translate();
        d->UpdateSiteAttributes();
        ASSERT_TRUE(d->HasSiteAttribute(0, saAminoConserved));
        EXPECT_EQ(d->AttrCounts[saConserved], 2);
        if (!translatedFirst)
            d->Untranslate();
        d->SetCodeTable(mito);
        vs.UpdateCodeTable(*d, nullptr);
        if (!translatedFirst)
            d->Translate();
        d->UpdateSiteAttributes();
        EXPECT_FALSE(d->HasSiteAttribute(0, saAminoConserved));
        EXPECT_TRUE(d->HasSiteAttribute(0, saAminoVariable));
        EXPECT_TRUE(d->HasSiteAttribute(0, saVariable));
        EXPECT_EQ(d->AttrCounts[saConserved], 1);
        EXPECT_EQ(d->AttrCounts[saVariable], 1);
        // Returns to the nucleotide view so that the next round translates afresh.
        d->Untranslate();
    }
}

TEST(TD_InputSeqData, DisplayOrderFollowsTheTaxaFilters)
{
    TVS_SeqDataExplorer vs;
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "A", "g1")
                 .Taxon("b", "C", "G1", false)
                 .Taxon("c", "G", "g2")
                 .Build(&vs);
    // Without a filter, unused taxa are listed too.
    EXPECT_EQ(d->DispTaxaList->Count(), 3);
    // Rows outside the list give an empty name or false rather than an error.
    EXPECT_EQ(d->GetDispTaxaName(5), "");
    EXPECT_FALSE(d->GetDispTaxaUsed(-1));
    d->OtuInfos->Otu(2)->IsHidden = true;
    // Each round turns both filters off and then one on, so each is tested alone. Either one drops
    // the unused taxon b as well as the hidden taxon c.
    for (bool *filter : {&vs.ShowOnlySelected, &vs.FilterDisplayedTaxa}) {
        vs.ShowOnlySelected = vs.FilterDisplayedTaxa = false;
        *filter = true;
        d->UpdateDispTaxaList();
        ASSERT_EQ(d->DispTaxaList->Count(), 1);
        EXPECT_EQ(d->GetDispTaxaName(0), "a");
        // The number of selected taxa is written back to the view settings.
        EXPECT_EQ(vs.NoOfSelTaxa, 1);
    }
    EXPECT_EQ(d->CountGroups(), 2); // g1 and G1 are one group
    // The sequence list holds all taxa in data order, whatever the display filters are; the last
    // filter is still on at this point.
    auto list = d->CreateSequenceList("title");
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Title, "title");
    EXPECT_EQ(list->Items(1)->SeqName, "b");
    EXPECT_EQ(list->Items(1)->GroupName, "G1");
    EXPECT_EQ(list->Items(2)->SeqData(), "G");
    EXPECT_TRUE(list->IsNuc);
    EXPECT_FALSE(list->IsCoding);
}

TEST(TD_InputSeqData, SearchRunsThreePhasesFromTheStartRow)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("alpha", "A", "North")
                 .Taxon("Beta", "A", "South")
                 .Taxon("alphabet", "A", "northeast")
                 .Taxon("gamma alpha", "A", "far north")
                 .Build();
    // Rows count from 1, and -1 means not found. The whole text is tried first, then its start,
    // then any place in it, without regard to case. Backward from row 4, "ALPHA" therefore finds
    // the exact name in row 1 before the nearer "alphabet" and "gamma alpha". A search does not
    // wrap around, so "beta" forward from row 3 fails. From row 99 a forward search finds nothing,
    // while a backward one begins at the last row.
    struct Case
    {
        bool groups, forward;
        const char *query;
        int row, expected;
    } cases[] = {
        {false, true, "ALPHA", 1, 1},     {false, true, "alpha", 2, 3},
        {false, true, "alpha", 4, 4},     {false, true, "beta", 3, -1},
        {false, false, "alpha", 1, 1},    {false, false, "beta", 1, -1},
        {false, false, "alphabet", 4, 3}, {false, false, "ALPHA", 4, 1},
        {false, true, "ph", 1, 1},        {true, true, "north", 2, 3},
        {true, true, "NORTH", 1, 1},      {true, false, "north", 4, 1},
        {true, false, "th", 2, 2},        {false, true, "alpha", 99, -1},
        {false, false, "alpha", 99, 1},   {false, true, "", 1, -1},
    };
    TRuntimeProgress progress;
    for (const Case &c : cases) {
        const int found = c.groups ? (c.forward ? d->FindGroupForward(c.query, c.row, &progress)
                                                : d->FindGroupBackward(c.query, c.row, &progress))
                                   : (c.forward ? d->FindTaxonForward(c.query, c.row, &progress)
                                                : d->FindTaxonBackward(c.query, c.row, &progress));
        EXPECT_EQ(found, c.expected)
            << c.query << " from " << c.row << (c.groups ? " in groups" : "");
    }
    EXPECT_EQ(d->FindTaxonForward("zzz", 1, &progress), -1);
    // A search without a hit goes through all phases, so the status text left behind is that of
    // the last one.
    EXPECT_EQ(progress.RunStatusInfo("Searching"), "For query anywhere in Taxa");
    EXPECT_EQ(d->FindGroupForward("zzz", 1, &progress), -1);
    EXPECT_EQ(progress.RunStatusInfo("Searching"), "For query anywhere in Group");
    // The progress object is optional.
    EXPECT_EQ(d->FindGroupForward("zzz", 1, nullptr), -1);
}

TEST(TD_InputSeqData, DataCheckBeforeMaximumLikelihood)
{
    const QString tooFew = "at least 3 sequences are needed for ML analysis";
    const QString insufficient =
        "insufficient data available for ML analysis. Please validate your sequence data";
    // The cases turn on a column in which at least three sequences have a character other than '-'
    // and '?'. N, R and X do count, so "N-", "R-", "X-" passes on its first column. "A", "AC",
    // "-CG" has at most two in any column and fails, until a further "ACG" makes three. A sequence
    // that is empty or all white space fails the whole set, even beside three full ones.
    struct Case
    {
        QStringList sequences;
        bool enough;
        QString message;
    } cases[] = {
        {{"ACGT", "ACGT"}, false, tooFew},
        {{}, false, tooFew},
        {{"-C", "AC", "AC"}, true, ""},
        {{"?-", "-?", "??"}, false, insufficient},
        {{"NN", "RN", "??"}, false, insufficient},
        {{"N-", "R-", "X-"}, true, ""},
        {{"ACGT", "ACGT", "ACGT", "  \t\r"}, false, insufficient},
        {{"ACGT", "", "ACGT", "ACGT"}, false, insufficient},
        {{"  A", "\tA", "A\n"}, true, ""},
        {{"A", "AC", "-CG"}, false, insufficient},
        {{"A", "AC", "ACG", "-CG"}, true, ""},
    };
    for (const Case &c : cases) {
        // The message is compared only after a refusal, so the table sets no rule for its content
        // on success.
        QString message = "untouched";
        EXPECT_EQ(TD_InputSeqData::HasEnoughDataForML(c.sequences, message), c.enough)
            << c.sequences.join('|').toStdString();
        if (!c.enough) {
            EXPECT_EQ(message, c.message) << c.sequences.join('|').toStdString();
        }
    }
}

TEST(TD_InputSeqData, PassesShowWaitWindowsAboveTheirThresholds)
{
    // Created before any data, so that the windows opened by the passes below go to the log.
    ScopedWaitLog waits;
    auto build = [](int taxa, int sites) {
        TSeqDataBuilder b(TSeqDataBuilder::Coding);
        for (int t = 0; t < taxa; ++t)
            b.Taxon(QStringLiteral("t%1").arg(t), QByteArray(sites, t % 2 ? 'A' : 'C'));
        b.Domain("g", 0, sites - 1, true);
        return b.Build();
    };
    // One taxon of 99 sites: no pass has 100 steps to a percent.
    auto small = build(1, 99);
    small->UpdateSiteAttributes();
    small->Translate();
    small->UpdateSiteAttributes();
    EXPECT_TRUE(waits.Log.Windows.empty());
    std::vector<QString> actions;

    waits.Log.Windows.clear();
    auto big = build(10, 6000);
    big->UpdateSiteAttributes();
    big->Translate();
    big->UpdateSiteAttributes();
    for (const auto &w : waits.Log.Windows)
        actions.push_back(w.Action);
    // The first update opens five windows and Translate one. The second update adds just the amino
    // acid pass, since the finished nucleotide and codon passes are not repeated.
    const std::vector<QString> expected = {"Site/Codon position types", "Nucleotide variability",
                                           "Partial Deletion",          "Identifying codons",
                                           "Codon position degeneracy", "Translating...",
                                           "Amino acid variability"};
    EXPECT_EQ(actions, expected);
    for (const auto &w : waits.Log.Windows) {
        if (w.Action != "Translating...") {
            EXPECT_EQ(w.Caption, "VX: Updating site attributes") << w.Action.toStdString();
        }
        EXPECT_TRUE(w.Hidden);
        // One value from showing and one from hiding. It is an ASSERT because the checks below
        // read the first and the last value.
        ASSERT_EQ(w.Percents.size(), 2u);
        EXPECT_EQ(w.Percents.front(), 0);
        // The window must stay open until the pass has practically reached its end; 99 is accepted
        // as well as 100.
        EXPECT_GE(w.Percents.back(), 99) << w.Action.toStdString();
        EXPECT_LE(w.Percents.back(), 100);
    }
}
