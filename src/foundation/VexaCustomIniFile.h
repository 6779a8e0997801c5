#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QDate;
class QDateTime;
class QTime;
class QIODevice;

// One line of a section: a key=value pair, a value without a key (empty
// identifier), or a comment kept in place (identifier = the whole line).
struct TVexaIniKey
{
    QString Ident;
    QString Value;
    bool IsComment = false;
};

// A section and its keys in file order. A comment that comes before the first
// section is kept as a section of its own, named by the comment line.
struct TVexaIniSection
{
    QString Name;
    bool IsComment = false;
    std::vector<TVexaIniKey> Keys;
};

// The whole file held in memory; typed reads and writes against it.
// Dates, times and numbers are written and read in one fixed form
// (ISO dates, "." as decimal separator) whatever the locale.
class TVexaCustomIniFile
{
public:
    TVexaCustomIniFile(const QString &AFileName, bool AEscapeLineFeeds);
    virtual ~TVexaCustomIniFile();

    virtual bool SectionExists(const QString &ASection) const;
    virtual QString ReadString(const QString &ASection, const QString &AKey,
                               const QString &ADefault) const = 0;
    virtual void WriteString(const QString &ASection, const QString &AKey,
                             const QString &AValue) = 0;
    virtual int ReadInteger(const QString &ASection, const QString &AKey, int ADefault) const;
    virtual void WriteInteger(const QString &ASection, const QString &AKey, int AValue);
    virtual bool ReadBool(const QString &ASection, const QString &AKey, bool ADefault) const;
    virtual void WriteBool(const QString &ASection, const QString &AKey, bool AValue);
    virtual QDate ReadDate(const QString &ASection, const QString &AKey,
                           const QDate &ADefault) const;
    virtual QDateTime ReadDateTime(const QString &ASection, const QString &AKey,
                                   const QDateTime &ADefault) const;
    virtual double ReadFloat(const QString &ASection, const QString &AKey, double ADefault) const;
    virtual QTime ReadTime(const QString &ASection, const QString &AKey,
                           const QTime &ADefault) const;
    // Appends the decoded bytes at the device's current position; returns their count.
    virtual int ReadBinaryStream(const QString &ASection, const QString &AKey,
                                 QIODevice &AStream) const;
    virtual void WriteDate(const QString &ASection, const QString &AKey, const QDate &AValue);
    virtual void WriteDateTime(const QString &ASection, const QString &AKey,
                               const QDateTime &AValue);
    virtual void WriteFloat(const QString &ASection, const QString &AKey, double AValue);
    virtual void WriteTime(const QString &ASection, const QString &AKey, const QTime &AValue);
    // Writes the whole device, from its start, as upper-case hexadecimal pairs.
    virtual void WriteBinaryStream(const QString &ASection, const QString &AKey,
                                   QIODevice &AStream);
    virtual void ReadSection(const QString &ASection, QStringList &AList) const = 0;
    virtual void ReadSections(QStringList &AList) const = 0;
    virtual void ReadSectionValues(const QString &ASection, QStringList &AList) const = 0;
    virtual void EraseSection(const QString &ASection) = 0;
    virtual void DeleteKey(const QString &ASection, const QString &AKey) = 0;
    virtual void UpdateFile() = 0;
    virtual bool ValueExists(const QString &ASection, const QString &AKey) const;

    const QString &FileName() const { return FFileName; }
    bool EscapeLineFeeds() const { return FEscapeLineFeeds; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }
    bool StripQuotes() const { return FStripQuotes; }
    void SetStripQuotes(bool AValue) { FStripQuotes = AValue; }
    const std::vector<TVexaIniSection> &Sections() const { return FSections; }

protected:
    bool SameName(const QString &A, const QString &B) const;
    const TVexaIniSection *FindSection(const QString &AName) const;
    TVexaIniSection *FindSection(const QString &AName);
    const TVexaIniKey *FindKey(const QString &ASection, const QString &AKey) const;
    // Builds the sections from the lines of a file.
    void FillSections(QStringList ALines);

    QString FFileName;
    std::vector<TVexaIniSection> FSections;
    bool FEscapeLineFeeds;
    bool FCaseSensitive = false;
    bool FStripQuotes = false;
};

// Writes the file after every change unless updates are cached.
// The file is replaced only once its new contents are complete on disk.
class TVexaIniFile : public TVexaCustomIniFile
{
public:
    // Raises EVexaError when the file exists but cannot be read or is not text.
    TVexaIniFile(const QString &AFileName, bool AEscapeLineFeeds = false);
    ~TVexaIniFile() override;

    QString ReadString(const QString &ASection, const QString &AKey,
                       const QString &ADefault) const override;
    void WriteString(const QString &ASection, const QString &AKey, const QString &AValue) override;
    void ReadSection(const QString &ASection, QStringList &AList) const override;
    void ReadSections(QStringList &AList) const override;
    void ReadSectionValues(const QString &ASection, QStringList &AList) const override;
    void EraseSection(const QString &ASection) override;
    void DeleteKey(const QString &ASection, const QString &AKey) override;
    void UpdateFile() override;

    bool CacheUpdates() const { return FCacheUpdates; }
    void SetCacheUpdates(bool AValue) { FCacheUpdates = AValue; }
    bool Dirty() const { return FDirty; }
    // The lines that UpdateFile writes.
    QStringList FileLines() const;

protected:
    TVexaIniFile(const QString &AFileName, bool AEscapeLineFeeds, bool AStripQuotes);
    void MaybeUpdateFile();
    QString Unquoted(const QString &AValue) const;

    bool FCacheUpdates = false;
    bool FDirty = false;
};

// Caches updates: the file is written by UpdateFile or when the object is destroyed.
class TVexaMemIniFile : public TVexaIniFile
{
public:
    TVexaMemIniFile(const QString &AFileName, bool AEscapeLineFeeds = false);
};
