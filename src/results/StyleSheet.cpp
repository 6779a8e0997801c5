/*
 * Builds the CSS rules as objects from a font family and four pixel sizes and renders them as
 * text. The numbers are the source and the rules are derived from them: a font step changes the
 * sizes and then rebuilds the whole list, and GetCss renders what the last build left. A size or
 * family written directly into the public fields therefore stays out of the CSS until the next
 * step that passes its limit check.
 */
#include "results/StyleSheet.h"

TStyle::TStyle(const QString &AName, std::int32_t AKind) : Name(AName), Kind(AKind) {}

void TStyle::AddDeclaration(const QString &AText)
{
    // GetText joins the declarations with nothing between them, so the semicolon added here is
    // what separates one from the next.
    Declarations << (AText.endsWith(u';') ? AText : AText + u';');
}

QString TStyle::GetText() const
{
    // A kind other than 1 or 2 gets no prefix and so reads as an element selector.
    const QString prefix = Kind == 1   ? QStringLiteral(".")
                           : Kind == 2 ? QStringLiteral("#")
                                       : QString();
    return prefix + Name + QStringLiteral(" {") + Declarations.join(QString()) + u'}';
}

TStyleSheet::TStyleSheet()
{
    BuildStyles();
}

void TStyleSheet::IncreaseFontSize()
{
    // The body size alone is tested. The others keep their distance from it: with the default
    // sizes, a body of 28 px goes with a title of 32 px and a note of 30 px.
    if (BaseFontSize < MaxBaseFontSize)
        ChangeSizes(1);
}

void TStyleSheet::DecreaseFontSize()
{
    if (BaseFontSize > MinBaseFontSize)
        ChangeSizes(-1);
}

QStringList TStyleSheet::GetCss() const
{
    QStringList lines;
    for (const auto &style : FStyles)
        lines << style->GetText();
    return lines;
}

void TStyleSheet::ChangeSizes(int ADelta)
{
    BaseFontSize += ADelta;
    ReferenceFontSize += ADelta;
    TitleFontSize += ADelta;
    NoteFontSize += ADelta;
    // The declarations hold the sizes as finished text, so new numbers take effect only through a
    // rebuild.
    BuildStyles();
}

TStyle &TStyleSheet::AddStyle(const QString &AName, std::int32_t AKind)
{
    FStyles.push_back(std::make_unique<TStyle>(AName, AKind));
    // The reference is to the heap object, not to the vector's slot, so it survives later
    // additions that make the vector grow.
    return *FStyles.back();
}

void TStyleSheet::BuildStyles()
{
    // Without this a rebuild would append a second set of rules. It also destroys the old TStyle
    // objects, so pointers taken through Styles() end here.
    FStyles.clear();
    const QString family = QStringLiteral("font-family: '") + FontFamily + QStringLiteral("';");
    const auto size = [](std::int32_t APx) { return QStringLiteral("font-size: %1px;").arg(APx); };

    TStyle &body = AddStyle(QStringLiteral("body"), 0);
    body.AddDeclaration(family);
    body.AddDeclaration(size(BaseFontSize));
    body.AddDeclaration(QStringLiteral("background-color: #ffffff;"));
    body.AddDeclaration(QStringLiteral("margin-left: 10px;"));
    body.AddDeclaration(QStringLiteral("margin-right: 10px;"));

    TStyle &th = AddStyle(QStringLiteral("th"), 0);
    th.AddDeclaration(QStringLiteral("border-top: 2px solid black;"));
    th.AddDeclaration(QStringLiteral("border-bottom: 1px solid black;"));

    TStyle &td = AddStyle(QStringLiteral("td"), 0);
    td.AddDeclaration(QStringLiteral("padding: 5px;"));
    td.AddDeclaration(QStringLiteral("text-align: center;"));

    TStyle &table = AddStyle(QStringLiteral("table"), 0);
    table.AddDeclaration(QStringLiteral("border-collapse: collapse;"));
    table.AddDeclaration(QStringLiteral("width: 480px;"));
    table.AddDeclaration(family);

    AddStyle(QStringLiteral("content"), 2).AddDeclaration(QStringLiteral("text-align: justify;"));

    TStyle &reference = AddStyle(QStringLiteral("reference"), 1);
    reference.AddDeclaration(size(ReferenceFontSize));
    reference.AddDeclaration(QStringLiteral("margin: 2px 0px 2px 0px;"));
    reference.AddDeclaration(QStringLiteral("text-indent: -1em;"));
    reference.AddDeclaration(QStringLiteral("padding-left: 1em;"));

    AddStyle(QStringLiteral("rowHeader"), 1).AddDeclaration(QStringLiteral("font-weight: bold;"));
    // The name is copied into the selector unchanged, which gives ".lastRow td" and puts the
    // border on the cells of the row.
    AddStyle(QStringLiteral("lastRow td"), 1)
        .AddDeclaration(QStringLiteral("border-bottom: 2px solid black;"));

    TStyle &title = AddStyle(QStringLiteral("figureTitle"), 1);
    title.AddDeclaration(QStringLiteral("font-weight: bold;"));
    title.AddDeclaration(family);
    title.AddDeclaration(size(TitleFontSize));
    title.AddDeclaration(QStringLiteral("padding: 2px;"));
    title.AddDeclaration(QStringLiteral("text-align: left;"));

    TStyle &note = AddStyle(QStringLiteral("note"), 1);
    note.AddDeclaration(size(NoteFontSize));
    note.AddDeclaration(QStringLiteral("padding: 2px;"));
    note.AddDeclaration(QStringLiteral("text-align: justify;"));

    AddStyle(QStringLiteral("highlighted"), 1).AddDeclaration(QStringLiteral("font-weight:bold;"));
    AddStyle(QStringLiteral("preventwrap td"), 1)
        .AddDeclaration(QStringLiteral("white-space:nowrap;"));
}
