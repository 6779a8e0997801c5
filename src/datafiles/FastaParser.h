#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataFileInfo;
class TSequence;
class TSequenceList;

// The strict reader of aligned FASTA text: read one character at a time so
// that every message can name the line it stopped on. The data type and the
// missing, identical and gap symbols come from the file info, which is not
// owned and must outlive the parser.
class TFastaParser
{
public:
    TFastaParser(const TDataFileInfo &AInfo, const QString &AFileName);
    ~TFastaParser();
    TFastaParser(const TFastaParser &) = delete;
    TFastaParser &operator=(const TFastaParser &) = delete;

    // Added to the message for a text that does not start with ">" (the data
    // file opener reminds the user that the file must be aligned).
    void SetFirstCharHint(const QString &AHint) { FFirstCharHint = AHint; }

    // Reads the whole file; true when at least one sequence was read. A missing
    // file fails with "Input data file not found: "; every other failure names
    // the line (" On line: N").
    bool Parse();
    // The same over text in memory.
    bool ParseText(const QByteArray &AText);

    int Count() const { return int(FNames.size()); }
    int SeqLength() const { return int(FSeqLength); }
    // The line reached, from 1, for error reports.
    int Line() const { return FLine; }
    const QString &FileName() const { return FFileName; }
    const QStringList &Names() const { return FNames; }
    // The line of each record's name, from 1.
    const std::vector<int> &NameLines() const { return FNameLines; }
    const std::vector<QByteArray> &Sequences() const { return FSequences; }
    // A new sequence for record AIndex; outside the records it fails with
    // "index out of bounds for TSequenceList".
    std::unique_ptr<TSequence> GetSequence(int AIndex) const;
    // Every record as a sequence list; the records are handed over.
    std::unique_ptr<TSequenceList> TakeSequenceList();

private:
    [[noreturn]] static void Fail(const QString &AMessage);
    bool AtEnd() const { return FPos >= FText.size(); }
    bool IsResidue(char C) const;
    void SkipLeadingBlankLines();
    void ReadName();
    void ReadSequence();
    // Which sequence breaks the common length, and by how much (ALength < 0:
    // longer than the first).
    QString LengthsText(qsizetype ALength) const;

    const TDataFileInfo &FInfo;
    QString FFileName;
    QString FFirstCharHint;
    QByteArray FText;
    qsizetype FPos = 0;
    int FLine = 1;
    qsizetype FSeqLength = 0;
    QStringList FNames;
    std::vector<int> FNameLines;
    std::vector<QByteArray> FSequences;
};
