/*
 * Holds sequences with their names, edits and joins lists of them, and reads FASTA and GenBank
 * records into single sequences. A list owns its sequences; AppendByName joins a second alignment
 * to it through small steps (AppendToSequence, CollectedLength, AddMissingSequence, PadSequences).
 * TFastSequenceList has its own versions of those steps, which gather text as pieces beside the
 * items, so JoinPieces must run before the joined text can be read from the sequences. The parsers
 * either return a complete sequence or refuse the record with an error that says what is wrong.
 * ToNativeFormat turns a list back into text lines.
 */
#include "datamodel/Sequences.h"

#include "datamodel/Codons.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

#include <algorithm>

namespace {

// Stands for an absent DbName or DbId. ParseFastaRecord also takes a name equal to it as no name
// at all.
const QString Undefined = QStringLiteral("undefined");

// Expects upper case, which GetComplement provides; a lower-case letter would end in the default
// branch as "?". T and U both give A, while A gives T, so RNA text comes back in DNA letters.
QChar ComplementOf(QChar AUpper)
{
    switch (AUpper.unicode()) {
    case u'A':
        return QLatin1Char('T');
    case u'T':
    case u'U':
        return QLatin1Char('A');
    case u'C':
        return QLatin1Char('G');
    case u'G':
        return QLatin1Char('C');
    case u'R':
        return QLatin1Char('Y');
    case u'Y':
        return QLatin1Char('R');
    case u'K':
        return QLatin1Char('M');
    case u'M':
        return QLatin1Char('K');
    case u'B':
        return QLatin1Char('V');
    case u'V':
        return QLatin1Char('B');
    case u'D':
        return QLatin1Char('H');
    case u'H':
        return QLatin1Char('D');
    // S (C or G), W (A or T) and N (any base) are their own complements, and a gap must stay a gap
    // to keep the alignment.
    case u'S':
    case u'W':
    case u'N':
    case u'-':
        return AUpper;
    default:
        return QLatin1Char('?');
    }
}

// A title or description without the characters the native reader cannot
// take inside a command's text.
QString NativeCommandText(const QString &AText)
{
    // The characters are dropped, not replaced: "a;b" gives "ab". In the lines ToNativeFormat
    // writes, ";" closes a command, "!" opens one and "#" opens a sequence name.
    QString text;
    text.reserve(AText.size());
    for (const QChar c : AText)
        if (c != QLatin1Char(';') && c != QLatin1Char('!') && c != QLatin1Char('#') &&
            c.unicode() != 0)
            text += c;
    return text;
}

} // namespace

// ---- TSequence ----

QChar TSequence::Base(int AIndex) const
{
    // Sites count from 1. An index outside 1 to the length gives a null QChar here, where SetBase
    // raises an error.
    return AIndex >= 1 && AIndex <= FRaw.size() ? FRaw.at(AIndex - 1) : QChar();
}

void TSequence::SetBase(int AIndex, QChar AValue)
{
    // The write below has no check of its own, so it relies on RaiseErrorMessage not returning.
    if (AIndex < 1 || AIndex > FRaw.size())
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("Site %1 lies outside the sequence %2").arg(AIndex).arg(SeqName), true);
    FRaw[AIndex - 1] = AValue;
}

// Copies field by field, so a new field of TSequence needs a line here, or the copies made by
// AddPaddedCopy and TSequenceList::Assign lose it.
void TSequence::Assign(const TSequence &ASource)
{
    FRaw = ASource.SeqData();
    SeqName = ASource.SeqName;
    GroupName = ASource.GroupName;
    Comment = ASource.Comment;
    DbId = ASource.DbId;
    DbName = ASource.DbName;
    FTranslated = ASource.FTranslated;
    UIDs = ASource.UIDs;
    SpName = ASource.SpName;
    PopName = ASource.PopName;
    GINumber = ASource.GINumber;
    OtherInfo = ASource.OtherInfo;
    SourceInfo = ASource.SourceInfo;
    MarkedSite = ASource.MarkedSite;
    IsTranslated = ASource.IsTranslated;
    SpeciesName = ASource.SpeciesName;
    SubspeciesName = ASource.SubspeciesName; // a copy must not lose it
    StrainName = ASource.StrainName;
    GeneName = ASource.GeneName;
    AlleleName = ASource.AlleleName;
    HostName = ASource.HostName;
    SerotypeName = ASource.SerotypeName;
}

// Needs CodeTable set beforehand, as TranslateAll does; with an empty table each codon other than
// "---" stays "?". One or two bases left over at the end are dropped: 8 bases give 8 / 3 = 2 amino
// acids.
void TSequence::Translate()
{
    const QString &text = SeqData();
    const qsizetype codons = text.size() / 3;
    QString result(codons, QLatin1Char('?'));
    for (qsizetype j = 0; j < codons; ++j) {
        const QChar a = text.at(3 * j), b = text.at(3 * j + 1), c = text.at(3 * j + 2);
        // Only a codon of three gaps becomes a gap, so that an aligned gap survives translation.
        if (a == QLatin1Char('-') && b == QLatin1Char('-') && c == QLatin1Char('-')) {
            result[j] = QLatin1Char('-');
            continue;
        }
        const std::uint8_t codon = TCodons::StringToCodon(QStringView(text).mid(3 * j, 3));
        // The size test keeps a short or empty table from being read past its end; the "?" set at
        // the start then stands.
        if (!TCodons::IsInvalidCodon(codon) && codon < CodeTable.size())
            result[j] = CodeTable.at(codon);
    }
    FTranslated = result;
    IsTranslated = true;
}

// AFrom and ATo count from 1 and both ends are included: 2 to 4 of "ACGTA" takes mid(1, 3) = "CGT"
// and returns "TGC". AFrom below 1 counts as 1, ATo past the end is cut by mid, and ATo below
// AFrom gives an empty text.
QString TSequence::GetReverse(int AFrom, int ATo) const
{
    QString part =
        SeqData().mid(std::max(AFrom, 1) - 1, std::max(0, ATo - std::max(AFrom, 1) + 1)).toUpper();
    std::reverse(part.begin(), part.end());
    return part;
}

// Takes the same range as GetReverse but keeps the order of the sites: 2 to 4 of "ACGTA" is "CGT"
// and gives "GCA".
QString TSequence::GetComplement(int AFrom, int ATo) const
{
    QString part =
        SeqData().mid(std::max(AFrom, 1) - 1, std::max(0, ATo - std::max(AFrom, 1) + 1)).toUpper();
    for (QChar &c : part)
        c = ComplementOf(c);
    return part;
}

// Complements the whole sequence, then reverses it: "AACG" becomes "TTGC" and then "CGTT".
QString TSequence::GetReverseComplement() const
{
    QString text = GetComplement(1, NoOfSites());
    std::reverse(text.begin(), text.end());
    return text;
}

// ---- TSequenceList ----

TSequenceList::TSequenceList() = default;
TSequenceList::~TSequenceList() = default;

// The list keeps ownership; the pointer is good only while the item stays in the list. An index
// out of range gives null instead of an error.
TSequence *TSequenceList::Items(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FItems[AIndex].get() : nullptr;
}

// An index equal to Count() appends, so a list can be filled in order through this method alone. A
// lower index replaces the item and destroys the old one.
void TSequenceList::SetItems(int AIndex, std::unique_ptr<TSequence> ASequence)
{
    if (AIndex == Count())
        Add(std::move(ASequence));
    else if (AIndex >= 0 && AIndex < Count())
        FItems[AIndex] = std::move(ASequence);
    else
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("List index out of bounds (%1)").arg(AIndex), true);
}

// AIndex may equal Count(), which inserts at the end.
void TSequenceList::Insert(int AIndex, std::unique_ptr<TSequence> ASequence)
{
    if (AIndex < 0 || AIndex > Count())
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("List index out of bounds (%1)").arg(AIndex), true);
    FItems.insert(FItems.begin() + AIndex, std::move(ASequence));
}

// Removes the slot as well, so the items after AIndex move down by one. Release keeps the slot.
std::unique_ptr<TSequence> TSequenceList::Take(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("List index out of bounds (%1)").arg(AIndex), true);
    std::unique_ptr<TSequence> seq = std::move(FItems[std::size_t(AIndex)]);
    FItems.erase(FItems.begin() + AIndex);
    return seq;
}

// Hands the sequence over but leaves a null slot, so that the other indexes stay as they are.
// Refill the slot with SetItems before calling a method that walks the list, because those use the
// items without a null test.
std::unique_ptr<TSequence> TSequenceList::Release(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return std::move(FItems[std::size_t(AIndex)]);
}

void TSequenceList::Move(int AFrom, int ATo)
{
    if (AFrom < 0 || AFrom >= Count() || ATo < 0 || ATo >= Count())
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("List index out of bounds (%1)").arg(ATo), true);
    // ATo is the item's index after the move, and the items between shift by one. With A B C D,
    // Move(0, 2) gives B C A D and Move(2, 0) gives C A B D.
    if (AFrom < ATo)
        std::rotate(FItems.begin() + AFrom, FItems.begin() + AFrom + 1, FItems.begin() + ATo + 1);
    else if (AFrom > ATo)
        std::rotate(FItems.begin() + ATo, FItems.begin() + AFrom, FItems.begin() + AFrom + 1);
}

void TSequenceList::Add(std::unique_ptr<TSequence> ASequence)
{
    FItems.push_back(std::move(ASequence));
}

void TSequenceList::Clear()
{
    while (!FItems.empty())
        FItems.pop_back(); // last first
}

// Compares the exact name, with case. Of several items with the same name the lowest index is
// returned.
int TSequenceList::IndexOfName(const QString &AName) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i]->SeqName == AName)
            return i;
    return -1;
}

bool TSequenceList::HasGroupNames() const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const auto &s) { return !s->GroupName.isEmpty(); });
}

// Measures the raw text, while MaxSequenceLength goes by NoOfSites().
int TSequenceList::GetMaxNoOfSites() const
{
    int result = 0;
    for (const auto &s : FItems)
        result = std::max(result, static_cast<int>(s->RawText().size()));
    return result;
}

int TSequenceList::GetMinNoOfSites() const
{
    // Starting from the maximum makes an empty list return 0 without a special case.
    int result = GetMaxNoOfSites();
    for (const auto &s : FItems)
        result = std::min(result, static_cast<int>(s->RawText().size()));
    return result;
}

int TSequenceList::MaxSequenceLength() const
{
    int result = 0;
    for (const auto &s : FItems)
        result = std::max(result, s->NoOfSites());
    return result;
}

// A sequence counts as soon as it has one character other than "-", so "?" is enough, while an
// empty text does not count. The walk stops at the second such sequence.
bool TSequenceList::HasTwoNonGapSequences() const
{
    int found = 0;
    for (const auto &s : FItems) {
        const QString &text = s->SeqData();
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c != QLatin1Char('-'); }) &&
            ++found >= 2)
            return true;
    }
    return false;
}

// Cuts gaps only at the end: "AC--G--" becomes "AC--G", and a text of gaps alone becomes empty.
// Each sequence is cut by itself, so equal lengths may be lost.
void TSequenceList::TrimTrailingGaps()
{
    for (const auto &s : FItems) {
        QString text = s->RawText();
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char('-'))
            --end;
        text.truncate(end);
        s->SetRawText(text);
    }
}

void TSequenceList::TranslateAll()
{
    // IsNuc is cleared once the work is done, so a second call does nothing instead of translating
    // amino acids as if they were bases.
    if (!IsNuc)
        return;
    for (const auto &s : FItems) {
        s->CodeTable = CodeTable;
        s->Translate();
    }
    IsNuc = false;
}

QString TSequenceList::GetDataTypeString() const
{
    return IsNuc || IsCoding ? QStringLiteral("dna") : QStringLiteral("protein");
}

QString TSequenceList::CleanName(const QString &AName)
{
    QString name = AName;
    // Strips one pair of enclosing quotes; the size test keeps a lone quote from being taken as
    // both ends. "'Homo sapiens'" becomes "Homo_sapiens".
    if (name.size() >= 2 && name.startsWith(QLatin1Char('\'')) && name.endsWith(QLatin1Char('\'')))
        name = name.mid(1, name.size() - 2);
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

// Replaces ALines with rows of 80 sites in groups of 10. Each full group is followed by a blank,
// even at the end of a row, so a full row is 88 characters long; 25 sites give groups of 10, 10
// and 5 in 27 characters.
void TSequenceList::FormatSequenceRows(const QString &AText, QStringList &ALines)
{
    ALines.clear();
    for (qsizetype start = 0; start < AText.size(); start += 80) {
        const QString row = AText.mid(start, 80);
        QString line;
        for (qsizetype g = 0; g < row.size(); g += 10) {
            const QString group = row.mid(g, 10);
            line += group;
            if (group.size() == 10)
                line += QLatin1Char(' ');
        }
        ALines.append(line);
    }
}

// Puts ACount fill characters before the copied text so that it lines up behind the sites already
// in the list. The first sequence of an empty list has nothing to line up with and gets no fill.
void TSequenceList::AddPaddedCopy(const TSequence &ASeq, QChar AFill, int ACount)
{
    auto copy = std::make_unique<TSequence>();
    copy->Assign(ASeq);
    if (Count() > 0 && ACount > 0)
        copy->SetSeqData(QString(ACount, AFill) + copy->SeqData());
    Add(std::move(copy));
}

// Fills the ends up to the longest sequence. The width is taken once before the loop, and longer
// texts are never cut.
void TSequenceList::PadSequences(QChar AFill)
{
    const int width = MaxSequenceLength();
    for (const auto &s : FItems)
        if (s->NoOfSites() < width)
            s->AppendSeqData(QString(width - s->NoOfSites(), AFill));
}

void TSequenceList::Assign(const TSequenceList &ASource)
{
    // An empty source leaves this list as it was, contents and title included, instead of clearing
    // it. ASource must be another list, because Clear runs before the copying.
    if (ASource.Count() == 0)
        return;
    Clear();
    for (const auto &s : ASource.FItems) {
        auto copy = std::make_unique<TSequence>();
        copy->Assign(*s);
        Add(std::move(copy));
    }
    Title = ASource.Title;
    IsNuc = ASource.IsNuc;
    IsCoding = ASource.IsCoding;
}

// Together with CollectedLength and AddMissingSequence, the storage step of AppendByName: here the
// text goes straight into the sequence, in TFastSequenceList into its pieces. AIndex is not
// checked, so the caller must pass a valid one.
void TSequenceList::AppendToSequence(int AIndex, const QString &AText)
{
    FItems[AIndex]->AppendSeqData(AText);
}

int TSequenceList::CollectedLength(int AIndex) const
{
    return FItems[AIndex]->NoOfSites();
}

void TSequenceList::AddMissingSequence(const TSequence &ASource, QChar AFill, int AWidth)
{
    AddPaddedCopy(ASource, AFill, AWidth);
}

// Lenient: a source sequence goes to the sequence of the same index when the
// names agree, else to the first of its name, else it is added after AFill
// padding as wide as this list's first sequence was; the end is padded.
// Strict: the lists must agree in size and in the order of names; the first
// name out of place ends the appending (earlier appends stay) with false.
bool TSequenceList::AppendByName(const TSequenceList &ASource, QChar AFill, bool AStrict)
{
    // An empty list has no names to append to, so it returns false in both modes.
    if (Count() == 0 || (AStrict && Count() != ASource.Count()))
        return false;
    // Must be read before the loop, since the first append may already lengthen sequence 0 and the
    // fill for new names would then be too wide.
    const int width = CollectedLength(0);
    for (int i = 0; i < ASource.Count(); ++i) {
        const TSequence &source = *ASource.FItems[i];
        // Trying the same index first keeps lists with repeated names right: each text goes to its
        // own row, where IndexOfName would pick the first of that name each time.
        if (i < Count() && FItems[i]->SeqName == source.SeqName) {
            AppendToSequence(i, source.SeqData());
            continue;
        }
        if (AStrict)
            return false;
        const int found = IndexOfName(source.SeqName);
        if (found >= 0)
            AppendToSequence(found, source.SeqData());
        else
            AddMissingSequence(source, AFill, width);
    }
    // Say the list has A and B with 4 sites and the source A and C with 3. A grows to 7, C is
    // added as 4 fill characters plus 3 sites, and B gets 3 fill characters here, so all end at 7.
    if (!AStrict)
        PadSequences(AFill);
    return true;
}

// Writes the header commands, then for each sequence an empty line, its name and its rows. AIndel,
// AIdentical and AMissing are only declared in the FORMAT command; the sequence text is not
// converted to them.
QStringList TSequenceList::ToNativeFormat(const QString &ADescription, QChar AIndel,
                                          QChar AIdentical, QChar AMissing) const
{
    QStringList lines;
    lines << QStringLiteral("#vexa")
          << QStringLiteral("!TITLE ") + NativeCommandText(Title) + QLatin1Char(';') << QString()
          << QStringLiteral("!FORMAT DataType=") + GetDataTypeString() + QStringLiteral(" Indel=") +
                 AIndel + QStringLiteral(" Identical=") + AIdentical + QStringLiteral(" Missing=") +
                 AMissing + QLatin1Char(';')
          << QStringLiteral("!DESCRIPTION - ") + NativeCommandText(ADescription) + QLatin1Char(';');
    // Shared by all sequences; FormatSequenceRows empties it at each call, so no rows of the one
    // before remain.
    QStringList rows;
    for (const auto &s : FItems) {
        lines << QString() << QLatin1Char('#') + CleanName(s->SeqName);
        FormatSequenceRows(s->SeqData(), rows);
        lines << rows;
    }
    return lines;
}

// ---- TFastSequenceList ----

void TFastSequenceList::Assign(const TSequenceList &ASource)
{
    // The base call settles the items first, since the pieces and lengths below are rebuilt from
    // them.
    TSequenceList::Assign(ASource);
    FPieces.clear();
    FLengths.clear();
    for (const auto &s : FItems) {
        // Each sequence starts with its whole text as a single piece, and FLengths holds the sum
        // of its piece lengths. The two lists must stay in step with FItems by index.
        FPieces.push_back({s->SeqData()});
        FLengths.push_back(s->NoOfSites());
    }
    FFirstLength = FItems.empty() ? 0 : FItems[0]->NoOfSites();
}

// Brings the pieces to the number of items: surplus entries are dropped and items added since then
// start with their own text. Only the counts are compared, so an entry already present is taken to
// belong to the item at its index.
void TFastSequenceList::SyncPieces()
{
    FPieces.resize(std::min(FPieces.size(), FItems.size()));
    FLengths.resize(FPieces.size());
    for (size_t i = FPieces.size(); i < FItems.size(); ++i) {
        FPieces.push_back({FItems[i]->SeqData()});
        FLengths.push_back(FItems[i]->NoOfSites());
    }
}

bool TFastSequenceList::AppendByName(const TSequenceList &ASource, QChar AFill, bool AStrict)
{
    // The append steps index FPieces and FLengths without a check, so items that were added
    // directly need their entries first.
    SyncPieces();
    return TSequenceList::AppendByName(ASource, AFill, AStrict);
}

void TFastSequenceList::Clear()
{
    TSequenceList::Clear();
    FPieces.clear();
    FLengths.clear();
    FFirstLength = 0;
}

// Stores the text as one more piece instead of growing one long string at each append. The
// sequence's own text stays behind until JoinPieces.
void TFastSequenceList::AppendToSequence(int AIndex, const QString &AText)
{
    FPieces[AIndex].push_back(AText);
    FLengths[AIndex] += AText.size();
}

int TFastSequenceList::CollectedLength(int AIndex) const
{
    return static_cast<int>(FLengths[AIndex]);
}

// A sequence that first appears in a later alignment is filled for every
// site collected so far, not only for the first alignment, so that its text
// lands on its own sites.
void TFastSequenceList::AddMissingSequence(const TSequence &ASource, QChar AFill, int AWidth)
{
    // The item gets only its name here, because its text waits in the pieces. Item, pieces and
    // length are each added at the end, which gives them the same index.
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = ASource.SeqName;
    Add(std::move(seq));
    FPieces.push_back({QString(AWidth, AFill), ASource.SeqData()});
    // AWidth comes from CollectedLength(0): with 100 sites collected and 30 new ones, the sequence
    // starts at a length of 130.
    FLengths.push_back(AWidth + ASource.SeqData().size());
}

int TFastSequenceList::MaxSequenceLength() const
{
    qint64 result = 0;
    // An item that has no collected length yet counts with its own text, so the method also works
    // before SyncPieces.
    for (size_t i = 0; i < FItems.size(); ++i)
        result =
            std::max(result, i < FLengths.size() ? FLengths[i] : qint64(FItems[i]->NoOfSites()));
    return static_cast<int>(result);
}

// The fill is added as a further piece and the length is raised with it, so that FLengths stays
// the sum of the pieces.
void TFastSequenceList::PadSequences(QChar AFill)
{
    SyncPieces();
    const qint64 width = MaxSequenceLength();
    for (size_t i = 0; i < FPieces.size(); ++i)
        if (FLengths[i] < width) {
            FPieces[i].push_back(QString(width - FLengths[i], AFill));
            FLengths[i] = width;
        }
}

// Writes the collected text back into the sequences. Call it after the last append and before
// SeqData() or NoOfSites() of an item is read, as these do not see the pieces.
void TFastSequenceList::JoinPieces()
{
    SyncPieces();
    for (size_t i = 0; i < FPieces.size(); ++i) {
        QString text;
        // The total length is known, so the text is allocated once and not at every piece.
        text.reserve(FLengths[i]);
        for (const QString &piece : FPieces[i])
            text += piece;
        FItems[i]->SetSeqData(text);
        // Leaves one piece with the whole text, so appending can go on and a second call gives the
        // same result. FLengths already holds this length.
        FPieces[i] = {text};
    }
}

// ---- TSequenceFactory ----

namespace {

// Tests the ranges itself because QChar::isLetter also accepts letters outside ASCII.
bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Stricter than ParseFastaRecord, which also takes J, O, "?" and ".". Blanks and digits fail too,
// so the caller passes trimmed lines.
bool IsFastaResidueLine(const QString &ALine)
{
    for (QChar c : ALine) {
        const QChar upper = c.toUpper();
        const bool ok =
            c == QLatin1Char('*') || c == QLatin1Char('-') ||
            (IsAsciiLetter(c) && upper != QLatin1Char('J') && upper != QLatin1Char('O'));
        if (!ok)
            return false;
    }
    return true;
}

// The piece after the piece ATag, or "undefined" when there is none (or it is empty).
QString PieceAfter(const QStringList &APieces, const QString &ATag)
{
    // The tag must equal a whole piece, not just begin one. For the pieces ">gb", "AB1", "name"
    // the tag ">gb" gives "AB1".
    const qsizetype i = APieces.indexOf(ATag);
    return i >= 0 && i + 1 < APieces.size() && !APieces.at(i + 1).isEmpty() ? APieces.at(i + 1)
                                                                            : Undefined;
}

QString QuotedText(const QString &AText)
{
    return QLatin1Char('"') + AText + QLatin1Char('"');
}

// The callers go on as if the bad case were excluded, so this must never return; it relies on
// RaiseErrorMessage to leave by an error.
[[noreturn]] void RefuseRecord(const QString &AMessage)
{
    RaiseErrorMessage(ErrorCodeUnexpected, AMessage, true);
}

// ---- GenBank ----

QString GenBankLabel(const TSequence &ASeq)
{
    // The name is empty as long as no DEFINITION line has been read, so the message has to make
    // sense without it.
    return ASeq.SeqName.isEmpty()
               ? QStringLiteral("The GenBank record")
               : QStringLiteral("The GenBank record ") + QuotedText(ASeq.SeqName);
}

bool EndsDefinition(const QString &ALine)
{
    // Needed for keywords that are indented, such as ORGANISM; those in the first column are
    // caught by the test below. A blank line matches neither and does not end the definition.
    static const char *const Sections[] = {"ACCESSION", "VERSION", "KEYWORDS", "SOURCE",
                                           "ORGANISM",  "AUTHORS", "TITLE",    "JOURNAL",
                                           "PUBMED",    "REMARK",  "REFERENCE"};
    // Every section keyword stands in the first column; continuation lines are indented.
    if (!ALine.isEmpty() && !ALine.at(0).isSpace())
        return true;
    const QString trimmed = ALine.trimmed();
    return std::any_of(std::begin(Sections), std::end(Sections),
                       [&](const char *s) { return trimmed.startsWith(QLatin1String(s)); });
}

int LeadingBlanks(const QString &ALine)
{
    int n = 0;
    while (n < ALine.size() && ALine.at(n).isSpace())
        ++n;
    return n;
}

// The value of the qualifier found at APos of line AIndex: the text after it
// (and after its "=" and opening quote), up to the closing quote. A quoted
// value that goes on over indented continuation lines is joined with blanks;
// ALast is set to the last line it used.
QString QualifierValue(const QStringList &ALines, int AIndex, qsizetype AEnd, int &ALast)
{
    ALast = AIndex;
    QString rest = ALines.at(AIndex).mid(AEnd);
    // Some search names end in "=" and others, such as "/product", do not, so the equals sign may
    // still be in front.
    if (rest.startsWith(QLatin1Char('=')))
        rest.remove(0, 1);
    const bool quoted = rest.startsWith(QLatin1Char('"'));
    if (quoted)
        rest.remove(0, 1);
    qsizetype close = rest.indexOf(QLatin1Char('"'));
    // The value ends on this line if it has its closing quote or was never quoted; ALast then
    // stays at AIndex.
    if (close >= 0 || !quoted)
        return (close >= 0 ? rest.left(close) : rest).trimmed();
    QString value = rest.trimmed();
    for (int j = AIndex + 1; j < ALines.size(); ++j) {
        const QString &line = ALines.at(j);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/')) || LeadingBlanks(line) < 10)
            break; // a new qualifier or feature: the value had no closing quote
        close = trimmed.indexOf(QLatin1Char('"'));
        // The line break becomes one blank: a value with "Homo" on one line and "sapiens" on the
        // next gives "Homo sapiens".
        value += QLatin1Char(' ') + (close >= 0 ? trimmed.left(close) : trimmed);
        ALast = j;
        if (close >= 0)
            break;
    }
    return value;
}

// Finds the first of AQualifiers on line AIndex; returns its index in the
// list (or -1) and its value.
int FindQualifier(const QStringList &ALines, int &AIndex,
                  const std::vector<const char *> &AQualifiers, QString &AValue)
{
    const QString &line = ALines.at(AIndex);
    // The order of AQualifiers decides, not the position in the line, and the name may stand
    // anywhere in it. The callers switch on the returned index.
    for (size_t q = 0; q < AQualifiers.size(); ++q) {
        const QLatin1String name(AQualifiers[q]);
        const qsizetype pos = line.indexOf(name);
        if (pos >= 0) {
            int last = AIndex;
            AValue = QualifierValue(ALines, AIndex, pos + name.size(), last);
            // Moves the caller to the last line of the value, so that its own loop step goes on
            // behind it and continuation lines are not searched again.
            AIndex = last;
            return static_cast<int>(q);
        }
    }
    return -1;
}

bool IsOrigin(const QString &ALine)
{
    return ALine.startsWith(QLatin1String("ORIGIN"));
}

// Reads qualifiers until ORIGIN or a line that begins with "gene" or "CDS", and returns the index
// of that line unread so that ParseFeatures can act on it.
int ParseSourceFeature(const QStringList &ALines, int AIndex, TSequence &ASeq)
{
    // The positions are the case numbers below: 0 is the organism, 1 to 4 give the subspecies, 5
    // to 8 the strain, 9 the isolate, 10 the host and 11 the serotype. Inserting a name means
    // renumbering the cases.
    static const std::vector<const char *> Qualifiers = {
        "/organism=",         "/sub_species=", "/cultivar=", "/variety=",
        "/serovar=",          "/strain=",      "/ecotype=",  "/pop_variant=",
        "/specimen_voucher=", "/isolate=",     "/host=",     "/serotype="};
    int i = AIndex;
    for (; i < ALines.size(); ++i) {
        const QString trimmed = ALines.at(i).trimmed();
        if (IsOrigin(ALines.at(i)) || trimmed.startsWith(QLatin1String("gene")) ||
            trimmed.startsWith(QLatin1String("CDS")))
            break;
        QString value;
        switch (FindQualifier(ALines, i, Qualifiers, value)) {
        case 0:
            ASeq.SpeciesName = value;
            break;
        case 1:
        case 2:
        case 3:
        case 4:
            ASeq.SubspeciesName = value;
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            ASeq.StrainName = value;
            break;
        case 9:
            // The isolate only fills in for a missing strain; a "/strain=" that comes later still
            // replaces it.
            if (ASeq.StrainName.isEmpty())
                ASeq.StrainName = value;
            break;
        case 10:
            ASeq.HostName = value;
            break;
        case 11:
            ASeq.SerotypeName = value;
            break;
        default:
            break;
        }
    }
    return i;
}

// Starts with empty names at every call, and ParseFeatures calls it for each gene, mRNA or CDS
// line it reaches, so the names left at the end are those of the last call.
int ParseGeneFeature(const QStringList &ALines, int AIndex, TSequence &ASeq)
{
    static const std::vector<const char *> Qualifiers = {"/gene=", "/locus_tag", "/product",
                                                         "/allele=", "/haplotype="};
    ASeq.GeneName.clear();
    ASeq.AlleleName.clear();
    int i = AIndex;
    for (; i < ALines.size(); ++i) {
        const QString trimmed = ALines.at(i).trimmed();
        // These lines end the feature only once a gene name is known. Without one the reading goes
        // on into them, so that a "/product" of the CDS can still supply the name.
        const bool nextFeature = trimmed.startsWith(QLatin1String("CDS")) ||
                                 trimmed.startsWith(QLatin1String("misc_feature"));
        if (IsOrigin(ALines.at(i)) || (nextFeature && !ASeq.GeneName.isEmpty()))
            break;
        QString value;
        switch (FindQualifier(ALines, i, Qualifiers, value)) {
        case 0:
            ASeq.GeneName = value;
            break;
        case 1:
        case 2:
            // The locus tag and the product stand in while there is no name; a later "/gene="
            // replaces them.
            if (ASeq.GeneName.isEmpty())
                ASeq.GeneName = value;
            break;
        case 3:
        case 4:
            ASeq.AlleleName = value;
            break;
        default:
            break;
        }
    }
    return i;
}

// Sends each feature to its parser by the first word of its line and returns the index of the
// ORIGIN line, or the number of lines if there is none. The parsers start at i + 1 and return no
// less than that, so the loop always moves on.
int ParseFeatures(const QStringList &ALines, int AIndex, TSequence &ASeq)
{
    ASeq.SpeciesName.clear();
    ASeq.StrainName.clear();
    ASeq.HostName.clear();
    ASeq.SerotypeName.clear();
    ASeq.GeneName.clear();
    ASeq.AlleleName.clear();
    int i = AIndex;
    while (i < ALines.size() && !IsOrigin(ALines.at(i))) {
        const QString key = ALines.at(i).trimmed().section(QLatin1Char(' '), 0, 0);
        if (key.contains(QLatin1String("source")))
            i = ParseSourceFeature(ALines, i + 1, ASeq);
        else if (key.startsWith(QLatin1String("gene")) || key.startsWith(QLatin1String("mRNA")) ||
                 key.startsWith(QLatin1String("CDS")))
            i = ParseGeneFeature(ALines, i + 1, ASeq);
        else
            ++i;
    }
    return i;
}

// Reads the sequence lines after ORIGIN up to "//"; returns the index after
// "//", or -1 when the record ends without it.
int ParseOrigin(const QStringList &ALines, int AIndex, TSequence &ASeq)
{
    QString text;
    for (int i = AIndex; i < ALines.size(); ++i) {
        const QString &line = ALines.at(i);
        // Must be tested before the characters, because "/" would be refused as a residue.
        if (line.startsWith(QLatin1String("//"))) {
            ASeq.SetSeqData(ASeq.SeqData() + text);
            return i + 1;
        }
        for (QChar c : line) {
            // The position numbers and blanks are layout: "1 acgt acgt" adds "ACGTACGT".
            if (c.isSpace() || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                continue;
            if (!IsAsciiLetter(c))
                RefuseRecord(
                    GenBankLabel(ASeq) + QStringLiteral(" has the character ") +
                    QuotedText(QString(c)) +
                    QStringLiteral(" in its sequence (line %1), which is not a residue letter.")
                        .arg(i + 1));
            text += c.toUpper();
        }
    }
    // Without the closing "//" the text read so far is kept, but -1 lets ParseGenBank refuse the
    // record as cut short.
    ASeq.SetSeqData(ASeq.SeqData() + text);
    return -1;
}

} // namespace

// Changes ALines: lines with "External link" are removed, even when the answer is false. No header
// line is required, so a text of residue lines alone or an empty list passes; ParseFastaRecord
// checks the header.
bool TSequenceFactory::IsFastaText(QStringList &ALines)
{
    ALines.erase(std::remove_if(ALines.begin(), ALines.end(),
                                [](const QString &l) {
                                    return ContainsText(l, QStringLiteral("External link"));
                                }),
                 ALines.end());
    for (const QString &line : ALines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('>')) &&
            !IsFastaResidueLine(trimmed))
            return false;
    }
    return true;
}

// Only a quick test: the first line that contains ORIGIN decides, and "//" may stand anywhere in a
// later line. ParseGenBank wants both at the start of their lines.
bool TSequenceFactory::IsGenBankText(const QStringList &ALines)
{
    if (ALines.size() < 3)
        return false;
    for (qsizetype i = 0; i < ALines.size(); ++i)
        if (ALines.at(i).contains(QLatin1String("ORIGIN"))) {
            for (qsizetype j = i + 1; j < ALines.size(); ++j)
                if (ALines.at(j).contains(QLatin1String("//")))
                    return true;
            return false;
        }
    return false;
}

// Example: ">gb|AB1|Homo sapiens" gives the name "Homo sapiens", DbName "gb" and DbId "AB1". Each
// fault in the record is refused with an error, so a returned sequence has a name and at least one
// residue.
std::unique_ptr<TSequence> TSequenceFactory::ParseFastaRecord(const QString &AHeader,
                                                              const QString &ASequence)
{
    const QString header = AHeader.trimmed();
    if (!header.startsWith(QLatin1Char('>')))
        RefuseRecord(
            QStringLiteral(
                "A FASTA record must begin with a header line that starts with \">\"; found ") +
            QuotedText(header.left(60)) + QLatin1Char('.'));
    auto seq = std::make_unique<TSequence>();

    // The name: the last non-empty piece between bars, else the whole header.
    const QString body = header.mid(1);
    QString name = body.trimmed();
    if (body.contains(QLatin1Char('|'))) {
        name.clear();
        // Empty pieces are passed over because a header may end in a bar: ">gi|123|gb|AB1|" gives
        // "AB1".
        for (const QString &piece : body.split(QLatin1Char('|')))
            if (!piece.trimmed().isEmpty())
                name = piece.trimmed();
    }
    // When the bars enclose nothing usable, the whole header after ">" serves as the name, bars
    // included.
    if (name.isEmpty() || name == Undefined)
        name = AHeader.trimmed().mid(1);
    if (name.trimmed().isEmpty())
        RefuseRecord(QStringLiteral("The FASTA header ") + QuotedText(header) +
                     QStringLiteral(" gives no sequence name."));
    seq->SeqName = name;

    // The source database and the record's identifier in it.
    QStringList pieces = header.split(QLatin1Char('|'));
    // PieceAfter compares whole pieces, so blanks around the bars have to go first.
    for (QString &p : pieces)
        p = p.trimmed();
    static const char *const Tags[] = {"gb",  "emb", "pir", "sp", "ref", "dbj", "prf",
                                       "tpg", "tpe", "tpd", "tr", "gpp", "nat"};
    seq->DbName = Undefined;
    if (header.startsWith(QLatin1String(">gi"))) {
        seq->DbName = QStringLiteral("gi");
    } else {
        for (const char *tag : Tags)
            if (header.startsWith(QLatin1Char('>') + QLatin1String(tag))) {
                seq->DbName = QLatin1String(tag);
                break;
            }
    }
    seq->DbId = seq->DbName == Undefined || pieces.size() < 2
                    ? Undefined
                    : PieceAfter(pieces, QLatin1Char('>') + seq->DbName);

    // The residues: line breaks and blanks inside are layout, not data.
    QString text;
    text.reserve(ASequence.size());
    // Counts sites from 1 without line breaks and blanks, so the message names the site in the
    // sequence and not the offset in the text.
    int position = 0;
    for (QChar c : ASequence) {
        if (c.isSpace())
            continue;
        ++position;
        const bool residue = IsAsciiLetter(c) || c == QLatin1Char('-') || c == QLatin1Char('*') ||
                             c == QLatin1Char('?') || c == QLatin1Char('.');
        if (!residue)
            RefuseRecord(
                QStringLiteral("The FASTA record ") + QuotedText(name) +
                QStringLiteral(" has the character ") + QuotedText(QString(c)) +
                QStringLiteral(" at site %1, which is not a residue letter.").arg(position));
        // The case of the letters is kept, unlike in ParseOrigin, which turns them to upper case.
        text += c;
    }
    if (text.isEmpty())
        RefuseRecord(QStringLiteral("The FASTA record ") + QuotedText(name) +
                     QStringLiteral(" has no sequence."));
    seq->SetSeqData(text);
    return seq;
}

// Goes through the sections by the keyword at the start of the line, and each branch moves i on.
// The loop ends at the first "//" after ORIGIN, so lines of a following record are not read.
std::unique_ptr<TSequence> TSequenceFactory::ParseGenBank(const QStringList &ALines)
{
    auto seq = std::make_unique<TSequence>();
    bool sawOrigin = false, closed = false;
    int i = 0;
    while (i < ALines.size() && !closed) {
        const QString &line = ALines.at(i);
        if (line.startsWith(QLatin1String("DEFINITION"))) {
            QString name = line.mid(10).trimmed();
            // Joins the continuation lines with blanks and stops on the line that ends the
            // definition without using it up, so the main loop still sees that section.
            for (++i; i < ALines.size() && !EndsDefinition(ALines.at(i)); ++i)
                if (!ALines.at(i).trimmed().isEmpty())
                    name += QLatin1Char(' ') + ALines.at(i).trimmed();
            seq->SeqName = name;
        } else if (line.startsWith(QLatin1String("VERSION")) &&
                   line.toUpper().contains(QLatin1String("GI:"))) {
            // The upper-case copy only serves the search, so "gi:" is found too. "GI:1234" gives
            // "1234"; the number ends at the first character that is not a digit.
            const QString rest = line.mid(line.toUpper().indexOf(QLatin1String("GI:")) + 3);
            qsizetype n = 0;
            while (n < rest.size() && rest.at(n).isDigit())
                ++n;
            seq->GINumber = rest.left(n);
            ++i;
        } else if (line.startsWith(QLatin1String("FEATURES"))) {
            i = ParseFeatures(ALines, i + 1, *seq);
        } else if (IsOrigin(line)) {
            sawOrigin = true;
            const int next = ParseOrigin(ALines, i + 1, *seq);
            closed = next >= 0;
            // On a missing "//" the index goes to the end, which stops the loop with closed still
            // false.
            i = closed ? next : static_cast<int>(ALines.size());
        } else if (line.startsWith(QLatin1String("ACCESSION"))) {
            seq->UIDs = line.mid(10).trimmed();
            ++i;
        } else {
            ++i;
        }
    }
    // Tested before closed, because a record without ORIGIN is not closed either and would
    // otherwise be reported as cut short.
    if (!sawOrigin)
        RefuseRecord(GenBankLabel(*seq) +
                     QStringLiteral(" has no ORIGIN section, so it holds no sequence."));
    if (!closed)
        RefuseRecord(
            GenBankLabel(*seq) +
            QStringLiteral(" is cut short: its sequence does not end with a \"//\" line."));
    if (seq->SeqData().isEmpty())
        RefuseRecord(GenBankLabel(*seq) + QStringLiteral(" has no sequence after ORIGIN."));
    return seq;
}

// Returns 2 when at least nine tenths of the first 500 characters are A, C, G, T or U in either
// case, else 3, also for blank text. Gaps, N and blanks inside the text count against the bases.
int TSequenceFactory::GuessDataType(const QString &AText)
{
    const QString text = AText.trimmed().left(500);
    if (text.isEmpty())
        return 3;
    qsizetype bases = 0;
    for (QChar c : text)
        if (QStringLiteral("ACGTUacgtu").contains(c))
            ++bases;
    // Whole numbers avoid rounding at the limit: of 20 characters, 18 bases give 180 >= 180 and so
    // 2, while 17 give 170 and so 3.
    return bases * 10 >= text.size() * 9 ? 2 : 3;
}
