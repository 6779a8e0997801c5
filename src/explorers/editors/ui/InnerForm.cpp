/*
 * Holds one page of the text editor and the text control inside it. LoadFromFile checks the bytes
 * of a file, turns them into UTF-8 where needed and puts them into the control with notifications
 * and undo switched off; SaveToFile writes the control's text back. Both end with the page
 * unmodified, and neither touches FileName and Title, which SetFileName sets. Files dropped on the
 * control go to OnDropFiles, which the page passes on to OnFileDrop or, without that handler,
 * loads itself.
 */
#include "explorers/editors/ui/InnerForm.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeData>
#include <QPrintDialog>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>
#include <Qsci/qsciprinter.h>
#include <cstring>

namespace {

enum class TTextKind
{
    Ascii,
    Binary,
    Other
};

// One pass over the bytes: a zero byte makes them binary, a byte above 127
// needs a closer look.
TTextKind KindOfText(const char *AText, qsizetype ALength)
{
    const auto *p = reinterpret_cast<const unsigned char *>(AText);
    // high collects the bits of the bytes and low the smallest byte, so one pass answers both
    // questions. For 41 C3 A9 (hex) high is EB and low is 41, which gives Other; with no bytes at
    // all the start values give Ascii.
    unsigned char high = 0, low = 0xFF;
    for (qsizetype i = 0; i < ALength; ++i) {
        high |= p[i];
        low = std::min(low, p[i]);
    }
    if (ALength > 0 && low == 0)
        return TTextKind::Binary;
    return high < 0x80 ? TTextKind::Ascii : TTextKind::Other;
}

QStringList LocalFiles(const QMimeData *AData)
{
    // Null data, or links that are not local files, give an empty list; the drag handlers then
    // leave the event to QsciScintilla.
    QStringList files;
    if (AData && AData->hasUrls())
        for (const QUrl &url : AData->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

TSynMemo::TSynMemo(QWidget *AParent) : QsciScintilla(AParent)
{
    // LoadFromFile hands raw UTF-8 bytes to the control, so this mode must stay on.
    setUtf8(true);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // QFontInfo tells which font is really used, as a missing family is replaced by another.
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleStrategy(QFont::NoAntialias);
    setFont(font);
    setAutoIndent(true);
    setIndentationsUseTabs(false);
    setTabIndents(true);
    setWhitespaceVisibility(QsciScintilla::WsVisibleAfterIndent);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginsBackgroundColor(palette().color(QPalette::Button));
    setMarginType(1, QsciScintilla::SymbolMargin);
    setMarginWidth(1, 4);
    setFolding(QsciScintilla::PlainFoldStyle, 2);
    SetShowLineNumbers(true);
    connect(this, &QsciScintilla::linesChanged, this, &TSynMemo::UpdateGutterWidth);
}

void TSynMemo::SetShowLineNumbers(bool AValue)
{
    FLineNumbers = AValue;
    setMarginLineNumbers(0, AValue);
    // UpdateGutterWidth never computes fewer than two digits, so 0 forces the width to be set
    // again after the gutter was hidden.
    FGutterDigits = 0;
    UpdateGutterWidth();
}

void TSynMemo::UpdateGutterWidth()
{
    if (!FLineNumbers) {
        setMarginWidth(0, 0);
        return;
    }
    // One digit more than needed is kept as space: 1000 lines have 4 digits and get the width of
    // 99999.
    const int digits = std::max(2, int(QString::number(lines()).size()));
    if (digits == FGutterDigits)
        return;
    FGutterDigits = digits;
    setMarginWidth(0, QString(digits + 1, u'9'));
}

int TSynMemo::TextLineCount() const
{
    const int count = lines();
    // For "a\nb\n" the control counts 3 lines with an empty last one, so the result is 2; an empty
    // text stays at 1.
    return (count > 1 && lineLength(count - 1) <= 0) ? count - 1 : count;
}

void TSynMemo::dragEnterEvent(QDragEnterEvent *AEvent)
{
    if (!LocalFiles(AEvent->mimeData()).isEmpty()) {
        AEvent->acceptProposedAction();
        return;
    }
    QsciScintilla::dragEnterEvent(AEvent);
}

void TSynMemo::dragMoveEvent(QDragMoveEvent *AEvent)
{
    if (!LocalFiles(AEvent->mimeData()).isEmpty()) {
        AEvent->acceptProposedAction();
        return;
    }
    QsciScintilla::dragMoveEvent(AEvent);
}

void TSynMemo::dropEvent(QDropEvent *AEvent)
{
    const QStringList files = LocalFiles(AEvent->mimeData());
    if (!files.isEmpty()) {
        // Accepted even with no handler set, so the path is not inserted as text.
        AEvent->acceptProposedAction();
        if (OnDropFiles)
            OnDropFiles(files);
        return;
    }
    QsciScintilla::dropEvent(AEvent);
}

TInnerForm::TInnerForm(QWidget *AParent) : QWidget(AParent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SynMemo1 = new TSynMemo(this);
    layout->addWidget(SynMemo1);
    SynMemo1->OnDropFiles = [this](const QStringList &AFiles) {
        if (OnFileDrop) {
            OnFileDrop(AFiles);
            return;
        }
        for (const QString &file : AFiles)
            if (QFileInfo(file).isFile())
                LoadFromFile(file);
    };
}

void TInnerForm::SetLines(const QStringList &ALines)
{
    SynMemo1->setText(ALines.join(u'\n'));
}

void TInnerForm::SetFileName(const QString &AName)
{
    FileName = AName.trimmed();
    Title = QFileInfo(FileName).fileName().trimmed();
}

void TInnerForm::LoadFromFile(const QString &AName)
{
    // Cleared first, so that an error raised below leaves an empty, unmodified page.
    SynMemo1->clear();
    SetModified(false);
    QFile file(AName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseErrorMessage(0, QStringLiteral("Cannot read %1: %2").arg(AName, file.errorString()),
                          true);
    // A mapped file is given to the text control without a copy of our own.
    QByteArray bytes;
    const char *text = nullptr;
    qsizetype length = file.size();
    if (length > 0) {
        // The mapping lasts as long as the file is open, so file must outlive the SCI_ADDTEXT call
        // below.
        if (uchar *mapped = file.map(0, length)) {
            text = reinterpret_cast<const char *>(mapped);
        } else {
            bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                RaiseErrorMessage(
                    0, QStringLiteral("Cannot read %1: %2").arg(AName, file.errorString()), true);
            text = bytes.constData();
            length = bytes.size();
        }
    }
    const TTextKind kind = KindOfText(text, length);
    // A zero byte never occurs in text; such a file would show as garbage.
    if (kind == TTextKind::Binary)
        RaiseErrorMessage(0, QStringLiteral("%1 is not a text file.").arg(AName), true);
    if (kind == TTextKind::Other) {
        const QByteArrayView view(text, length);
        // Stateless makes a sequence cut off at the end count as an error too. A lone E9, an
        // accented e in Latin-1, fails here and becomes C3 A9.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString check = utf8.decode(view);
        if (utf8.hasError()) { // older files in a single-byte code page
            bytes = QString::fromLatin1(view).toUtf8();
            text = bytes.constData();
            length = bytes.size();
        }
    }
    // No undo step for the loaded text. Nobody is
    // told of the insertion (that would copy the whole text once more); the
    // gutter is sized afterwards.
    const long mask = SynMemo1->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
    SynMemo1->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0L);
    SynMemo1->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    if (length > 0)
        SynMemo1->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, static_cast<unsigned long>(length),
                                text);
    SynMemo1->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
    SynMemo1->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, mask);
    SynMemo1->UpdateGutterWidth();
    SynMemo1->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    SetModified(false);
    SynMemo1->setCursorPosition(0, 0);
}

void TInnerForm::SaveToFile(const QString &AName)
{
    TReplacingFileWrite write(AName);
    write.WriteAll(SynMemo1->text().toUtf8());
    write.Commit();
    // Reached once Commit has returned, so a save that raises leaves the page modified.
    SetModified(false);
}

void TInnerForm::SaveIfModified()
{
    if (IsModified() && !FileName.isEmpty() && QFileInfo(FileName).isFile())
        SaveToFile(FileName);
}

void TInnerForm::Print()
{
    QsciPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printer.printRange(SynMemo1);
}

bool TInnerForm::IsModified() const
{
    return FForcedModified || SynMemo1->isModified();
}

void TInnerForm::SetModified(bool AValue)
{
    // True sets just our own flag; false must clear the control's state as well, or IsModified
    // would still report a change.
    FForcedModified = AValue;
    if (!AValue)
        SynMemo1->setModified(false);
}

QString TInnerForm::Text() const
{
    return SynMemo1->text();
}

QStringList TInnerForm::Lines() const
{
    QString text = SynMemo1->text();
    // Pairs are replaced first, or \r\n would count as two breaks. One empty last part is dropped,
    // so "a\r\nb\r" gives a and b, and an empty text gives no lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
