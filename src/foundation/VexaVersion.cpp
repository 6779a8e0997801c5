/*
 * Builds the version, build and platform texts from the header's constants and the compiler's
 * target macros, with small functions feeding larger ones: the architecture goes into the build
 * string, which goes into the folder name. Two texts can change at run time: the full name, held
 * here, and the web address, which is passed through to the error-message settings.
 * SessionVersionToProductName stands apart and uses only its arguments.
 */
#include "foundation/VexaVersion.h"

#include "foundation/ErrorMessages.h"

namespace {

// Changeable state without a lock, so it must not be set while another thread may be reading it.
QString FullName = QStringLiteral("VEXA X Phylogenetic and Molecular Evolution Workbench");

} // namespace

QString ArchitectureText()
{
#if defined(__x86_64__) || defined(_M_X64)
    // The compiler's target decides, not the machine: an i386 build answers "i386" on a 64-bit
    // processor too.
    return QStringLiteral("x86_64");
#elif defined(__aarch64__)
    return QStringLiteral("aarch64");
#elif defined(__i386__)
    return QStringLiteral("i386");
#else
    return QStringLiteral("unknown");
#endif
}

QString OperatingSystemText()
{
    return QStringLiteral("Linux");
}

QString BuildAndArchString()
{
    return QString::number(VexaBuildNumber) + QLatin1Char('-') + ArchitectureText();
}

QString VersionName()
{
    return QStringLiteral("VEXA X");
}

QString MajorVersionString()
{
    return QString::number(VexaMajorVersion);
}

QString VersionSuffix()
{
    return QLatin1Char('.') + QString::number(VexaMinorVersion) + QLatin1Char('.') +
           QString::number(VexaRelease);
}

QString VersionSuffixAlt()
{
    return VersionSuffix();
}

QString WindowCaptionPrefix()
{
    return QStringLiteral("VX");
}

QString VersionInfoText()
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("VEXA version ") + MajorVersionString() + VersionSuffix() + crlf +
           QStringLiteral("For 64-bit ") + OperatingSystemText() + crlf + QStringLiteral("Build ") +
           QString::number(VexaBuildNumber);
}

QString VersionedFolderName()
{
    // The minor version and release do not enter the name, so only the major version, build number
    // and architecture tell folders apart. The closing slash lets a file name be appended
    // directly.
    return QStringLiteral("VEXA") + MajorVersionString() + QLatin1Char('_') + BuildAndArchString() +
           QLatin1Char('/');
}

QString UpdateCheckProductName()
{
    return QStringLiteral("vexa");
}

QString UpdateCheckOsName()
{
    return OperatingSystemText().toLower();
}

QString UpdateCheckInterfaceName()
{
    return QStringLiteral("Graphical");
}

// The bug-report address of the error boxes is the same setting.
QString WebSiteUrl()
{
    return BugReportSiteAddress();
}

void SetWebSiteUrl(const QString &AUrl)
{
    SetBugReportSiteAddress(AUrl);
}

QString ProductFullName()
{
    return FullName;
}

void SetProductFullName(const QString &AName)
{
    FullName = AName;
}

QString SessionVersionToProductName(int AKind, int AVersion, const QString &AUnchanged)
{
    // The same number means different things under different kinds, so the kind is tested first:
    // 110 under kind 0 and 500 under kind 2 both give "VEXA 4".
    switch (AKind) {
    case 0:
        switch (AVersion) {
        case 110:
            return QStringLiteral("VEXA 4");
        case 111:
            return QStringLiteral("VEXA 5");
        case 112:
            return QStringLiteral("VEXA 6");
        default:
            return AUnchanged;
        }
    case 1:
        switch (AVersion) {
        case 1:
            return QStringLiteral("VEXA 5");
        case 2:
            return QStringLiteral("VEXA 6");
        default:
            return AUnchanged;
        }
    case 2:
        switch (AVersion) {
        case 500:
            return QStringLiteral("VEXA 4");
        case 600:
            return QStringLiteral("VEXA 5");
        default:
            // Kind 2 never answers AUnchanged: a value such as 700 gives "VEXA 6".
            return QStringLiteral("VEXA 6");
        }
    default:
        return AUnchanged;
    }
}
