#pragma once

#include <QString>

// The version of this program and every text built from it: captions, the about
// box, the update check, the analysis-options header and the name of the
// per-version private folder.

inline constexpr int VexaMajorVersion = 10;
inline constexpr int VexaMinorVersion = 0;
inline constexpr int VexaRelease = 4;
inline constexpr int VexaBuildNumber = 10180807;

// The processor architecture the program was built for ("x86_64" on PCs).
QString ArchitectureText();
// The operating system the program runs on ("Linux").
QString OperatingSystemText();

// 10180807-x86_64
QString BuildAndArchString();
// "VEXA X"
QString VersionName();
// "10"
QString MajorVersionString();
// ".0.4"
QString VersionSuffix();
QString VersionSuffixAlt();
// "VX": window titles read "VX: " followed by the title.
QString WindowCaptionPrefix();
// "VEXA version 10.0.4", "For 64-bit Linux", "Build 10180807", joined by CR LF.
QString VersionInfoText();
// "VEXA10_10180807-x86_64/": the private root inside the configuration folder.
QString VersionedFolderName();

// What the update check sends about this copy.
QString UpdateCheckProductName();
QString UpdateCheckOsName();
QString UpdateCheckInterfaceName();

// The makers' web-site address, a setting; bug reports go to it + "/bugs".
QString WebSiteUrl();
void SetWebSiteUrl(const QString &AUrl);
// The product's full name, a setting shown in the about box and main window titles.
QString ProductFullName();
void SetProductFullName(const QString &AName);

// Names the product generation that wrote a tree session from the kind of
// version number read and its value; AUnchanged is returned where the number
// names no known generation.
QString SessionVersionToProductName(int AKind, int AVersion, const QString &AUnchanged = QString());
