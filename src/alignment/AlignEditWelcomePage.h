#pragma once

#include "foundation/HtmlOptionsPages.h"

#include <QStringList>

// The alignment explorer's start page: create a new alignment, open a saved
// session or retrieve sequences from a file. It is opened with no presets and
// answers the three choices' check states, in that order.
enum class TAlignEditWelcomeChoice
{
    CreateNew,
    OpenSavedSession,
    RetrieveFromFile
};

THtmlOptionsPageRequest AlignEditWelcomePageRequest();

// The choice of a reply; raises EVexaError with the page's text for the
// error form, and for a reply that chooses nothing.
TAlignEditWelcomeChoice AlignEditWelcomeChoice(const QStringList &AReply);
