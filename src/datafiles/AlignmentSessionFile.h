#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TSessionReader;
class TSessionWriter;

// The alignment session file (".vas"): the alignment explorer's sequences
// with its grid and aligner settings, little-endian, ending in a CRC-32 of
// every byte before it. This is the one writer and reader of its layout.

struct TAlignmentSessionSequence
{
    QString Name;
    QString Info;
    QString Accession;
    QString Residues;
    std::int32_t MarkedSite = 0; // 0: none
    QString TraceFile;
};

struct TAlignmentSessionGrid
{
    std::int32_t GridVersion = 1001;
    QString Title;
    bool IsDNA = true;
    bool IsProteinCoding = false;
    QString CodeTableName;
    QString CodeTable;
    std::vector<TAlignmentSessionSequence> Sequences;
    QString SearchMotif;
    bool HighlightSearchBox = false;
    bool EditEnabled = true;
    bool AlignEnabled = true;
    bool ForceAlignment = false;
    bool ShowColor = true;
    bool ShowBGColor = true;
    QString FontName;
    std::int32_t FontColor = 0;
    std::int32_t FontSize = 10;
    std::int32_t FontStyle = 0; // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    std::int32_t FirstVisibleColumn = 0;
    std::int32_t FirstVisibleRow = 0;
    std::int32_t SelectionLeft = 0;
    std::int32_t SelectionRight = 0;
    std::int32_t SelectionTop = 0;
    std::int32_t SelectionBottom = 0;
    bool HighlightFrequent = false;      // from grid version 110 on
    std::int32_t FrequencyThreshold = 0; // percent; from grid version 110 on
};

struct TClustalSessionOptions
{
    QString DNAMatrix = QStringLiteral("iub");
    QString ProteinMatrix = QStringLiteral("gonnet");
    double DNAPWGapOpenPenalty = 15.0;
    double DNAPWGapExtendPenalty = 6.66;
    double DNAGapOpenPenalty = 15.0;
    double DNAGapExtendPenalty = 6.66;
    double ProteinPWGapOpenPenalty = 10.0;
    double ProteinPWGapExtendPenalty = 0.1;
    double ProteinGapOpenPenalty = 10.0;
    double ProteinGapExtendPenalty = 0.2;
    std::int32_t DivergentCutoff = 30;
    double TransitionWeight = 0.5;
    bool UseNegativeMatrix = false;
    bool ResidueSpecificPenalty = true;
    bool HydrophilicPenalty = true;
    bool EndGapSeparation = false;
    std::int32_t GapSeparationDistance = 4;
    bool ResetGaps = false;
};

struct TAlignmentSession
{
    TAlignmentSessionGrid Grid;
    TClustalSessionOptions Clustal;
};

inline constexpr std::int32_t AlignmentSessionVersion = 1001;

// Told after each sequence written (index from 1, count); true stops the
// save.
using TSessionSaveStop = std::function<bool(int ADone, int ACount)>;

// The whole file: header, grid part, aligner block and the CRC trailer.
QByteArray AlignmentSessionBytes(const TAlignmentSession &ASession);
// The same, asking AStop after each sequence; false when it stopped the
// save (ABytes is then empty).
bool AlignmentSessionBytes(const TAlignmentSession &ASession, QByteArray &ABytes,
                           const TSessionSaveStop &AStop);
// Writes the file through a temporary name, so a failed or stopped save
// leaves the previous file; raises EVexaError naming the file. False when
// AStop stopped it.
bool WriteAlignmentSessionFile(const QString &AFileName, const TAlignmentSession &ASession,
                               const TSessionSaveStop &AStop = {});

// The standard CRC-32 of ABytes (initial value all ones, final complement).
std::uint32_t AlignmentSessionCrc(const QByteArray &ABytes);

// The grid part from its first field. AWithSettings false stops after the
// sequences. Damaged counts and lengths raise EVexaError.
void ReadAlignmentSessionGrid(TSessionReader &AIn, TAlignmentSessionGrid &AGrid,
                              bool AWithSettings);
void ReadClustalSessionOptions(TSessionReader &AIn, TClustalSessionOptions &AOptions);

// A Yes/No question; true for Yes.
using TAskOpenDamaged = std::function<bool(const QString &AQuestion)>;

// False when ABytes do not end in the CRC of what comes before them and the
// user, asked through AAsk, does not want them read anyway.
bool CheckAlignmentSessionIntegrity(const QByteArray &ABytes, const TAskOpenDamaged &AAsk);

enum class TAlignmentSessionRead
{
    Read,
    NotASession,
    Declined
};

// A whole session file of the current version. Older and newer versions,
// another platform's layout and damaged contents raise EVexaError with the
// message to show; nothing is kept of a file that was not read to its end.
TAlignmentSessionRead ReadAlignmentSession(const QByteArray &ABytes, TAlignmentSession &ASession,
                                           const TAskOpenDamaged &AAsk);
