/*
 * Keeps one process-wide MD5 digest that each switch object compares with the typed password's
 * digest, remembering a match for its own lifetime, and turns a button index into the two mode
 * flags.
 */
#include "app/AboutModeSwitch.h"

#include "foundation/ProgramFlags.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

QString &Digest()
{
    static QString digest;
    return digest;
}

} // namespace

const char *const TAboutModeSwitch::ModeButtons[4] = {"Release", "Developer", "Prototyper",
                                                      "Developer and Prototyper"};

void TAboutModeSwitch::SetExpectedDigest(const QString &ADigest)
{
    const QString digest = ADigest.trimmed().toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    // A malformed digest, say 31 digits, replaces any earlier one with an empty string, and
    // TryPassword then unlocks nothing.
    Digest() = hex.match(digest).hasMatch() ? digest : QString();
}

QString TAboutModeSwitch::ExpectedDigest()
{
    return Digest();
}

QString TAboutModeSwitch::Md5Hex(const QString &AText)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(AText.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool TAboutModeSwitch::TryPassword(const QString &AAnswer)
{
    if (FUnlocked)
        return true;
    if (AAnswer.trimmed().isEmpty() || Digest().isEmpty())
        return false;
    FUnlocked = Md5Hex(AAnswer) == Digest();
    return FUnlocked;
}

void TAboutModeSwitch::ApplyMode(int AIndex)
{
    if (AIndex < 0 || AIndex > 3)
        return;
    // Button 3 sets both flags and button 0 clears both.
    IsDeveloper = AIndex == 1 || AIndex == 3;
    IsPrototyper = AIndex == 2 || AIndex == 3;
}
