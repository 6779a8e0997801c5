#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The texts behind the HTML options dialog's page loading, file inputs and
// zoom, apart from the window.

// The line that each option page holds in its set-up script where the
// opener's presets go.
inline constexpr const char *PresetPlaceholder = "//VEXA_JS_TEMPLATE_PLACEHOLDER";

// APageText with the first placeholder (any letter case) replaced by
// AScript; later ones stay, and a page without one is returned unchanged.
QString InsertPresetScript(const QString &APageText, const QString &AScript);

// The address of a page file: "file:///" and the path with "/" separators.
QString OptionPageAddress(const QString &AFileName);

// The message for a page file that is missing, after the opener's relative path.
QString MissingOptionPageMessage(const QString &APage);

// The browser's zoom level for a page just loaded: lowered by 1.15 on a
// screen of more than 96 dots per inch while it still stands at 0.
double HighDensityZoomLevel(double ADotsPerInch, double AZoomLevel);
// The zoom factor of a level (the browser's levels are powers of 1.2).
double ZoomFactorOfLevel(double AZoomLevel);

// The file-dialog filter of a page's accept list, "description|patterns"
// pairs joined by "|". AExtensionsOf gives the extensions known for a media
// type ("image/*", "text/html").
QString FileDialogFilter(const QStringList &AAccept,
                         const std::function<QStringList(const QString &)> &AExtensionsOf);
