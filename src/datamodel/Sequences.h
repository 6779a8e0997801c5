#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One named sequence with its text, an optional translation and the
// descriptive texts a GenBank record can fill.
class TSequence
{
public:
    QString CodeTable; // 64-letter genetic code used by Translate
    QString SeqName;
    QString Comment;
    QString DbId;   // identifier in the source database, or "undefined"
    QString DbName; // tag of that database ("gi", "gb", ...), or "undefined"
    QString UIDs;   // accession
    QString GroupName;
    QString SpName;  // species of the taxon in the data set
    QString PopName; // population of the taxon in the data set
    QString GINumber;
    QString OtherInfo; // kept and copied with the sequence
    QString SourceInfo;
    int MarkedSite = 0;
    bool IsTranslated = false;
    QString SpeciesName;
    QString SubspeciesName;
    QString StrainName;
    QString GeneName;
    QString AlleleName;
    QString HostName;
    QString SerotypeName;

    // The current text: the translation while IsTranslated, else the raw text.
    const QString &SeqData() const { return IsTranslated ? FTranslated : FRaw; }
    void SetSeqData(const QString &AText) { (IsTranslated ? FTranslated : FRaw) = AText; }
    void AppendSeqData(const QString &AText) { (IsTranslated ? FTranslated : FRaw) += AText; }
    const QString &RawText() const { return FRaw; }
    void SetRawText(const QString &AText) { FRaw = AText; }
    const QString &TranslatedText() const { return FTranslated; }

    // Character AIndex (from 1) of the raw text; QChar() outside it.
    QChar Base(int AIndex) const;
    // Raises when AIndex lies outside the raw text.
    void SetBase(int AIndex, QChar AValue);
    int NoOfSites() const { return static_cast<int>(SeqData().size()); }

    // Deep copy of every field but CodeTable; the source's current text
    // becomes the raw text.
    void Assign(const TSequence &ASource);
    // One letter per complete codon of the current text under CodeTable:
    // "---" gives "-", a codon with a letter other than ACGTU gives "?".
    void Translate();
    // Characters AFrom..ATo (from 1, inclusive) of the current text, upper case.
    QString GetReverse(int AFrom, int ATo) const;
    QString GetComplement(int AFrom, int ATo) const;
    QString GetReverseComplement() const;

private:
    QString FRaw;
    QString FTranslated;
};

// An owning list of sequences that knows whether they are nucleotide and
// coding data.
class TSequenceList
{
public:
    TSequenceList();
    virtual ~TSequenceList();
    TSequenceList(const TSequenceList &) = delete;
    TSequenceList &operator=(const TSequenceList &) = delete;

    bool IsNuc = true;
    bool IsCoding = true;
    QString Title;
    QString CodeTable;

    int Count() const { return static_cast<int>(FItems.size()); }
    // The sequence at AIndex, or nullptr outside the list.
    TSequence *Items(int AIndex) const;
    // Stores ASequence at AIndex (0..Count), freeing the one it replaces.
    void SetItems(int AIndex, std::unique_ptr<TSequence> ASequence);
    void Add(std::unique_ptr<TSequence> ASequence);
    // Inserts ASequence before AIndex (0..Count).
    void Insert(int AIndex, std::unique_ptr<TSequence> ASequence);
    // Removes the sequence at AIndex from the list and hands it over.
    std::unique_ptr<TSequence> Take(int AIndex);
    // Hands over the sequence at AIndex and leaves its slot empty.
    std::unique_ptr<TSequence> Release(int AIndex);
    // Moves the sequence at AFrom to index ATo; those between shift by one.
    void Move(int AFrom, int ATo);
    virtual void Clear();

    int IndexOfName(const QString &AName) const;
    bool HasGroupNames() const;
    int GetMaxNoOfSites() const;
    int GetMinNoOfSites() const;
    virtual int MaxSequenceLength() const;
    bool HasTwoNonGapSequences() const;
    void TrimTrailingGaps();
    void TranslateAll();
    QString GetDataTypeString() const;

    static QString CleanName(const QString &AName);
    // AText as rows of up to 80 characters, a blank after every 10th.
    static void FormatSequenceRows(const QString &AText, QStringList &ALines);

    virtual void AddPaddedCopy(const TSequence &ASeq, QChar AFill, int ACount);
    virtual void PadSequences(QChar AFill);
    virtual void Assign(const TSequenceList &ASource);
    // Appends each source sequence to the one of the same name; see the
    // definition for the strict and the lenient form.
    virtual bool AppendByName(const TSequenceList &ASource, QChar AFill, bool AStrict);

    // The list in the native data format. The native reader ends a title or
    // description at ";", refuses "!" and "#" inside it and stops at a NUL,
    // and it has no way to quote them, so those characters are left out of
    // the title and description written; all other text is written as is.
    QStringList ToNativeFormat(const QString &ADescription, QChar AIndel, QChar AIdentical,
                               QChar AMissing) const;

protected:
    // Hooks of AppendByName: append to sequence AIndex, and add a source
    // sequence that this list does not hold, AWidth fill characters first.
    virtual void AppendToSequence(int AIndex, const QString &AText);
    virtual int CollectedLength(int AIndex) const;
    virtual void AddMissingSequence(const TSequence &ASource, QChar AFill, int AWidth);

    std::vector<std::unique_ptr<TSequence>> FItems;
};

// A list for joining many alignments: appended texts are kept as blocks per
// sequence and joined once by JoinPieces, so no text grows while appending.
class TFastSequenceList : public TSequenceList
{
public:
    void Assign(const TSequenceList &ASource) override;
    bool AppendByName(const TSequenceList &ASource, QChar AFill, bool AStrict) override;
    void PadSequences(QChar AFill) override;
    int MaxSequenceLength() const override;
    void Clear() override;
    // Every sequence's current text becomes the concatenation of its blocks.
    void JoinPieces();
    int FirstLength() const { return FFirstLength; }

protected:
    void AppendToSequence(int AIndex, const QString &AText) override;
    int CollectedLength(int AIndex) const override;
    void AddMissingSequence(const TSequence &ASource, QChar AFill, int AWidth) override;

private:
    // Gives sequences added by Add or SetItems their single block.
    void SyncPieces();

    std::vector<std::vector<QString>> FPieces;
    std::vector<qint64> FLengths;
    int FFirstLength = 0;
};

// Turns text fetched from sequence databases into sequences. Malformed
// records are refused with an EVexaError that says what is wrong.
class TSequenceFactory
{
public:
    // Removes the lines that contain "External link", then tells whether the
    // rest is FASTA text.
    static bool IsFastaText(QStringList &ALines);
    static bool IsGenBankText(const QStringList &ALines);
    static std::unique_ptr<TSequence> ParseFastaRecord(const QString &AHeader,
                                                       const QString &ASequence);
    static std::unique_ptr<TSequence> ParseGenBank(const QStringList &ALines);
    // 2 for nucleotide text, 3 for protein text.
    static int GuessDataType(const QString &AText);
};
