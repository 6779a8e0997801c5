/*
 * Turns outside text into a form that Qt tooltips and menus display literally, passing a tooltip
 * without markup through unchanged.
 */
#include "foundation/ui/PlainText.h"

#include <QTextDocument>

QString PlainToolTip(const QString &AText)
{
    if (!Qt::mightBeRichText(AText))
        return AText;
    return QStringLiteral("<p style='white-space:pre'>") + AText.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString PlainMenuText(const QString &AText)
{
    return QString(AText).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
