#include "datamodel/DataSessionFont.h"

#include <QStringList>

TSessionFont ParseSessionFont(const QString &AFontDescription)
{
    TSessionFont font;
    const QStringList fields = AFontDescription.split(QLatin1Char(','));
    if (AFontDescription.isEmpty())
        return font;
    font.Name = fields[0];
    bool ok = false;
    // A point size may carry decimals; the session keeps whole points.
    if (fields.size() > 1) {
        const double size = fields[1].toDouble(&ok);
        if (ok && size > 0 && size < 1000)
            font.Size = static_cast<std::int32_t>(size + 0.5);
    }
    auto flag = [&fields](int AIndex) {
        return fields.size() > AIndex && fields[AIndex].trimmed() == QLatin1String("1");
    };
    if (fields.size() > 4) {
        const int weight = fields[4].toInt(&ok);
        // Descriptions give weights either on the 0..99 or the 100..1000 scale; bold is 75 or 700.
        font.Bold = ok && (weight > 99 ? weight >= 600 : weight >= 63);
    }
    font.Italic = flag(5) || (fields.size() > 5 && fields[5].trimmed() == QLatin1String("2"));
    font.Underline = flag(6);
    font.StrikeOut = flag(7);
    return font;
}

QString FormatSessionFont(const TSessionFont &AFont)
{
    if (AFont.Name.isEmpty())
        return QString();
    auto flag = [](bool AValue) { return AValue ? QStringLiteral("1") : QStringLiteral("0"); };
    // Family, points, pixels (unset), style hint, weight, italic, underline, strike-out, fixed
    // pitch, raw.
    return AFont.Name + QLatin1Char(',') + QString::number(AFont.Size) + QStringLiteral(",-1,5,") +
           (AFont.Bold ? QStringLiteral("700") : QStringLiteral("400")) + QLatin1Char(',') +
           flag(AFont.Italic) + QLatin1Char(',') + flag(AFont.Underline) + QLatin1Char(',') +
           flag(AFont.StrikeOut) + QStringLiteral(",0,0");
}
