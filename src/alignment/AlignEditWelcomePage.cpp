/*
 * Builds the request for the alignment start page and turns the page's reply into one enum value,
 * raising EVexaError when the reply carries an error or selects nothing.
 */
#include "alignment/AlignEditWelcomePage.h"

#include "foundation/ErrorMessages.h"

THtmlOptionsPageRequest AlignEditWelcomePageRequest()
{
    THtmlOptionsPageRequest request;
    request.Page =
        QStringLiteral("Private/OptionsDialogs/vexa_web_dialogs/edit_build_alignment.html");
    request.DomProcedure = QStringLiteral("visitdomproc-align-edit-welcome-options");
    request.Caption = QStringLiteral("Alignment Editor");
    request.Width = 380;
    request.Height = 210;
    // Its three choices are the Data menu's Create New and Open items.
    request.HelpContext = 2013;
    return request;
}

TAlignEditWelcomeChoice AlignEditWelcomeChoice(const QStringList &AReply)
{
    if (!AReply.isEmpty() && AReply.first().contains(QLatin1String("RENDER_PROCESS_ERROR")))
        throw EVexaError(AReply.first());
    // QStringList::value gives an empty string past the end, so a short or empty reply reads as
    // unchecked and reaches the final throw. If several entries are true, the lowest index wins.
    auto chosen = [&AReply](int AIndex) {
        return AReply.value(AIndex).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    if (chosen(0))
        return TAlignEditWelcomeChoice::CreateNew;
    if (chosen(1))
        return TAlignEditWelcomeChoice::OpenSavedSession;
    if (chosen(2))
        return TAlignEditWelcomeChoice::RetrieveFromFile;
    throw EVexaError(QStringLiteral("BUG! invalid alignment command"));
}
