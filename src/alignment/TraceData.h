#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// One sequencer trace (chromatogram): four dye channels, the base calls with
// the sample index of each base's peak, and the left and right masks.
// Reads ABI ("ABIF") and SCF files of version 3 or later, also behind a
// 128-byte prefix, and writes SCF "3.00". Every offset and count taken from a
// file is checked against the file before use; a damaged file is refused with
// an EVexaError and leaves the object empty.
class TTraceData
{
public:
    // Dye channels in the order of Trace.
    enum TChannel
    {
        chA = 0,
        chC = 1,
        chG = 2,
        chT = 3
    };
    // Larger files are refused before they are read: no trace comes close.
    static constexpr qint64 MaxFileSize = 256LL * 1024 * 1024;

    std::int32_t NoOfBases = 0;
    std::int32_t NoOfSamples = 0;
    QString FileName;
    QString SampleName;
    std::array<std::vector<std::int16_t>, 4> Trace;
    QByteArray Bases;
    std::vector<std::int32_t> PeakPos;
    std::int32_t MaxIntensity = 0;
    // 1-based position of the last base of the left mask; 0 for none.
    std::int32_t LeftClip = 0;
    // 1-based position of the first base of the right mask; NoOfBases + 1 for none.
    std::int32_t RightClip = 0;

    // True when the file was read as SCF or ABI, false when it is neither (the
    // object then holds no data). A file that cannot be read or is damaged raises.
    bool LoadFromFile(const QString &AFileName);
    // Why LoadFromFile took a file for neither kind: empty, or how it begins.
    static QString NotATraceReason(const QString &AFileName);
    // The readers, over the whole file without any prefix.
    void LoadFromSCF(const QByteArray &AData, const QString &ASampleName);
    void LoadFromABI(const QByteArray &AData);
    // Writes SCF "3.00" through a temporary file, so a failed save keeps the old file.
    void SaveToSCF(const QString &AFileName);
    // The SCF bytes that SaveToSCF writes.
    QByteArray ToSCF() const;

    void SetNoOfBases(std::int32_t N);
    void SetNoOfSamples(std::int32_t N);
    void UpdateMaxIntensity();
    // The trace of the opposite strand; twice gives the trace back.
    void ReverseComplement();
    void GetUnmaskedBases(QString &S) const;

private:
    void Clear();
    void FinishRead();
};

// The IUPAC complement keeping the letter case; "?" for anything else.
char ComplementBase(char ABase);
