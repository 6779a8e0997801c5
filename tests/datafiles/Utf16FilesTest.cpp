// Every reader of text files refuses a UTF-16 file for what it is, not for a
// parse error in the text it misreads.
#include "datafiles/DataFileInfo.h"
#include "datafiles/DataFileRoutes.h"
#include "datafiles/FastaParser.h"
#include "datafiles/FormatConvertToVexa.h"
#include "datamodel/TreeList.h"
#include "foundation/TextFileIO.h"

#include "ErrorMessageOf.h"
#include "TestFiles.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

// AText in UTF-16 of the given byte order, with or without a byte-order mark.
QByteArray Utf16(const char *AText, QStringEncoder::Encoding AEncoding, bool ABom)
{
    // Encoding and mark vary separately. With Flag::Default the encoder writes bare code units, so
    // in ASCII text the NUL half of each unit is the sole hint of UTF-16: '>' becomes 3E 00
    // little-endian and 00 3E big-endian. WriteBom puts FF FE or FE FF in front of that.
    QStringEncoder encode(AEncoding, ABom ? QStringConverter::Flag::WriteBom
                                          : QStringConverter::Flag::Default);
    return encode(QString::fromLatin1(AText));
}

} // namespace

TEST(Utf16Files, EveryTextReaderNamesTheEncoding)
{
    const char *fasta = ">a\nACGTACGT\n>b\nACGAACGT\n>c\nACGGACGT\n";
    const char *newick = "((a:0.01,b:0.02):0.03,c:0.04);\n";
    const struct
    {
        const char *Name;
        const char *Extension;
        const char *Text;
        // Reports a refusal by throwing, whatever the reader's own way of failing, so that the
        // loop below can treat the five readers alike.
        std::function<void(const QString &)> Read;
    } readers[] = {
        {"sequence converter", ".fas", fasta,
         [](const QString &F) {
             TFormatConvertToVexa converter(F);
             converter.SetQuiet(true);
             // Loading and converting both run inside the callback, so the test holds whichever of
             // the two steps raises the refusal.
             converter.LoadInput();
             converter.ConvertSequences();
         }},
        {"FASTA parser", ".fas", fasta,
         [](const QString &F) {
             TDataFileInfo info(F);
             TFastaParser(info, F).Parse();
         }},
        {"Newick file", ".nwk", newick,
         [](const QString &F) {
             TTreeList trees;
             // The Newick import reports failure by its return value and keeps the text in
             // NewickImportError; rethrowing that text gives it the same form as the readers that
             // throw.
             if (!trees.ImportFromNewickFile(F, nullptr, false, {}, {}))
                 throw EVexaError(trees.NewickImportError());
         }},
        {"text lines", ".txt", newick, [](const QString &F) { ReadTextFileLines(F); }},
        {"data file opener", ".fas", fasta,
         [](const QString &F) { CheckDataFileReadable(F, true); }},
    };
    const struct
    {
        const char *Name;
        QStringEncoder::Encoding Encoding;
        bool Bom;
    } encodings[] = {{"little-endian with a mark", QStringEncoder::Utf16LE, true},
                     {"little-endian", QStringEncoder::Utf16LE, false},
                     {"big-endian with a mark", QStringEncoder::Utf16BE, true},
                     {"big-endian", QStringEncoder::Utf16BE, false}};
    QTemporaryDir dir;
    for (const auto &r : readers)
        for (const auto &e : encodings) {
            SCOPED_TRACE(std::string(r.Name) + ", " + e.Name);
            // The name depends on the extension alone, so the three .fas readers share utf16.fas
            // and each pass relies on the file being replaced before it is read.
            const QString file = dir.filePath(QStringLiteral("utf16") + QLatin1String(r.Extension));
            WriteFileBytes(file, Utf16(r.Text, e.Encoding, e.Bom));
            // The whole sentence is compared, path included; a parse error, or a refusal that
            // leaves out the file name, fails the test.
            EXPECT_EQ(ErrorMessageOf([&] { r.Read(file); }),
                      QStringLiteral("The file ") + file +
                          QStringLiteral(" is written in UTF-16, which VEXA does not read. Please "
                                         "save it as UTF-8 or plain text and open it again."));
        }
}

// The converter takes or refuses a text alike whether it reads it from a file
// or is handed its lines: NUL bytes at the start that look like UTF-16 are
// refused both ways, NUL bytes further on are taken both ways.
TEST(Utf16Files, TheConverterJudgesAFileAndItsLinesAlike)
{
    const struct
    {
        const char *Name;
        TImportFormatType Format;
        // Built with an explicit length because a plain C string would end at the first NUL byte;
        // changing a text means recounting its bytes, the final newline included.
        QByteArray Text;
        bool Taken;
    } cases[] = {
        {"IG, NUL bytes in the first comment", gm_IG, QByteArray(";\0x\0\nN\nACGT1\n", 13), false},
        {"FASTA, NUL bytes before the first name", gm_FASTA, QByteArray("x\0y\0\n>a\nACGT\n", 13),
         false},
        {"IG, a NUL byte in a later comment", gm_IG, QByteArray(";c\nN\n;\0\nM\nACGT1\n", 16),
         true},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QStringLiteral("input.txt"));
        WriteFileBytes(file, c.Text);
        QStringList lines = QString::fromUtf8(c.Text).split(QLatin1Char('\n'));
        // Splitting a text that ends in a newline yields one empty string too many: the first case
        // gives four parts for three lines. Without this the converter would get a blank line that
        // the file does not have.
        lines.removeLast();
        TFormatConvertToVexa converter(lines, c.Format);
        converter.SetFileName(file);
        converter.SetQuiet(true);
        // Handed lines, the converter signals refusal with a null result and ErrorMessage;
        // ConvertFile below signals it by throwing. Both are reduced to taken or refused before
        // they are compared.
        const bool takenAsLines = converter.Convert() != nullptr;
        const QString fileError = ErrorMessageOf([&] {
            TFormatConvertToVexa::ConvertFile(file, file + QStringLiteral(".vex"), c.Format);
        });
        EXPECT_EQ(takenAsLines, c.Taken) << converter.ErrorMessage().toStdString();
        EXPECT_EQ(fileError == QLatin1String("<no error>"), c.Taken) << fileError.toStdString();
        // Being refused is not enough, since a parse error would also count as that; both messages
        // have to name the encoding.
        if (!c.Taken) {
            EXPECT_TRUE(converter.ErrorMessage().contains(QLatin1String("UTF-16")));
            EXPECT_TRUE(fileError.contains(QLatin1String("UTF-16")));
        }
    }
}
