/*
 * Shows the calibrations of a tree as a checkable list with edit fields beside a tree view, and
 * hands the accepted set to the owner through callbacks. FModel holds the data: a field edit goes
 * through EditChanged into the model, and the widgets are then brought in line with it. FUpdating
 * is set while code writes to the widgets, so that their change signals aren't taken for user
 * edits. The tree is either the dialog's own or one lent through HostTree and given back by
 * ReleaseTree; FShownBox and TreeView() lead to the one in use.
 */
#include "divtime/wizard/ui/CalibrationDlg.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/WheelScrollsPage.h"
#include "treecontrol/TreeBox.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreeGeometry.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const int CalibrationEditorHelpContext = 3095;

QLabel *Caption(const QString &AText)
{
    auto *label = new QLabel(AText);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// One line of a sheet's help, with the button it names set into the text.
QWidget *HelpLine(const QString &AText, QAction *AButton, const QString &AAfter)
{
    // AAfter is used only together with a button; without one the line is AText alone.
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(AText));
    if (AButton) {
        auto *button = new QToolButton;
        button->setDefaultAction(AButton);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(button);
        layout->addWidget(new QLabel(AAfter));
    }
    layout->addStretch();
    return line;
}

// The help lines of a sheet and the link that hides and shows them.
QWidget *HelpBlock(const QList<QWidget *> &ALines, const QString &AToggleName)
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (QWidget *line : ALines)
        layout->addWidget(line);
    auto *toggle = new QPushButton(QStringLiteral("hide help"));
    toggle->setObjectName(AToggleName);
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    // The button's own text holds the state: "hide help" means that the lines are shown. The
    // lambda keeps its own copy of the list of lines, as ALines is gone by the time of a click,
    // and the toggle as context object ends the connection with the button.
    QObject::connect(toggle, &QPushButton::clicked, toggle, [toggle, ALines] {
        const bool hide = toggle->text() == QLatin1String("hide help");
        toggle->setText(hide ? QStringLiteral("show help") : QStringLiteral("hide help"));
        for (QWidget *line : ALines)
            line->setVisible(!hide);
    });
    layout->addWidget(toggle, 0, Qt::AlignRight);
    return block;
}

} // namespace

TCalibrationDlg::TCalibrationDlg(QWidget *AParent)
    : QMainWindow(AParent), FTreeBox(std::make_unique<TTreeBox>())
{
    // The dialog's own box is the one in use until HostTree lends another.
    FShownBox = FTreeBox.get();
    setWindowTitle(QStringLiteral("Calibration Editor"));
    BuildWindow();
    // Messages, questions and the file choice go through these function members, with the standard
    // dialogs as defaults. ShowMessage and AskOkCancel are called without a test for empty, so
    // they must stay set.
    ShowMessage = [this](const QString &AText) {
        QMessageBox::information(this, windowTitle(), AText);
    };
    AskOkCancel = [this](const QString &AText) {
        return QMessageBox::question(this, windowTitle(), AText,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    AskImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Load Calibration Data"),
                                            QString(),
                                            QStringLiteral("Text Files (*.txt);;All Files (*)"));
    };
    // This switches the tabs and looks up an action by name, so it has to come after BuildWindow.
    // Kind 0 is constraints, kind 1 sample times.
    SetCalibrationType(0);
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

TCalibrationDlg::~TCalibrationDlg()
{
    // A lent tree control is never deleted with the editor: it goes back first.
    if (FHostedView) {
        // The callback is copied before the tree goes back and called after it, so that the owner
        // hears of the loss when the view and the bars no longer have a parent in this window.
        const std::function<void()> lost = OnHostedTreeLost;
        ReleaseTree();
        if (lost)
            lost();
    }
    // The view draws the box: it goes first.
    delete FTreeView;
    FTreeView = nullptr;
}

// A search by object name, nullptr for an unknown one. The callers here use the result without a
// test, so a renamed action must be renamed in each of their lookups too.
QAction *TCalibrationDlg::Action(const QString &AName) const
{
    for (QAction *a : FActions)
        if (a->objectName() == AName)
            return a;
    return nullptr;
}

void TCalibrationDlg::BuildWindow()
{
    // Makes a command, connects it to a member function and adds it to FActions, where Action()
    // finds it. Its shortcut works only once the action has been added to a menu, a toolbar or
    // another widget.
    auto action = [this](const char *AName, const QString &ACaption, const QString &AHint,
                         const QKeySequence &AKey, void (TCalibrationDlg::*AHandler)()) {
        auto *a = new QAction(ACaption, this);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        a->setStatusTip(AHint);
        if (!AKey.isEmpty())
            a->setShortcut(AKey);
        connect(a, &QAction::triggered, this, AHandler);
        FActions << a;
        return a;
    };
    QAction *load =
        action("LoadDataAction", QStringLiteral("&Load Calibration Data"),
               QStringLiteral("Load calibration data from a text file"),
               QKeySequence(QStringLiteral("Ctrl+O")), &TCalibrationDlg::LoadDataActionExecute);
    QAction *save = action("ExportCalibrationDataAction", QStringLiteral("E&xport Calibrations"),
                           QStringLiteral("Export all calibration data to a text file"),
                           QKeySequence(QStringLiteral("Ctrl+Alt+S")),
                           &TCalibrationDlg::ExportCalibrationDataActionExecute);
    QAction *add = action("AddCalibrationAction", QStringLiteral("Calibrate &MRCA"),
                          QStringLiteral("Add a new calibration point"),
                          QKeySequence(QStringLiteral("Ctrl+N")), &TCalibrationDlg::NewCalibration);
    QAction *atNode =
        action("CalibrateSelectedNodeAction", QStringLiteral("&Calibrate Selected Node"),
               QStringLiteral("Add a divergence time calibration constraint to the selected node"),
               QKeySequence(QStringLiteral("Ctrl+Alt+N")), &TCalibrationDlg::CalibrateSelectedNode);
    QAction *remove = action("RemoveCalibrationAction", QStringLiteral("&Delete Calibration"),
                             QStringLiteral("Delete the currently selected calibration point"),
                             QKeySequence(Qt::Key_Delete), &TCalibrationDlg::RemoveCalibration);
    QAction *finished = action("CreateDatreeAction", QStringLiteral("&Finished"),
                               QStringLiteral("Save your changes and close this dialog"),
                               QKeySequence(), &TCalibrationDlg::CreateDatreeActionExecute);
    QAction *quit =
        action("CloseAction", QStringLiteral("&Quit"),
               QStringLiteral("Close this dialog, do not pass go and do not collect $200"),
               QKeySequence(QStringLiteral("Ctrl+Q")), &TCalibrationDlg::CloseActionExecute);

    // The menus name some commands otherwise than their tool buttons.
    auto alias = [this](QAction *AAction, const QString &ACaption) {
        // A second action carries the menu's caption and passes its trigger on to the first. The
        // enabled state is copied once, as the signal reports later changes only, and then follows
        // the first action, so UpdateActionStates needs to set that one alone. The item gets no
        // shortcut: the same key on two actions would be ambiguous.
        auto *item = new QAction(ACaption, this);
        item->setToolTip(AAction->toolTip());
        item->setStatusTip(AAction->statusTip());
        item->setEnabled(AAction->isEnabled());
        connect(item, &QAction::triggered, AAction, &QAction::trigger);
        connect(AAction, &QAction::enabledChanged, item, &QAction::setEnabled);
        return item;
    };
    QAction *help =
        action("HelpAction", QStringLiteral("Show Help Tip"),
               QStringLiteral("Display help for using this dialog"),
               QKeySequence(QStringLiteral("Ctrl+H")), &TCalibrationDlg::HelpActionExecute);
    // Added to the window itself: it's in no menu or toolbar, and without a widget its help key
    // would do nothing.
    addAction(action("FormHelpAction", QStringLiteral("Help"), QString(),
                     QKeySequence::HelpContents, &TCalibrationDlg::HelpActionExecute));
    // Set into the help text: the node-command and the new-calibration command.
    QAction *calibrateNode =
        action("ActionAddCalibration", QStringLiteral("&Calibrate Selected Node"),
               QStringLiteral("Calibrate a node in the tree"), QKeySequence(),
               &TCalibrationDlg::CalibrateSelectedNode);

    auto *tools = addToolBar(QStringLiteral("Calibrations"));
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->addAction(load);
    tools->addAction(save);
    tools->addSeparator();
    tools->addAction(add);
    tools->addAction(remove);

    // Constraints.
    FConstraintsTab = new QWidget;
    {
        auto *layout = new QVBoxLayout(FConstraintsTab);
        layout->addWidget(
            HelpBlock({HelpLine(QStringLiteral("To create a new calibration:"), nullptr, QString()),
                       HelpLine(QStringLiteral("1. Click on a node in the tree then click the"),
                                calibrateNode, QStringLiteral("button or")),
                       HelpLine(QStringLiteral("2. Click the"), add,
                                QStringLiteral("button and select Taxon A")),
                       HelpLine(QStringLiteral("and Taxon B from the combo boxes above"), nullptr,
                                QString())},
                      QStringLiteral("SpeedButton1")));
        auto *listBox = new QGroupBox(QStringLiteral("CALIBRATIONS"));
        FConstraintList = new QListWidget;
        FConstraintList->setObjectName(QStringLiteral("CalibrationsCheckListBox"));
        (new QVBoxLayout(listBox))->addWidget(FConstraintList);
        layout->addWidget(listBox, 1);
        auto *details = new QGroupBox(QStringLiteral("DETAILS FOR SELECTED CALIBRATION"));
        auto *form = new QFormLayout(details);
        FTaxonA = new QComboBox;
        FTaxonB = new QComboBox;
        FTaxonA->setMaxVisibleItems(20);
        FTaxonB->setMaxVisibleItems(20);
        FName = new QLineEdit;
        FMrca = new QLineEdit;
        FMin = new QLineEdit;
        FMax = new QLineEdit;
        form->addRow(Caption(QStringLiteral("TAXON A")), FTaxonA);
        form->addRow(Caption(QStringLiteral("TAXON B")), FTaxonB);
        form->addRow(Caption(QStringLiteral("CALIBRATION NAME")), FName);
        form->addRow(Caption(QStringLiteral("MRCA NODE LABEL")), FMrca);
        form->addRow(Caption(QStringLiteral("MIN DIVERGENCE TIME")), FMin);
        form->addRow(Caption(QStringLiteral("MAX DIVERGENCE TIME")), FMax);
        layout->addWidget(details);
    }
    // Sample times.
    FSampleTab = new QWidget;
    {
        auto *layout = new QVBoxLayout(FSampleTab);
        layout->addWidget(HelpBlock(
            {HelpLine(QStringLiteral("To create a new calibration:"), nullptr, QString()),
             HelpLine(QStringLiteral("1. Select a leaf node in the tree and then click the"),
                      calibrateNode, QStringLiteral("button. Or")),
             HelpLine(QStringLiteral("2. Click the "), add,
                      QStringLiteral("button and select a taxon ")),
             HelpLine(QStringLiteral("from the combo box above"), nullptr, QString())},
            QStringLiteral("SpeedButton2")));
        auto *listBox = new QGroupBox(QStringLiteral("SAMPLE TIMES CALIBRATIONS"));
        FSampleList = new QListWidget;
        FSampleList->setObjectName(QStringLiteral("SampleTimesCheckListBox"));
        (new QVBoxLayout(listBox))->addWidget(FSampleList);
        layout->addWidget(listBox, 1);
        auto *details = new QGroupBox(QStringLiteral("DETAILS FOR SELECTED SAMPLE TIME"));
        auto *form = new QFormLayout(details);
        FSampleTaxon = new QComboBox;
        FSampleName = new QLineEdit;
        FSampleName->setReadOnly(true);
        FSample = new QLineEdit;
        form->addRow(Caption(QStringLiteral("TAXON")), FSampleTaxon);
        form->addRow(Caption(QStringLiteral("CALIBRATION NAME")), FSampleName);
        form->addRow(Caption(QStringLiteral("SAMPLE TIME")), FSample);
        layout->addWidget(details);
    }
    FPages = new QTabWidget;
    // The order of the tabs matters: SetCalibrationType uses the calibration kind as the tab
    // index, 0 for constraints and 1 for sample times.
    FPages->addTab(FConstraintsTab, QStringLiteral("CONSTRAINTS"));
    FPages->addTab(FSampleTab, QStringLiteral("SAMPLE TIMES"));

    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("OkBtn"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // OK and Cancel call the handlers of Finished and Quit directly and not through the actions,
    // so disabling those actions doesn't disable the buttons.
    connect(ok, &QPushButton::clicked, this, &TCalibrationDlg::CreateDatreeActionExecute);
    connect(cancel, &QPushButton::clicked, this, &TCalibrationDlg::CloseActionExecute);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *editor = new QWidget;
    auto *editorLayout = new QVBoxLayout(editor);
    editorLayout->addWidget(FPages, 1);
    editorLayout->addLayout(buttons);
    editor->setMinimumWidth(358);

    auto *treePanel = new QWidget;
    treePanel->setObjectName(QStringLiteral("TreePanel"));
    treePanel->setStyleSheet(QStringLiteral("background: white"));
    FTreePanel = treePanel;
    auto *panelLayout = new QVBoxLayout(treePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    FTreeView = new TTreeControlView(*FTreeBox, treePanel);
    // The order counts here: the tools are laid out around the view, so it must exist, and the
    // menus below look up the tree actions by name, so those must be in FActions first.
    BuildTreeTools(treePanel, panelLayout);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(alias(load, QStringLiteral("&Import Calibration Data")));
    file->addAction(alias(save, QStringLiteral("E&xport Calibration Data")));
    file->addAction(finished);
    file->addAction(quit);
    menuBar()
        ->addMenu(QStringLiteral("&Edit"))
        ->addAction(Action(QStringLiteral("CopyToClipboardAction")));
    menuBar()
        ->addMenu(QStringLiteral("&Search"))
        ->addAction(Action(QStringLiteral("SearchAction")));
    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    for (const char *name : {"TopologyOnlyAction", "SwapAction", "FlipAction", "AutoSizeAction",
                             "ResizeAction", "NodeIdsAction"})
        view->addAction(Action(QLatin1String(name)));
    QMenu *calibration = menuBar()->addMenu(QStringLiteral("&Calibration"));
    calibration->addAction(add);
    calibration->addAction(atNode);
    calibration->addAction(alias(remove, QStringLiteral("&Delete")));
    menuBar()->addMenu(QStringLiteral("&Help"))->addAction(help);
    FTreePopup = new QMenu(this);
    for (const char *name : {"SwapAction", "FlipAction", "SearchAction", "AutoSizeAction",
                             "ResizeAction", "PointerAction"})
        FTreePopup->addAction(Action(QLatin1String(name)));

    auto *split = new QSplitter;
    split->addWidget(editor);
    split->addWidget(treePanel);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    setCentralWidget(split);
    statusBar();
    resize(945, 863);
    // The lists keep their width; the tree has the rest.
    split->setSizes({editor->minimumSizeHint().width(), 945});

    // Only a row picked by the user loads the details. ShowDetails sets the row itself with
    // FUpdating on, and would otherwise be entered again from its own call. Row -1 comes when the
    // list has no current item.
    connect(FConstraintList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FUpdating && ARow >= 0)
            ShowDetails(ARow);
    });
    connect(FSampleList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FUpdating && ARow >= 0)
            ShowDetails(ARow);
    });
    connect(FConstraintList, &QListWidget::itemChanged, this, &TCalibrationDlg::ListItemChanged);
    connect(FSampleList, &QListWidget::itemChanged, this, &TCalibrationDlg::ListItemChanged);
    connect(FTaxonA, &QComboBox::currentTextChanged, this,
            [this](const QString &T) { EditChanged([&](int I) { FModel.SetTaxonA(I, T); }); });
    connect(FTaxonB, &QComboBox::currentTextChanged, this,
            [this](const QString &T) { EditChanged([&](int I) { FModel.SetTaxonB(I, T); }); });
    connect(FSampleTaxon, &QComboBox::currentTextChanged, this,
            [this](const QString &T) { EditChanged([&](int I) { FModel.SetSampleTaxon(I, T); }); });
    connect(FName, &QLineEdit::textChanged, this,
            [this](const QString &T) { EditChanged([&](int I) { FModel.SetName(I, T); }); });
    connect(FMrca, &QLineEdit::textChanged, this,
            [this](const QString &T) { EditChanged([&](int I) { FModel.SetMrcaLabel(I, T); }); });
    connect(FMin, &QLineEdit::textChanged, this,
            [this](const QString &T) { EditChanged([&](int I) { FModel.SetMinTime(I, T); }); });
    connect(FMax, &QLineEdit::textChanged, this,
            [this](const QString &T) { EditChanged([&](int I) { FModel.SetMaxTime(I, T); }); });
    connect(FSample, &QLineEdit::textChanged, this,
            [this](const QString &T) { EditChanged([&](int I) { FModel.SetSampleTime(I, T); }); });
}

void TCalibrationDlg::BuildTreeTools(QWidget *APanel, QVBoxLayout *APanelLayout)
{
    // The tree commands are the owner explorer's: each tool runs the
    // explorer's command of the same name on the tree it lends.
    const struct
    {
        // Name is the object name in this dialog, Owner the name under which HostTree looks up the
        // lent command. An empty Key means no shortcut, as for the pointer tool.
        const char *Name, *Caption, *Hint, *Key, *Owner;
    } tools[] = {
        {"PointerAction", "&Pointer", "Select the pointer tool", "", "ActionPoint"},
        {"SwapAction", "S&wap Subtree", "Swap descendent lineages for the selected node/branch",
         "Ctrl+W", "ActionSwap"},
        {"FlipAction", "&Flip Subtree", "Flip the subtree for the selected node/branch", "Ctrl+L",
         "ActionFlip"},
        {"SearchAction", "&Find", "Search for a taxon in the tree", "Ctrl+F", "ActionFindTaxaName"},
        {"ResizeAction", "Manual &Resize", "Manually resize the tree", "Ctrl+R", "ActionResize"},
        {"NodeIdsAction", "No&de IDs", "Toggle the display of node IDs", "Ctrl+D",
         "ActionNodeIdsDisplay"},
        {"CopyToClipboardAction", "&Copy to Clipboard", "Copy the tree image to the clipboard",
         "Ctrl+C", "ActionCopy"},
        {"ShowInfoAction", "Show &Info", "Show the tree information window", "Ctrl+I",
         "ActionInfo"},
        {"TopologyOnlyAction", "Show &Topology Only",
         "Toggle the display between scaled and topology only", "Ctrl+T", "ActionTopology"},
    };
    for (const auto &t : tools) {
        auto *a = new QAction(QString::fromLatin1(t.Caption), this);
        a->setObjectName(QString::fromLatin1(t.Name));
        a->setToolTip(QString::fromLatin1(t.Hint));
        a->setStatusTip(a->toolTip());
        if (*t.Key)
            a->setShortcut(QKeySequence(QString::fromLatin1(t.Key)));
        // Off until HostTree finds a command for it; the dialog's own tree has none to run.
        a->setEnabled(false);
        const QString owner = QString::fromLatin1(t.Owner);
        // The command is looked up at the time of the click, since HostTree and ReleaseTree
        // exchange it long after this connection is made. A checkable tool has already toggled its
        // own mark when triggered arrives, so SyncTreeTools then sets the mark to the command's
        // real state.
        connect(a, &QAction::triggered, this, [this, a] {
            QAction *command = FTreeTools.value(a);
            if (!command || !command->isEnabled())
                return;
            command->trigger();
            SyncTreeTools();
        });
        FActions << a;
        FTreeTools.insert(a, nullptr);
        // The owner's command name stays with the action as a property, which HostTree reads to
        // fill the null entry made above.
        a->setProperty("OwnerCommand", owner);
    }
    // Auto size isn't in FTreeTools: the dialog does the fitting itself, so the command works on
    // its own tree as on a lent one, and SyncTreeTools doesn't switch it.
    auto *autoSize = new QAction(QStringLiteral("&Auto Size"), this);
    autoSize->setObjectName(QStringLiteral("AutoSizeAction"));
    autoSize->setToolTip(QStringLiteral("Resize the tree to fit inside the window"));
    autoSize->setStatusTip(autoSize->toolTip());
    autoSize->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    connect(autoSize, &QAction::triggered, this, &TCalibrationDlg::AutoSizeActionExecute);
    FActions << autoSize;

    auto *top = new QToolBar(QStringLiteral("Tree"), APanel);
    top->setObjectName(QStringLiteral("ToolBar4"));
    // Short button texts; the menus keep the full captions.
    const std::pair<const char *, const char *> topTools[] = {
        {"CopyToClipboardAction", "Copy"},
        {"ShowInfoAction", "Info"},
        {"TopologyOnlyAction", "Topology"},
        {"CalibrateSelectedNodeAction", "Calibrate Selected Node"}};
    for (const auto &[name, text] : topTools) {
        QAction *a = Action(QLatin1String(name));
        a->setIconText(QLatin1String(text));
        top->addAction(a);
    }
    auto *side = new QToolBar(QStringLiteral("Tools"), APanel);
    side->setObjectName(QStringLiteral("ToolBar3"));
    side->setOrientation(Qt::Vertical);
    side->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const std::pair<const char *, const char *> sideTools[] = {
        {"PointerAction", "Pointer"}, {"SwapAction", "Swap"},    {"FlipAction", "Flip"},
        {"SearchAction", "Find"},     {"AutoSizeAction", "Fit"}, {"ResizeAction", "Resize"},
        {"NodeIdsAction", "Node IDs"}};
    for (const auto &[name, text] : sideTools) {
        QAction *a = Action(QLatin1String(name));
        a->setIconText(QLatin1String(text));
        side->addAction(a);
    }
    APanelLayout->addWidget(top);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(side);
    // This layout is the slot for the tree. HostTree adds the lent view here and hides the own
    // one, so the toolbars around it stay where they are.
    FTreeLayout = new QVBoxLayout;
    FTreeLayout->setContentsMargins(0, 0, 0, 0);
    FTreeLayout->addWidget(FTreeView);
    row->addLayout(FTreeLayout, 1);
    APanelLayout->addLayout(row, 1);
}

// Copies the enabled, checkable and checked state of each owner command to its tool. A tool
// without a command ends up disabled and not checkable, which is the state ReleaseTree leaves
// behind.
void TCalibrationDlg::SyncTreeTools()
{
    for (auto it = FTreeTools.cbegin(); it != FTreeTools.cend(); ++it) {
        QAction *tool = it.key();
        QAction *command = it.value();
        // Copy and Show Info only while the editor is on screen.
        const bool onScreen =
            isVisible() || (tool->objectName() != QLatin1String("CopyToClipboardAction") &&
                            tool->objectName() != QLatin1String("ShowInfoAction"));
        tool->setEnabled(command && command->isEnabled() && onScreen);
        tool->setCheckable(command && command->isCheckable());
        if (command && command->isCheckable())
            tool->setChecked(command->isChecked());
    }
}

// Any number other than 0 or 1 is ignored, and model and tabs stay as they were. The list isn't
// refilled here; SetAnalysisInfo and SetCalibrations do that for the kind set at the time.
void TCalibrationDlg::SetCalibrationType(int AKind)
{
    if (AKind != 0 && AKind != 1)
        return;
    FModel.SetCalibrationType(AKind);
    FPages->setTabVisible(0, AKind == 0);
    FPages->setTabVisible(1, AKind == 1);
    FPages->setCurrentIndex(AKind);
    Action(QStringLiteral("CalibrateSelectedNodeAction"))
        ->setToolTip(AKind == 0
                         ? QStringLiteral(
                               "Add a divergence time calibration constraint to the selected node")
                         : QStringLiteral("Add a sample time to the selected leaf node"));
}

// Mode 0 ties the Finished command to a selected calibration and drops invalid calibrations from
// what is handed over. In another mode UpdateActionStates leaves the state of that command as it
// is.
void TCalibrationDlg::SetDialogMode(int AMode)
{
    FDialogMode = AMode;
    UpdateActionStates();
}

void TCalibrationDlg::SetAnalysisInfo(TAnalysisInfo *AInfo)
{
    // The callback set below keeps the AInfo pointer, so the object must live as long as
    // calibrations may be resolved, or be replaced by another call. With a null AInfo, resolving
    // fails unless a tree is lent.
    FModel.SetAnalysisInfo(AInfo);
    // A node clicked in a hosted tree is found in that tree: its owner may
    // have rooted or ordered it otherwise than the record's.
    FModel.OnResolveCalibration = [this, AInfo](TCalibrationTime &C) {
        if (FHostedView) {
            // The tree list is fetched anew at each call, so a lent tree that was rerooted or
            // swapped in the meantime is searched as it now stands.
            TTreeList shown;
            FShownBox->GetTreeList(shown);
            return shown.NoOfTrees() > 0 && shown.ResolveCalibration(C);
        }
        return AInfo && AInfo->MyOriTreeList() && AInfo->MyOriTreeList()->ResolveCalibration(C);
    };
    // Filling a combo box emits text changes, which must not reach the selected calibration. The
    // boxes start without a choice and locked; ShowDetails and NewCalibration open them when a
    // taxon may be picked.
    FUpdating = true;
    for (QComboBox *box : {FTaxonA, FTaxonB, FSampleTaxon}) {
        box->clear();
        box->addItems(FModel.TaxonNames());
        box->setCurrentIndex(-1);
        box->setEnabled(false);
    }
    FUpdating = false;
    if (!FHostedView && AInfo && AInfo->MyOriTreeList() &&
        AInfo->MyOriTreeList()->NoOfTrees() > 0) {
        // The box gets a tree list of its own rather than the one of the analysis. With a lent
        // tree the step is skipped, since the box in use already has its tree.
        auto copy = std::make_unique<TTreeList>();
        copy->Assign(*AInfo->MyOriTreeList());
        if (FTreeBox->SetTreeList(copy, false)) {
            FTreeBox->ShowCalibrationMarkers = true;
            FTreeView->RefreshTree();
        }
    }
    if (AInfo && !AInfo->UserTreeFile.isEmpty())
        UpdateCaption(AInfo->UserTreeFile);
    RefreshCalibrationList();
}

void TCalibrationDlg::UpdateCaption(const QString &AFileName)
{
    const QString full = QStringLiteral("Calibration Editor - ") + AFileName;
    const QFontMetrics metrics(statusBar()->font());
    // Measured in the status bar's font, with 40 pixels kept back. In a window 945 wide the room
    // is 905: a full title of up to 905 pixels is used as it is, a wider one gives way to the file
    // name.
    const int room = width() - 40;
    if (metrics.horizontalAdvance(full) <= room) {
        setWindowTitle(full);
        return;
    }
    // Too long for the title bar: the file name alone, shortened in the middle.
    QString caption = AFileName;
    // Tries ever shorter lengths until one fits. For "tree.nwk" the full title has 29 characters,
    // so the first length is 28 and the last 4. If even that is too wide, it's used all the same.
    for (int length = int(full.size()) - 1; length > 3; --length) {
        caption = AbbreviateMiddle(AFileName, length);
        if (metrics.horizontalAdvance(caption) <= room)
            break;
    }
    setWindowTitle(caption);
}

void TCalibrationDlg::SetCalibrations(const TCalibrations &ACalibrations)
{
    FModel.SetCalibrations(ACalibrations);
    RefreshCalibrationList();
}

void TCalibrationDlg::ClearAll()
{
    FModel.ClearCalibrations();
    // The editor may be used again after this, and closing it must then report to OnEditorClosed
    // once more.
    FHandedOver = false;
    RefreshCalibrationList();
}

// RefreshCalibrationList adds one row for each calibration in the model's order, so a row of this
// list and an index in FModel are the same number.
QListWidget *TCalibrationDlg::CurrentList() const
{
    return FModel.CalibrationType() == 1 ? FSampleList : FConstraintList;
}

int TCalibrationDlg::CurrentIndex() const
{
    const int row = CurrentList()->currentRow();
    // -1 means no selection. It also covers a row that the model no longer has, as between a
    // deletion in the model and the refill of the list.
    return row >= 0 && row < FModel.Count() ? row : -1;
}

// The common path of the field edits: AApply writes the new text to the selected calibration, then
// the name and the node label are read back, so that a value the model changes along the way shows
// up. Edits made by code, or without a selected calibration, are dropped.
void TCalibrationDlg::EditChanged(const std::function<void(int)> &AApply)
{
    const int i = CurrentIndex();
    if (FUpdating || i < 0)
        return;
    try {
        AApply(i);
    } catch (const EVexaError &E) {
        // This runs at each keystroke, where a message box would interrupt the typing, so an error
        // goes to the status bar. The method carries on and shows what the model now holds.
        statusBar()->showMessage(E.message());
    }
    FUpdating = true;
    const TCalibrationFields fields = FModel.Fields(i);
    CurrentList()->item(i)->setText(fields.Name);
    if (FModel.CalibrationType() == 0) {
        // The field being typed in is left alone: setText would move the cursor to the end and
        // could replace a half-typed text. The sample name is read-only and needs no such test.
        if (FName->text() != fields.Name && !FName->hasFocus())
            FName->setText(fields.Name);
        if (FMrca->text() != fields.MrcaLabel && !FMrca->hasFocus())
            FMrca->setText(fields.MrcaLabel);
    } else {
        FSampleName->setText(fields.Name);
    }
    FUpdating = false;
    UpdateMarks();
}

void TCalibrationDlg::ListItemChanged(QListWidgetItem *AItem)
{
    // itemChanged fires for a new text or colour as well as for a tick. Code sets those with
    // FUpdating on, and they stop here.
    if (FUpdating)
        return;
    const int i = AItem->listWidget()->row(AItem);
    if (i < 0 || i >= FModel.Count())
        return;
    FModel.SetSelected(i, AItem->checkState() == Qt::Checked);
    FUpdating = true;
    // The tick is set again from the model's own state, so one that the model didn't take goes
    // away. FUpdating keeps this from coming back as another change.
    AItem->setCheckState(FModel.At(i).IsSelected ? Qt::Checked : Qt::Unchecked);
    FUpdating = false;
}

// Rebuilds the list in use from the model and shows its first calibration, so the former selection
// is lost. A caller that wants another one shown calls ShowDetails afterwards, as NewCalibration
// does.
void TCalibrationDlg::RefreshCalibrationList()
{
    FUpdating = true;
    QListWidget *list = CurrentList();
    list->clear();
    for (int i = 0; i < FModel.Count(); ++i) {
        // Passing the list to the constructor appends the item and makes the list its owner, so
        // clear() above also deletes the former items.
        auto *item = new QListWidgetItem(FModel.At(i).GetCalibrationName(), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(FModel.At(i).IsSelected ? Qt::Checked : Qt::Unchecked);
        if (!FModel.At(i).IsValid)
            item->setForeground(QColor(0x80, 0x80, 0x80));
    }
    FUpdating = false;
    if (FModel.Count() > 0)
        ShowDetails(0);
    else {
        // Nothing left to edit: no details and no taxa to choose.
        FUpdating = true;
        for (QLineEdit *e : {FName, FMrca, FMin, FMax, FSampleName, FSample})
            e->clear();
        for (QComboBox *box : {FTaxonA, FTaxonB, FSampleTaxon}) {
            box->setCurrentIndex(-1);
            box->setEnabled(false);
        }
        FUpdating = false;
        UpdateActionStates();
    }
    UpdateMarks();
}

void TCalibrationDlg::ShowDetails(int AIndex)
{
    if (AIndex < 0 || AIndex >= FModel.Count())
        return;
    // The row changes only at the end, so until then the former calibration is still the selected
    // one. Without FUpdating each setText below would write the new values into that one.
    FUpdating = true;
    const TCalibrationFields f = FModel.Fields(AIndex);
    if (FModel.CalibrationType() == 0) {
        // findText gives -1 for a name that isn't in the box, which leaves the box empty.
        FTaxonA->setCurrentIndex(FTaxonA->findText(f.TaxonA));
        FTaxonB->setCurrentIndex(FTaxonB->findText(f.TaxonB));
        // The taxa are open to change only while the model still has to resolve the calibration to
        // a node.
        FTaxonA->setEnabled(FModel.NeedsResolve(AIndex));
        FTaxonB->setEnabled(FModel.NeedsResolve(AIndex));
        FName->setText(f.Name);
        FMrca->setText(f.MrcaLabel);
        FMin->setText(f.MinTime);
        FMax->setText(f.MaxTime);
    } else {
        FSampleTaxon->setCurrentIndex(FSampleTaxon->findText(f.Taxon));
        // Locked for a calibration that is merely shown; NewCalibration unlocks it for a new one.
        FSampleTaxon->setEnabled(false);
        FSampleName->setText(f.Name);
        FSample->setText(f.SampleTime);
    }
    // The row must be set before UpdateActionStates, which reads it through CurrentIndex.
    CurrentList()->setCurrentRow(AIndex);
    FUpdating = false;
    UpdateActionStates();
}

void TCalibrationDlg::UpdateActionStates()
{
    // With three calibrations and no row selected, export is on and delete is off, and in mode 0
    // Finished is off too. The menu items made by alias follow by themselves.
    const bool any = FModel.Count() > 0;
    const bool selected = CurrentIndex() >= 0;
    Action(QStringLiteral("ExportCalibrationDataAction"))->setEnabled(any);
    Action(QStringLiteral("RemoveCalibrationAction"))->setEnabled(any && selected);
    if (FDialogMode == 0)
        Action(QStringLiteral("CreateDatreeAction"))->setEnabled(any && selected);
}

void TCalibrationDlg::UpdateMarks()
{
    if (FShownBox->NoOfOTUs() == 0)
        return;
    std::vector<qint32> ids;
    for (std::int32_t id : FModel.Calibrations().GetCalibratedNodeIds())
        ids.push_back(id);
    // The whole set is passed each time, an empty one too, so the marks also follow the deletion
    // of the last calibration.
    FShownBox->SetCalibratedNodes(ids);
    // A lent tree comes without its markers until the first calibration.
    if (FHostedView && !ids.empty())
        FShownBox->ShowCalibrationMarkers = true;
    TreeView()->InvalidateImage();
    // A scroll area paints on its viewport, so the repaint is asked of that and not of the view.
    TreeView()->viewport()->update();
}

void TCalibrationDlg::NewCalibration()
{
    try {
        const int i = FModel.NewCalibration();
        // The refresh shows calibration 0, so the new one has to be shown after it.
        RefreshCalibrationList();
        ShowDetails(i);
        if (FModel.CalibrationType() == 0) {
            FUpdating = true;
            // Emptied on screen only: with FUpdating set, the model isn't told of the missing
            // choice.
            FTaxonB->setCurrentIndex(-1);
            FUpdating = false;
            FTaxonA->setFocus();
        } else {
            // ShowDetails has just locked this box. A new sample time still needs its taxon, so
            // it's opened again here.
            FSampleTaxon->setEnabled(true);
            FSample->setFocus();
        }
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! An error occurred when creating a new calibration: ") +
                    E.message());
    }
}

void TCalibrationDlg::AddCalibrationAtNode(int ADisplayNodeId)
{
    try {
        const int i = FModel.AddCalibrationAtNode(ADisplayNodeId);
        RefreshCalibrationList();
        // The taxa follow from the node, so the cursor goes to what is left to enter: the minimum
        // time of a constraint or the sample time.
        ShowDetails(i);
        (FModel.CalibrationType() == 0 ? FMin : FSample)->setFocus();
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! An error occurred when creating a new calibration: ") +
                    E.message());
    }
}

void TCalibrationDlg::CalibrateSelectedNode()
{
    const int n = FShownBox->NoOfOTUs();
    const int node = FShownBox->FocusedIndex;
    // Node numbers start at 1: the leaves are 1 to n, the internal nodes lie above n. In a tree of
    // 10 taxa node 4 is a leaf and can take a sample time, while node 14 is internal and can take
    // a divergence time.
    const bool leaf = node >= 1 && node <= n;
    // FocusedIndex alone isn't enough: it counts only while a node or a branch has the focus.
    if (!(FShownBox->NodeFocused || FShownBox->BranchFocused) || node < 1) {
        ShowMessage(QStringLiteral("Please select a node in the tree first"));
        return;
    }
    if (FModel.CalibrationType() == 0 && leaf) {
        ShowMessage(QStringLiteral(
            "Divergence time calibrations go on internal nodes; please select an internal node"));
        return;
    }
    if (FModel.CalibrationType() == 1 && !leaf) {
        ShowMessage(QStringLiteral("Sample times go on leaf nodes; please select a leaf node"));
        return;
    }
    AddCalibrationAtNode(node);
}

void TCalibrationDlg::RemoveCalibration()
{
    const int i = CurrentIndex();
    // The index is tested first, so the question isn't asked when there is nothing to delete.
    if (i < 0 ||
        !AskOkCancel(QStringLiteral("Are you sure you want to delete the selected calibration?")))
        return;
    FModel.Delete(i);
    RefreshCalibrationList();
}

void TCalibrationDlg::ImportFile(const QString &AFileName)
{
    const bool hadAny = FModel.Count() > 0;
    const QStringList messages = FModel.Import(AFileName);
    // The list is filled before the messages come up, so the result of the import is already on
    // screen while they are read. Each message gets a box of its own.
    RefreshCalibrationList();
    if (hadAny)
        CurrentList()->setCurrentRow(0);
    for (const QString &m : messages)
        ShowMessage(m);
}

void TCalibrationDlg::LoadDataActionExecute()
{
    // A cancelled choice gives an empty name, as does an unset AskImportFile; either way the model
    // stays untouched.
    const QString file = AskImportFile ? AskImportFile() : QString();
    if (!file.isEmpty())
        ImportFile(file);
}

// Leads from the field that a check complains about to its widget, where the callers then put the
// cursor. The name has a widget on both tabs, so the kind decides. None gives nullptr, and the
// focus stays where it is.
QWidget *TCalibrationDlg::FieldFor(TCalibrationField AField) const
{
    switch (AField) {
    case TCalibrationField::TaxonA:
        return FTaxonA;
    case TCalibrationField::TaxonB:
        return FTaxonB;
    case TCalibrationField::Name:
        return FModel.CalibrationType() == 1 ? FSampleName : FName;
    case TCalibrationField::MrcaLabel:
        return FMrca;
    case TCalibrationField::MinTime:
        return FMin;
    case TCalibrationField::MaxTime:
        return FMax;
    case TCalibrationField::Taxon:
        return FSampleTaxon;
    case TCalibrationField::SampleTime:
        return FSample;
    case TCalibrationField::None:
        break;
    }
    return nullptr;
}

void TCalibrationDlg::ExportCalibrationDataActionExecute()
{
    try {
        // The shown calibration and every checked one must pass, so that the
        // file reads back.
        const int i = CurrentIndex();
        TCalibrationCheck check;
        // The calibration on screen is checked first, so its own error is the first to be
        // reported. The year to check against is the model's if that is above 0, otherwise
        // today's.
        if (i >= 0)
            check = ValidateCalibrationFields(FModel.CalibrationType(), FModel.Fields(i),
                                              FModel.CurrentYear > 0 ? FModel.CurrentYear
                                                                     : QDate::currentDate().year());
        // CheckSelected may set this to the calibration that failed. If that isn't the one on
        // screen, it's brought up before the message, so the field that gets the cursor belongs to
        // it.
        int at = i;
        if (check.Ok())
            check.Message = FModel.CheckSelected(at, check.Field);
        if (!check.Ok()) {
            if (at >= 0 && at != i)
                ShowDetails(at);
            ShowMessage(check.Message);
            if (QWidget *w = FieldFor(check.Field)) {
                // The field may be locked, as ShowDetails does with the taxa, and a disabled
                // widget can't take the focus.
                w->setEnabled(true);
                w->setFocus();
            }
            return;
        }
        // Nothing is written to disk here: the lines go to the callback, and with none set the
        // export ends without effect.
        if (OpenStringsInTextEditor)
            OpenStringsInTextEditor(FModel.ExportLines(false),
                                    QStringLiteral("Calibrations Export"));
    } catch (const EVexaError &E) {
        ShowMessage(
            QStringLiteral("Oh no! An error occurred when saving calibration data to a file: ") +
            E.message());
    }
}

void TCalibrationDlg::CreateDatreeActionExecute()
{
    try {
        int index = -1;
        TCalibrationField field = TCalibrationField::None;
        // An empty message means success. Otherwise index and field tell which calibration and
        // which of its fields are meant, with a negative index for no calibration in particular.
        const QString message = FModel.Finish(index, field);
        // Refilled on success and on failure, so the list shows the model as Finish left it. It
        // also goes back to the first calibration, hence ShowDetails only after it.
        RefreshCalibrationList();
        if (!message.isEmpty()) {
            if (index >= 0)
                ShowDetails(index);
            ShowMessage(message);
            if (QWidget *w = FieldFor(field)) {
                w->setEnabled(true);
                w->setFocus();
            }
            return;
        }
        // The owner gets a copy. Invalid calibrations are removed from that alone, so they're
        // still in the editor if the owner turns the set down.
        TCalibrations accepted;
        accepted.Assign(FModel.Calibrations());
        if (FDialogMode == 0)
            accepted.RemoveInvalidCalibrations();
        // A refusal leaves the editor as it is, and FHandedOver isn't set, so the user can correct
        // the calibrations and finish again.
        if (OnValidateCalibrations && !OnValidateCalibrations(accepted))
            return;
        // Set before the callback: the owner may close the window from within it, and closeEvent
        // would then report a quit on top of the accepted set.
        FHandedOver = true;
        FShownBox->ClearCalibratedNodes();
        // The owner may let the callbacks go while this one runs.
        if (const auto accept = OnCalibrationsAccepted)
            accept(accepted);
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + E.message());
    }
}

// Drops the calibrations and tells the owner. The window isn't closed here; that is left to
// OnEditorClosed.
void TCalibrationDlg::CloseActionExecute()
{
    FModel.ClearCalibrations();
    RefreshCalibrationList();
    // Set before the callback, so that closing the window from within it doesn't report the quit a
    // second time.
    FHandedOver = true;
    if (const auto closed = OnEditorClosed)
        closed();
}

void TCalibrationDlg::HelpActionExecute()
{
    OpenHelpContext(CalibrationEditorHelpContext);
}

void TCalibrationDlg::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    // The Copy and Show Info tools depend on isVisible(), which has just changed.
    SyncTreeTools();
}

void TCalibrationDlg::closeEvent(QCloseEvent *AEvent)
{
    // Closing the window without Finished or Quit is a quit.
    const auto closed = FHandedOver ? std::function<void()>() : OnEditorClosed;
    // From here on a second close reports nothing. The callback runs from a local copy, which
    // stays valid even if the owner replaces OnEditorClosed during the call. Unlike Quit, this
    // path leaves the calibrations in the model.
    FHandedOver = true;
    if (closed)
        closed();
    AEvent->accept();
}

TTreeControlView *TCalibrationDlg::TreeView() const
{
    return FHostedView ? FHostedView : FTreeView;
}

// Borrows a tree with its view, its status widgets and its commands. The lender remains the owner,
// so box and view must stay alive until ReleaseTree or the destructor gives them back. A command
// name missing from ATreeActions leaves its tool disabled.
void TCalibrationDlg::HostTree(TTreeBox &ABox, TTreeControlView &AView,
                               const QList<QWidget *> &ABars,
                               const QHash<QString, QAction *> &ATreeActions)
{
    // A tree lent before goes back first; otherwise its view and bars would stay in this window
    // and its commands would still be watched.
    ReleaseTree();
    for (auto it = FTreeTools.begin(); it != FTreeTools.end(); ++it)
        it.value() = ATreeActions.value(it.key()->property("OwnerCommand").toString());
    // The explorer's rules set its commands' states at their own pace: the
    // tools follow each change as it is made.
    for (const QPointer<QAction> &command : std::as_const(FTreeTools))
        if (command)
            FToolWatches << connect(command, &QAction::changed, this,
                                    &TCalibrationDlg::SyncTreeTools);
    // The connections report later changes only, so the present states are fetched once here.
    SyncTreeTools();
    FHostedView = &AView;
    FShownBox = &ABox;
    FHostedBars = ABars;
    FTreeView->hide();
    FTreeLayout->addWidget(&AView);
    AView.show();
    for (int i = 0; i < ABars.size(); ++i) {
        // The first bar takes the spare width, the others keep their own. A widget that gets a new
        // parent is hidden, hence the show() for each.
        statusBar()->addWidget(ABars[i], i == 0 ? 1 : 0);
        ABars[i]->show();
    }
    // Room for the tree beside the lists, within the screen.
    const QSize tree = AView.sizeHint().expandedTo(AView.size());
    // The window grows by half the tree's size. With a width of 945, a content height of 700 and a
    // tree of 800 by 600, this gives 1345 by 1000; on a screen with 1280 by 1024 available it's
    // cut to 1240 by 964.
    int w = width() + tree.width() / 2,
        h = std::max(810, centralWidget()->sizeHint().height() + tree.height() / 2);
    if (QScreen *screen = this->screen()) {
        w = std::min(w, screen->availableGeometry().width() - 40);
        h = std::min(h, screen->availableGeometry().height() - 60);
    }
    resize(w, h);
    UpdateMarks();
}

void TCalibrationDlg::ReleaseTree()
{
    if (!FHostedView)
        return;
    TTreeControlView *view = FHostedView;
    // Cleared at once, so that TreeView() no longer leads to the lent view while it's being taken
    // out, and a second call returns at the top.
    FHostedView = nullptr;
    FTreeLayout->removeWidget(view);
    view->hide();
    // Without a parent the view isn't deleted along with this window. The same holds for the bars
    // below.
    view->setParent(nullptr);
    for (QWidget *bar : std::as_const(FHostedBars)) {
        statusBar()->removeWidget(bar);
        bar->setParent(nullptr);
    }
    FHostedBars.clear();
    // The watches end before the commands are forgotten, so a later change of the owner's commands
    // no longer reaches this dialog. SyncTreeTools then finds no commands and turns the tools off.
    for (const QMetaObject::Connection &watch : std::as_const(FToolWatches))
        disconnect(watch);
    FToolWatches.clear();
    for (auto it = FTreeTools.begin(); it != FTreeTools.end(); ++it)
        it.value() = nullptr;
    SyncTreeTools();
    // Until here this points to the lender's box, which may be gone soon after the release.
    FShownBox = FTreeBox.get();
    FTreeView->show();
}

void TCalibrationDlg::TreeMouseUp(int AButton, QPoint APos)
{
    UpdateActionStates();
    // APos is taken as a position in the viewport, while the popup needs a global one. TreeView()
    // picks the viewport of the tree in use, lent or own.
    if (AButton == Qt::RightButton)
        FTreePopup->popup(TreeView()->viewport()->mapToGlobal(APos));
}

void TCalibrationDlg::AutoSizeActionExecute()
{
    TTreeBox &box = *FShownBox;
    TTreeControlView *view = TreeView();
    const int n = box.NoOfOTUs();
    // Only the traditional style is fitted. The test for 0 taxa also guards the division by n
    // below.
    if (n == 0 || box.TreeStyle() != tsTraditional)
        return;
    const int clientH = view->viewport()->height(), clientW = view->viewport()->width();
    // Every taxon keeps its name: a tree taller than the panel scrolls.
    int nameHeight = FontPixels(box.OTU_Font);
    // A single taxon or group may have a larger font than the general one, so the largest of them
    // sets the least row height.
    for (const TNodeAttribList *list : {&box.AttribList, &box.GroupAttrib})
        for (int i = 0; i < list->Count(); ++i)
            nameHeight = std::max(nameHeight, FontPixels((*list)[i]->Font));
    // Below the tree: the scale bar and its caption.
    const int scaleHeight = 3 * view->fontMetrics().height();
    // With a panel 700 high, a top margin of 20 and 45 for the scale, 635 are left. For 20 taxa
    // that gives 31 each; for 50 it gives 12, so a name height of 16 wins and the tree scrolls.
    // The 1 keeps the height positive.
    box.SetPixelsPerOTU(
        std::max({1, nameHeight, (clientH - box.GetTopMargin() - scaleHeight) / n}));
    // The names stand to the right of the tree, so their width is taken off, as is the scroll
    // bar's even when it isn't showing. With a panel of 1000, a bar of 15, a left margin of 20 and
    // names of 150, the tree gets 780. In a narrow panel it keeps at least 50.
    box.SetTreeWidth(std::max(50, clientW - view->verticalScrollBar()->sizeHint().width() -
                                      box.GetLeftMargin() - 15 - box.GetMaxOTUNameWidth() - 20));
    box.SetAttrIndex();
    view->RefreshTree();
}
