#include "alignment/AlignGrid.h"

#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

namespace {

constexpr qsizetype LineWidth = 60;

void AddLine(QByteArray &AText, const QString &ALine)
{
    AText += ALine.toLatin1();
    AText += '\n';
}

QString Underscored(QString AName)
{
    return AName.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// NEXUS ends a bare word at its punctuation, so names holding any (a
// repaired duplicate reads "abc(2)") go between single quotes.
QString NexusName(const QString &AName)
{
    const QString name = Underscored(AName);
    static const QString Punctuation = QStringLiteral("()[]{}/\\,;:=*'\"`+-<>\t");
    bool quote = name.isEmpty();
    for (const QChar c : name)
        quote = quote || Punctuation.contains(c);
    if (!quote)
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// N (nucleotide) or X (protein) written as missing data.
QString WithMissing(QString AResidues, bool ANucleotide)
{
    const QChar missing = ANucleotide ? QLatin1Char('N') : QLatin1Char('X');
    for (QChar &c : AResidues)
        if (c.toUpper() == missing)
            c = QLatin1Char('?');
    return AResidues;
}

// The residues in lines of sixty; a length that is a multiple of sixty ends
// with an empty line.
void AddResidueLines(QByteArray &AText, const QString &AResidues, bool ANucleotide)
{
    const QString residues = WithMissing(AResidues, ANucleotide);
    for (qsizetype k = 0; k <= residues.size() / LineWidth; ++k)
        AddLine(AText, residues.mid(k * LineWidth, LineWidth));
}

void WriteText(const QString &AFileName, const QByteArray &AText)
{
    ReplaceFileWith(AFileName, AText);
}

} // namespace

QByteArray TAlignGrid::FASTAText() const
{
    QByteArray text;
    const int longest = MaxSeqLength();
    for (int i = 0; i < NoOfSeqs(); ++i) {
        const QString &residues = SeqText(i);
        AddLine(text, QLatin1Char('>') + GetSequence(i)->SeqName);
        AddLine(text, ForceAlignment
                          ? residues + QString(longest - residues.size(), QLatin1Char('-'))
                          : residues);
    }
    return text;
}

QByteArray TAlignGrid::NEXUSText() const
{
    QByteArray text;
    const int longest = MaxSeqLength();
    AddLine(text, QStringLiteral("#NEXUS"));
    AddLine(text, QStringLiteral("[ Title ") + Title() + QLatin1Char(']'));
    AddLine(text, QStringLiteral("begin taxa;"));
    AddLine(text, QStringLiteral("       dimensions ntax=") + QString::number(NoOfSeqs()) +
                      QLatin1Char(';'));
    AddLine(text, QStringLiteral("       taxlabels"));
    for (int i = 0; i < NoOfSeqs(); ++i)
        AddLine(text, QString(13, QLatin1Char(' ')) + NexusName(GetSequence(i)->SeqName));
    AddLine(text, QStringLiteral(";"));
    AddLine(text, QStringLiteral("end;"));
    AddLine(text, QStringLiteral("begin characters;"));
    AddLine(text, QStringLiteral("       dimensions nchar=") + QString::number(longest) +
                      QLatin1Char(';'));
    AddLine(text, QStringLiteral("       format missing=? gap=- matchchar=. datatype=") +
                      (IsDNA() ? QStringLiteral("nucleotide") : QStringLiteral("protein")) +
                      QLatin1Char(';'));
    AddLine(text, QStringLiteral("       matrix"));
    AddLine(text, QString());
    // One row a taxon, name and residues on one line: readers that take the
    // line's first word for the name and the rest for its residues (ape's)
    // read nothing else. Rows are padded to nchar characters whether or not
    // the grid pads them on screen.
    for (int i = 0; i < NoOfSeqs(); ++i) {
        const QString residues = WithMissing(SeqText(i), IsDNA());
        AddLine(text, NexusName(GetSequence(i)->SeqName) + QLatin1Char(' ') + residues +
                          QString(longest - residues.size(), QLatin1Char('-')));
    }
    AddLine(text, QStringLiteral(";"));
    AddLine(text, QStringLiteral("end;"));
    return text;
}

QByteArray TAlignGrid::NativeFormatText() const
{
    QByteArray text;
    const int longest = MaxSeqLength();
    const bool coding = IsProteinCoding();
    AddLine(text, QStringLiteral("#vexa"));
    AddLine(text, QStringLiteral("!Title ") + Title() + QLatin1Char(';'));
    if (!IsDNA())
        AddLine(text, QStringLiteral("!Format DataType=Protein indel=-;"));
    else if (coding && !CodeTableName.isEmpty())
        AddLine(text, QStringLiteral("!Format DataType=DNA indel=- CodeTable=") +
                          Underscored(CodeTableName) + QLatin1Char(';'));
    else
        AddLine(text, QStringLiteral("!Format DataType=DNA indel=-;"));
    AddLine(text, QString());
    if (coding)
        AddLine(text, QStringLiteral("!Domain=Data property=Coding CodonStart=1;"));
    for (int i = 0; i < NoOfSeqs(); ++i) {
        const TSequence &seq = *GetSequence(i);
        QString label = seq.SeqName;
        // The native readers end the information at the next double quote
        // and take the rest for residues, so one inside it becomes a single
        // quote.
        if (!seq.Comment.isEmpty())
            label += QStringLiteral(" \"") +
                     QString(seq.Comment).replace(QLatin1Char('"'), QLatin1Char('\'')) +
                     QLatin1Char('"');
        if (!seq.GroupName.trimmed().isEmpty())
            label += QStringLiteral("_{") + seq.GroupName + QLatin1Char('}');
        AddLine(text, QLatin1Char('#') + Underscored(label));
        const QString &residues = SeqText(i);
        AddResidueLines(text, residues, IsDNA());
        AddLine(text,
                ForceAlignment ? QString(longest - residues.size(), QLatin1Char('-')) : QString());
    }
    return text;
}

void TAlignGrid::ExportToFASTA(const QString &AFileName)
{
    if (IsEmpty())
        return;
    WriteText(AFileName, FASTAText());
}

void TAlignGrid::ExportToNEXUS(const QString &AFileName)
{
    if (IsEmpty())
        return;
    WriteText(AFileName, NEXUSText());
}

void TAlignGrid::ExportToNativeFormat(const QString &AFileName)
{
    if (IsEmpty())
        return;
    WriteText(AFileName, NativeFormatText());
}
