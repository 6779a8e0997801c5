#pragma once

// An explorer window over a data set built in memory, set up the way the
// data openers set it up.
#include "datamodel/ColList.h"
#include "datamodel/SeqDataExplorerState.h"
#include "explorers/SeqGridModel.h"
#include "explorers/ui/SeqDataExplorer.h"
#include "explorers/ui/SeqGridView.h"

#include "../datamodel/SeqDataBuilder.h"
#include "RecordingMessageSink.h"

#include <QAction>
#include <QTest>
#include <memory>

struct TExplorerWindowFixture
{
    TVS_SeqDataExplorer State;
    std::unique_ptr<TD_InputSeqData> Data;
    std::unique_ptr<TV_SeqDataExplorer> Window;
    RecordingMessageSink Sink;
    QStringList HelpTopics;

    explicit TExplorerWindowFixture(const TSeqDataBuilder &ABuilder, bool AShow = true)
    {
        Data = ABuilder.Build(&State);
        Window = std::make_unique<TV_SeqDataExplorer>(
            *Data, State, QStringLiteral("VEXA: Sequence Data Explorer (t.fas)"));
        Window->OpenHelpTopic = [this](const QString &ATopic) { HelpTopics << ATopic; };
        Window->Initialize();
        if (AShow) {
            Window->resize(800, 500);
            Window->show();
            (void)QTest::qWaitForWindowExposed(Window.get());
        }
        State.Initialize(*Data, *Window);
    }
    QAction *Action(const char *AName) const { return Window->Action(QLatin1String(AName)); }
    TSeqGridView &Grid() const { return *Window->Grid(); }
    QString Status(int APanel) const { return Window->StatusPanelText(APanel); }
    // The text a data cell shows, by display row and site (both from 0).
    QString CellText(int ARow, int ASite) const
    {
        return Window->Model().Cell(Window->Model().VisibleNameColumns() + ASite, ARow + 1).Text;
    }
};
