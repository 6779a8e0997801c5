#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <Qsci/qsciscintilla.h>
#include <functional>

// The text control of one editor page; takes dropped files instead of their
// names as text.
class TSynMemo : public QsciScintilla
{
    Q_OBJECT
public:
    explicit TSynMemo(QWidget *AParent = nullptr);
    std::function<void(const QStringList &)> OnDropFiles;
    // Line numbers shown in the gutter.
    bool ShowsLineNumbers() const { return FLineNumbers; }
    void SetShowLineNumbers(bool AValue);
    void UpdateGutterWidth();
    // Lines as a list of strings counts them: a final line break ends the
    // last line rather than starting an empty one.
    int TextLineCount() const;

protected:
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dragMoveEvent(QDragMoveEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;

private:
    bool FLineNumbers = true;
    int FGutterDigits = 0;
};

// One page of the text editor: a text, the file it belongs to and its title.
class TInnerForm : public QWidget
{
    Q_OBJECT
public:
    explicit TInnerForm(QWidget *AParent = nullptr);

    TSynMemo *SynMemo1 = nullptr;
    // Full path of the page's file; empty for a page never saved or loaded.
    QString FileName;
    // The tab shows this, with "*" in front while the text is modified.
    QString Title;
    std::function<void(const QStringList &)> OnFileDrop;

    void SetLines(const QStringList &ALines);
    void SetFileName(const QString &AName);
    // Clears the text and loads the file, unmodified. Raises EVexaError for a
    // file that cannot be read or holds no text (the text is then empty);
    // std::bad_alloc when it is too large.
    void LoadFromFile(const QString &AName);
    // Writes the text through a temporary file, so a failed save leaves the
    // file as it was; unmodified afterwards. Raises EVexaError.
    void SaveToFile(const QString &AName);
    void SaveIfModified();
    void Print();

    bool IsModified() const;
    void SetModified(bool AValue);
    QString Text() const;
    QStringList Lines() const;

private:
    // The text control can only clear its modified state; pages made from
    // strings or new count as modified until saved.
    bool FForcedModified = false;
};
