/*
 * Works out the texts and numbers that an HTML options page needs when it is loaded. The functions
 * share no state and open no file, so they can be called in any order. Each result depends on the
 * arguments alone, apart from the extension lookup that the file filter's caller passes in.
 */
#include "browser/OptionPageFiles.h"

#include <QDir>

#include <cmath>

QString InsertPresetScript(const QString &APageText, const QString &AScript)
{
    const int at = APageText.indexOf(QLatin1String(PresetPlaceholder), 0, Qt::CaseInsensitive);
    if (at < 0)
        return APageText;
    QString text = APageText;
    // Replacing by position and length touches this one match; a replace by text would also change
    // later placeholders.
    text.replace(at, int(qstrlen(PresetPlaceholder)), AScript);
    return text;
}

QString OptionPageAddress(const QString &AFileName)
{
    QString address = QStringLiteral("file:///") +
                      QString(AFileName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "/tmp/a.html" has given four slashes by now and is cut back to three; "C:\a.html" had three
    // from the start.
    address.replace(QStringLiteral("file:////"), QStringLiteral("file:///"));
    return address;
}

QString MissingOptionPageMessage(const QString &APage)
{
    return QStringLiteral("Oh no! An options settings file (%1) is missing from your computer. "
                          "Please restart VEXA "
                          "to try and resolve this issue")
        .arg(APage);
}

double HighDensityZoomLevel(double ADotsPerInch, double AZoomLevel)
{
    // At 144 dots per inch, level 0 becomes -1.15, a factor of about 0.81. A level already lowered
    // or chosen by the user is outside the 0.01 tolerance and stays, so repeated calls do not add
    // up.
    if (ADotsPerInch > 96 && std::fabs(AZoomLevel) < 0.01)
        return AZoomLevel - 1.15;
    return AZoomLevel;
}

double ZoomFactorOfLevel(double AZoomLevel)
{
    return std::pow(1.2, AZoomLevel);
}

QString FileDialogFilter(const QStringList &AAccept,
                         const std::function<QStringList(const QString &)> &AExtensionsOf)
{
    QStringList parts;
    for (const QString &accept : AAccept) {
        QString description;
        QString patterns;
        const int bar = accept.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            description = accept.left(bar);
            // "Images|.png;.jpg" gives the patterns "*.png;*.jpg".
            patterns = accept.mid(bar + 1).replace(QLatin1Char('.'), QStringLiteral("*."));
        } else if (accept.startsWith(QLatin1Char('.'))) {
            description = QLatin1Char('*') + accept;
            patterns = description;
        } else {
            QStringList extensions;
            // Calling an empty std::function would throw, so without a lookup the type counts as
            // having no extensions.
            for (const QString &e : AExtensionsOf ? AExtensionsOf(accept) : QStringList())
                extensions << QStringLiteral("*.") + e;
            patterns = extensions.join(QLatin1Char(';'));
            static const char *const kinds[][2] = {{"audio/*", "Audio Files"},
                                                   {"image/*", "Image Files"},
                                                   {"text/*", "Text Files"},
                                                   {"video/*", "Video Files"}};
            description = accept;
            for (const auto &kind : kinds)
                if (accept.compare(QLatin1String(kind[0]), Qt::CaseInsensitive) == 0)
                    description = QLatin1String(kind[1]);
        }
        // Skipped as a whole, since a description without patterns would shift every later pair in
        // the joined text.
        if (patterns.isEmpty())
            continue;
        parts << description << patterns;
    }
    return parts.join(QLatin1Char('|'));
}
