#pragma once

#include <array>

#include "QtPrinters.h"

#include "alignment/AlignGrid.h"
#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"

#include <QStringList>
#include <deque>
#include <memory>
#include <ostream>

// A clipboard held in a string.
class TTestClipboard : public IAlignGridClipboard
{
public:
    bool Has = false;
    QString Content;
    bool HasText() const override { return Has; }
    QString Text() const override { return Content; }
    void SetText(const QString &AText) override
    {
        Has = true;
        Content = AText;
    }
    void Put(const QString &AText) { SetText(AText); }
};

// Answers the grid's questions from a queue (Cancel when it runs dry) and
// records every question and error.
class TTestDialogs : public IAlignGridDialogs
{
public:
    std::deque<bool> Answers;
    QStringList Asked;
    QStringList Errors;
    QStringList Waits;
    bool WarnCancelIgnore(const QString &AMessage) override
    {
        Asked << AMessage;
        if (Answers.empty())
            return false;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void ShowError(const QString &AMessage) override { Errors << AMessage; }
    void WaitText(const QString &AText) override { Waits << AText; }
};

// A grid as the explorer makes it: names shown, group names hidden, a
// clipboard and boxes that tests answer.
struct TGridFixture
{
    TTestClipboard Clipboard;
    TTestDialogs Dialogs;
    TAlignGrid Grid;

    explicit TGridFixture(const QStringList &ATexts = {}, bool ADna = true)
    {
        Grid.Columns().AddColumn(QStringLiteral("Species/Abbrv"), true);
        Grid.Columns().AddColumn(QStringLiteral("Group Name"), true)->SetVisible(false);
        Grid.Clipboard = &Clipboard;
        Grid.Dialogs = &Dialogs;
        Load(ATexts, ADna);
    }

    void Load(const QStringList &ATexts, bool ADna = true)
    {
        TSequenceList list;
        list.IsNuc = ADna;
        list.IsCoding = ADna;
        for (int i = 0; i < ATexts.size(); ++i) {
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = QStringLiteral("S%1").arg(i + 1);
            seq->SetSeqData(ATexts.at(i));
            list.Add(std::move(seq));
        }
        Grid.AssignSequences(list);
        Grid.SetIsDNA(ADna);
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (int i = 0; i < Grid.NoOfSeqs(); ++i)
            texts << Grid.SeqText(i);
        return texts;
    }

    // Sites and sequences as the user selects them by dragging.
    void Select(int AFromSite, int AFromSeq, int AToSite, int AToSeq)
    {
        Grid.SetCurrentCell(Grid.ColumnOfSite(AFromSite), AFromSeq + Grid.FixedRows());
        Grid.SetGridSelection({Grid.ColumnOfSite(AFromSite), AFromSeq + Grid.FixedRows(),
                               Grid.ColumnOfSite(AToSite), AToSeq + Grid.FixedRows()});
    }
    void SelectRows(int AFrom, int ATo)
    {
        Grid.SetCurrentCell(Grid.FixedCols(), AFrom + Grid.FixedRows());
        Grid.SetGridSelection(
            {0, AFrom + Grid.FixedRows(), Grid.ColCount() - 1, ATo + Grid.FixedRows()});
    }
    void Current(int ASite, int ASeq)
    {
        Grid.SetCurrentCell(Grid.ColumnOfSite(ASite), ASeq + Grid.FixedRows());
    }
};

// Everything a sequence of the grid holds, one line each, so that two
// states compare byte for byte.
inline QString Snapshot(const TAlignGrid &AGrid)
{
    QString out = QStringLiteral("dna=%1\n").arg(AGrid.IsDNA());
    for (int i = 0; i < AGrid.NoOfSeqs(); ++i) {
        TSequence &s = *AGrid.GetSequence(i);
        out += s.SeqName + QLatin1Char('|') + s.GroupName + QLatin1Char('|') +
               TAlignGrid::FirstFurtherText(s) + QLatin1Char('|') +
               TAlignGrid::SecondFurtherText(s) + QLatin1Char('|') + QString::number(s.MarkedSite) +
               QLatin1Char('|') + s.SeqData() + QLatin1Char('\n');
    }
    return out;
}

// The selection as sites and sequences: from site, from sequence, to site,
// to sequence.
inline std::array<int, 4> SelectionOf(const TAlignGrid &AGrid)
{
    std::array<int, 4> s{};
    AGrid.GetSelection(s[0], s[1], s[2], s[3]);
    return s;
}
