/*
 * Saves the open sequence data set as one binary session file. SaveSession builds the whole image
 * in memory (a header, the body from WriteSessionBody, an end mark) and hands it to CommitToFile
 * only once it is complete. Fields carry no names or tags, so the order and width of the writes
 * are the format, and a reader has to follow them step by step. Failures travel up as EVexaError
 * or bad_alloc, and SaveSession turns them into a message and a false result. Saving also touches
 * the live object: it runs IdentifyCodons for coding nucleotide data and raises the view's current
 * row and column to at least 1.
 */
#include "datamodel/InputSeqData.h"

#include "datamodel/DataSessionFont.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/SessionChecks.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaConsts.h"

#include <QBuffer>
#include <QDir>
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace {

// A failure of the file system while the finished session reaches the disk.
class EFileWriteFailed : public EVexaError
{
public:
    using EVexaError::EVexaError;
};

void WriteSiteList(TSessionWriter &AStream, const TLongintList *AList)
{
    // A null list is written like an empty one, as a count of 0, so the field is there either way.
    // A list of three sites takes 16 bytes: the count and three values of 4 bytes.
    const int count = AList ? AList->Count() : 0;
    TD_InputSeqData::WriteSessionInteger(AStream, count, 4);
    for (int i = 0; i < count; ++i)
        TD_InputSeqData::WriteSessionInteger(AStream, AList->Items(i), 4);
}

void WriteFlag(TSessionWriter &AStream, bool AValue)
{
    // Each flag takes one whole byte, 0 or 1.
    TD_InputSeqData::WriteSessionInteger(AStream, AValue ? 1 : 0, 1);
}

void WriteViewState(TSessionWriter &AStream, const TVS_SeqDataExplorer &AState)
{
    TD_InputSeqData::WriteSessionInteger(AStream, std::int32_t(AState.HighlightColor), 4);
    // The order of this list is the file layout: 21 flags, one byte each. Inserting, dropping or
    // swapping an entry shifts or changes the meaning of what follows in the file.
    for (bool flag : {AState.DispTaxaNames,
                      AState.ShowOnlySelected,
                      AState.UseIdenticalSymbol,
                      AState.DispGroupNames,
                      AState.ColorCells,
                      AState.HighlightConserved(),
                      AState.HighlightVariable(),
                      AState.HighlightParsimInfo(),
                      AState.HighlightSingleton(),
                      AState.Highlight0FoldDegen(),
                      AState.Highlight2FoldDegen(),
                      AState.Highlight4FoldDegen(),
                      AState.StatsUseHighlightedSites,
                      AState.StatsUseAllSites,
                      AState.StatsInXls,
                      AState.StatsInCsv,
                      AState.StatsInText,
                      AState.FilterDisplayedTaxa,
                      AState.SpareFlag1,
                      AState.SpareFlag2,
                      AState.SpareFlag3})
        WriteFlag(AStream, flag);
    // The view state holds the font as one description text; it is split here so that name,
    // numbers and styles are stored as separate fields.
    const TSessionFont font = ParseSessionFont(AState.FontDescription);
    TD_InputSeqData::WriteSessionString(AStream, font.Name);
    TD_InputSeqData::WriteSessionInteger(AStream, font.Charset, 4);
    TD_InputSeqData::WriteSessionInteger(AStream, font.Color, 4);
    TD_InputSeqData::WriteSessionInteger(AStream, font.Size, 4);
    for (bool style : {font.Bold, font.Italic, font.Underline, font.StrikeOut})
        WriteFlag(AStream, style);
}

void WriteSearchHits(TSessionWriter &AStream,
                     const std::vector<std::unique_ptr<TSearchResult>> &AHits)
{
    // The count comes first because the hits have no end mark. They are written in their stored
    // order, not sorted.
    TD_InputSeqData::WriteSessionInteger(AStream, std::int32_t(AHits.size()), 4);
    for (const auto &hit : AHits) {
        // The file order is first site, taxon, end site, then the three texts.
        TD_InputSeqData::WriteSessionInteger(AStream, hit->FirstSite, 4);
        TD_InputSeqData::WriteSessionInteger(AStream, hit->TaxonIndex, 4);
        TD_InputSeqData::WriteSessionInteger(AStream, hit->EndSite, 4);
        TD_InputSeqData::WriteSessionString(AStream, hit->Motif);
        TD_InputSeqData::WriteSessionString(AStream, hit->MatchedText);
        TD_InputSeqData::WriteSessionString(AStream, hit->CoveredText);
    }
}

// A file that cannot be made at all (a folder that is missing or read-only):
// nothing to do with a full disk.
class EFileCreateFailed : public EVexaError
{
public:
    using EVexaError::EVexaError;
};

void CommitToFile(const QString &AFileName, const QByteArray &ABytes)
{
    // The optional lets the writer be constructed inside the first try block and still be alive in
    // the second, so that a failure to create the file and a failure to write it become different
    // exception types.
    std::optional<TReplacingFileWrite> file;
    try {
        file.emplace(AFileName);
    } catch (const EVexaError &E) {
        throw EFileCreateFailed(QStringLiteral("Unable to create file \"") +
                                QDir::toNativeSeparators(AFileName) + QStringLiteral("\" : ") +
                                E.message());
    }
    try {
        file->WriteAll(ABytes);
        file->Commit();
    } catch (const EVexaError &E) {
        throw EFileWriteFailed(E.message());
    }
}

} // namespace

void TD_InputSeqData::WriteSessionString(TSessionWriter &AStream, const QString &AText)
{
    try {
        AStream.WriteString(AText.toUtf8());
    } catch (const EVexaError &E) {
        // Rethrown with the text that was being written, so the message shows which field failed.
        throw EVexaError(QStringLiteral("Unable to write string \"") + AText +
                         QStringLiteral("\" to file ") + E.message());
    }
}

void TD_InputSeqData::WriteSessionInteger(TSessionWriter &AStream, std::int32_t AValue, int AWidth)
{
    try {
        // The test stands inside the try block, so a bad width is reported with the same value and
        // size details as a stream failure.
        if (AWidth < 1 || AWidth > 4)
            throw EVexaError(QStringLiteral("an integer is 1 to 4 bytes wide"));
        if (AWidth == 4) {
            AStream.WriteInt32(AValue);
            return;
        }
        // Narrow values go out lowest byte first: 300 in 2 bytes is 0x2C, then 0x01. Bits above
        // the width are dropped without an error, so the caller must choose a width that fits. The
        // unsigned copy keeps the shifts free of sign bits.
        const auto bits = std::uint32_t(AValue);
        for (int b = 0; b < AWidth; ++b)
            AStream.WriteByte(std::uint8_t(bits >> (8 * b)));
    } catch (const EVexaError &E) {
        throw EVexaError(QStringLiteral("Unable to write integer \"") + QString::number(AValue) +
                         QStringLiteral(" of size ") + QString::number(AWidth) +
                         QStringLiteral(" to file ") + E.message());
    }
}

void TD_InputSeqData::WriteSessionBody(TSessionWriter &AStream)
{
    // n and s size the per-taxon and per-site blocks below. s comes from the domain marks, not
    // from NoOfSites, and is 0 when there are none.
    const int n = OtuInfos ? OtuInfos->NoOfOtus() : 0;
    const int s = DomainMarks ? DomainMarks->NoOfSites() : 0;
    TVS_SeqDataExplorer &vs = ViewState();
    // The same condition decides further down whether the three position lists are written, so
    // IdentifyCodons has to run before that point.
    const bool codonLists = IsNuc && IsCoding;
    if (codonLists)
        IdentifyCodons();

    WriteSessionInteger(AStream, 0, 4); // an empty reserved block
    for (bool flag : {IsNuc, IsCoding, IsAmino, vs.IsTranslated})
        WriteFlag(AStream, flag);
    // Both lists are filled in one loop, so entry i of each belongs to taxon i.
    std::vector<QString> names, groups;
    for (int i = 0; i < n; ++i) {
        names.push_back(OtuInfos->Otu(i)->Name);
        groups.push_back(OtuInfos->Otu(i)->GroupName);
    }
    // Quoted where a name holds a comma, which the plain joined form would split.
    WriteSessionString(AStream, QString::fromUtf8(JoinSessionNames(names)));
    WriteSessionString(AStream, QString::fromUtf8(JoinSessionNames(groups)));
    WriteSessionInteger(AStream, NoOfSites, 4);
    WriteSessionInteger(AStream, NoOfIncludedSites, 4);
    WriteSessionInteger(AStream, s, 4);
    WriteSessionInteger(AStream, NoOfAttrCounts, 4);
    for (std::int32_t count : AttrCounts)
        WriteSessionInteger(AStream, count, 4);
    for (int i = 0; i < n; ++i) {
        // The sequence must hold at least s bytes: fromRawData wraps the pointer without copying
        // or checking its length.
        const char *seq = OtuInfos->Otu(i)->SeqData();
        if (!seq)
            throw EVexaError(QStringLiteral("Taxon %1 has no sequence to save.").arg(i + 1));
        // Rows follow each other without separators, s bytes per taxon: 3 taxa of 100 sites give
        // 300 bytes.
        AStream.WriteBytes(QByteArray::fromRawData(seq, s));
    }
    for (char sym : {GapSym, MissSym, IdenSym})
        WriteSessionInteger(AStream, std::uint8_t(sym), 1);
    if (codonLists) {
        WriteSiteList(AStream, FirstPosSites.get());
        WriteSiteList(AStream, SecondPosSites.get());
        WriteSiteList(AStream, ThirdPosSites.get());
    }
    WriteSiteList(AStream, DispTaxaList.get());
    // All the used flags come first, then all the hidden flags; the two are not interleaved per
    // taxon.
    for (int i = 0; i < n; ++i)
        WriteFlag(AStream, OtuInfos->Otu(i)->IsUsed);
    for (int i = 0; i < n; ++i)
        WriteFlag(AStream, OtuInfos->Otu(i)->IsHidden);
    // The first four bytes of each site's attribute set; the fifth (degeneracy) is not kept.
    QByteArray attrs(qsizetype(s) * 4, '\0');
    // The loop stops early when SiteAttrs covers fewer than s sites. The remaining entries stay
    // zero, so the block always has 4 x s bytes. Site 2, for example, lands at offset 8.
    for (int site = 0; site < s && std::size_t(site + 1) * SiteAttrSetBytes <= SiteAttrs.size();
         ++site)
        std::copy_n(AttrSet(site), 4, attrs.data() + qsizetype(site) * 4);
    AStream.WriteBytes(attrs);
    WriteSessionInteger(AStream, NoOfIncludedCodingSites, 4);
    // Without marks, a default all-site mark fills the same place, so the field is never skipped.
    if (DomainMarks)
        DomainMarks->WriteToSessionFile(AStream);
    else
        TAllSiteDomainMark().WriteToSessionFile(AStream);
    WriteSessionString(AStream, CodeTableName);
    WriteSessionString(AStream, GetCodeTable());
    // The current domain is stored as the index of the first site that carries it. 0 means either
    // a match at site 0 or no match at all. DomainMarks needs no null test in the loop, because s
    // is 0 without it.
    int curDomainSite = 0;
    for (int site = 0; site < s; ++site)
        if (DomainMarks->Items(site) == CurDomain) {
            curDomainSite = site;
            break;
        }
    WriteSessionInteger(AStream, curDomainSite, 4);
    WriteViewState(AStream, vs);
    WriteSearchHits(AStream, FSearchResults);
    WriteSessionString(AStream, vs.MotifSearchText);
    WriteSessionString(AStream, vs.TaxonSearchText);
    // vs is a reference, so the raised row and column stay in the open view as well as going into
    // the file.
    vs.CurRow = std::max(vs.CurRow, 1);
    vs.CurCol = std::max(vs.CurCol, 1);
    WriteSessionInteger(AStream, vs.CurRow, 4);
    WriteSessionInteger(AStream, vs.CurCol, 4);
    // Degeneracy lives in the attribute byte that is not stored, and the
    // summary counts it: both are marked for recomputing after reopening.
    WriteSessionInteger(AStream, 1, 4);
    // Only the low byte of the flags is stored. The two added bits go into the file alone;
    // DirtyFlags itself is unchanged.
    WriteSessionInteger(AStream, DirtyFlags | dfDegeneracy | dfSummary, 1);
}

bool TD_InputSeqData::SaveSession(const QString &AFileName, const QString &ADataTitle,
                                  const QString &ADataDescription)
{
    // Returns true only after the commit has succeeded. Each handled failure shows its message
    // here, so the caller has nothing left to report.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    try {
        try {
            buffer.open(QIODevice::WriteOnly);
            // The product is formed in double because sites times taxa can exceed an int. With
            // 1000 sites and 50 taxa, 60000 bytes are reserved: the sequence cells plus a fifth
            // for the rest. This is only a starting capacity, but a lack of memory shows up here
            // before any field is written.
            const double cells =
                double(std::max(NoOfSites, 0)) * double(OtuInfos ? OtuInfos->NoOfOtus() : 0);
            bytes.reserve(qsizetype(std::rint(cells * 1.2)));
        } catch (const std::bad_alloc &) {
            throw EVexaError(QStringLiteral("Unable to create file \"") + AFileName +
                             QStringLiteral("\" : ") + QStringLiteral("Out of memory."));
        }
    } catch (const EVexaError &E) {
        ShowExceptionMessage(E);
        return false;
    }
    try {
        TSessionWriter out(buffer);
        // The image starts with a placeholder mark, which is replaced only after the body and end
        // mark are complete.
        out.WriteBytes(QByteArrayLiteral("#BAD"));
        WriteSessionInteger(out, DataSessionVersion, 4);
        WriteSessionInteger(out, SessionPlatformCode, 4);
        WriteSessionInteger(out, SequenceSessionKind, 4);
        WriteSessionString(out, ADataTitle);
        WriteSessionString(out, ADataDescription);
        WriteSessionBody(out);
        out.WriteBytes(QByteArrayLiteral("#VDS"));
        // The buffer writes into bytes, so it is closed before bytes is edited directly.
        buffer.close();
        // Both marks are 4 bytes long, so the replacement moves nothing behind it.
        bytes.replace(0, 4, QByteArrayLiteral("#VDS"));
        CommitToFile(AFileName, bytes);
        return true;
    } catch (const EFileCreateFailed &E) {
        // The two derived types are caught before EVexaError, whose handler would otherwise take
        // them too. This message already names the file and is shown as it is.
        ShowExceptionMessage(E);
    } catch (const EFileWriteFailed &E) {
        ShowExceptionMessage(EVexaError(
            QStringLiteral(
                "Unable to fully write file, please make sure hard disk is not full : ") +
                E.message(),
            E.helpContext()));
    } catch (const EVexaError &E) {
        ShowExceptionMessage(
            EVexaError(QStringLiteral("Unable to write file, please try again : ") + E.message(),
                       E.helpContext()));
    } catch (const std::bad_alloc &) {
        ShowExceptionMessage(
            EVexaError(QStringLiteral("Unable to write file, please try again : Out of memory.")));
    }
    return false;
}
