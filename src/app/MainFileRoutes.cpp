/*
 * Decides where a file goes from its extension. The route functions try the extension lists one
 * after another through ExtensionIsListed and the first match wins, so the order of the tests
 * matters. RouteForExtension may answer with a route that asks the user, while CommandLineRouteFor
 * either settles on a destination or ignores the file, a case CommandLineIgnoredMessage words for
 * the user. PlanCommandLine works on the arguments themselves. No state is kept between calls.
 */
#include "app/MainFileRoutes.h"

#include "datafiles/FormatConvertToVexa.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Blank input stays empty rather than turning into a lone dot; " FAS" and ".fas" both come out as
// ".fas".
QString WithDot(const QString &AExt)
{
    const QString ext = AExt.trimmed().toLower();
    if (ext.isEmpty() || ext.startsWith(QLatin1Char('.')))
        return ext;
    return QLatin1Char('.') + ext;
}

} // namespace

bool ExtensionIsListed(const QString &AExt, const char *AList)
{
    const QString ext = WithDot(AExt);
    // Turns away the empty extension and a bare ".", which WithDot passes through unchanged.
    if (ext.size() < 2)
        return false;
    const QStringList entries =
        QString::fromLatin1(AList).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries)
        if (entry.mid(1).compare(ext, Qt::CaseInsensitive) == 0) // entries read "*.ext"
            return true;
    return false;
}

QString LowerCaseExtension(const QString &AFileName)
{
    // Only the part after the last dot counts, so "x.tar.GZ" gives ".gz".
    const QString suffix = QFileInfo(AFileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

TFileRoute RouteForExtension(const QString &AExt, int AFastaChoice)
{
    // Has to come before the OtherTextExtensions test: that list also holds *.nex and *.nexus, and
    // an extension in both lists would otherwise end in the text editor.
    if (ExtensionIsListed(AExt, NativeDataExtensions) || ExtensionIsListed(AExt, NexusExtensions))
        return TFileRoute::OpenAsData;
    if (ExtensionIsListed(AExt, TreeSessionExtensions) || ExtensionIsListed(AExt, NewickExtensions))
        return TFileRoute::TreeExplorer;
    if (ExtensionIsListed(AExt, AlignmentSessionExtensions))
        return TFileRoute::AskAlignOrAnalyze;
    if (ExtensionIsListed(AExt, FastaExtensions)) {
        if (AFastaChoice == 1)
            return TFileRoute::AlignmentExplorer;
        if (AFastaChoice == 0)
            return TFileRoute::OpenAsData;
        // Reached for every choice other than 0 and 1, not just for 2.
        return TFileRoute::AskAlignOrAnalyze;
    }
    if (ExtensionIsListed(AExt, OtherTextExtensions))
        return TFileRoute::TextEditor;
    if (ExtensionIsListed(AExt, TraceFileExtensions))
        return TFileRoute::TraceEditor;
    return TFileRoute::AskTextEditor;
}

bool RouteClosesActiveData(TFileRoute ARoute)
{
    // AskAlignOrAnalyze counts as not closing the data, although the user may still choose to
    // analyze.
    return ARoute == TFileRoute::OpenAsData;
}

QString AlignOrAnalyzeQuestion(const QString &AExt)
{
    if (ExtensionIsListed(AExt, FastaExtensions))
        return QStringLiteral("How would you like to open this fasta file?");
    // The fallback wording fits because RouteForExtension asks this question only for FASTA and
    // alignment session extensions.
    return QStringLiteral("How would you like to open this VAS file?");
}

TCommandLineRoute CommandLineRouteFor(const QString &AFileName)
{
    const QString ext = LowerCaseExtension(AFileName);
    // NEXUS data named on the command line opens as data too, rather than being dropped in silence.
    if (ExtensionIsListed(ext, NativeDataExtensions) || ExtensionIsListed(ext, NexusExtensions))
        return TCommandLineRoute::OpenAsData;
    // FASTA goes to the alignment explorer without the question RouteForExtension can ask.
    if (ExtensionIsListed(ext, FastaExtensions))
        return TCommandLineRoute::AlignmentExplorer;
    if (ExtensionIsListed(ext, NewickExtensions))
        return TCommandLineRoute::NewickTree;
    if (ExtensionIsListed(ext, TreeSessionExtensions))
        return TCommandLineRoute::TreeExplorer;
    if (ExtensionIsListed(ext, AlignmentSessionExtensions))
        return TCommandLineRoute::AlignmentExplorer;
    if (ExtensionIsListed(ext, TraceFileExtensions))
        return TCommandLineRoute::TraceEditor;
    return TCommandLineRoute::Ignore;
}

QString CommandLineIgnoredMessage(const QString &AFileName)
{
    const QString file = QDir::toNativeSeparators(AFileName);
    const TImportFormatType format = FormatOfFileByExtension(AFileName);
    // gm_NONE must leave here, before the format serves as an index into the display names.
    if (format == gm_NONE)
        return QStringLiteral("VEXA does not know how to open this kind of file: ") + file;
    // The converter's list names each format in brackets: ".aln      (CLUSTAL)".
    QString name = QString::fromLatin1(ImportFormatDisplayNames[std::size_t(format)]);
    // Takes what follows the first bracket and cuts the closing one: ".aln      (CLUSTAL)" becomes
    // "CLUSTAL".
    name = name.section(QLatin1Char('('), 1).chopped(1);
    name.remove(QLatin1String(" format"));
    return QStringLiteral(
               "VEXA reads %1 files once they are converted to its own format: choose "
               "Data > Convert File Format to VEXA, pick this file and save the "
               "converted .vex file, then open that with Data > Open A File/Session...\n\n"
               "The file: ")
               .arg(name) +
           file;
}

TCommandLinePlan PlanCommandLine(const QStringList &AArgs)
{
    TCommandLinePlan plan;
    if (AArgs.isEmpty())
        return plan;
    if (AArgs.first() == QLatin1String("session_test")) {
        plan.RunSessionTests = true;
        return plan;
    }
    // The marker in second place keeps the file: "a.vex session_test" opens a.vex in test mode,
    // whereas the marker in first place runs the session tests and names no file.
    plan.SessionTestMode = AArgs.size() >= 2 && AArgs.at(1) == QLatin1String("session_test");
    plan.FileToOpen = AArgs.first();
    return plan;
}
