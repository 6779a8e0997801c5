#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QFile;

// The foreign sequence formats converted into the native format.
enum TImportFormatType : std::uint8_t
{
    gm_NONE = 0,
    gm_ALN = 1,
    gm_NEXUS = 2,
    gm_PHYLIP = 3,
    gm_GCG = 4,
    gm_FASTA = 5,
    gm_PIR = 6,
    gm_NBRF = 7,
    gm_MSF = 8,
    gm_IG = 9,
    gm_XML = 10,
};

inline constexpr int ImportFormatCount = 11;
// What the conversion dialog lists, and the extensions each format goes by
// (a list with commas is matched item by item, any other entry by its start).
extern const std::array<const char *, ImportFormatCount> ImportFormatDisplayNames;
extern const std::array<const char *, ImportFormatCount> ImportFormatExtensions;

TImportFormatType FormatOfFileByExtension(const QString &AFileName);
TImportFormatType FormatOfFileByDisplayName(const QString &AFileName);

// Name and sequence of every converted sequence, in file order, kept as
// UTF-8 bytes.
class TNamedSequences
{
public:
    int Count() const { return int(FNames.size()); }
    QString Name(int AIndex) const { return QString::fromUtf8(FNames[std::size_t(AIndex)]); }
    QString Sequence(int AIndex) const
    {
        return QString::fromStdString(FSeqs[std::size_t(AIndex)]);
    }
    int IndexOf(const QString &AName) const;
    int IndexOf(std::string_view AName) const;
    // The entry of AName, made when missing.
    int Entry(std::string_view AName);
    const QByteArray &NameBytes(int AIndex) const { return FNames[std::size_t(AIndex)]; }
    const std::string &Bytes(int AIndex) const { return FSeqs[std::size_t(AIndex)]; }
    std::string &Bytes(int AIndex) { return FSeqs[std::size_t(AIndex)]; }
    void Clear();
    // "name=sequence" lines.
    QStringList NameValueLines() const;

private:
    std::vector<QByteArray> FNames;
    std::vector<std::string> FSeqs;
    QHash<QByteArray, int> FIndex;
};

// Turns the text of a sequence file in one of the foreign formats into the
// lines of a native data file, and into name=sequence pairs. A file that
// cannot be converted gives no lines and a message that names the file and
// the line where conversion stopped.
class TFormatConvertToVexa
{
public:
    explicit TFormatConvertToVexa(const QString &AFileName);
    TFormatConvertToVexa(const QStringList &ALines, TImportFormatType AFormat);

    void SetFileName(const QString &AFileName) { FFileName = AFileName; }
    const QString &FileName() const { return FFileName; }
    void SetFormat(TImportFormatType AFormat) { FFormat = AFormat; }
    TImportFormatType Format() const { return FFormat; }

    // "Is this file interleaved?" for a PHYLIP file that could be read either
    // way; without an answerer, a file that reads completely as sequential is
    // taken as sequential, else as interleaved.
    void SetAskInterleaved(std::function<bool()> AAsk) { FAskInterleaved = std::move(AAsk); }
    // Warnings while converting ("Please check your results carefully").
    void SetWarn(std::function<void(const QString &)> AWarn) { FWarn = std::move(AWarn); }
    // Failures are shown through the message routines unless quiet.
    void SetQuiet(bool AValue) { FQuiet = AValue; }
    // Polled while converting; a raised flag ends the conversion as stopped.
    void SetStopFlag(const std::atomic<bool> *AFlag) { FStopFlag = AFlag; }

    // The format from the file's extension; the file is read when no lines
    // were given. Raises EVexaError when it cannot be read.
    void LoadInput();
    // The native lines, owned by the converter; nullptr for empty input or a
    // failure (then ErrorMessage says why).
    const QStringList *Convert();
    // Converts for the name and sequence pairs only (Sequences), without
    // the native lines; false for empty input or a failure.
    bool ConvertSequences();

    const QString &ErrorMessage() const { return FErrorMessage; }
    // The input line (from 1) where reading stopped; 0 when unknown.
    int ErrorLine() const { return FErrorLine; }
    bool Stopped() const { return FStopped; }
    const TNamedSequences &Sequences() const { return FSequences; }
    const QStringList &Output() const { return FOutput; }

    // AInput converted and written to AOutput through a temporary file, so a
    // failure or a stop never leaves a half-written file. AFormat gm_NONE
    // takes the format from the extension. Raises EVexaError.
    static void ConvertFile(const QString &AInput, const QString &AOutput,
                            TImportFormatType AFormat = gm_NONE,
                            const std::atomic<bool> *AStopFlag = nullptr);

private:
    using TView = std::string_view;
    // Converts FLines into FOut; false for empty input or a failure.
    bool Run();
    [[noreturn]] void Fail(const QString &AMessage) const;
    void CheckStop(int ALine);
    void AddNewName(TView AName, int ALine);
    void CheckEqualLengths(bool ASkipEmpty = false);
    void CloseRecord(int AEntry, std::string &ASeq);
    // Sites (characters that are not blanks) of AText.
    qsizetype SitesOf(TView AText) const;
    // AText without blanks appended to the entry's sequence when the pairs
    // are kept; counted in FSiteCounts either way.
    void AddSites(int AEntry, TView AText);
    // AText without blanks appended to ASeq when the pairs are kept.
    void KeepSites(std::string &ASeq, TView AText) const;
    // The native text so far written to FSink. Raises EVexaError.
    void FlushOut();
    // The next whole lines of FSource into FBuffer and FLines; false at its
    // end. Raises EVexaError.
    bool ReadNextPiece();
    template <class TTake> void ForEachLine(TTake &&ATake);
    // Length as the text's UTF-16 code units, as sites were always counted.
    qsizetype Units(TView AText) const;
    void SetInputText(QByteArray ABytes);
    void Line(TView AText);
    void NameLine(TView AName);
    void AppendWrappedSequence(const std::string &ASeq);

    void ConvertFasta(bool APirTitles);
    void ConvertIG();
    void ConvertXML();
    void ConvertGCG();
    void ConvertMSF();
    void ConvertNexus();
    void ConvertPhylip();
    bool ReadPhylip(bool AInterleaved, bool AAsked);
    void ConvertClustal();

    TImportFormatType FFormat = gm_NONE;
    // The input as one buffer with a view per line; the native text as one
    // buffer, every line ending in a line feed.
    QByteArray FBuffer;
    std::vector<TView> FLines;
    bool FAscii = true;
    bool FStrictPhylipNames = false;
    QByteArray FOut;
    // False when only the sequences are wanted: no native text is made.
    bool FMakeText = true;
    // When set, the native text goes there in pieces of about PieceBytes
    // as it is made, instead of being kept whole.
    QFile *FSink = nullptr;
    QString FSinkTarget;
    // When set, FLines hold the whole lines of the latest piece read from
    // there, and FCarry the start of the line it cut.
    QFile *FSource = nullptr;
    QByteArray FCarry;
    static constexpr qsizetype PieceBytes = qsizetype(1) << 20;
    QStringList FOutput;
    QString FFileName;
    TNamedSequences FSequences;
    // False when only the native text is wanted: then readers that can keep
    // only each sequence's count of sites do so.
    bool FKeepSequences = true;
    // Sites per entry for the readers that count as they go (empty for the
    // others, whose sequences are measured instead).
    std::vector<qsizetype> FSiteCounts;
    QHash<QByteArray, int> FNameLines;
    int FErrorLine = 0;
    QString FErrorMessage;
    bool FQuiet = false;
    bool FStopped = false;
    const std::atomic<bool> *FStopFlag = nullptr;
    unsigned FStopCounter = 0;
    std::function<bool()> FAskInterleaved;
    std::function<void(const QString &)> FWarn;
};
