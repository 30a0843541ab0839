// The SQL text editor that every page with SQL text embeds: a highlighting editor driven by our SQL
// analyzer (token and block rules are data), a status bar with caret position and insert mode, a popup
// that offers the connection's tables inside FROM clauses, and marks on known tables and on aliases.
#pragma once
#include "pages/SQLAnalyzer.h"
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <Qsci/qscilexercustom.h>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStyle;
class QStatusBar;
class QsciScintilla;
class TDBConnectProperties;
class TEditorScrollWidth;
class TWideStringHash;

// The editor's lexer: follows the editor's text edit by edit with the analyzer, styles what the editor asks
// for from the tokens, and sets the fold levels of the lines that an edit can change.
class TSQLLexer : public QsciLexerCustom {
    Q_OBJECT

public:
    explicit TSQLLexer(QObject* Parent = nullptr);

    const char* language() const override { return "SQL"; }
    QString description(int Style) const override;
    QColor defaultColor(int Style) const override;
    QColor defaultPaper(int Style) const override;
    QFont defaultFont(int Style) const override;
    void styleText(int Start, int End) override;
    void setEditor(QsciScintilla* Editor) override;

    const TSQLAnalyzer& Analyzer() const { return FAnalyzer; }
    // The analysis of the editor's current text.
    const TSQLDocumentAnalysis& Document() const { return FDocument; }
    // Replaces the words of the keyword rule and analyses the text again.
    void SetKeywords(const QStringList& Words);
    // The font of every style, bold where the style asks for it.
    void SetBaseFont(const QFont& Font);
    // Sets the fold levels that edits have left to set (styling sets them too).
    void UpdateFoldLevels();
    // The text a folded line shows: its section's first token and "...", or "/* ... */" for comments.
    QString FoldText(int Line) const;

    // Told after each edit of the text, once the analysis follows it, and after the text is analysed anew.
    std::function<void(const TSQLEdit& Edit)> OnEdit;
    std::function<void()> OnReset;

private:
    void EditorModified(int Position, int Type, const char* Text, int Length);
    void UpdateFoldTexts();
    void Reanalyze();
    // Styles what edits changed, up to End.
    void StyleChanged(int End);
    // Sizes the editor's cache of measured pieces of text for the longest of the lines.
    void FitPositionCache(int FirstLine, int LastLine, bool MayShrink);

    // The editor's own size, and the most a line of 4 MB or longer asks for.
    static constexpr long kPositionCacheSize = 1024;
    static constexpr long kMaxPositionCacheSize = 1L << 21;

    TSQLAnalyzer FAnalyzer;
    TSQLDocumentAnalysis FDocument { FAnalyzer };
    QFont FBaseFont;
    TSQLByteSpan FFolds; // lines whose fold levels are still to set
    TSQLByteSpan FFoldTexts; // folded lines whose text an edit may have changed
    TSQLByteSpan FUnstyled; // text whose styles the editor holds are not the analysis's
    long FPositionCacheSize = kPositionCacheSize;
    bool FFoldsPending = false;
};

class TSQLEditorFrame : public QWidget {
    Q_OBJECT

public:
    explicit TSQLEditorFrame(QWidget* AOwner = nullptr);
    ~TSQLEditorFrame() override;

    // The connection whose tables and keywords the editor uses; not owned.
    TDBConnectProperties* Properties() const { return FProperties; }
    void SetProperties(TDBConnectProperties* Value);

    QString SQL() const;
    void SetSQL(const QString& Value);

    int FontSize() const { return FFontSize; }
    void SetFontSize(int Value);
    // Ctrl and the wheel zoom between 6 and 72 points; true when the wheel was consumed.
    bool Zoom(int Delta, Qt::KeyboardModifiers Modifiers);

    // Tokens and ranges of the current text, as a full analysis gives them.
    const TSQLAnalysis& Analysis();

    // The table popup's list for a character position of the text: the tables inside a FROM clause
    // where no identifier stands before the position, else nothing.
    void acpTablesGetAutoCompleteList(int Pos, QStringList& List);
    void GetTableList(QStringList& Strings);
    bool IsIdentifierAt(int Pos);
    // Word checks of the two highlighters: false rejects the word, which is then marked.
    bool TableHighlighterCheckWord(const QString& Word, int Pos);
    bool AliasHighlighterCheckWord(const QString& Word, int Pos);
    void CollectAliases(QSet<QString>& Aliases, QStringList* Tables);
    // Whether a highlighter marks the character position of the text (after the deferred marking ran).
    bool HasMark(int Pos, bool Alias) const;
    // Marks, over the whole text, the words that the checks reject; after an edit only what the edit can
    // change is marked again, deferred.
    void UpdateMarks();
    // The background of the whole text area, also right of the lines and below the last one; an invalid
    // colour gives each style its own background again.
    void SetPaper(const QColor& Color);
    // The images of the gutter's collapse and expand buttons, 16 x 16 each.
    static std::pair<QImage, QImage> GutterButtons(const QPalette& Palette, QStyle* Style);
    // Folds or unfolds the section or comments that begin on the line; a folded range shows its text.
    void ToggleFold(int Line);

    // The handlers that an embedding page may unbind (set empty).
    std::function<void(int Pos, QStringList& List)> OnTablesList;
    std::function<bool(const QString& Word, int Pos)> OnTableCheckWord;
    std::function<bool(const QString& Word, int Pos)> OnAliasCheckWord;

    // The font family the editor uses: "consolas" when installed, else the platform's fixed font.
    static QString PreferredFontFamily(const QStringList& Installed);
    // The starting size for a screen of that width.
    static int InitialFontSize(int ScreenWidth);

    QsciScintilla* Editor = nullptr;
    TSQLLexer* SyntAnalyzer = nullptr;
    QStatusBar* SpTBXStatusBar1 = nullptr;
    QLabel* liPos = nullptr;
    QLabel* liMode = nullptr;
    QLabel* liModified = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void LoadTables();
    void EditorCaretMoved();
    void EditorChanged();
    void CharAdded(int Ch);
    void ScheduleMarks();
    void MakeMarks();
    void TextEdited(const TSQLEdit& Edit);
    void UpdateEditedMarks();
    void MarkTokens(int First, int Last);
    void ClearMarks(int ByteFrom, int ByteTo, int Indicator);
    bool FoldMarginClicked(const QPoint& Pos);
    const TSQLDocumentAnalysis& Document() const;

    std::unique_ptr<TWideStringHash> FTables;
    TDBConnectProperties* FProperties = nullptr;
    TEditorScrollWidth* FScrollWidth = nullptr; // owned by the editor
    QString FFamily;
    int FFontSize = 10;
    TSQLAnalysis FAnalysis;
    bool FAnalysisValid = false;
    bool FMarksPending = false;
    bool FFoldClick = false; // a press on a fold button, whose release the editor must not see
    bool FMarkAll = true; // the next deferred marking covers the whole text
    TSQLByteSpan FMarkSpan; // else the text that edits changed
    QSet<QString> FAliasWords; // and the alias words that came or went
};
