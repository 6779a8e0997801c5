#pragma once

#include <QString>

// Texts put into web addresses and compact JSON queries.

// AText as UTF-8, byte by byte: A-Z, a-z, 0-9 and "-./:_~" stay, every other
// byte becomes "%" and two upper-case hexadecimal digits.
QString EncodeUrlText(const QString &AText);
// AText without any space, tab, carriage return or line feed, wherever they
// stand (also inside JSON string values).
QString StripJsonWhitespace(const QString &AText);
// AText as a double-quoted script literal that keeps every character: quotes
// and backslashes escaped, and control characters, U+2028/U+2029, "<", ">",
// "&" and "'" as \u escapes, so no text can end the literal or a script element.
QString JsTextLiteral(const QString &AText);
