/*
 * Builds the addresses of the pages the program opens; nothing here opens one. Two addresses sit
 * in replaceable strings behind getter and setter pairs, and the bug and manual pages are put
 * together from WebSiteUrl() on each call. The GenBank and BLAST functions extend a base address
 * passed in by the caller, of the kind WebLinkAddress looks up in the link file.
 */
#include "app/WebAddresses.h"

#include "app/PrivateFileBundleSetup.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaVersion.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

namespace {

// Getter and setter share the one static string through this reference, so a new address holds for
// later calls but not for copies already handed out.
QString &DatreeSite()
{
    static QString address = QStringLiteral("https://www.datree.example");
    return address;
}

QString &CommandLineManual()
{
    static QString address = QStringLiteral("https://www.vexa.example/vexacc/webhelp/index.htm");
    return address;
}

} // namespace

QString DatreeWebSiteUrl()
{
    return DatreeSite();
}

void SetDatreeWebSiteUrl(const QString &AUrl)
{
    DatreeSite() = AUrl;
}

QString CommandLineManualUrl()
{
    return CommandLineManual();
}

void SetCommandLineManualUrl(const QString &AUrl)
{
    CommandLineManual() = AUrl;
}

QString BugReportPageAddress()
{
    return WebSiteUrl() + QStringLiteral("/bugs");
}

QString OnlineManualAddress()
{
    return WebSiteUrl() + QStringLiteral("/webhelp/helpfile.htm");
}

QString WebLinkFromText(const QString &AText, const QString &AKey)
{
    for (const QString &line : AText.split(QLatin1Char('\n'))) {
        const int equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines that start with it (0), which have no key.
        if (equals <= 0)
            continue;
        // Only the first "=" splits, so "QUERY = a?b=c" gives "a?b=c". The first matching line
        // wins, and trimming also removes the "\r" of Windows line ends.
        if (line.left(equals).trimmed().compare(AKey, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

QString WebLinkAddress(const QString &AKey)
{
    const QString path = GetPrivateFile(QLatin1String(WebLinksFileName), true);
    QFile file(path);
    // An unreadable file raises, while a missing key returns an empty string, so callers have two
    // outcomes to handle.
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("The web-link file could not be read: ") + path);
    return WebLinkFromText(QString::fromUtf8(file.readAll()), AKey);
}

QString QueryGenBankAddress(const QString &AQueryAddress, bool ANucleotide)
{
    return AQueryAddress +
           (ANucleotide ? QStringLiteral("?db=nucleotide") : QStringLiteral("?db=protein"));
}

// Commas are exempt from the escaping, so "12,34" stays a list while "&" becomes "%26".
QString GenBankRecordsAddress(const QString &AQueryAddress, const QString &AIdentifiers,
                              bool ANucleotide)
{
    // The identifiers travel as one query value, never as address text.
    const QString ids = QString::fromLatin1(QUrl::toPercentEncoding(AIdentifiers, ","));
    return AQueryAddress + (ANucleotide ? QStringLiteral("?cmd=Retrieve&db=nucleotide&list_uids=") +
                                              ids + QStringLiteral("&dopt=GenBank")
                                        : QStringLiteral("?cmd=Retrieve&db=protein&list_uids=") +
                                              ids + QStringLiteral("&dopt=GenPept"));
}

// The address must already contain its "?" part, because the sequence is appended with "&".
QString BlastSearchAddress(const QString &ABlastAddress, const QString &ASequence)
{
    // A sequence is letters and gaps; anything else is escaped so that it cannot change the
    // address.
    return ABlastAddress + QStringLiteral("&QUERY=") +
           QString::fromLatin1(QUrl::toPercentEncoding(ASequence));
}
