#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// One rule of the caption style sheet.
class TStyle
{
public:
    // 0 element selector, 1 class selector ("."), 2 id selector ("#").
    TStyle(const QString &AName, std::int32_t AKind);

    // Appends AText, with a final ";" when it lacks one.
    void AddDeclaration(const QString &AText);
    // "body {font-size: 12px;...}" with the prefix of the selector's kind.
    QString GetText() const;

    QString Name;
    std::int32_t Kind;
    QStringList Declarations;
};

// The CSS of every caption and result page. The four sizes move together by
// one pixel a step; the body size stays within 6 to 28 px.
class TStyleSheet
{
public:
    static constexpr std::int32_t MinBaseFontSize = 6;
    static constexpr std::int32_t MaxBaseFontSize = 28;

    TStyleSheet();

    void IncreaseFontSize();
    void DecreaseFontSize();
    // One line per rule, in rule order.
    QStringList GetCss() const;

    std::int32_t BaseFontSize = 12;
    QString FontFamily = QStringLiteral("Open Sans");
    std::int32_t ReferenceFontSize = 12;
    std::int32_t TitleFontSize = 16;
    std::int32_t NoteFontSize = 14;
    const std::vector<std::unique_ptr<TStyle>> &Styles() const { return FStyles; }

private:
    void ChangeSizes(int ADelta);
    void BuildStyles();
    TStyle &AddStyle(const QString &AName, std::int32_t AKind);

    std::vector<std::unique_ptr<TStyle>> FStyles;
};
