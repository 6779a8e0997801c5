/*
 * Restores a saved session of sequences or distances as the open data. The whole file is loaded,
 * its header is read, and the rest goes to the reader for its kind. Reads follow each other
 * through one stream, so their order is the file format, and values that are not needed must still
 * be read. Sequences are first collected in TSeqSessionContent and then assembled, while distances
 * are built as they are read. Nothing is activated before the end marker is found, so a damaged
 * file leaves the data that was open untouched.
 */
#include "datafiles/OpenDataFile.h"

#include "datafiles/ActiveDataSets.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/LexSeq.h"
#include "datamodel/DataSessionFont.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/SessionChecks.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaConsts.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <new>

namespace {

// 16777216, the limit passed along with each text that is read.
constexpr std::int32_t MaxText = 1 << 24;
// The attribute bytes the file holds for each site. The data set's own slots are SiteAttrSetBytes
// wide, so the two must not be mixed up when stepping from site to site.
constexpr int StoredAttrBytes = 4;

// Does not return, so a check that calls it needs nothing after it. ReadDataSessionFile catches
// the error and shows it.
[[noreturn]] void Damaged(const QString &AWhat)
{
    throw EVexaError(QStringLiteral("The data session file is damaged: ") + AWhat);
}

// A count read from the file, refused when negative or when the items it
// counts (AItemBytes each, at least) cannot all be in what is left.
std::int32_t ReadCount(TSessionReader &AIn, qint64 AItemBytes, const char *AWhat)
{
    const std::int32_t count = AIn.ReadInt32(AWhat);
    if (count < 0)
        Damaged(QStringLiteral("%1 claims %2 items.").arg(QString::fromLatin1(AWhat)).arg(count));
    // Multiplied in 64 bits, because a count of 1000000000 at 4 bytes each no longer fits in 32.
    // With 100 bytes left and 4 bytes an item, 25 items pass and 26 are refused. This keeps a
    // damaged count from making a caller allocate far more than the file could fill.
    if (qint64(count) * AItemBytes > AIn.Remaining())
        Damaged(QStringLiteral("%1 claims %2 items, but the file ends before them: it was cut "
                               "short (%3 bytes are left).")
                    .arg(QString::fromLatin1(AWhat))
                    .arg(count)
                    .arg(AIn.Remaining()));
    return count;
}

// Only the byte 1 is true; any other value, 255 included, is false.
bool ReadFlag(TSessionReader &AIn, const char *AWhat)
{
    return AIn.ReadByte(AWhat) == 1;
}

// The text ends at the first zero byte, if there is one: "Arial", a zero and further bytes give
// "Arial".
QString ReadText(TSessionReader &AIn, const char *AWhat)
{
    QByteArray bytes = AIn.ReadString(AWhat, MaxText);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

// The count is checked before the vector is allocated. An empty list is valid, and for the display
// order it means that none was stored.
std::vector<std::int32_t> ReadIndexList(TSessionReader &AIn, const char *AWhat)
{
    std::vector<std::int32_t> list(std::size_t(ReadCount(AIn, 4, AWhat)));
    for (auto &item : list)
        item = AIn.ReadInt32(AWhat);
    return list;
}

void Step(TRuntimeProgress &AProgress, TSessionReader &AIn, qint64 ASize, const QString &AStatus)
{
    AProgress.UpdateRunStatusInfo(QStringLiteral("Status"), AStatus);
    // The share of the file already read: with 2000 bytes in all and 500 left, 1500 * 100 / 2000
    // gives 75. An empty size would divide by zero.
    if (ASize > 0)
        AProgress.UpdatePercentProgress(int((ASize - AIn.Remaining()) * 100 / ASize));
    AProgress.ProcessMessages();
}

// Sequence sessions store a colour between the character set and the size, distance sessions do
// not. AWithColor must match the kind, or every later read starts at the wrong byte.
TSessionFont ReadFont(TSessionReader &AIn, bool AWithColor)
{
    TSessionFont font;
    font.Name = ReadText(AIn, "the font name");
    font.Charset = AIn.ReadInt32("the font");
    if (AWithColor)
        font.Color = AIn.ReadInt32("the font");
    font.Size = AIn.ReadInt32("the font");
    return font;
}

// Everything a sequence session holds, read in file order before any of it is used.
struct TSeqSessionContent
{
    // IsCoding counts only together with IsNuc, and IsTranslated only when both are set;
    // AssembleSeqData applies these rules.
    bool IsNuc = false, IsCoding = false, IsAmino = false, IsTranslated = false;
    QStringList Names, Groups;
    // MarkSites, not NoOfSites, is the length of each stored sequence, and it becomes the data
    // set's number of sites.
    std::int32_t NoOfSites = 0, NoOfIncludedSites = 0, MarkSites = 0, NoOfIncludedCodingSites = 0;
    std::vector<std::int32_t> AttrCounts;
    std::vector<QByteArray> Sequences;
    char Gap = '-', Missing = '?', Identical = '.';
    std::vector<std::int32_t> DisplayOrder;
    // One entry for each taxon, in the order of Names.
    std::vector<bool> Used, Hidden;
    QByteArray Attrs;
    // AssembleSeqData moves these two and the hits into the data set, so one content can be
    // assembled only once.
    std::unique_ptr<TAllDomainInfo> Domains = std::make_unique<TAllDomainInfo>();
    std::unique_ptr<TAllSiteDomainMark> Marks = std::make_unique<TAllSiteDomainMark>();
    QString CodeTableName, CodeTable;
    std::int32_t CurDomainSite = 0;
    std::vector<std::unique_ptr<TSearchResult>> Hits;
    std::uint8_t DirtyFlags = 0;
};

// Makes a byte readable in a message: the letter J appears in quotes, a line feed as 0x0a and a
// blank, which is 32, as 0x20. The cast keeps bytes above 127 from counting as negative where char
// is signed.
QString ShownByte(char AByte)
{
    const auto code = std::uint8_t(AByte);
    return code > 32 && code < 127
               ? QStringLiteral("\"%1\"").arg(QLatin1Char(AByte))
               : QStringLiteral("the byte 0x%1").arg(code, 2, 16, QLatin1Char('0'));
}

// A session holds the residues the data set had, so anything else in them
// is damage, which must not open as data.
void CheckSessionSequences(const TSeqSessionContent &C)
{
    // The gap, missing and identical symbols are those of this very file, so they must have been
    // read before. The first bad residue ends the check. Indexes are shown from 1: t = 1 and s = 9
    // are reported as taxon 2, site 10.
    const TSnTokenCode kind = C.IsNuc ? snNucleotide : snProtein;
    for (std::size_t t = 0; t < C.Sequences.size(); ++t) {
        const QByteArray &sequence = C.Sequences[t];
        for (qsizetype s = 0; s < sequence.size(); ++s) {
            const char c = sequence[s];
            if (c == C.Gap || c == C.Missing || c == C.Identical || IsResidueSymbol(c, kind))
                continue;
            Damaged(
                QStringLiteral("taxon %1 (%2) has %3 at site %4, which is not a valid %5.")
                    .arg(qint64(t) + 1)
                    .arg(C.Names.value(qsizetype(t)), ShownByte(c))
                    .arg(s + 1)
                    .arg(C.IsNuc ? QStringLiteral("nucleotide") : QStringLiteral("amino acid")));
        }
    }
}

// Writes straight into AState, so the order of the fields in these lists is the order in the file
// and cannot be rearranged.
void ReadViewState(TSessionReader &AIn, TVS_SeqDataExplorer &AState)
{
    AState.HighlightColor = std::uint32_t(AIn.ReadInt32("the explorer state"));
    auto flag = [&AIn] { return AIn.ReadBool("the explorer state"); };
    AState.DispTaxaNames = flag();
    AState.ShowOnlySelected = flag();
    AState.UseIdenticalSymbol = flag();
    AState.DispGroupNames = flag();
    AState.ColorCells = flag();
    using TSetter = void (TVS_SeqDataExplorer::*)(bool);
    // All seven flags are read, set or not, to keep the stream in step.
    for (TSetter set :
         {&TVS_SeqDataExplorer::SetHighlightConserved, &TVS_SeqDataExplorer::SetHighlightVariable,
          &TVS_SeqDataExplorer::SetHighlightParsimInfo, &TVS_SeqDataExplorer::SetHighlightSingleton,
          &TVS_SeqDataExplorer::SetHighlight0FoldDegen,
          &TVS_SeqDataExplorer::SetHighlight2FoldDegen,
          &TVS_SeqDataExplorer::SetHighlight4FoldDegen})
        if (flag()) // each setter clears the others, so only the one switched on is set
            (AState.*set)(true);
    // The spare flags take their place in the stream like the others.
    for (bool *field :
         {&AState.StatsUseHighlightedSites, &AState.StatsUseAllSites, &AState.StatsInXls,
          &AState.StatsInCsv, &AState.StatsInText, &AState.FilterDisplayedTaxa, &AState.SpareFlag1,
          &AState.SpareFlag2, &AState.SpareFlag3})
        *field = flag();
    // The style flags come after the font's name and size. A font without a name leaves the
    // state's font description unchanged.
    TSessionFont font = ReadFont(AIn, true);
    font.Bold = flag();
    font.Italic = flag();
    font.Underline = flag();
    font.StrikeOut = flag();
    if (!font.Name.isEmpty())
        AState.FontDescription = FormatSessionFont(font);
}

// Collects the sequence data in the returned content and the display settings in AState. Sizes are
// tested against the bytes left before the large blocks are read, so a file that was cut short
// ends with a message saying so.
TSeqSessionContent ReadSeqSessionBody(TSessionReader &AIn, qint64 ASize,
                                      TVS_SeqDataExplorer &AState, TRuntimeProgress &AProgress)
{
    TSeqSessionContent c;
    Step(AProgress, AIn, ASize, QStringLiteral("Reading data from saved session"));
    // The content is dropped, but its bytes must be consumed for the next read to begin at the
    // data kind.
    AIn.ReadBytes(ReadCount(AIn, 1, "the reserved block"), "the reserved block");
    c.IsNuc = ReadFlag(AIn, "the data kind");
    c.IsCoding = ReadFlag(AIn, "the data kind");
    c.IsAmino = ReadFlag(AIn, "the data kind");
    c.IsTranslated = ReadFlag(AIn, "the data kind");

    Step(AProgress, AIn, ASize, QStringLiteral("Reading in Taxonomy information"));
    c.Names = SplitSessionNames(AIn.ReadString("the taxa names", MaxText));
    c.Groups = SplitSessionNames(AIn.ReadString("the group names", MaxText));
    // The number of names decides how many taxa the rest of the file is read for. It is kept in 64
    // bits for the product below: 50000 taxa of 100000 sites make 5000000000 bytes.
    const qint64 n = c.Names.size();
    c.NoOfSites = AIn.ReadInt32("the number of sites");
    c.NoOfIncludedSites = AIn.ReadInt32("the number of sites");
    c.MarkSites = AIn.ReadInt32("the number of sites");
    // A negative number would make that product negative, and the size test would let it pass.
    if (c.MarkSites < 0)
        Damaged(QStringLiteral("it holds %1 taxa of %2 sites.").arg(n).arg(c.MarkSites));
    if (n * c.MarkSites > AIn.Remaining())
        Damaged(QStringLiteral("it holds %1 taxa of %2 sites, but the file ends before their "
                               "sequences do: it was cut short (%3 of %4 bytes are there).")
                    .arg(n)
                    .arg(c.MarkSites)
                    .arg(AIn.Remaining())
                    .arg(n * c.MarkSites));

    Step(AProgress, AIn, ASize, QStringLiteral("Reading in site attribute information"));
    const std::int32_t counters = ReadCount(AIn, 4, "the site attribute counts");
    for (std::int32_t i = 0; i < counters; ++i) {
        const std::int32_t value = AIn.ReadInt32("the site attribute counts");
        // Surplus counters are read and dropped. AssembleSeqData copies what is kept without
        // checking how many there are, so the limit has to be held here.
        if (i < NoOfAttrCounts)
            c.AttrCounts.push_back(value);
    }

    Step(AProgress, AIn, ASize, QStringLiteral("Reading in sequences"));
    for (qint64 i = 0; i < n; ++i)
        c.Sequences.push_back(AIn.ReadBytes(c.MarkSites, "the sequences"));
    c.Gap = char(AIn.ReadByte("the symbols"));
    c.Missing = char(AIn.ReadByte("the symbols"));
    c.Identical = char(AIn.ReadByte("the symbols"));
    // The symbols are stored after the sequences, so the residues cannot be checked any earlier.
    CheckSessionSequences(c);
    // The codon lists are in the file only for coding nucleotides. They are read just to get past
    // them, since they are made anew from the site attributes.
    if (c.IsNuc && c.IsCoding) {
        Step(AProgress, AIn, ASize, QStringLiteral("Reading in Codon Positions"));
        for (int k = 0; k < 3; ++k)
            ReadIndexList(AIn, "the codon positions");
    }

    Step(AProgress, AIn, ASize, QStringLiteral("Re-creating objects from data"));
    c.DisplayOrder = ReadIndexList(AIn, "the display order of taxa");
    // Each taxon has a used flag and a hidden flag still to come, two bytes in all. With 9 bytes
    // left, 9 / 2 is 4, so 5 taxa are refused.
    if (n > AIn.Remaining() / 2)
        Damaged(QStringLiteral("it ends inside the taxa."));
    for (qint64 i = 0; i < n; ++i)
        c.Used.push_back(AIn.ReadBool("the used taxa"));
    for (qint64 i = 0; i < n; ++i)
        c.Hidden.push_back(AIn.ReadBool("the hidden taxa"));

    Step(AProgress, AIn, ASize, QStringLiteral("Reading in attributes of each site"));
    // One block for all sites: 300 sites take 1200 bytes. The product is made in 64 bits.
    c.Attrs = AIn.ReadBytes(qint64(c.MarkSites) * StoredAttrBytes, "the site attributes");
    c.NoOfIncludedCodingSites = AIn.ReadInt32("the number of coding sites");

    Step(AProgress, AIn, ASize, QStringLiteral("Reading in Domains"));
    c.Marks->ReadFromSessionFile(AIn, *c.Domains);
    // AssembleSeqData looks up the current domain with an index tested against MarkSites only, so
    // the marks have to cover exactly that many sites.
    if (c.Marks->NoOfSites() != c.MarkSites)
        Damaged(QStringLiteral("the genes and domains cover %1 sites, the sequences %2.")
                    .arg(c.Marks->NoOfSites())
                    .arg(c.MarkSites));

    Step(AProgress, AIn, ASize, QStringLiteral("Reading in CodeTable"));
    c.CodeTableName = ReadText(AIn, "the code table");
    c.CodeTable = ReadText(AIn, "the code table");
    c.CurDomainSite = AIn.ReadInt32("the current domain");

    Step(AProgress, AIn, ASize, QStringLiteral("Reading in visual preferences"));
    ReadViewState(AIn, AState);
    // 24 is the least number of bytes a result can take, with its three numbers and three texts
    // that may be empty.
    const std::int32_t hits = ReadCount(AIn, 24, "the motif search results");
    for (std::int32_t i = 0; i < hits; ++i) {
        auto hit = std::make_unique<TSearchResult>();
        hit->FirstSite = AIn.ReadInt32("a motif search result");
        hit->TaxonIndex = AIn.ReadInt32("a motif search result");
        hit->EndSite = AIn.ReadInt32("a motif search result");
        hit->Motif = ReadText(AIn, "a motif search result");
        hit->MatchedText = ReadText(AIn, "a motif search result");
        hit->CoveredText = ReadText(AIn, "a motif search result");
        // An index outside the taxa is refused before the hit is kept. The message adds 1 in 64
        // bits, as the largest 32-bit index would overflow.
        if (hit->TaxonIndex < 0 || hit->TaxonIndex >= n)
            Damaged(QStringLiteral("a motif search result names taxon %1.")
                        .arg(qint64(hit->TaxonIndex) + 1));
        c.Hits.push_back(std::move(hit));
    }
    AState.MotifSearchText = ReadText(AIn, "the explorer state");
    AState.TaxonSearchText = ReadText(AIn, "the explorer state");
    AState.CurRow = AIn.ReadInt32("the explorer state");
    AState.CurCol = AIn.ReadInt32("the explorer state");
    const QByteArray pass =
        AIn.ReadBytes(ReadCount(AIn, 1, "the data set's pass flags"), "the data set's pass flags");
    // Only the first byte is used; an empty block means no flags.
    c.DirtyFlags = pass.isEmpty() ? 0 : std::uint8_t(pass[0]);
    return c;
}

// Builds the data set in two steps around Initialize: taxa, sequences, symbols, domains and code
// table go in before it, stored results after it, where they would otherwise be overwritten. An
// exception on the way discards the half-built set.
TBuiltSeqData AssembleSeqData(TSeqSessionContent &C, std::unique_ptr<TVS_SeqDataExplorer> AState)
{
    TBuiltSeqData built;
    built.ViewState = std::move(AState);
    // The data set receives a plain pointer to the view state, which built owns, so the state must
    // live as long as the data.
    built.Data = std::make_unique<TD_InputSeqData>(built.ViewState.get());
    TD_InputSeqData &d = *built.Data;
    const int n = int(C.Names.size());
    d.IsNuc = C.IsNuc;
    d.IsAmino = C.IsAmino;
    d.IsCoding = C.IsNuc && C.IsCoding;
    d.NoOfTaxa = n;
    d.NoOfSites = C.MarkSites;
    d.OtuInfos = std::make_unique<TAllOtuInfo>();
    d.OtuInfos->SetNoOfOtus(n);
    for (int i = 0; i < n; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = C.Names[i];
        // There may be fewer groups than names: with 5 taxa and 3 groups the last two get an empty
        // group name. A group called "outgroup", in upper or lower case, also marks the taxon as
        // one.
        otu->GroupName = i < C.Groups.size() ? C.Groups[i] : QString();
        otu->IsOutgroup =
            otu->GroupName.compare(QLatin1String("outgroup"), Qt::CaseInsensitive) == 0;
        otu->IsUsed = C.Used[std::size_t(i)];
        otu->IsHidden = C.Hidden[std::size_t(i)];
        // Has to come before the move below, which leaves otu empty.
        d.SetSequence(*otu, C.Sequences[std::size_t(i)]);
        d.OtuInfos->SetOtu(i, std::move(otu));
    }
    d.GapSym = C.Gap;
    d.MissSym = C.Missing;
    d.IdenSym = C.Identical;
    d.AllDomainInfo = std::move(C.Domains);
    d.DomainMarks = std::move(C.Marks);
    d.CodeTableName = C.CodeTableName;
    // Brings the table to exactly 64 characters, filling a short one with '?' and cutting a long
    // one. Without a stored table the data set's own is left as it is.
    if (!C.CodeTable.isEmpty())
        d.SetCodeTable(C.CodeTable.leftJustified(64, QLatin1Char('?'), true));
    d.Initialize();

    // What the session kept of the derived data replaces what Initialize made.
    // Counters the file does not hold are 0.
    d.AttrCounts.fill(0);
    std::copy(C.AttrCounts.begin(), C.AttrCounts.end(), d.AttrCounts.begin());
    // Site 3 is copied from byte 12 of the stored block to byte 3 * SiteAttrSetBytes of the data
    // set. Only the first four bytes of a slot are replaced; any others keep what Initialize gave
    // them.
    for (int s = 0; s < C.MarkSites; ++s)
        std::copy_n(C.Attrs.constData() + qsizetype(s) * StoredAttrBytes, StoredAttrBytes,
                    d.SiteAttrs.begin() + std::ptrdiff_t(s) * SiteAttrSetBytes);
    d.NoOfIncludedSites = C.NoOfIncludedSites;
    d.NoOfIncludedCodingSites = C.NoOfIncludedCodingSites;
    if (!C.DisplayOrder.empty()) {
        d.DispTaxaList->Clear();
        for (std::int32_t index : C.DisplayOrder) {
            // Checked before it enters the list, because the list's entries are used to find taxa
            // and their sequences.
            if (index < 0 || index >= n)
                Damaged(QStringLiteral("the display order names taxon %1.").arg(qint64(index) + 1));
            d.DispTaxaList->Add(index);
        }
        // The taxon shown first may have changed: the order 2, 0, 1 puts taxon 2 in front, and
        // FirstSeq has to follow.
        d.FirstSeq = d.GetDispTaxaSequence(0);
    }
    // The codon lists and translations are rebuilt from the site attributes when next needed.
    d.DirtyFlags =
        C.DirtyFlags | (d.IsCoding ? std::uint8_t(dfCodons | dfTranslation) : std::uint8_t(0));
    // A site outside the data leaves the current domain unset by this step and is not treated as
    // damage.
    if (C.CurDomainSite >= 0 && C.CurDomainSite < C.MarkSites)
        d.CurDomain = d.DomainMarks->Items(C.CurDomainSite);
    for (auto &hit : C.Hits)
        d.AddSearchResult(std::move(hit));
    // The stored flag alone is not enough, as only coding nucleotides can be translated.
    if (C.IsTranslated && d.IsCoding)
        d.Translate();
    return built;
}

// Reads and builds in a single pass, because the taxa load themselves from the stream; the version
// is passed on to them. The result stays apart from the open data until the caller has seen the
// end marker.
TBuiltDistData ReadDistSessionBody(TSessionReader &AIn, qint64 ASize, std::int32_t AVersion,
                                   TRuntimeProgress &AProgress)
{
    TBuiltDistData built;
    Step(AProgress, AIn, ASize, QStringLiteral("Opening Distance Data File"));
    built.ViewState = std::make_unique<TVS_DistDataExplorer>();
    built.Data = std::make_unique<TD_InputDistdata>(built.ViewState.get());
    TD_InputDistdata &d = *built.Data;
    Step(AProgress, AIn, ASize,
         QStringLiteral("Restoring Organizational Taxa Unit info and Distances"));
    d.OtuInfos = std::make_unique<TAllOtuInfo>();
    d.OtuInfos->ReadFromSessionFile(AIn, AVersion);
    const std::vector<std::int32_t> order = ReadIndexList(AIn, "the display order of taxa");
    Step(AProgress, AIn, ASize, QStringLiteral("Preparing visual"));
    const int n = d.OtuInfos->NoOfOtus();
    d.NoOfTaxa = n;
    Step(AProgress, AIn, ASize, QStringLiteral("Applying saved visual status"));
    TVS_DistDataExplorer &vs = *built.ViewState;
    vs.ShowOnlySelected = ReadFlag(AIn, "the explorer state");
    vs.DispGroupNames = ReadFlag(AIn, "the explorer state");
    vs.Precision = AIn.ReadInt32("the explorer state");
    vs.IntegerPartWidth = AIn.ReadInt32("the explorer state");
    const TSessionFont font = ReadFont(AIn, false);
    vs.FontDescription = FormatSessionFont(font);
    // Read and dropped, so that the caller's next read meets the end marker.
    AIn.ReadInt32("the explorer state");
    d.Initialize();
    // The stored order replaces what the list holds after Initialize; an empty one leaves that in
    // place.
    if (!order.empty()) {
        d.DispTaxaList->Clear();
        for (std::int32_t index : order) {
            if (index < 0 || index >= n)
                Damaged(QStringLiteral("the display order names taxon %1.").arg(qint64(index) + 1));
            d.DispTaxaList->Add(index);
        }
    }
    d.ComputeMaxDistance();
    return built;
}

} // namespace

bool ReadDataSessionFile(const QString &AFileName)
{
    // Declared outside the try so that the handlers can hide it. It is still null if the file
    // cannot be opened, which is why they test it.
    std::unique_ptr<TRuntimeProgress> progress;
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EVexaError(QStringLiteral("Unable to open Vexa Session file for reading : ") +
                             file.errorString());
        // Comes before readAll, since the file's bytes and the data made from them are held at the
        // same time.
        CheckFileFitsInMemory(AFileName, 3.0);
        progress =
            NewReadingProgress(QStringLiteral("Reading Saved Session File"), AFileName,
                               QStringLiteral("Reading header"), QStringLiteral("Session File"));
        QByteArray bytes = file.readAll();
        file.close();
        // Reads from bytes without a copy, so bytes must outlive the reader.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader in(buffer);
        const qint64 size = bytes.size();
        const QByteArray magic = bytes.left(4);
        // Tested ahead of the general marker, so that an interrupted save is named as such and not
        // called corrupt.
        if (magic == "#BAD")
            throw EVexaError(QStringLiteral(
                "The file selected is a VEXA session file, but appears to have been not "
                "fully saved when it was created"));
        if (magic != "#VDS")
            throw EVexaError(QStringLiteral(
                "The file selected does not appear to be a Vexa Session File, it may be corrupt"));
        in.ReadBytes(4, "the file's marker");
        const std::int32_t version = in.ReadInt32("the version");
        if (version < DataSessionVersion) {
            // An older session is read all the same after the warning, which is left out in a
            // session test.
            progress->Hide();
            if (!IsSessionTest)
                ShowWarningMessage(QStringLiteral(
                    "This Vexa Session file was created with an older version of Vexa; "
                    "only settings that are compatable with this version of Vexa will "
                    "be restored"));
        } else {
            QString message;
            if (!CheckSessionPlatform(in.ReadInt32("the platform"), message))
                throw EVexaError(message);
        }
        const std::int32_t kind = in.ReadInt32("the session kind");
        const QString title = ReadText(in, "the data title");
        const QString description = ReadText(in, "the data description");
        progress->ProcessMessages();
        // Only one of these is filled. Below, seq.Data tells which kind was read.
        TBuiltSeqData seq;
        TBuiltDistData dist;
        if (kind == SequenceSessionKind) {
            auto state = std::make_unique<TVS_SeqDataExplorer>();
            TSeqSessionContent content = ReadSeqSessionBody(in, size, *state, *progress);
            Step(*progress, in, size, QStringLiteral("Preparing visual"));
            seq = AssembleSeqData(content, std::move(state));
        } else if (kind == DistanceSessionKind) {
            dist = ReadDistSessionBody(in, size, version, *progress);
        } else {
            throw EVexaError(QStringLiteral(
                "Can not identify Type of Vexa Session, please upgrade to the newest "
                "version of Vexa to open this file"));
        }
        // The bytes left are tested first, so that a file ending too early gets this message. The
        // marker must follow directly after the body; if the body was read out of step, other
        // bytes stand here and the file is refused.
        if (in.Remaining() < 4 || in.ReadBytes(4, "the end marker") != "#VDS")
            throw EVexaError(
                QStringLiteral("Data integrity marker at the end of the file was not found"));
        // Only a file read to its end becomes the open data.
        if (seq.Data) {
            progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                          QStringLiteral("Applying visual preferences"));
            progress->ProcessMessages();
            seq.FileName = AFileName;
            seq.Title = title;
            seq.Description = description;
            // Taken before seq is moved away. It refers to the state object itself, which changes
            // owner but not place, so it can still be used after the activation.
            TVS_SeqDataExplorer &vs = *seq.ViewState;
            // No explorer may come back, and then there is nothing to apply the settings to; the
            // data is open all the same.
            if (ISeqDataExplorer *explorer = ActivateSeqData(std::move(seq), true, true)) {
                explorer->UpdateCodingDataActions();
                vs.ApplyToExplorer(*explorer);
            }
            progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                          QStringLiteral("Done restoring saved session"));
            progress->Hide();
            progress->ProcessMessages();
        } else {
            progress->Hide();
            progress->ProcessMessages();
            dist.FileName = AFileName;
            dist.Title = title;
            dist.Description = description;
            TVS_DistDataExplorer &vs = *dist.ViewState;
            // As with the view state, the reference is taken before the move and refers to the
            // taxa themselves.
            TAllOtuInfo &taxa = *dist.Data->OtuInfos;
            if (IDistDataExplorer *explorer = ActivateDistData(std::move(dist), true, true))
                vs.ApplyToExplorer(*explorer, taxa);
        }
        return true;
    } catch (const EVexaError &E) {
        if (progress)
            progress->Hide();
        // The message gains a prefix here, while the help context is kept.
        ShowOpenError(
            EVexaError(QStringLiteral("Unable to open Vexa Session file : ") + E.message(),
                       E.helpContext()),
            AFileName);
    } catch (const std::bad_alloc &) {
        if (progress)
            progress->Hide();
        ShowOpenError(EVexaError(QStringLiteral("Unable to open Vexa Session file : ") +
                                 OutOfMemoryMessage(AFileName)),
                      AFileName);
    }
    return false;
}
