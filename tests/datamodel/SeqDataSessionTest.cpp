/*
 * Checks the bytes that SaveSession writes by reading them back item by item and comparing them
 * with the data set or with literal values. SavedBytes saves a built data set into a temporary
 * folder and returns the file's bytes; ReadSeqSession turns those into a plain TSeqSession. The
 * reads have to follow the order of the writes exactly, since one missing or extra item shifts
 * whatever comes after it. That is why many tests end by checking the closing "#VDS" and that no
 * bytes are left. A TRecordingSink collects the messages meant for the user, so a refused save can
 * be told from a good one.
 */
#include "AnalysisTestSupport.h"
#include "SeqDataBuilder.h"

#include "ErrorMessageOf.h"
#include "SessionBytes.h"
#include "UnprivilegedFiles.h"
#include "datamodel/LongintList.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaConsts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// One stretch of neighbouring sites that share a domain, so a domain name can occur in several
// records. Both ends count from 0 and belong to the stretch: a domain built over sites 3 to 8
// comes back as FromSite 3, ToSite 8.
struct TDomainRecord
{
    QByteArray Name, GeneName;
    bool IsGene, IsCoding;
    std::int32_t CodonStart, FromSite, ToSite;
    bool IsUsed;
};

// TaxonIndex counts from 0. In the hit built below, CCC covers sites 3, 4 and 5 and EndSite is 6,
// one past the last matched site.
struct THitRecord
{
    std::int32_t FirstSite, TaxonIndex, EndSite;
    QByteArray Motif, Matched, Covered;
};

// Every item of a sequence data session, read in the order the file holds them.
struct TSeqSession
{
    QByteArray Magic, Title, Description;
    // Reserved starts at -1 because 0 is the value expected from the file; a default of 0 would
    // pass without having been read.
    std::int32_t Version = 0, Platform = 0, Kind = 0, Reserved = -1;
    bool IsNuc = false, IsCoding = false, IsAmino = false, IsTranslated = false;
    QByteArray Names, Groups;
    std::int32_t NoOfSites = 0, NoOfIncludedSites = 0, MarkSites = 0;
    std::vector<std::int32_t> AttrCounts;
    // One entry per taxon, each MarkSites bytes long; the file puts no length before them.
    std::vector<QByteArray> Sequences;
    QByteArray Symbols;
    // Not an item of the file: it is worked out from the IsNuc and IsCoding flags read before it.
    bool HasCodonLists = false;
    std::vector<std::vector<std::int32_t>> CodonLists;
    std::vector<std::int32_t> DisplayOrder;
    QByteArray Used, Hidden, Attrs;
    std::int32_t NoOfIncludedCodingSites = 0;
    std::vector<TDomainRecord> Domains;
    QByteArray Labels;
    bool MarksDirty = false, IndependentSitesUsed = false;
    std::int32_t NoOfLabelledSites = 0;
    QByteArray LabelList, CodeTableName, CodeTable;
    std::int32_t CurDomainSite = -1, HighlightColor = 0;
    QByteArray Flags;
    QByteArray FontName;
    std::int32_t FontCharset = 0, FontColor = 0, FontSize = 0;
    QByteArray FontStyle;
    std::vector<THitRecord> Hits;
    QByteArray MotifText, TaxonText;
    std::int32_t CurRow = 0, CurCol = 0, DirtyCount = 0;
    std::uint8_t Dirty = 0;
    QByteArray End;
    // Bytes still unread after the end mark. It starts at -1 so that a 0 can come only from a
    // finished read.
    qint64 Left = -1;
};

// Limit passed to ReadString, 1,048,576, far above the length of the texts saved in these tests.
constexpr std::int32_t MaxText = 1 << 20;

// Reads a count and then that many integers, the form in which the file keeps its integer lists.
std::vector<std::int32_t> ReadInts(TSessionReader &in, const char *what)
{
    std::vector<std::int32_t> v(std::size_t(in.ReadInt32(what)));
    for (auto &x : v)
        x = in.ReadInt32(what);
    return v;
}

// The file does not count its taxa; ATaxa is what the names list holds.
TSeqSession ReadSeqSession(const QByteArray &ABytes, int ATaxa)
{
    TSeqSession r;
    ReadSessionBytes(ABytes, [&](TSessionReader &in) {
        r.Magic = in.ReadBytes(4, "magic");
        r.Version = in.ReadInt32("version");
        r.Platform = in.ReadInt32("platform");
        r.Kind = in.ReadInt32("kind");
        r.Title = in.ReadString("title", MaxText);
        r.Description = in.ReadString("description", MaxText);
        r.Reserved = in.ReadInt32("reserved");
        r.IsNuc = in.ReadBool("flags");
        r.IsCoding = in.ReadBool("flags");
        r.IsAmino = in.ReadBool("flags");
        r.IsTranslated = in.ReadBool("flags");
        r.Names = in.ReadString("names", MaxText);
        r.Groups = in.ReadString("groups", MaxText);
        r.NoOfSites = in.ReadInt32("sites");
        r.NoOfIncludedSites = in.ReadInt32("sites");
        r.MarkSites = in.ReadInt32("sites");
        r.AttrCounts = ReadInts(in, "attribute counts");
        // The number of sequences comes from the caller and their length from MarkSites. A wrong
        // ATaxa would make the symbols and everything behind them be read from the wrong place.
        for (int i = 0; i < ATaxa; ++i)
            r.Sequences.push_back(in.ReadBytes(r.MarkSites, "sequence"));
        r.Symbols = in.ReadBytes(3, "symbols");
        // Nothing in the file announces the three codon lists, so the reader has to decide from
        // the flags whether to expect them. Looking for them in protein data would take the
        // display order for a codon list.
        r.HasCodonLists = r.IsNuc && r.IsCoding;
        if (r.HasCodonLists)
            for (int k = 0; k < 3; ++k)
                r.CodonLists.push_back(ReadInts(in, "codon list"));
        r.DisplayOrder = ReadInts(in, "display order");
        r.Used = in.ReadBytes(ATaxa, "used");
        r.Hidden = in.ReadBytes(ATaxa, "hidden");
        // Four bytes per site, so 9 sites give 36 bytes. The widening to qint64 comes before the
        // multiplication so that the product is not formed in 32 bits.
        r.Attrs = in.ReadBytes(qint64(r.MarkSites) * 4, "attributes");
        r.NoOfIncludedCodingSites = in.ReadInt32("coding sites");
        const int runs = in.ReadInt32("runs");
        for (int k = 0; k < runs; ++k) {
            TDomainRecord d;
            d.Name = in.ReadString("domain", MaxText);
            d.GeneName = in.ReadString("domain", MaxText);
            d.IsGene = in.ReadBool("domain");
            d.IsCoding = in.ReadBool("domain");
            d.CodonStart = in.ReadInt32("domain");
            d.FromSite = in.ReadInt32("domain");
            d.ToSite = in.ReadInt32("domain");
            d.IsUsed = in.ReadBool("domain");
            r.Domains.push_back(d);
        }
        // The inner read has to finish before the outer call can start, so the count is taken
        // first and the labels after it.
        r.Labels = in.ReadBytes(in.ReadInt32("label count"), "labels");
        r.MarksDirty = in.ReadBool("marks");
        r.IndependentSitesUsed = in.ReadBool("marks");
        r.NoOfLabelledSites = in.ReadInt32("marks");
        r.LabelList = in.ReadBytes(in.ReadInt32("label list"), "label list");
        r.CodeTableName = in.ReadString("code table name", MaxText);
        r.CodeTable = in.ReadString("code table", MaxText);
        r.CurDomainSite = in.ReadInt32("current domain");
        r.HighlightColor = in.ReadInt32("colour");
        r.Flags = in.ReadBytes(21, "view flags");
        r.FontName = in.ReadString("font", MaxText);
        r.FontCharset = in.ReadInt32("font");
        r.FontColor = in.ReadInt32("font");
        r.FontSize = in.ReadInt32("font");
        r.FontStyle = in.ReadBytes(4, "font style");
        const int hits = in.ReadInt32("hits");
        for (int k = 0; k < hits; ++k) {
            THitRecord h;
            h.FirstSite = in.ReadInt32("hit");
            h.TaxonIndex = in.ReadInt32("hit");
            h.EndSite = in.ReadInt32("hit");
            h.Motif = in.ReadString("hit", MaxText);
            h.Matched = in.ReadString("hit", MaxText);
            h.Covered = in.ReadString("hit", MaxText);
            r.Hits.push_back(h);
        }
        r.MotifText = in.ReadString("motif text", MaxText);
        r.TaxonText = in.ReadString("taxon text", MaxText);
        r.CurRow = in.ReadInt32("row");
        r.CurCol = in.ReadInt32("column");
        r.DirtyCount = in.ReadInt32("dirty count");
        r.Dirty = in.ReadByte("dirty flags");
        r.End = in.ReadBytes(4, "end");
        // Taken as the last step, while the reader still exists, so that it counts what follows
        // the end mark.
        r.Left = in.Remaining();
    });
    return r;
}

// Gives an empty array when the file cannot be opened, which callers cannot tell from an empty
// file.
QByteArray FileBytes(const QString &APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds an array from numbers, including zeros; a QByteArray made from a plain C string would end
// at the first zero byte.
QByteArray BytesOf(std::initializer_list<int> AValues)
{
    QByteArray b;
    for (int v : AValues)
        b.append(char(v));
    return b;
}

// Saves AData into a fresh folder; the file's bytes, empty when the save failed.
QByteArray SavedBytes(TD_InputSeqData &AData)
{
    // The folder is deleted when this function returns. The bytes are read within the return
    // expression, so the file is still there at that moment.
    QTemporaryDir dir;
    const QString path = dir.filePath("s.vdsx");
    return AData.SaveSession(path, "Title", QString::fromUtf8("Déscription")) ? FileBytes(path)
                                                                              : QByteArray();
}

} // namespace

// A coding data set with awkward names, a current domain, hits and a view
// state, read back item by item.
TEST(SeqDataSessionTest, CodingDataItemByItem)
{
    // Has to exist before the save so that a message shown by it lands in Shown, which is checked
    // to be empty below.
    TRecordingSink sink;
    TVS_SeqDataExplorer vs;
    // The four bytes all differ, so a swapped byte order could not pass unnoticed.
    vs.HighlightColor = 0x00112233;
    vs.DispTaxaNames = true;
    vs.FilterDisplayedTaxa = true;
    vs.SpareFlag3 = true;
    vs.SetHighlightVariable(true);
    // The family, the size 11, the weight 700 and the italic 1 are what the expected font name,
    // size and style bytes below come from.
    vs.FontDescription = "Mono Sans,11,-1,5,700,1,0,0,0,0";
    vs.MotifSearchText = "ATG";
    vs.TaxonSearchText = QString::fromUtf8("Mü");
    // Row 0 and column -3 lie below the first valid position. The save is expected to write 1 for
    // both and to correct the view itself as well.
    vs.CurRow = 0;
    vs.CurCol = -3;
    // The three names try a comma, a letter outside ASCII and a quote. The second taxon has no
    // group and the third is marked as not used, which gives the Used bytes 1, 1, 0.
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a,b", "ATGAAACCC", "G1")
                 .Taxon(QString::fromUtf8("Mus müller"), "ATGAAGCCG")
                 .Taxon("Q\"t", "ATGCCCCCT", "G,2", false)
                 .Domain("first", 0, 2, true)
                 .Domain("second", 3, 8, true)
                 .Build(&vs);
    d->OtuInfos->Otu(1)->IsHidden = true;
    // Site 4 lies inside "second", which begins at site 3. The file is expected to hold 3, the
    // first site of the current domain, and not the site used here to fetch it.
    d->CurDomain = d->DomainMarks->Items(4);
    // One label at site 5 of 9 should come back as five blanks, the x and three blanks.
    d->DomainMarks->SetSiteLabel(5, QChar('x'));
    d->AddSearchResult(
        std::make_unique<TSearchResult>(TSearchResult{3, 2, 6, "CCC", "CCC", "CCC"}));

    const TSeqSession r = ReadSeqSession(SavedBytes(*d), 3);
    // The streamed text is evaluated only when the assertion fails, that is when Shown has an
    // entry, so front() is never called on an empty list.
    ASSERT_TRUE(sink.Shown.empty()) << sink.Shown.front().toStdString();
    EXPECT_EQ(r.Magic, "#VDS");
    EXPECT_EQ(r.Version, 1001);
    EXPECT_EQ(r.Platform, 2);
    EXPECT_EQ(r.Kind, 1);
    EXPECT_EQ(r.Title, "Title");
    EXPECT_EQ(r.Description, QString::fromUtf8("Déscription").toUtf8());
    EXPECT_EQ(r.Reserved, 0);
    EXPECT_TRUE(r.IsNuc && r.IsCoding && !r.IsAmino && !r.IsTranslated);
    // A comma or a quote puts the name in quotes, and a quote within it is doubled: Q"t becomes
    // "Q""t". The blank inside Mus müller needs no quoting.
    EXPECT_EQ(r.Names, QString::fromUtf8("\"a,b\",Mus müller,\"Q\"\"t\"").toUtf8());
    // The missing group of the second taxon stays as an empty place between two commas, so later
    // groups keep their taxon.
    EXPECT_EQ(r.Groups, "G1,,\"G,2\"");
    EXPECT_EQ(r.NoOfSites, 9);
    EXPECT_EQ(r.NoOfIncludedSites, d->NoOfIncludedSites);
    EXPECT_EQ(r.MarkSites, 9);
    EXPECT_EQ(r.AttrCounts, std::vector<std::int32_t>(d->AttrCounts.begin(), d->AttrCounts.end()));
    EXPECT_EQ(r.Sequences, (std::vector<QByteArray>{"ATGAAACCC", "ATGAAGCCG", "ATGCCCCCT"}));
    EXPECT_EQ(r.Symbols, "-?.");
    // Sites 0 to 8 are sorted by codon position: first positions 0, 3, 6, then second and third
    // positions.
    EXPECT_EQ(r.CodonLists,
              (std::vector<std::vector<std::int32_t>>{{0, 3, 6}, {1, 4, 7}, {2, 5, 8}}));
    EXPECT_EQ(r.DisplayOrder, d->DispTaxaList->Values());
    EXPECT_EQ(r.Used, BytesOf({1, 1, 0}));
    EXPECT_EQ(r.Hidden, BytesOf({0, 1, 0}));
    // In memory the records lie SiteAttrSetBytes apart, but the file holds just the first four
    // bytes of each. The expected text is therefore cut from the data set site by site instead of
    // being copied as one block.
    QByteArray attrs;
    for (int s = 0; s < 9; ++s)
        attrs.append(reinterpret_cast<const char *>(d->SiteAttrs.data()) + s * SiteAttrSetBytes, 4);
    EXPECT_EQ(r.Attrs, attrs);
    EXPECT_EQ(r.NoOfIncludedCodingSites, d->NoOfIncludedCodingSites);
    ASSERT_EQ(r.Domains.size(), 2u);
    EXPECT_EQ(r.Domains[1].Name, "second");
    EXPECT_EQ(r.Domains[1].FromSite, 3);
    EXPECT_EQ(r.Domains[1].ToSite, 8);
    EXPECT_TRUE(r.Domains[1].IsCoding);
    EXPECT_EQ(r.Labels, "     x   ");
    EXPECT_EQ(r.NoOfLabelledSites, 1);
    EXPECT_EQ(r.LabelList, "x");
    EXPECT_EQ(r.CodeTableName, d->CodeTableName.toUtf8());
    // One letter for each of the 4 x 4 x 4 = 64 codons.
    EXPECT_EQ(r.CodeTable.size(), 64);
    EXPECT_EQ(r.CurDomainSite, 3);
    EXPECT_EQ(r.HighlightColor, 0x00112233);
    // DispTaxaNames, then HighlightVariable (7th), FilterDisplayedTaxa (18th) and the third spare
    // flag.
    EXPECT_EQ(r.Flags, BytesOf({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(r.FontName, "Mono Sans");
    EXPECT_EQ(r.FontSize, 11);
    EXPECT_EQ(r.FontStyle, BytesOf({1, 1, 0, 0}));
    ASSERT_EQ(r.Hits.size(), 1u);
    EXPECT_EQ(r.Hits[0].FirstSite, 3);
    EXPECT_EQ(r.Hits[0].TaxonIndex, 2);
    EXPECT_EQ(r.Hits[0].EndSite, 6);
    EXPECT_EQ(r.Hits[0].Covered, "CCC");
    EXPECT_EQ(r.MotifText, "ATG");
    EXPECT_EQ(r.TaxonText, QString::fromUtf8("Mü").toUtf8());
    EXPECT_EQ(r.CurRow, 1);
    EXPECT_EQ(r.CurCol, 1);
    // The view has been corrected along with the file, so what is on screen and what is stored
    // agree after a save.
    EXPECT_EQ(vs.CurRow, 1);
    EXPECT_EQ(vs.CurCol, 1);
    EXPECT_EQ(r.DirtyCount, 1);
    EXPECT_EQ(r.End, "#VDS");
    EXPECT_EQ(r.Left, 0);
}

// The codon-position lists are there only for protein-coding nucleotides;
// the stored dirty flags always ask for the degeneracy and summary again,
// since the attribute byte holding degeneracy is not stored.
TEST(SeqDataSessionTest, CodonListsAndDirtyFlagsByKindOfData)
{
    // One case per kind of data, since the kind decides whether the reader meets codon lists. If
    // that decision differed from the writer's, the end mark and the count of bytes left would be
    // wrong too.
    const struct
    {
        TSeqDataBuilder::TKind Kind;
        QByteArray Sequence;
        bool CodonLists;
    } cases[] = {
        {TSeqDataBuilder::Nucleotide, "ACGTAC", false},
        {TSeqDataBuilder::Coding, "ATGAAA", true},
        {TSeqDataBuilder::Protein, "MKV", false},
    };
    for (const auto &c : cases) {
        TRecordingSink sink;
        TVS_SeqDataExplorer vs;
        auto d = TSeqDataBuilder(c.Kind).Taxon("a", c.Sequence).Taxon("b", c.Sequence).Build(&vs);
        const TSeqSession r = ReadSeqSession(SavedBytes(*d), 2);
        SCOPED_TRACE(c.Sequence.toStdString());
        EXPECT_EQ(r.HasCodonLists, c.CodonLists);
        EXPECT_EQ(r.End, "#VDS");
        EXPECT_EQ(r.Left, 0);
        // Both bits have to be set in the file, whatever the data set's own flags say at the time.
        EXPECT_EQ(r.Dirty & (dfDegeneracy | dfSummary), dfDegeneracy | dfSummary);
        // Setting the two forced bits on both sides takes them out of the comparison, so the other
        // flags must match those of the data set exactly.
        EXPECT_EQ(r.Dirty | dfDegeneracy | dfSummary, d->DirtyFlags | dfDegeneracy | dfSummary);
    }
}

// No current domain: the first site without one is written; none such: 0.
// A domain over two stretches is written once per stretch. No code table: two empty texts.
TEST(SeqDataSessionTest, DomainRunsAndCurrentDomainSite)
{
    TRecordingSink sink;
    TVS_SeqDataExplorer vs;
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "ACGTACGTA")
                 .Domain("split", 0, 1, false)
                 .Domain("middle", 3, 4, false)
                 .Build(&vs);
    // Sites 6 and 7 get the very domain that covers 0 and 1. The stretches are then split at 0-1,
    // middle at 3-4 and split at 6-7, leaving sites 2, 5 and 8 without a domain.
    d->DomainMarks->SetItems(6, d->DomainMarks->Items(0));
    d->DomainMarks->SetItems(7, d->DomainMarks->Items(0));
    TSeqSession r = ReadSeqSession(SavedBytes(*d), 1);
    ASSERT_EQ(r.Domains.size(), 3u);
    EXPECT_EQ(r.Domains[0].Name, "split");
    EXPECT_EQ(r.Domains[1].Name, "middle");
    EXPECT_EQ(r.Domains[2].Name, "split");
    // Sites 0 and 1 belong to "split", so 2 is the first site without a domain.
    EXPECT_EQ(r.CurDomainSite, 2);
    EXPECT_EQ(r.LabelList, "");
    EXPECT_EQ(r.CodeTableName, "");
    EXPECT_EQ(r.CodeTable, "");

    // Fills the three gaps with "middle". With no site left without a domain, the save has nothing
    // to point to and falls back to 0.
    for (int s : {2, 5, 8})
        d->DomainMarks->SetItems(s, d->DomainMarks->Items(3));
    r = ReadSeqSession(SavedBytes(*d), 1);
    EXPECT_EQ(r.CurDomainSite, 0);
    EXPECT_TRUE(sink.Shown.empty());
}

// With no taxa the sequences, Used and Hidden take no bytes at all. The end mark and the zero
// bytes left show that the other items still stand where a reader expects them.
TEST(SeqDataSessionTest, NoTaxaWritesEmptyListsAndNoSequences)
{
    TRecordingSink sink;
    TVS_SeqDataExplorer vs;
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide).Build(&vs);
    const TSeqSession r = ReadSeqSession(SavedBytes(*d), 0);
    EXPECT_EQ(r.Names, "");
    EXPECT_EQ(r.Groups, "");
    EXPECT_TRUE(r.Sequences.empty());
    EXPECT_EQ(r.End, "#VDS");
    EXPECT_EQ(r.Left, 0);
}

// Names that hold the list's comma, quotes, outer blanks or other letters
// are quoted only where the plain joined form would misread them.
TEST(SeqDataSessionTest, AwkwardNamesInTheJoinedList)
{
    // Blanks matter only at the ends: " lead" is quoted while Homo sapiens is not. An empty name
    // is written as nothing, so an empty name followed by x gives ",x".
    const struct
    {
        QStringList Names;
        const char *Joined;
    } cases[] = {
        {{"Homo sapiens", "Pan"}, "Homo sapiens,Pan"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{" lead", "trail "}, "\" lead\",\"trail \""},
        {{QString::fromUtf8("Mus müller"), QString::fromUtf8("中文")}, "Mus müller,中文"},
        {{"", "x"}, ",x"},
    };
    for (const auto &c : cases) {
        TRecordingSink sink;
        TVS_SeqDataExplorer vs;
        TSeqDataBuilder b(TSeqDataBuilder::Nucleotide);
        for (const QString &name : c.Names)
            b.Taxon(name, "AC");
        auto d = b.Build(&vs);
        // The number of taxa comes from the case itself, since it cannot be learnt from the file
        // without taking the joined names apart.
        const TSeqSession r = ReadSeqSession(SavedBytes(*d), int(c.Names.size()));
        EXPECT_EQ(r.Names, QByteArray(c.Joined)) << c.Joined;
        EXPECT_EQ(r.Left, 0) << c.Joined;
    }
}

// A save that fails half-way, or cannot reach the disk, leaves the previous
// file whole and no temporary file behind, and tells the user why.
TEST(SeqDataSessionTest, FailedSaveKeepsThePreviousFile)
{
    TRecordingSink sink;
    TVS_SeqDataExplorer vs;
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "ACGT")
                 .Taxon("b", "ACGA")
                 .Build(&vs);
    QTemporaryDir dir;
    const QString path = dir.filePath("s.vdsx");
    // This first save has to succeed: its bytes are the previous file that the failing save below
    // must leave untouched.
    ASSERT_TRUE(d->SaveSession(path, "T", ""));
    const QByteArray before = FileBytes(path);
    ASSERT_TRUE(before.startsWith("#VDS"));

    // Kept so that the sequence can be put back. Without it the later saves would stop at the
    // missing sequence and never test the unusable paths.
    void *sequence = d->OtuInfos->Otu(1)->Data;
    d->OtuInfos->Otu(1)->Data = nullptr; // a taxon without its sequence stops the writer half-way
    EXPECT_FALSE(d->SaveSession(path, "T", ""));
    ASSERT_EQ(sink.Shown.size(), 1u);
    // Messages count taxa from 1, so the taxon at index 1 is called Taxon 2.
    EXPECT_EQ(sink.Shown[0],
              "Unable to write file, please try again : Taxon 2 has no sequence to save.");
    EXPECT_EQ(FileBytes(path), before);
    // Besides the bytes being unchanged, the folder must hold no second file left over from the
    // broken save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.vdsx"});

    d->OtuInfos->Otu(1)->Data = sequence;
    // A file that cannot be made is no full disk: the message names the file
    // and the system's reason.
    const QString readOnly = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Reading and entering stay allowed, but no new file can be made inside the folder.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    // The first path fails because its folder does not exist. The second fails through
    // permissions, which an account with full rights would pass over, so it is tried with reduced
    // rights.
    const struct
    {
        QString Path;
        bool Unprivileged;
    } unmade[] = {{dir.filePath("missing/s.vdsx"), false}, {readOnly + "/s.vdsx", true}};
    for (const auto &c : unmade) {
        // Empties the list for each path, so that the count of one message below belongs to this
        // save alone.
        sink.Shown.clear();
        {
            // Stays empty for the missing folder. Otherwise the object lives until the inner block
            // ends, which also happens when continue leaves it early.
            std::optional<TUnprivilegedFiles> unprivileged;
            if (c.Unprivileged)
                unprivileged.emplace();
            if (c.Unprivileged && TUnprivilegedFiles::CanWriteIn(readOnly))
                continue; // rights beyond the folder's permissions
            EXPECT_FALSE(d->SaveSession(c.Path, "T", ""));
        }
        ASSERT_EQ(sink.Shown.size(), 1u);
        EXPECT_TRUE(sink.Shown[0].startsWith("Unable to create file \"" +
                                             QDir::toNativeSeparators(c.Path) + "\" : "))
            << sink.Shown[0].toStdString();
        EXPECT_FALSE(sink.Shown[0].contains("hard disk")) << sink.Shown[0].toStdString();
        // The text searched for is 10 characters long, so a length above its start plus 12 means
        // at least 3 characters of system reason follow it.
        EXPECT_GT(sink.Shown[0].size(), sink.Shown[0].indexOf("s.vdsx\" : ") + 12);
    }
    // Gives write permission back before the temporary folder is removed at the end of the test.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Uses the writing helpers directly, without a data set, to see that their errors quote the value.
// Only the start of each message is compared, as the rest is not fixed here.
TEST(SeqDataSessionTest, FailedWritesNameTheValue)
{
    QByteArray bytes;
    QBuffer closed(&bytes); // never opened, so every write fails
    TSessionWriter out(closed);
    const struct
    {
        std::function<void()> Write;
        const char *Prefix;
    } cases[] = {
        {[&] { TD_InputSeqData::WriteSessionString(out, "abc"); },
         "Unable to write string \"abc\" to file "},
        {[&] { TD_InputSeqData::WriteSessionInteger(out, 258, 2); },
         "Unable to write integer \"258 of size 2 to file "},
    };
    for (const auto &c : cases) {
        const QString message = ErrorMessageOf(c.Write);
        EXPECT_TRUE(message.startsWith(c.Prefix)) << message.toStdString();
    }
    // Low bytes come first and the size cuts off the high ones: 0x01020304 written in 3 bytes
    // gives 4, 3, 2, and the leading 1 is dropped.
    const QByteArray low = SessionBytes(
        [](TSessionWriter &w) { TD_InputSeqData::WriteSessionInteger(w, 0x01020304, 3); });
    EXPECT_EQ(low, BytesOf({4, 3, 2}));
}
