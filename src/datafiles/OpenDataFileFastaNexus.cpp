/*
 * Reads FASTA and NEXUS files into data sets. A FASTA opening only begins here, since the reply of
 * the options page calls ReadFastaDataFile later, whereas a NEXUS opening goes on to
 * ReadNexusDataFile at once. Failures travel differently: the FASTA reader shows the file and
 * throws, while the NEXUS reader shows the file and the message itself and returns false. In both,
 * parsing is complete before the data set is built.
 */
#include "datafiles/OpenDataFile.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/DataSetBuilders.h"
#include "datafiles/FastaParser.h"
#include "datafiles/NexusFile.h"
#include "datafiles/ProcessInputData.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStrings.h"

#include <QHash>

#include <new>
#include <vector>

namespace {

// The NEXUS file parsed and built; false with the place and message of a
// failure.
bool ParseNexusDataFile(const TDataFileInfo &AInfo, int &ALine, int &AColumn, QString &AMessage,
                        TRuntimeProgress *AProgress, bool ACreateExplorers)
{
    ALine = 0;
    AColumn = 0;
    try {
        auto file = std::make_shared<TNexusFile>(false);
        file->SetFileName(AInfo.FileName);
        if (!file->Parse()) {
            ALine = file->ErrorRow();
            AColumn = file->ErrorCol();
            AMessage = file->ErrorMsg();
            return false;
        }
        // A file can be sound NEXUS and still hold no characters, for instance only trees, so this
        // is tested apart from parsing. There is no place to point at, and the line stays 0.
        if (file->NumCharactersBlocks() < 1) {
            AMessage = QStringLiteral("No CHARACTERS block was found in the NEXUS file");
            return false;
        }
        // The builder takes over the parsed file, which must not be used here after the move.
        BuildSeqDataFromNexus(std::move(file), AProgress, ACreateExplorers);
        return true;
    } catch (const EVexaError &E) {
        AMessage =
            QStringLiteral("Oh no! An error occurred while parsing the NEXUS file: ") + E.message();
    } catch (const std::bad_alloc &) {
        AMessage = OutOfMemoryMessage(AInfo.FileName);
    }
    return false;
}

// Taxa are told apart by their names, so a name used twice is refused as the
// alignment explorer's reader refuses it, naming it and both lines.
void RefuseDuplicateNames(const TFastaParser &AParser, int &ALine)
{
    QHash<QString, int> seen;
    for (int i = 0; i < AParser.Count(); ++i) {
        const QString &name = AParser.Names()[i];
        const int line = AParser.NameLines()[std::size_t(i)];
        const auto found = seen.constFind(name);
        if (found == seen.constEnd()) {
            seen.insert(name, line);
            continue;
        }
        // Set before the throw, so that the caller opens the editor at the second use.
        ALine = line;
        throw EVexaError(QStringLiteral("The sequence name \"") + name +
                         QStringLiteral("\" is used more than once (lines ") +
                         QString::number(found.value()) + QStringLiteral(" and ") +
                         QString::number(line) + QStringLiteral(") On line: ") +
                         QString::number(line));
    }
}

} // namespace

bool OpenFastaDataFile(const QString &AFileName, bool)
{
    try {
        // Always ends in the options page, whose reply reads the file.
        GetDataFileInfo(AFileName, true);
    } catch (const EAbort &) {
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
    }
    // No data set is open yet at this point, so the answer is false on success too.
    return false;
}

bool ReadFastaDataFile(const TDataFileInfo &AInfo, bool ACreateExplorers)
{
    auto progress = NewReadingProgress(QStringLiteral("Reading Input Data File"), AInfo.FileName,
                                       QStringLiteral("Reading sequence data"));
    // Starting at 1 gives the editor index 0 when the failure comes before any line is parsed.
    int line = 1;
    try {
        TFastaParser parser(AInfo, AInfo.FileName);
        parser.SetFirstCharHint(QStringLiteral(
            "  Make sure your file is aligned before analysis, all sequences must be "
            "the same length."));
        try {
            parser.Parse();
        } catch (...) {
            // The parser is destroyed as the exception leaves the outer try, so its line is saved
            // here.
            line = parser.Line();
            throw;
        }
        // Runs after parsing, when all names and their lines are known, and before anything is
        // built from them.
        RefuseDuplicateNames(parser, line);
        progress->ProcessMessages();
        BuildSeqDataFromFasta(AInfo, parser.Names(), parser.Sequences(), progress.get(),
                              ACreateExplorers);
        progress->Hide();
        return true;
    } catch (const EVexaError &E) {
        progress->Hide();
        ShowFileInTextEditor(AInfo.FileName, line - 1, 0);
        // Only the file has been shown so far; the message is left to the caller.
        throw EVexaError(E.message(), E.helpContext());
    } catch (const std::bad_alloc &) {
        progress->Hide();
        throw EVexaError(OutOfMemoryMessage(AInfo.FileName));
    }
}

bool OpenNexusDataFile(const QString &AFileName, bool ACreateExplorers)
{
    std::shared_ptr<TDataFileInfo> info;
    try {
        info = GetDataFileInfo(AFileName, true);
    } catch (const EAbort &) {
        return false;
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
        return false;
    }
    return ReadNexusDataFile(*info, ACreateExplorers);
}

// Reports its own failures and returns false for them, so OpenNexusDataFile can pass the result
// straight on.
bool ReadNexusDataFile(const TDataFileInfo &AInfo, bool ACreateExplorers)
{
    auto progress = NewReadingProgress(QStringLiteral("Reading Input Nexus File"), AInfo.FileName,
                                       QStringLiteral("Reading sequence data"));
    int line = 0, column = 0;
    QString message;
    const bool ok =
        ParseNexusDataFile(AInfo, line, column, message, progress.get(), ACreateExplorers);
    progress->ProcessMessages();
    progress->Hide();
    if (!ok) {
        // The reader counts lines from 1; the editor takes a line index.
        ShowFileInTextEditor(AInfo.FileName, line - 1, column);
        if (!message.isEmpty()) {
            // A block's message already ends in its place (and a line break),
            // written without a blank; it is given once, set off from the text.
            const QString place = QStringLiteral("(row: %1, column: %2)").arg(line).arg(column);
            QString shown = message.trimmed();
            if (line > 0 && shown.endsWith(place))
                shown.insert(shown.size() - place.size(), QLatin1Char(' '));
            else if (line > 0)
                shown += QStringLiteral(" (line %1, column %2)").arg(line).arg(column);
            ShowOpenError(EVexaError(shown), AInfo.FileName);
        }
    }
    return ok;
}
