/*
 * Rewrites text so that it fits a web address, a compact query or a script literal. The address
 * encoder works on UTF-8 bytes, while the other two walk UTF-16 units and copy a surrogate pair as
 * two units.
 */
#include "foundation/WebText.h"

#include <QByteArray>

namespace {

bool StaysUnencoded(unsigned char AByte)
{
    if ((AByte >= 'A' && AByte <= 'Z') || (AByte >= 'a' && AByte <= 'z') ||
        (AByte >= '0' && AByte <= '9'))
        return true;
    // "%" is not in this list, so text that is already encoded gets encoded again: "%20" becomes
    // "%2520".
    switch (AByte) {
    case '-':
    case '.':
    case '/':
    case ':':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

} // namespace

QString EncodeUrlText(const QString &AText)
{
    static const char Hex[] = "0123456789ABCDEF";
    const QByteArray bytes = AText.toUtf8();
    QByteArray encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xC3 would be negative and index outside Hex. As
        // unsigned it splits into 12 and 3, giving "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (StaysUnencoded(byte)) {
            encoded.append(c);
        } else {
            encoded.append('%');
            encoded.append(Hex[byte >> 4]);
            encoded.append(Hex[byte & 0x0F]);
        }
    }
    return QString::fromLatin1(encoded);
}

QString StripJsonWhitespace(const QString &AText)
{
    QString result;
    result.reserve(AText.size());
    for (const QChar c : AText)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n'))
            result.append(c);
    return result;
}

QString JsTextLiteral(const QString &AText)
{
    QString s;
    s.reserve(AText.size() + 2);
    s += QLatin1Char('"');
    for (QChar ch : AText) {
        const char16_t c = ch.unicode();
        if (c == '"' || c == '\\') {
            s += QLatin1Char('\\');
            s += ch;
        } else if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || c == '<' || c == '>' ||
                   c == '&' || c == '\'') {
            s += QStringLiteral("\\u") + QString::number(c, 16).rightJustified(4, QLatin1Char('0'));
        } else {
            s += ch;
        }
    }
    s += QLatin1Char('"');
    return s;
}
