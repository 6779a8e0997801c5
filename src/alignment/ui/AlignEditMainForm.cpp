/*
 * Runs the alignment editor window, of which one instance at a time is reachable through TheForm.
 * Sequences come in by opening, inserting, dropping or pasting and end up in the DNA grid, which
 * holds the master data for protein alignments too. The second tab holds a translation that lives
 * just while it is shown: ChangePage fills it through TranslateToProteinPage, and DataTabSheetShow
 * turns it back and writes it over the DNA. FActivePage, not the tab control, says which grid the
 * commands act on. Dialogs and the reading and saving of sessions go through replaceable function
 * members.
 */
#include "alignment/ui/AlignEditMainForm.h"

#include "alignment/AlignEditWelcomePage.h"
#include "alignment/AlignGrid.h"
#include "alignment/ClustalW.h"
#include "alignment/ui/AlignEditMuscleCommand.h"
#include "alignment/ui/AlignGridImport.h"
#include "alignment/ui/AlignGridView.h"
#include "alignment/ui/AlignmentDataTypeDlg.h"
#include "alignment/ui/ClustalOptionsDlg.h"
#include "alignment/ui/ClustalWProgressDlg.h"
#include "app/RecentlyUsedFilesList.h"
#include "app/VexaMainState.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/FormatConvertToVexa.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datafiles/OpenDataFile.h"
#include "datafiles/VexaAlignmentFileLoader.h"
#include "datafiles/ui/SelectGeneticCodeDlg.h"
#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PleaseWait.h"
#include "foundation/PrivateFolder.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaWindowInfo.h"
#include "foundation/YesNoSettings.h"
#include "foundation/ui/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Becomes null by itself when the form is destroyed, but closeEvent clears it earlier: with
// WA_DeleteOnClose the object lives on until the event loop deletes it, and a request for the
// explorer in that interval must build a new form instead of reviving the closed one.
QPointer<TAlignEditMainForm> TheForm;

// A static inside a function is built on first use, so SetSequenceLinesImport may be called from
// another unit during program start. The form copies the function in its constructor, so a form
// that already exists keeps the one it was built with.
std::function<void(const QStringList &)> &SequenceLinesImport()
{
    static std::function<void(const QStringList &)> import;
    return import;
}

// The text is the key under which the answer to the genetic code question is remembered.
// ChangePage writes it with "-1" for yes and "0" for no, and ClearAlignment and closeEvent switch
// it off again, so a remembered answer lasts for one alignment.
const QString GeneticCodeSetting =
    QStringLiteral("Alignment Explorer: Do not prompt to use currently selected genetic code.");
const char *const ProteinEditDisabled = "Edit disabled for translated protein data.";

void Tell(const QString &AMessage)
{
    MessageSink().ShowInformation(VexaCaption(QStringLiteral("Alignment Explorer")), AMessage);
}
void TellError(const QString &AMessage)
{
    MessageSink().ShowError(AMessage, 0);
}

// The last suffix is replaced, and a name without one gets the extension added: reads.fas has 9
// characters and a suffix of 3, so left(5) keeps reads and the result is reads.vas, while
// set.1.fas becomes set.1.vas. QFileInfo looks at the file name alone, so a dot in a folder name
// is not taken for a suffix.
QString WithSessionExtension(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    const QString base = info.suffix().isEmpty()
                             ? AFileName
                             : AFileName.left(AFileName.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".vas");
}

QString ExtensionOf(const QString &AFileName)
{
    const QString suffix = QFileInfo(AFileName).suffix().toLower();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// The extensions of a filter entry's pattern list ("*.abi;*.ab1").
bool ExtensionIn(const QString &AExtension, const char *APatterns)
{
    if (AExtension.isEmpty())
        return false;
    // Dropping the star turns *.abi into .abi, the form ExtensionOf returns. Empty parts are
    // skipped because a pattern list may end in a semicolon, as the *.scf; list in InsertFiles
    // does.
    for (const QString &pattern :
         QString::fromLatin1(APatterns).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (pattern.mid(1).compare(AExtension, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

const char *const ImportFilterEntries[] = {
    "FASTA (*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa;*.fa)",
    "PAUP/MacClade (*.nexus;*.nex;*.nexorg)",
    "VEXA (*.vex;*.vdsx;*.vexa)",
    "CLUSTAL (*.aln)",
    "Phylip (*.phylip;*.phylip2)",
    "GCG (*.gcg)",
    "PIR (*.pir)",
    "NBRF (*.nbrf;*.nbr)",
    "MSF (*.msf)",
    "IG (*.ig)",
    "All (*)",
};

// Maps the pages of a fresh buffer in one call before it is filled: a
// large alignment otherwise takes one page fault for every 4 KB it writes,
// which costs more than the writing itself on virtual machines.
void PrefaultForWriting(void *ABuffer, std::size_t ABytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // A buffer below 16 pages, 64 KB with pages of 4 KB, is left to ordinary page faults, as so
    // few of them do not pay for a system call.
    if (ABytes < 16 * page)
        return;
    // madvise wants a start on a page boundary, so the range grows outwards to whole pages; the
    // masks work because a page size is a power of two. With pages of 4096, a buffer of 70000
    // bytes at address 4660 gives 4096 to 77824. Populating faults the pages in without changing
    // their contents, so neighbouring data in the first and last page is not touched.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(ABuffer) & ~(page - 1);
    const std::uintptr_t to =
        (reinterpret_cast<std::uintptr_t>(ABuffer) + ABytes + page - 1) & ~(page - 1);
    // A kernel without it refuses; the pages then come as they are written.
    madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)ABuffer;
    (void)ABytes;
#endif
}

// The bytes of an ASCII text as a QString with room to grow; a null string
// when a byte is not ASCII. Sixteen bytes at a time where the processor can.
QString WidenedAscii(const std::string &ABytes)
{
    const qsizetype n = qsizetype(ABytes.size());
    QString text;
    // The spare room is an eighth of the length but at least 64 characters, so the first
    // insertions while editing need not move the text: 80 letters reserve 144, 8000 reserve 9000.
    // Reserving before the resize keeps it to one allocation.
    text.reserve(n + std::max<qsizetype>(64, n / 8));
    text.resize(n);
    char16_t *to = reinterpret_cast<char16_t *>(text.data());
    PrefaultForWriting(to, std::size_t(n) * sizeof(char16_t));
    const unsigned char *from = reinterpret_cast<const unsigned char *>(ABytes.data());
    unsigned char high = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    int highMask = 0;
    for (; i + 16 <= n; i += 16) {
        // Interleaving the bytes with zeros gives sixteen 16-bit units, the low eight written at i
        // and the high eight at i + 8. A byte above 127 does not stop the loop: its top bit is
        // gathered in highMask, so there is no branch per block and the test is made once behind
        // the loop.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        highMask |= _mm_movemask_epi8(bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    if (highMask)
        return QString();
#endif
    for (; i < n; ++i) {
        high |= from[i];
        to[i] = from[i];
    }
    return high & 0x80 ? QString() : text;
}

// The grid takes the sequences themselves, not copies of them: a large
// alignment is not copied once more.
void ReplaceSequences(TAlignGrid &AGrid, TSequenceList &AList)
{
    AGrid.Clear();
    AGrid.SetTitle(AList.Title);
    AGrid.SetIsDNA(AList.IsNuc);
    AGrid.SetIsProteinCoding(AList.IsCoding);
    AGrid.AppendSequences(AList);
    AGrid.ResetAfterAssign();
}

} // namespace

// ---- entry points ----

TAlignEditMainForm *ExistingAlignEditMainForm()
{
    return TheForm.data();
}

TAlignEditMainForm *GetAlignEditMainForm(bool AShow)
{
    if (!TheForm) {
        TheForm = new TAlignEditMainForm();
        TheForm->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (AShow)
        TheForm->show();
    TheForm->setWindowState(TheForm->windowState() & ~Qt::WindowMinimized);
    return TheForm.data();
}

// The form may be created hidden here; a successful open shows it through ShowDataPages. Null does
// not always mean failure: for a native file whose loader still waits for an answer
// LoadNativeDataFile returns false as well, and LoaderDone fills and shows the form later.
TAlignEditMainForm *OpenAlignmentFile(const QString &AFileName)
{
    TAlignEditMainForm *form = GetAlignEditMainForm(false);
    return form->OpenAlignmentFile(AFileName) ? form : nullptr;
}

TAlignEditMainForm *NewAlignment()
{
    TAlignEditMainForm *form = GetAlignEditMainForm(true);
    form->ActionNewFileExecute();
    // Asked afresh because ActionNewFileExecute closes the form when no data type is chosen;
    // closeEvent then clears TheForm, and form would point to an object about to be deleted.
    return TheForm ? TheForm.data() : nullptr;
}

void SetSequenceLinesImport(std::function<void(const QStringList &ALines)> AImport)
{
    SequenceLinesImport() = std::move(AImport);
}

bool IsAlignmentSessionFile(const QString &AFileName)
{
    const QString ext = ExtensionOf(AFileName);
    return ext == QLatin1String(".vas") || ext == QLatin1String(".vasx");
}

bool IsNucleotideByComposition(const TSequenceList &AList)
{
    // N, '?' and gaps say nothing about the data type: DNA with a few per
    // cent of N must not be taken for protein.
    // 1 for a nucleotide letter, 2 for an amino-acid letter that is none.
    static const std::array<std::uint8_t, 128> Kind = [] {
        std::array<std::uint8_t, 128> kind{};
        for (const char *p = "ACDEFGHIKLMPQRSTVWY"; *p; ++p)
            kind[std::size_t(*p)] = kind[std::size_t(*p | 0x20)] = 2;
        // This loop must run last: letters such as A, C, G and T stand in both lists and have to
        // end up as 1. What stays 2 is E, F, I, L, P and Q. Setting bit 0x20 gives the lower-case
        // letter, so both cases count alike.
        for (const char *p = "ABCDGHKMRSTUVWY"; *p; ++p)
            kind[std::size_t(*p)] = kind[std::size_t(*p | 0x20)] = 1;
        return kind;
    }();
    qint64 n = 0, a = 0;
    for (int i = 0; i < AList.Count(); ++i)
        for (const QChar c : AList.Items(i)->SeqData()) {
            const std::uint8_t k = c.unicode() < 128 ? Kind[c.unicode()] : 0;
            n += k == 1;
            a += k == 2;
        }
    // Nucleotide letters must outnumber the others by more than 27 to 1, about 96.4 per cent: with
    // 10 amino-acid letters, 271 nucleotide letters pass and 270 do not. Without such amino-acid
    // letters the answer is nucleotide, also for an empty list or one of gaps alone. The counts
    // are 64-bit, since the residues of a large alignment can exceed an int.
    return a == 0 || n > 27 * a;
}

QString TAlignEditMainForm::ImportFilter()
{
    QStringList entries;
    for (const char *entry : ImportFilterEntries)
        entries << QString::fromLatin1(entry);
    return entries.join(QStringLiteral(";;"));
}

QString TAlignEditMainForm::SessionFilter()
{
    return QStringLiteral("Aln Session (*.vas *.vasx)");
}

QString TAlignEditMainForm::InsertFilter()
{
    return QStringLiteral("ABI (*.abi *.ab1);;Staden (*.scf);;Text (*.txt *.seq);;XML (*.xml);;") +
           ImportFilter();
}

// ---- the window ----

TAlignEditMainForm::TAlignEditMainForm(QWidget *AParent) : QMainWindow(AParent)
{
    setObjectName(QStringLiteral("AlignEditMainForm"));
    setAcceptDrops(true);
    InstallClustalWProgressWindows();
    // Paste follows what other programs put on the clipboard too.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { UpdateActions(); });
    ClustalW = new TClustalW(this);
    PageControl1 = new QTabWidget(this);
    DataTabSheet = new QWidget;
    ProteinTabSheet = new QWidget;
    DnaGridView = new TAlignGridView(DataTabSheet);
    ProteinGridView = new TAlignGridView(ProteinTabSheet);
    for (QWidget *page : {DataTabSheet, ProteinTabSheet}) {
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page == DataTabSheet ? DnaGridView : ProteinGridView);
    }
    PageControl1->addTab(DataTabSheet, QStringLiteral("DNA Sequences"));
    PageControl1->addTab(ProteinTabSheet, QStringLiteral("Translated Protein Sequences"));
    setCentralWidget(PageControl1);

    // Both grids get the same two columns in the same order, names first and group names second
    // and hidden. Later code relies on it: AddLoadedSequences and LoadSequenceFile address the
    // group column as item 1 without looking at the count, and CopyColumns pairs the columns by
    // index.
    for (TAlignGridView *view : {DnaGridView, ProteinGridView}) {
        TAlignGrid &grid = view->Grid();
        grid.Columns().AddColumn(QStringLiteral("Species/Abbrv"), true);
        grid.Columns().AddColumn(QStringLiteral("Group Name"), true)->SetVisible(false);
        grid.ShowColor = true;
        grid.ShowBGColor = true;
        view->Refresh();
        connect(view, &TAlignGridView::GridChanged, this, [this] {
            UpdateStatus();
            UpdateActions();
        });
        connect(view, &TAlignGridView::EditRefused, this, [this](const QString &AMessage) {
            StatusBarLabel->setText(&CurrentGrid() == &ProteinGrid()
                                        ? QString::fromLatin1(ProteinEditDisabled)
                                        : AMessage);
        });
    }
    DnaGrid().AlignEnabled = true;
    DnaGrid().EditEnabled = true;
    DnaGrid().ForceAlignment = true;
    DnaGrid().HighlightSearchBox = true;
    // Going back to the DNA page writes the rows back by position, so the translation must keep
    // the row order of the DNA it came from.
    ProteinGrid().RowOrderLocked = true;
    connect(PageControl1, &QTabWidget::currentChanged, this, &TAlignEditMainForm::ChangePage);

    // UpdateActions and UpdateStatus use the actions, the spin box and the labels without testing
    // for null, so the calls down to CreateStatusBar have to be finished before a grid signal or
    // the first UpdateActions arrives.
    CreateActions();
    CreateCommandActions();
    CreatePopupMenus();
    InstallMuscleCommand(*this);
    CreateMuscleOptionsPopup();
    CreateStatusBar();
    LoadRecentFiles();
    setWindowTitle(VexaCaption(QStringLiteral("Alignment Explorer")));
    resize(1000, 640);
    // The choices from here on are held in replaceable function members, so they can also be
    // answered without a dialog. Cancelling is reported in the result: false here, an empty name
    // from the file dialogs. This one starts at the code the DNA grid uses; a name the choice
    // refuses with an EVexaError leaves the default to start from, and the output arguments are
    // written on acceptance alone.
    ChooseGeneticCode = [this](QString &AName, QString &ATable) {
        TGeneticCodeChoice choice;
        if (!DnaGrid().CodeTableName.isEmpty())
            try {
                choice.SetCodeTableName(DnaGrid().CodeTableName);
            } catch (const EVexaError &) {
            }
        TSelectGeneticCodeDlg dialog(choice, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        AName = choice.GetCodeTableName();
        ATable = choice.GetCodeTable();
        return true;
    };
    ChooseDataType = [this] { return AskAlignmentDataType(this); };
    ChooseOpenFile = [this](const QString &AFilter) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Open a File"),
                                            QDir::currentPath(), AFilter);
    };
    ChooseInsertFiles = [this](const QString &AFilter) {
        return QFileDialog::getOpenFileNames(this, QString(), InsertFolder, AFilter);
    };
    ChooseSaveFile = [this](const TSaveFileRequest &ARequest) {
        return AskSaveFileName(this, ARequest);
    };
    AskText = [this](const QString &ACaption, const QString &APrompt, QString &AText) {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(this, ACaption, APrompt, QLineEdit::Normal, AText, &ok);
        if (ok)
            AText = answer;
        return ok;
    };
    SessionReader = [](TAlignEditMainForm &AForm, const QString &AFileName) {
        return AForm.ReadSessionFile(AFileName);
    };
    SessionSaver = [](TAlignEditMainForm &AForm) { return AForm.ActionSaveSessionExecute(); };
    ChooseClustalOptions = [this](TClustalOptionsPage APage, QStringList &AValues) {
        return ShowClustalOptions(APage, AValues, this);
    };
    AskAbortOrIgnore = [](const QString &AMessage) { return AskClustalWAbortOrIgnore(AMessage); };
    ImportSequenceLines = SequenceLinesImport();
    HandOffToAnalysis = [](const QString &AFileName) {
        // The main window is asked to close its data first. If it still holds data afterwards, the
        // alignment file is not opened over it and the hand-off reports false. Without a main
        // window of that type the cast gives null and the file is opened directly.
        if (auto *main = dynamic_cast<TVexaMainState *>(DataOpenHooks().MainWindow)) {
            main->PromptCloseActiveData();
            if (main->HasActiveData())
                return false;
        }
        return OpenDataFile(AFileName, true);
    };
    // The default code from the start, so that a translation before the
    // first activation does not have to ask for one.
    FormActivate();
    UpdateActions();
}

TAlignEditMainForm::~TAlignEditMainForm()
{
    NotifyWindowClosed(this);
    if (TheForm == this)
        TheForm = nullptr;
}

TAlignGrid &TAlignEditMainForm::DnaGrid() const
{
    return DnaGridView->Grid();
}
TAlignGrid &TAlignEditMainForm::ProteinGrid() const
{
    return ProteinGridView->Grid();
}
TAlignGrid &TAlignEditMainForm::CurrentGrid() const
{
    return CurrentGridView()->Grid();
}
TAlignGridView *TAlignEditMainForm::CurrentGridView() const
{
    // Follows FActivePage instead of the tab control, because during ChangePage the tab may
    // already be switched while the data of the new page does not exist yet; until FActivePage is
    // set, commands still act on the page being left.
    return FActivePage == 1 ? ProteinGridView : DnaGridView;
}

QAction *TAlignEditMainForm::AddMenuAction(QMenu *AMenu, const QString &AText,
                                           const QKeySequence &AKey, std::function<void()> AHandler)
{
    auto *a = new QAction(AText, this);
    if (!AKey.isEmpty())
        a->setShortcut(AKey);
    connect(a, &QAction::triggered, this, std::move(AHandler));
    AMenu->addAction(a);
    return a;
}

void TAlignEditMainForm::CreateActions()
{
    auto action = [this](QMenu *AMenu, const QString &AText, const QKeySequence &AKey,
                         std::function<void()> AHandler) {
        return AddMenuAction(AMenu, AText, AKey, std::move(AHandler));
    };
    DataMenu = menuBar()->addMenu(QStringLiteral("&Data"));
    ActionNewFile =
        action(DataMenu, QStringLiteral("&Create New"), QKeySequence(QStringLiteral("Ctrl+Alt+N")),
               [this] { ActionNewFileExecute(); });
    ActionNewFile->setToolTip(QStringLiteral("Create a new blank sequence alignment"));
    QMenu *open = DataMenu->addMenu(QStringLiteral("&Open"));
    ActionOpenFile = action(open, QStringLiteral("&Open"), QKeySequence::Open,
                            [this] { ActionOpenFileExecute(); });
    ActionOpenFile->setToolTip(QStringLiteral("Open VEXA/FASTA formatted file"));
    OpenAlignmentSessionItem = action(open, QStringLiteral("&Saved Alignment Session"), {},
                                      [this] { ActionOpenFileExecute(OpenAlignmentSessionItem); });
    ImportFromFileItem = action(open, QStringLiteral("&Retrieve Sequences From File"), {},
                                [this] { ActionOpenFileExecute(ImportFromFileItem); });
    DataRecentlyUsedFilesSessionsItem =
        DataMenu->addMenu(QStringLiteral("Open a Recently Used File"));
    ActionAddFromFile =
        action(DataMenu, QStringLiteral("&Insert Sequence From File"),
               QKeySequence(QStringLiteral("Ctrl+I")), [this] { ActionAddFromFileExecute(); });
    ActionAddFromFile->setToolTip(
        QStringLiteral("Insert sequences from VEXA/FASTA/Text/Sequencer files"));
    DataMenu->addSeparator();
    ActionAnalyze = action(DataMenu, QStringLiteral("Phylogenetic &Analysis"), {},
                           [this] { ActionAnalyzeExecute(); });
    ActionAnalyze->setToolTip(QStringLiteral("Activate the alignment for phylogenetic analysis"));
    ActionSaveSession =
        action(DataMenu, QStringLiteral("&Save Session"), QKeySequence(QStringLiteral("Ctrl+S")),
               [this] { ActionSaveSessionExecute(); });
    ActionSaveSession->setToolTip(QStringLiteral("Save the alignment to a VEXA session file"));
    SaveFileItem = DataMenu->addMenu(QStringLiteral("E&xport Alignment"));
    ActionExportVEXA = action(SaveFileItem, QStringLiteral("&VEXA Format"), {},
                              [this] { ActionExportVEXAExecute(); });
    ActionExportFASTA = action(SaveFileItem, QStringLiteral("&FASTA Format"), {},
                               [this] { ActionExportFASTAExecute(); });
    ActionExportPaup = action(SaveFileItem, QStringLiteral("&NEXUS/PAUP Format"), {},
                              [this] { ActionExportPaupExecute(); });
    DataMenu->addSeparator();
    QMenu *type = DataMenu->addMenu(QStringLiteral("Data Type"));
    DNAMenuItem =
        action(type, QStringLiteral("&DNA Sequences"), {}, [this] { DNAMenuItemClick(); });
    ProteinMenuItem =
        action(type, QStringLiteral("&Protein Sequences"), {}, [this] { ProteinMenuItemClick(); });
    DNAMenuItem->setCheckable(true);
    ProteinMenuItem->setCheckable(true);
    ActionGeneticCode = action(DataMenu, QStringLiteral("Select Genetic Code Table"), {},
                               [this] { ActionGeneticCodeExecute(); });
    ActionTranslate = action(DataMenu, QStringLiteral("&Translate/Untranslate"), {},
                             [this] { ActionTranslateExecute(); });
    DataMenu->addSeparator();
    ActionClose =
        action(DataMenu, QStringLiteral("&Close Data"), {}, [this] { ActionCloseExecute(); });
    ActionQuit = action(DataMenu, QStringLiteral("&Quit"), {}, [this] { close(); });

    EditMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    ActionUndo = action(EditMenu, QStringLiteral("&Undo"), QKeySequence::Undo, [this] {
        CurrentGrid().Undo();
        CurrentGridView()->Refresh();
        UpdateActions();
    });
    EditMenu->addSeparator();
    ActionCopy = action(EditMenu, QStringLiteral("&Copy"), QKeySequence::Copy, [this] {
        CurrentGrid().CopyToClipboard();
        UpdateActions();
    });
    ActionCut = action(EditMenu, QStringLiteral("C&ut"), QKeySequence::Cut, [this] {
        CurrentGrid().CutToClipboard();
        CurrentGridView()->Refresh();
        UpdateActions();
    });
    ActionPaste = action(EditMenu, QStringLiteral("&Paste"), QKeySequence::Paste, [this] {
        // An empty DNA grid has no sequence to paste into, so the clipboard is read as new
        // sequences instead. The pages are hidden while the explorer is empty, which is why
        // ShowDataPages follows once something has arrived.
        if (DnaGrid().IsEmpty())
            DnaGrid().AddFromClipboard();
        else
            CurrentGrid().PasteFromClipboard();
        if (!DnaGrid().IsEmpty())
            ShowDataPages();
        CurrentGridView()->Refresh();
        UpdateActions();
    });
    ActionDelete = action(EditMenu, QStringLiteral("&Delete"), {}, [this] {
        CurrentGrid().DeleteSelection();
        CurrentGridView()->Refresh();
        UpdateActions();
    });
    EditMenu->addSeparator();
    ActionSelectAll =
        action(EditMenu, QStringLiteral("Select &All"), QKeySequence::SelectAll, [this] {
            CurrentGrid().SelectAll();
            CurrentGridView()->Refresh();
        });
    ActionAddSeq =
        action(EditMenu, QStringLiteral("Insert Blank &Sequence"),
               QKeySequence(QStringLiteral("Ctrl+N")), [this] { ActionAddSeqExecute(); });
    SearchMenu = menuBar()->addMenu(QStringLiteral("&Search"));
    AlignmentMenu = menuBar()->addMenu(QStringLiteral("&Alignment"));
    ActionClustalAlign = action(AlignmentMenu, QStringLiteral("Align by &ClustalW"), {},
                                [this] { ActionClustalAlignExecute(ActionClustalAlign); });
    ActionClustalAlignCodons =
        action(AlignmentMenu, QStringLiteral("Align by C&lustalW (Codons)"), {},
               [this] { ActionClustalAlignExecute(ActionClustalAlignCodons); });
    DisplayMenu = menuBar()->addMenu(QStringLiteral("D&isplay"));
}

void TAlignEditMainForm::CreateStatusBar()
{
    auto *panel = new QWidget;
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    SiteIndexLabel = new QLabel(QStringLiteral("Site #"));
    SiteIndexNSEdit = new QSpinBox;
    SiteIndexNSEdit->setRange(0, 0);
    SiteIndexNSEdit->setMinimumWidth(90);
    WGapRBtn = new QRadioButton(QStringLiteral("with"));
    WOGapRBtn = new QRadioButton(QStringLiteral("w/o gaps"));
    WGapRBtn->setChecked(true);
    StatusBarLabel = new QLabel;
    StatusBarLabel->setTextFormat(Qt::PlainText); // messages may hold file names
    layout->addWidget(SiteIndexLabel);
    layout->addWidget(SiteIndexNSEdit);
    layout->addWidget(WGapRBtn);
    layout->addWidget(WOGapRBtn);
    layout->addSpacing(20);
    layout->addWidget(StatusBarLabel, 1);
    statusBar()->addWidget(panel, 1);
    // The two buttons exclude each other, so watching one is enough: choosing the other switches
    // this one off and fires the same signal.
    connect(WGapRBtn, &QRadioButton::toggled, this, [this] { UpdateStatus(); });
    // Typing a site goes there at once; leaving the box shows the current
    // site again, and Enter or a choice of counting returns to the grid.
    connect(SiteIndexNSEdit, &QSpinBox::valueChanged, this, [this](int ASite) {
        if (CurrentGrid().IsEmpty() || !SiteIndexNSEdit->hasFocus())
            return;
        CurrentGrid().GoToSite(ASite, WGapRBtn->isChecked());
        CurrentGridView()->Refresh();
    });
    SiteIndexNSEdit->installEventFilter(this);
    for (QRadioButton *button : {WGapRBtn, WOGapRBtn})
        connect(button, &QRadioButton::clicked, this, [this] {
            if (isVisible())
                CurrentGridView()->setFocus();
        });
}

// By the time the spin box gets FocusOut it no longer has the focus, so UpdateStatus writes the
// current site over whatever was typed. Enter is swallowed here and hands the focus to the grid,
// which brings about that same FocusOut; other events go on to the usual handling.
bool TAlignEditMainForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == SiteIndexNSEdit) {
        if (AEvent->type() == QEvent::FocusOut)
            UpdateStatus();
        else if (AEvent->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(AEvent)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CurrentGridView()->setFocus();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}

void TAlignEditMainForm::UpdateStatus()
{
    // Setting the range can change the value, and valueChanged would then move the cursor through
    // GoToSite; the blocker keeps the display from driving the grid.
    const QSignalBlocker block(SiteIndexNSEdit);
    const TAlignGrid &grid = CurrentGrid();
    SiteIndexNSEdit->setRange(0, std::max(0, grid.MaxSeqLength()));
    // What is being typed stays.
    if (!SiteIndexNSEdit->hasFocus())
        SiteIndexNSEdit->setValue(grid.GetSiteIndex(WGapRBtn->isChecked()));
}

void TAlignEditMainForm::UpdateActions()
{
    // Actions keep their state while data loads or an alignment runs (the
    // window is disabled then).
    if (LoadingData || AlignmentRunning)
        return;
    // Selection and undo states come from the grid in view, while data type and coding are asked
    // of the DNA grid, which decides them for both pages. With a translation loaded, commands such
    // as New, Open and Cut are off on its page, since its contents are still to be written back to
    // the DNA.
    const TAlignGrid &grid = CurrentGrid();
    const bool hasData = !grid.IsEmpty();
    const bool onDna = FActivePage == 0;
    for (QAction *a : {ActionNewFile, ActionOpenFile, OpenAlignmentSessionItem, ImportFromFileItem})
        a->setEnabled(!hasData || onDna);
    for (QAction *a : {ActionExportFASTA, ActionExportVEXA, ActionExportPaup, ActionSaveSession,
                       ActionClose, ActionSelectAll})
        a->setEnabled(hasData);
    SaveFileItem->setEnabled(hasData);
    DNAMenuItem->setEnabled(onDna);
    ProteinMenuItem->setEnabled(onDna);
    DNAMenuItem->setChecked(DnaGrid().IsDNA());
    ProteinMenuItem->setChecked(!DnaGrid().IsDNA());
    ActionGeneticCode->setEnabled(onDna && DnaGrid().IsProteinCoding());
    ActionTranslate->setEnabled(hasData && DnaGrid().IsProteinCoding());
    ActionUndo->setEnabled(grid.CanUndo());
    ActionCopy->setEnabled(hasData && grid.CanCopy());
    ActionCut->setEnabled(hasData && grid.CanCut() && onDna);
    ActionDelete->setEnabled(hasData && grid.CanCut() && onDna);
    ActionPaste->setEnabled(grid.CanPaste());
    ActionAddSeq->setEnabled(grid.EditEnabled);
    ActionAddFromFile->setEnabled(grid.EditEnabled);
    // Several sites of a single sequence are nothing to align.
    const bool oneSequenceSites =
        grid.SitesSelected() && grid.GetNoOfSelectedSites() > 1 && grid.GetNoOfSelectedSeqs() == 1;
    ActionClustalAlign->setEnabled(hasData && !oneSequenceSites);
    if (TAlignEditMuscleCommand *muscle = MuscleCommandOf(*this))
        muscle->ActionMuscleAlign->setEnabled(ActionClustalAlign->isEnabled());
    ActionClustalAlignCodons->setEnabled(hasData && !oneSequenceSites && onDna &&
                                         DnaGrid().IsProteinCoding());
    // Both aligners align codons of protein-coding DNA only.
    if (TAlignEditMuscleCommand *muscle = MuscleCommandOf(*this))
        muscle->ActionMuscleAlignCodons->setEnabled(ActionClustalAlignCodons->isEnabled());
    ActionAnalyze->setEnabled(hasData && !AnalysisHandOff);
    for (QAction *a : {ActionFind, ActionFindNext, ActionFindPrevious, ActionMarkSite,
                       ActionFindMark, ActionFontSetup})
        a->setEnabled(hasData);
    for (QAction *a : {ActionUnmarkSite, ActionAlignMarkedSites})
        a->setEnabled(hasData && grid.HasMarkedSites());
    for (QAction *a : {ActionToUpper, ActionMoveLeft, ActionMoveRight, ActionDelGapOnlySites,
                       ActionSelectSeq, ActionSelectSite, ActionUseColor, ActionShowBgColor})
        a->setEnabled(hasData);
    MarkConserved1->setEnabled(hasData);
    ActionDelGap->setEnabled(hasData && grid.CanDeleteGaps());
    ActionDelSeq->setEnabled(hasData && grid.SequencesSelected());
    ActionAddClipbrd->setEnabled(grid.EditEnabled);
    ActionEditSeqName->setEnabled(hasData && grid.EditEnabled);
    ActionEditSequenceName->setEnabled(ActionEditSeqName->isEnabled());
    // The translation's names are its DNA's.
    ActionEditGrpName->setEnabled(onDna);
    ActionSelectSiteOnClick->setEnabled(hasData);
    for (QWidget *control :
         std::initializer_list<QWidget *>{SiteIndexLabel, SiteIndexNSEdit, WGapRBtn, WOGapRBtn})
        control->setEnabled(hasData);
    ActionSelectSeqOnClick->setEnabled(hasData);
    ActionDataType->setEnabled(onDna);
    ActionFillEnd->setEnabled(hasData && onDna);
    ActionEditEnabled->setEnabled(hasData && onDna);
    ActionHighlightMotif->setEnabled(hasData && !grid.SearchMotif.isEmpty());
    const bool nucleotide = hasData && grid.IsDNA();
    ActionRevComp->setEnabled(nucleotide && grid.SequencesSelected());
    ActionRev->setEnabled(nucleotide && (grid.SitesSelected() || grid.SequencesSelected()));
    ActionComp->setEnabled(ActionRev->isEnabled());
    ActionFillEnd->setChecked(grid.ForceAlignment);
    ActionEditEnabled->setChecked(grid.EditEnabled);
    ActionHighlightMotif->setChecked(grid.HighlightSearchBox);
    ActionUseColor->setChecked(hasData && grid.ShowColor);
    ActionShowBgColor->setChecked(hasData && grid.ShowBGColor);
    ActionSpeciesVisible->setChecked(grid.Columns().Count() > 0 &&
                                     grid.Columns().GetItem(0)->Visible);
    ActionGroupNameVisible->setChecked(grid.Columns().Count() > 1 &&
                                       grid.Columns().GetItem(1)->Visible);
    Mark_none1->setChecked(!grid.HighlightFrequent);
    // A level item carries its threshold in its data, so the item that matches the grid's
    // threshold is checked, and none while highlighting is off; Mark_none1 carries the check then.
    for (QAction *a : MarkLevelItems)
        a->setChecked(grid.HighlightFrequent && grid.FrequencyThreshold == a->data().toInt());
}

void TAlignEditMainForm::SetCaption(const QString &AFileName)
{
    setWindowTitle(AFileName.isEmpty()
                       ? VexaCaption(QStringLiteral("Alignment Explorer"))
                       : VexaCaption(QStringLiteral("Alignment Explorer (") +
                                     QFileInfo(AFileName).fileName() + QLatin1Char(')')));
}

void TAlignEditMainForm::LoadRecentFiles()
{
    try {
        const QString listFile =
            GetPrivateFile(QString::fromLatin1(AlignmentExplorerRecentFilesName), false);
        // The list calls this back to make the menu item for a file and gets the item as its
        // handle, which RemoveByMenuItem later takes. The text shows the bare name, so the full
        // path travels in the item's data, where the click handler reads it.
        RecentFiles = std::make_unique<TRecentlyUsedFilesList>(
            [this](const TRecentlyUsedFile &AFile) -> QObject * {
                QAction *item =
                    DataRecentlyUsedFilesSessionsItem->addAction(PlainMenuText(AFile.FileName));
                item->setToolTip(PlainToolTip(AFile.FullPath));
                item->setData(AFile.FullPath);
                connect(item, &QAction::triggered, this,
                        [this, item] { RecentlyUsedFilesItemClick(item); });
                return item;
            },
            listFile);
    } catch (const EVexaError &) {
        RecentFiles.reset();
    }
}

void TAlignEditMainForm::AddRecentFile(const QString &AFileName)
{
    if (RecentFiles && !RecentFiles->HasFile(AFileName))
        RecentFiles->Add(AFileName);
}

void TAlignEditMainForm::RecentlyUsedFilesItemClick(QAction *AItem)
{
    const QString name = AItem->data().toString();
    if (QFileInfo::exists(name)) {
        OpenAlignmentFile(name);
        return;
    }
    TellError(QStringLiteral("Uh oh! Cannot find the file specified: ") + name);
    // The list is told first, while the item still exists, and then the menu. The item's own
    // triggered signal is still running at this point, so it is deleted by deleteLater and not at
    // once.
    if (RecentFiles)
        RecentFiles->RemoveByMenuItem(AItem);
    DataRecentlyUsedFilesSessionsItem->removeAction(AItem);
    AItem->deleteLater();
}

bool TAlignEditMainForm::event(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(AEvent);
}

// Runs in the constructor and whenever the window is activated. The default code is looked up just
// while the DNA grid has none, so a code the user chose survives; the copy to the protein grid is
// made on every run, which keeps both grids on one code.
void TAlignEditMainForm::FormActivate()
{
    if (DnaGrid().CodeTableName.isEmpty()) {
        try {
            TGeneticCodeChoice choice;
            DnaGrid().CodeTableName = choice.GetCodeTableName();
            DnaGrid().CodeTable = choice.GetCodeTable();
        } catch (const EVexaError &) {
            // The built-in standard code stays.
        }
    }
    ProteinGrid().CodeTableName = DnaGrid().CodeTableName;
    ProteinGrid().CodeTable = DnaGrid().CodeTable;
}

QString TAlignEditMainForm::GetCodeTableName() const
{
    return CurrentGrid().CodeTableName;
}

void TAlignEditMainForm::showEvent(QShowEvent *AEvent)
{
    // An explorer opened with nothing in it shows no pages until data arrives. OpenAlignmentFile,
    // ActionNewFileExecute and LoaderDone set OpenedFromOutside before they call ShowDataPages, so
    // the show() in there does not hide the pages again.
    if (!OpenedFromOutside && DnaGrid().IsEmpty())
        PageControl1->setVisible(false);
    QMainWindow::showEvent(AEvent);
    // The main window's tray shows a button for the explorer while it is on screen.
    NotifyWindowOpened(this);
}

void TAlignEditMainForm::ShowDataPages()
{
    PageControl1->setTabText(0, DnaGrid().IsDNA() ? QStringLiteral("DNA Sequences")
                                                  : QStringLiteral("Protein Sequences"));
    // The window is shown before the tab control, as showEvent may hide the control of an explorer
    // that is still empty; the other way round it could stay hidden. Going to page 0 further down
    // runs ChangePage when the translation was in view, so its contents are brought back to the
    // DNA before both views are redrawn.
    show();
    PageControl1->setTabVisible(1, DnaGrid().IsProteinCoding());
    DnaGrid().FitLayout();
    ProteinGrid().FitLayout();
    PageControl1->setCurrentIndex(0);
    PageControl1->show();
    DnaGridView->Refresh();
    ProteinGridView->Refresh();
    UpdateActions();
    UpdateStatus();
}

void TAlignEditMainForm::ShowDnaPageAfterAlignment()
{
    setEnabled(true);
    show();
    // When the translation was in view, this switch already brings it back through ChangePage, and
    // the call to DataTabSheetShow below finds the protein grid cleared and returns. When the DNA
    // page was in view the tab does not change, and that call is what writes an aligned
    // translation back.
    PageControl1->setCurrentIndex(0);
    if (DnaGrid().EditEnabled)
        StatusBarLabel->clear();
    DataTabSheetShow();
}

void TAlignEditMainForm::ClampNameColumn(int APercent)
{
    TAlignGrid &grid = DnaGrid();
    // Limits the names and does not widen them: at 65 per cent of a window 1000 pixels wide, a
    // column of 800 shrinks to 650 and one of 300 stays. Multiplying before dividing keeps the
    // integer result from dropping to 0. The width is kept in ColWidth0 and in the first column,
    // so both are set.
    const int cap = width() * APercent / 100;
    if (grid.ColWidth0 > cap) {
        grid.ColWidth0 = cap;
        if (grid.Columns().Count() > 0)
            grid.Columns().GetItem(0)->SetWidth(cap);
    }
    DnaGridView->Refresh();
}

// ---- pages ----

void TAlignEditMainForm::CopyColumns(TAlignGrid &ATo, const TAlignGrid &AFrom)
{
    ATo.Columns().Assign(AFrom.Columns());
    for (int i = 0; i < ATo.Columns().Count() && i < AFrom.Columns().Count(); ++i)
        ATo.Columns().GetItem(i)->SetWidth(AFrom.Columns().GetItem(i)->Width);
    ATo.ColWidth0 = AFrom.ColWidth0;
}

void TAlignEditMainForm::ChangePage(int ATo)
{
    // setCurrentIndex emits currentChanged, so the page switches in ClearAlignment and
    // ActionNewFileExecute would run the whole change; FChangingPage stops that. An unchanged page
    // needs no work.
    if (FChangingPage || ATo == FActivePage)
        return;
    FChangingPage = true;
    const int from = FActivePage;
    if (isVisible()) {
        if (from == 0) {
            // The questions come while the DNA page is still in view, not
            // over an empty translation page.
            {
                const QSignalBlocker block(PageControl1);
                PageControl1->setCurrentIndex(0);
            }
            bool onlySelected = false;
            if (DnaGrid().SequencesSelected() || DnaGrid().SitesSelected())
                onlySelected = UserQuestions().AskYesNo(QStringLiteral(
                                   "Translate only the selected segment?")) == TQuestionAnswer::Yes;
            bool remembered = false;
            QString value;
            // A remembered consent skips the question. Otherwise the check box decides whether the
            // answer is remembered, and any answer but Yes leads to the code dialog; cancelling
            // that keeps the old code, and the translation goes ahead in either case.
            GetYesNoSetting(GeneticCodeSetting, remembered, value);
            if (remembered)
                SetYesNoSetting(GeneticCodeSetting, true, QStringLiteral("-1"));
            else {
                bool checked = false;
                const TQuestionAnswer answer = UserQuestions().AskWithCheckBox(
                    QStringLiteral("The current Genetic Code is: ") + GetCodeTableName() +
                        QStringLiteral(". Is this correct?"),
                    QStringLiteral(
                        "Use the selected genetic code for rest of the Alignment Session."),
                    QStringLiteral(
                        "Use the selected genetic code for rest of the Alignment Session."),
                    checked, false);
                SetYesNoSetting(GeneticCodeSetting, checked,
                                answer == TQuestionAnswer::Yes ? QStringLiteral("-1")
                                                               : QStringLiteral("0"));
                if (answer != TQuestionAnswer::Yes)
                    ActionGeneticCodeExecute();
            }
            TranslateToProteinPage(onlySelected, false);
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(ATo);
        } else
            CopyColumns(DnaGrid(), ProteinGrid());
    }
    // Must follow the translation: up to here CurrentGrid still means the page being left, which
    // GetCodeTableName in the question above depends on. DataTabSheetShow names both grids
    // directly, so it may run after the change.
    FActivePage = ATo;
    if (ATo == 0) {
        DataTabSheetShow();
        DnaGrid().HighlightFrequent = ProteinGrid().HighlightFrequent;
        DnaGrid().FrequencyThreshold = ProteinGrid().FrequencyThreshold;
    } else {
        CopyColumns(ProteinGrid(), DnaGrid());
        ProteinGrid().HighlightFrequent = DnaGrid().HighlightFrequent;
        ProteinGrid().FrequencyThreshold = DnaGrid().FrequencyThreshold;
        ProteinGridView->Refresh();
        // Only the page now shown knows how many of its columns fit.
        ProteinGrid().MoveCurrentIntoView(ProteinGrid().Col(), ProteinGrid().Row());
        ProteinGridView->Refresh();
    }
    FChangingPage = false;
    CurrentGridView()->setFocus();
    UpdateActions();
    UpdateStatus();
}

// Copies the chosen DNA into a list, hands that to the protein grid and translates it there, so
// the DNA residues are not changed. With AOnlySelected the selection in the DNA grid is left
// standing unless AKeepSelection asks to carry it over: DataTabSheetShow reads it later to know
// which block the result replaces. The result is false just for an empty DNA grid.
bool TAlignEditMainForm::TranslateToProteinPage(bool AOnlySelected, bool AKeepSelection)
{
    TAlignGrid &dna = DnaGrid();
    TAlignGrid &protein = ProteinGrid();
    if (dna.IsEmpty())
        return false;
    if (dna.CodeTableName.isEmpty())
        ActionGeneticCodeExecute();
    TPleaseWait wait(this);
    wait.SetAction(QStringLiteral("Translating DNA sequences..."));
    wait.Show();
    int fromSite, fromSeq, toSite, toSeq;
    // Selection and cursor are read before SelectRange widens the selection to everything, because
    // they are needed again to place them on the protein side. The cursor column counts the fixed
    // columns too: with two of them, column 2 is site 1.
    dna.GetSelection(fromSite, fromSeq, toSite, toSeq);
    const int cursorSite = dna.Col() - dna.FixedCols() + 1;
    const int cursorRow = dna.Row();
    if (!AOnlySelected)
        dna.SelectRange(1, 0, dna.MaxSeqLength(), dna.NoOfSeqs() - 1);
    TSequenceList list;
    dna.GetSelectedSequences(list);
    list.IsNuc = true;
    list.IsCoding = true;
    if (!AOnlySelected)
        dna.CollapseSelection();
    protein.CodeTableName = dna.CodeTableName;
    protein.CodeTable = dna.CodeTable;
    protein.Clear();
    protein.AssignSequences(list);
    protein.Translate();
    protein.UpdateRowCount();
    if (AOnlySelected && !AKeepSelection)
        protein.SelectRange(1, 0, 1, 0);
    else {
        // A translated block holds only its own rows and sites: its first
        // row and codon are the protein grid's first.
        if (AOnlySelected) {
            // For a block of sites 7 to 15 in rows 4 to 6, toSite becomes 15 - 6 = 9 and toSeq 2,
            // with both starts at the first site and row; the selection below then covers codons 1
            // to 3. toSite has to be shifted before fromSite is overwritten, and toSeq before
            // fromSeq.
            toSite -= fromSite - 1;
            fromSite = 1;
            toSeq -= fromSeq;
            fromSeq = 0;
        }
        // The start is the codon that holds the site, so sites 4, 5 and 6 give 2, and the end
        // counts complete codons, so 12 gives 4 and 11 gives 3. Sites 4 to 5 hold no complete
        // codon and would end at 1, before the start; max keeps that at codon 2.
        protein.SelectRange((fromSite + 2) / 3, fromSeq, std::max((fromSite + 2) / 3, toSite / 3),
                            toSeq);
        dna.CollapseSelection();
    }
    // The cursor goes to its own codon, not to the first cell, so the view
    // can follow it.
    if (!AOnlySelected) {
        protein.MoveCurrentIntoView(protein.ColumnOfSite((cursorSite + 2) / 3), cursorRow);
    }
    ProteinGridView->setFont(DnaGridView->font());
    protein.EditEnabled = false;
    StatusBarLabel->setText(QString::fromLatin1(ProteinEditDisabled));
    ProteinGridView->Refresh();
    DnaGridView->Refresh();
    return true;
}

void TAlignEditMainForm::DataTabSheetShow()
{
    TAlignGrid &dna = DnaGrid();
    TAlignGrid &protein = ProteinGrid();
    if (protein.IsEmpty())
        return;
    TPleaseWait wait(this);
    wait.SetAction(QStringLiteral("Untranslating amino acid sequences..."));
    wait.Show();
    int pFromSite, pFromSeq, pToSite, pToSeq;
    protein.GetSelection(pFromSite, pFromSeq, pToSite, pToSeq);
    const int cursorSite = protein.Col() - protein.FixedCols() + 1;
    const int cursorRow = protein.Row();
    const bool singleCell = protein.Selection().Left == protein.Selection().Right &&
                            protein.Selection().Top == protein.Selection().Bottom;
    protein.Untranslate();
    // The texts as the grid holds them, trailing gaps included, so that a
    // round trip gives the DNA back unchanged.
    QStringList texts;
    for (int i = 0; i < protein.NoOfSeqs(); ++i)
        texts << protein.SeqText(i);
    protein.Clear();
    // A selection still standing in the DNA grid marks the block that was translated by itself,
    // and ReplaceBlock puts the texts in its place. Without one the whole alignment had been
    // translated, so the whole of it is selected to be replaced.
    const bool all = !dna.SequencesSelected() && !dna.SitesSelected();
    if (all)
        dna.SelectRange(1, 0, dna.MaxSeqLength(), dna.NoOfSeqs() - 1);
    dna.ReplaceBlock(texts);
    if (all) {
        // Codon p covers sites 3p - 2 to 3p: codons 2 to 4 become sites 4 to 12. A single cell is
        // the cursor and no selection, so codon 4 goes to site 10 alone and not to 10 to 12, which
        // would turn the cursor into a selected block.
        const int from = 3 * pFromSite - 2;
        dna.SelectRange(from, pFromSeq, singleCell ? from : 3 * pToSite, pToSeq);
        dna.MoveCurrentIntoView(dna.ColumnOfSite(3 * cursorSite - 2), cursorRow);
    }
    DnaGridView->Refresh();
    StatusBarLabel->setText(dna.EditEnabled ? QString() : QStringLiteral("Edit disabled."));
}

void TAlignEditMainForm::DNAMenuItemClick()
{
    DnaGrid().SetIsDNA(true);
    PageControl1->setTabText(0, QStringLiteral("DNA Sequences"));
    PageControl1->setTabVisible(1, true);
    DnaGridView->Refresh();
    UpdateActions();
}

void TAlignEditMainForm::ProteinMenuItemClick()
{
    DnaGrid().SetIsDNA(false);
    PageControl1->setTabText(0, QStringLiteral("Protein Sequences"));
    PageControl1->setTabVisible(1, false);
    DnaGridView->Refresh();
    UpdateActions();
}

void TAlignEditMainForm::ActionGeneticCodeExecute()
{
    QString name, table;
    if (!ChooseGeneticCode || !ChooseGeneticCode(name, table))
        return;
    DnaGrid().CodeTableName = name;
    DnaGrid().CodeTable = table;
    ProteinGrid().CodeTableName = name;
    ProteinGrid().CodeTable = table;
}

void TAlignEditMainForm::ActionAddSeqExecute()
{
    DnaGrid().AddEmptySequence();
    DnaGridView->Refresh();
    UpdateActions();
}

void TAlignEditMainForm::keyPressEvent(QKeyEvent *AEvent)
{
    const QString text = AEvent->text();
    if (DnaGrid().IsEmpty() && FActivePage == 0 && text.size() == 1 && text.at(0).isLetter() &&
        !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        ActionAddSeqExecute();
        if (TSequence *seq = DnaGrid().GetSequence(0)) {
            // The letter goes into the sequence directly, so the grid has to count its columns
            // again before the cursor moves to site 2, just behind the letter.
            seq->SetSeqData(text);
            DnaGrid().UpdateColCount();
            DnaGrid().SetCurrentCell(DnaGrid().ColumnOfSite(2), DnaGrid().FixedRows());
        }
        OpenedFromOutside = true;
        ShowDataPages();
        DnaGridView->setFocus();
        return;
    }
    QMainWindow::keyPressEvent(AEvent);
}

// ---- closing ----

bool TAlignEditMainForm::ActionCloseExecute()
{
    if (!ConfirmCloseAlignment())
        return false;
    ClearAlignment();
    return true;
}

bool TAlignEditMainForm::HasUnsavedResidues()
{
    // The modified flag alone is not enough: a new alignment starts with one empty sequence, and
    // as long as no row holds text there is nothing worth a save question.
    if (!DnaGrid().IsModified)
        return false;
    for (int i = 0; i < DnaGrid().NoOfSeqs(); ++i)
        if (!DnaGrid().SeqText(i).isEmpty())
            return true;
    return false;
}

bool TAlignEditMainForm::ConfirmCloseAlignment()
{
    if (HasUnsavedResidues()) {
        const TQuestionAnswer answer = UserQuestions().AskYesNoCancel(
            QStringLiteral("Save the current alignment session to file?"));
        if (answer == TQuestionAnswer::Cancel)
            return false;
        // A Yes counts when the saver exists, reports success and has left the grid unmodified; if
        // one of these is missing, the alignment stays open. A No falls through to true and gives
        // up the changes.
        if (answer == TQuestionAnswer::Yes &&
            !(SessionSaver && SessionSaver(*this) && !DnaGrid().IsModified))
            return false;
    }
    return true;
}

void TAlignEditMainForm::ClearAlignment()
{
    // With the flag set, ChangePage returns at once, so going to the first page does not write a
    // translation back into data that is about to be cleared. FActivePage has to be set by hand
    // for the same reason, or the commands would go on acting on the protein grid.
    FChangingPage = true;
    PageControl1->setCurrentIndex(0);
    FActivePage = 0;
    FChangingPage = false;
    DnaGrid().Clear();
    ProteinGrid().Clear();
    DnaGridView->Refresh();
    ProteinGridView->Refresh();
    PageControl1->hide();
    SetCaption(QString());
    SetYesNoSetting(GeneticCodeSetting, false, QStringLiteral("0"));
    UpdateActions();
}

void TAlignEditMainForm::closeEvent(QCloseEvent *AEvent)
{
    // Stops UpdateActions while the window goes down. When closing is refused it has to be reset,
    // or the menus would stay frozen.
    LoadingData = true;
    if (HasUnsavedResidues()) {
        const TQuestionAnswer answer = UserQuestions().AskYesNoCancelCaptioned(
            QStringLiteral("Closing Alignment Explorer. Would you like to save the current "
                           "alignment session to file?"),
            QStringLiteral("Save Changes?"));
        // A cancelled or failed save keeps the window, so the alignment is not lost.
        if (answer == TQuestionAnswer::Cancel ||
            (answer == TQuestionAnswer::Yes &&
             !(SessionSaver && SessionSaver(*this) && !DnaGrid().IsModified))) {
            LoadingData = false;
            AEvent->ignore();
            return;
        }
    }
    if (!DnaGrid().IsEmpty())
        SetYesNoSetting(GeneticCodeSetting, false, QStringLiteral("0"));
    AEvent->accept();
    if (TheForm == this)
        TheForm = nullptr;
}

// ---- opening ----

bool TAlignEditMainForm::OpenAlignmentFile(const QString &AFileName)
{
    if (AlignmentRunning) {
        Tell(QStringLiteral("A sequence alignment is currently in progress. You must cancel that "
                            "alignment or wait for "
                            "it to complete before opening another alignment file"));
        return false;
    }
    OpenedFromOutside = true;
    // Tells a refusal by the user apart from a failed load, as both return false; dropEvent reads
    // it to decide whether to report an error. It is reset here so that an earlier answer does not
    // count for this file.
    FOpenKeptAlignment = false;
    const QString ext = ExtensionOf(AFileName);
    // A sequence file is converted in full before LoadSequenceFile calls ClearAlignment, so for it
    // the user is asked here but nothing is cleared. Sessions, .vex, .vdsx and .blast files take
    // the other branch, which closes the alignment before the file is read.
    const bool sequenceFile = !IsAlignmentSessionFile(AFileName) && ext != QLatin1String(".vex") &&
                              ext != QLatin1String(".vdsx") && ext != QLatin1String(".blast");
    if (sequenceFile) {
        // The alignment shown stays until the new file has been read.
        if (!ConfirmCloseAlignment()) {
            FOpenKeptAlignment = true;
            return false;
        }
    } else {
        ActionCloseExecute();
        // The user kept the alignment: the file was not opened.
        if (!DnaGrid().IsEmpty()) {
            FOpenKeptAlignment = true;
            return false;
        }
    }
    if (IsAlignmentSessionFile(AFileName)) {
        // A session that was refused (empty, damaged, not a session) has said
        // why; no empty explorer is left named after it.
        if (!LoadSession(AFileName))
            return false;
    } else if (ext == QLatin1String(".vex")) {
        if (!LoadNativeDataFile(AFileName, true))
            return false;
    } else if (ext == QLatin1String(".vdsx")) {
        if (!LoadDataSessionFile(AFileName))
            return false;
    } else if (ext == QLatin1String(".blast")) {
        if (!ImportBlastResultFile(AFileName))
            return false;
    } else if (!LoadSequenceFile(AFileName, true)) {
        return false; // it has said why
    }
    // Imported search results name no session of their own.
    if (ext != QLatin1String(".blast"))
        CurrentFile = WithSessionExtension(AFileName);
    AddRecentFile(AFileName);
    ShowDataPages();
    ClampNameColumn(65);
    DnaGridView->setFocus();
    SetCaption(AFileName);
    return true;
}

bool TAlignEditMainForm::LoadSession(const QString &AFileName)
{
    if (SessionReader)
        return SessionReader(*this, AFileName);
    Tell(QStringLiteral("Not yet implemented"));
    return false;
}

bool TAlignEditMainForm::LoadDataSessionFile(const QString &)
{
    // A data session holds the data of the main window, not an alignment.
    TellError(QStringLiteral(
        "Data session files cannot be opened in the Alignment Explorer. Please open the data "
        "file from which the session was made."));
    return false;
}

bool TAlignEditMainForm::ImportBlastResultFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        TellError(QStringLiteral("Cannot open file ") + AFileName + QStringLiteral(": ") +
                  file.errorString());
        return false;
    }
    if (!ImportSequenceLines) {
        TellError(QStringLiteral(
            "Sequences from search results cannot be imported here, as the web browser is not "
            "available."));
        return false;
    }
    // Text ending in a line break splits into one empty part too many: two lines give three parts,
    // and the last is dropped. The importer reports nothing back, so success is judged by whether
    // the DNA grid holds sequences.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    ImportSequenceLines(lines);
    return !DnaGrid().IsEmpty();
}

bool TAlignEditMainForm::InsertSessionFile(const QString &)
{
    Tell(QStringLiteral("Not yet implemented"));
    return false;
}

bool TAlignEditMainForm::ShowWelcomeOptionsDialog()
{
    IHtmlOptionsPages *pages = HtmlOptionsPages();
    if (!pages)
        return false;
    // An explorer that holds sequences comes back when the page is cancelled:
    // its work must not vanish from the screen.
    const bool wasShown = isVisible() && !DnaGrid().IsEmpty();
    hide();
    THtmlOptionsPageRequest request = AlignEditWelcomePageRequest();
    // The page may be cancelled after the form is gone, so the callback holds a guarded pointer
    // and does nothing when it has become null.
    QPointer<TAlignEditMainForm> self(this);
    request.OnCancel = [self, wasShown] {
        if (!self)
            return;
        if (wasShown)
            self->show();
        else
            NotifyWindowClosed(self.data());
    };
    // Opening the page can fail by returning false or by an exception; both end up below, where
    // the window hidden above comes back or is reported as closed.
    try {
        if (pages->OpenOptionsPage(request, this, [this](const QStringList &AReply) {
                ProcessEditAlignWelcomeMessage(AReply);
            }))
            return true;
    } catch (const std::exception &E) {
        MessageSink().ShowError(
            QStringLiteral("An error has occurred: ") + QString::fromUtf8(E.what()), 0);
    }
    if (wasShown)
        show();
    else
        NotifyWindowClosed(this);
    return false;
}

void TAlignEditMainForm::ProcessEditAlignWelcomeMessage(const QStringList &AReply)
{
    TAlignEditWelcomeChoice choice;
    try {
        choice = AlignEditWelcomeChoice(AReply);
    } catch (const EVexaError &E) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ") + E.message(), 0);
        return;
    }
    // ShowWelcomeOptionsDialog hid the form, so it is brought back before the choice opens a
    // dialog over it. A reply that cannot be read has already returned above, with the form left
    // as it was.
    show();
    raise();
    activateWindow();
    switch (choice) {
    case TAlignEditWelcomeChoice::CreateNew:
        ActionNewFileExecute();
        break;
    case TAlignEditWelcomeChoice::OpenSavedSession:
        ActionOpenFileExecute(OpenAlignmentSessionItem);
        break;
    case TAlignEditWelcomeChoice::RetrieveFromFile:
        ActionOpenFileExecute(ImportFromFileItem);
        break;
    }
}

void TAlignEditMainForm::ActionNewFileExecute()
{
    if (AlignmentRunning) {
        Tell(QStringLiteral(
            "A sequence alignment is currently in progress. You must cancel that alignment before "
            "creating a new file"));
        return;
    }
    if (!DnaGrid().IsEmpty() && UserQuestions().AskYesNo(QStringLiteral(
                                    "Are you creating a new data set?")) != TQuestionAnswer::Yes)
        return;
    if (HasUnsavedResidues()) {
        const TQuestionAnswer answer = UserQuestions().AskYesNoCancel(
            QStringLiteral("Save the current alignment session to file (recommended)?"));
        if (answer == TQuestionAnswer::Cancel)
            return;
        // A save that was cancelled or failed keeps the alignment: it is not
        // replaced by a blank one unsaved.
        if (answer == TQuestionAnswer::Yes &&
            !(SessionSaver && SessionSaver(*this) && !DnaGrid().IsModified))
            return;
    }
    // 0 stands for nucleotide data and a value above it for protein; a negative one means no
    // choice was made, and the explorer closes. NewAlignment allows for that.
    const int type = ChooseDataType ? ChooseDataType() : -1;
    if (type < 0) {
        close();
        return;
    }
    FChangingPage = true;
    PageControl1->setCurrentIndex(0);
    FActivePage = 0;
    FChangingPage = false;
    DnaGrid().Clear();
    ProteinGrid().Clear();
    DnaGrid().SetIsDNA(type == 0);
    DnaGrid().SetIsProteinCoding(true);
    OpenedFromOutside = true;
    DnaGrid().AddEmptySequence();
    ShowDataPages();
    SetCaption(QString());
    CurrentFile.clear();
    LastNativeFile.clear();
}

void TAlignEditMainForm::ActionOpenFileExecute(QObject *ASender)
{
    if (AlignmentRunning) {
        Tell(QStringLiteral("A sequence alignment is currently in progress. To open another file, "
                            "you must cancel that "
                            "alignment or wait for it to finish"));
        return;
    }
    if (HasUnsavedResidues()) {
        const TQuestionAnswer answer = UserQuestions().AskYesNoCancel(
            QStringLiteral("Save the current alignment session to file?"));
        if (answer == TQuestionAnswer::Cancel)
            return;
        if (answer == TQuestionAnswer::Yes &&
            !(SessionSaver && SessionSaver(*this) && !DnaGrid().IsModified))
            return;
    }
    // The sender is compared by address with the two menu items. The plain Open command names
    // neither of them and gets the sequence formats and the sessions in one filter list.
    const QString filter = ASender == OpenAlignmentSessionItem ? SessionFilter()
                           : ASender == ImportFromFileItem
                               ? ImportFilter()
                               : ImportFilter() + QStringLiteral(";;") + SessionFilter();
    const QString name = ChooseOpenFile ? ChooseOpenFile(filter) : QString();
    if (name.isEmpty())
        return;
    // The save question has been answered: the open below must not ask again.
    // When the file cannot be read the alignment stays, still unsaved and
    // with its own session name.
    const bool modified = DnaGrid().IsModified;
    const QString session = CurrentFile;
    // HasUnsavedResidues now reports false, so the confirmation inside OpenAlignmentFile passes
    // without a question.
    DnaGrid().IsModified = false;
    CurrentFile = WithSessionExtension(name);
    AddRecentFile(name);
    // Sequences still in the grid after a failed open are the old alignment, as with a file that
    // could not be converted. If the grid is empty, nothing is left to mark as modified.
    if (!OpenAlignmentFile(name) && !DnaGrid().IsEmpty()) {
        DnaGrid().IsModified = modified;
        CurrentFile = session;
    }
}

void TAlignEditMainForm::ActionAddFromFileExecute()
{
    const QStringList names = ChooseInsertFiles ? ChooseInsertFiles(InsertFilter()) : QStringList();
    if (names.isEmpty())
        return;
    InsertFiles(names);
    InsertFolder = QFileInfo(names.first()).absolutePath();
}

void TAlignEditMainForm::InsertFiles(const QStringList &AFileNames)
{
    TAlignGrid &grid = DnaGrid();
    const int start = grid.NoOfSeqs();
    // Holds UpdateActions back while the files arrive. It is reset behind the catch, so an
    // EVexaError does not leave the menus frozen.
    LoadingData = true;
    {
        TPleaseWait wait(this);
        wait.SetCaption(VexaCaption(QStringLiteral("Alignment Explorer file reader")));
        wait.SetAction(QStringLiteral("Reading data file into Alignment Explorer..."));
        wait.Show();
        // The loaders for native and sequence files report their own EVexaError and return, so the
        // loop goes on with the next file. One that reaches this catch ends the loop: the files
        // after it are not read, and what was added before stays in the grid.
        try {
            for (const QString &name : AFileNames) {
                const QString ext = ExtensionOf(name);
                if (ExtensionIn(ext, "*.vex;*.vdsx;*.vexa"))
                    LoadNativeDataFile(name, false);
                else if (ExtensionIn(ext, "*.abi;*.ab1") || ExtensionIn(ext, "*.scf;") ||
                         ExtensionIn(ext, "*.txt;*.seq"))
                    ImportFromFile(grid, name);
                else if (ext == QLatin1String(".vas"))
                    InsertSessionFile(name);
                else
                    LoadSequenceFile(name, false);
                if (grid.NoOfSeqs() > start) {
                    // start is fixed before the first file, so the selection covers the rows added
                    // by the whole batch. The cursor is taken to stand on the last new row: with 3
                    // rows before and 5 now, added is 2, and a cursor on row index 4 gives rows 3
                    // to 4. max keeps the first row from going below 0 when the cursor stands
                    // higher up.
                    const int added = grid.NoOfSeqs() - start;
                    const int last = grid.Row() - grid.FixedRows();
                    const int first = std::max(0, last - added + 1);
                    grid.SelectRange(1, first, grid.MaxSeqLength(), first + added - 1);
                    grid.SelectSequences();
                }
            }
        } catch (const EVexaError &E) {
            TellError(E.message());
        }
    }
    LoadingData = false;
    if (!grid.IsEmpty() && !PageControl1->isVisible()) {
        OpenedFromOutside = true;
        ShowDataPages();
    }
    DnaGridView->Refresh();
    UpdateActions();
}

void TAlignEditMainForm::AddLoadedSequences(TSequenceList &AList, bool AReplace)
{
    TAlignGrid &grid = DnaGrid();
    // Adding needs one of three things: an empty grid, matching data types, or a user who chose to
    // ignore the mismatch. Without Dialogs nobody can be asked, so a mismatch adds nothing. An
    // empty grid takes its type from the list before the sequences go in.
    if (AReplace) {
        grid.AssignSequences(AList);
    } else if (grid.IsEmpty() || grid.IsDNA() == AList.IsNuc ||
               (grid.Dialogs &&
                grid.Dialogs->WarnCancelIgnore(
                    QStringLiteral(
                        "Incompatible data type. Grid expects %1 data but file has %2 data")
                        .arg(grid.DataTypeName(), AList.GetDataTypeString())))) {
        if (grid.IsEmpty()) {
            grid.SetIsDNA(AList.IsNuc);
            grid.SetIsProteinCoding(AList.IsCoding);
        }
        grid.AddSequences(AList);
    }
    // The group column shows when the new data or the rows already there name groups, so adding a
    // file without groups does not hide existing ones.
    grid.Columns().GetItem(1)->SetVisible(AList.HasGroupNames() || grid.HasGroupNames());
    DnaGridView->Refresh();
}

bool TAlignEditMainForm::LoadNativeDataFile(const QString &AFileName, bool AReplace)
{
    // Kept in a member because the loader may finish after this method has returned; LoaderDone
    // then needs to know whether to replace or add.
    ReplaceOnLoad = AReplace;
    FileLoader.reset();
    try {
        FileLoader = std::make_unique<TVexaAlignmentFileLoader>(AFileName, true);
        FileLoader->OnLoadComplete = [this](TVexaAlignmentFileLoader &ALoader) {
            LoaderDone(ALoader);
        };
        // True means the list is ready now. Otherwise the loader stays in FileLoader and answers
        // through OnLoadComplete; session name and caption are set at once, and the false returned
        // makes OpenAlignmentFile stop and leave the rest to LoaderDone. dropEvent takes a
        // FileLoader still present as the sign of this state.
        if (FileLoader->LoadFile()) {
            std::unique_ptr<TSequenceList> list = FileLoader->GetSequenceListCopy();
            FileLoader.reset();
            if (!list || list->Count() == 0)
                return false;
            AddLoadedSequences(*list, AReplace);
            return true;
        }
        CurrentFile = WithSessionExtension(AFileName);
        SetCaption(AFileName);
        return false;
    } catch (const EVexaError &E) {
        FileLoader.reset();
        TellError(QStringLiteral("Oh no! An error has occurred: ") + E.message());
        return false;
    }
}

void TAlignEditMainForm::LoaderDone(TVexaAlignmentFileLoader &ALoader)
{
    try {
        std::unique_ptr<TSequenceList> list = ALoader.GetSequenceListCopy();
        if (list && list->Count() > 0) {
            // Coding is the default, and protein data gets no question. For nucleotide data the
            // answer decides whether ShowDataPages offers the translation page.
            list->IsCoding = true;
            if (list->IsNuc)
                list->IsCoding = UserQuestions().AskYesNo(
                                     QStringLiteral("Protein-coding nucleotide sequence data?")) ==
                                 TQuestionAnswer::Yes;
            AddLoadedSequences(*list, ReplaceOnLoad);
            OpenedFromOutside = true;
            ShowDataPages();
            ClampNameColumn(65);
            DnaGridView->setFocus();
            raise();
            activateWindow();
        }
    } catch (const EVexaError &E) {
        TellError(QStringLiteral("Oh no! An error has occurred: ") + E.message());
    }
    // The loader called us; it goes once it has returned.
    if (FileLoader.get() == &ALoader)
        QMetaObject::invokeMethod(
            this, [this] { FileLoader.reset(); }, Qt::QueuedConnection);
}

bool TAlignEditMainForm::LoadSequenceFile(const QString &AFileName, bool AReplace)
{
    TAlignGrid &grid = DnaGrid();
    try {
        TFormatConvertToVexa converter(AFileName);
        converter.SetQuiet(true);
        converter.LoadInput();
        // Nothing goes into the grid unless the whole file was converted.
        // One message for each failure, naming the file and why.
        const auto failed = [&AFileName](const char *AWhy) {
            return QStringLiteral("Oh no! Failed to load sequence data file. Please check that "
                                  "the file format is correct: the file %1 %2")
                .arg(QDir::toNativeSeparators(AFileName), QLatin1String(AWhy));
        };
        if (!converter.ConvertSequences()) {
            // The converter's message is complete as it stands.
            TellError(!converter.ErrorMessage().isEmpty() ? converter.ErrorMessage()
                      : QFileInfo(AFileName).size() == 0
                          ? failed("is empty.")
                          : failed("holds no sequences in a format VEXA reads."));
            return false;
        }
        const TNamedSequences &named = converter.Sequences();
        TSequenceList list;
        for (int i = 0; i < named.Count(); ++i) {
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = named.Name(i);
            // The quick path works on the raw bytes and gives a null string when one of them is
            // not ASCII; the text then comes from the converter's own Sequence call.
            QString text = WidenedAscii(named.Bytes(i));
            if (text.isNull())
                text = named.Sequence(i);
            if (text.contains(QLatin1Char(' ')))
                text.remove(QLatin1Char(' '));
            seq->SetSeqData(text);
            list.Add(std::move(seq));
        }
        if (list.Count() == 0) {
            TellError(
                failed(QFileInfo(AFileName).size() == 0 ? "is empty." : "holds no sequences."));
            return false;
        }
        const bool nuc = IsNucleotideByComposition(list);
        list.IsNuc = nuc;
        list.IsCoding = true;
        // The view is locked while its rows are exchanged. The refusal below, the normal end and
        // the catch each enable it again; a new return placed in between has to do the same, or
        // the grid would stay locked.
        DnaGridView->setEnabled(false);
        if (AReplace) {
            // The old alignment is dropped here, with the new list complete in memory; a file
            // refused before this point leaves it in place. ClearAlignment also hides the pages,
            // which OpenAlignmentFile shows again after a successful load.
            ClearAlignment();
            ReplaceSequences(grid, list);
        } else {
            // Mixing types needs the user's consent. Without Dialogs the file is refused, and
            // neither way of refusing shows an error.
            if (!grid.IsEmpty() && grid.IsDNA() != nuc &&
                !(grid.Dialogs &&
                  grid.Dialogs->WarnCancelIgnore(
                      grid.IsDNA()
                          ? QStringLiteral(
                                "You may insert protein sequences in DNA data. Continue?")
                          : QStringLiteral(
                                "You may insert DNA sequences in protein data. Continue?")))) {
                DnaGridView->setEnabled(true);
                return false;
            }
            if (grid.IsEmpty())
                grid.SetIsDNA(nuc);
            grid.AddSequences(list);
        }
        DnaGridView->setEnabled(true);
        CurrentGrid().Columns().GetItem(1)->SetVisible(false);
        DnaGridView->Refresh();
        return true;
    } catch (const EVexaError &E) {
        DnaGridView->setEnabled(true);
        TellError(QStringLiteral("Oh no! An error occurred when loading the sequence data file: ") +
                  E.message());
        return false;
    }
}

// ---- dropped files ----

void TAlignEditMainForm::dragEnterEvent(QDragEnterEvent *AEvent)
{
    if (AEvent->mimeData()->hasUrls())
        AEvent->acceptProposedAction();
}

void TAlignEditMainForm::dropEvent(QDropEvent *AEvent)
{
    // Files are opened one after another, and an open replaces the alignment, so after a drop of
    // several the last one opened remains. A web address gives an empty local name and ends the
    // loop as not found; a failed open ends it too.
    for (const QUrl &url : AEvent->mimeData()->urls()) {
        const QString name = url.toLocalFile();
        if (!QFileInfo::exists(name)) {
            TellError(QStringLiteral("file not found"));
            return;
        }
        if (!OpenAlignmentFile(name)) {
            // Keeping the alignment was the user's answer, not a failure; a
            // native file waiting for its data type on the input data page
            // loads when the page answers.
            if (FOpenKeptAlignment || FileLoader)
                continue;
            TellError(QStringLiteral("The file could not be retrieved in Alignment Explorer."));
            return;
        }
    }
}
