// The SQL text editor that every page with SQL text embeds: a highlighting editor driven by our SQL
// analyzer (token and block rules are data), a status bar with caret position and insert mode, a popup
// that offers the connection's tables inside FROM clauses, and marks on known tables and on aliases.
#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <Qsci/qscilexercustom.h>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStatusBar;
class QsciScintilla;
class TDBConnectProperties;
class TWideStringHash;

// Token types of the SQL analyzer.
enum TSQLTokenType : int {
    sttUnknown = 0,
    sttComment = 1,
    sttIdentifier = 2,
    sttSymbol = 3,
    sttString = 4,
    sttInteger = 5,
    sttFloat = 6,
    sttSection = 7,
    sttKeyword = 8,
};

// Styles of the SQL lexer, by number.
enum TSQLStyle : int {
    ssDefault = 0,
    ssIdentifier,
    ssReservedWord,
    ssString,
    ssComment,
    ssSymbol,
    ssNumber,
    ssMarkedBlock,
    ssSection,
    ssCount
};

struct TSQLToken {
    int Start = 0; // characters of the text
    int End = 0;
    int ByteStart = 0; // the same in UTF-8 bytes, as the editor counts
    int ByteEnd = 0;
    int Type = sttUnknown;
    int Style = ssDefault;
};

// A range made by a block rule, over tokens First..Last (indexes into the token list).
struct TSQLRange {
    QString Rule;
    int First = 0;
    int Last = 0;
    int Start = 0; // characters: where the range begins and ends
    int End = 0;
    QString Name;
};

struct TSQLAnalysis {
    QString Text;
    std::vector<TSQLToken> Tokens;
    std::vector<TSQLRange> Ranges;

    QString TokenText(int Index) const;
    // The token that covers the character position, or -1.
    int TokenAt(int Pos) const;
    // The last token that begins at or before Pos, or -1.
    int LastTokenAtOrBefore(int Pos) const;
};

// Splits SQL text into tokens by the token rules, types section keys and keywords, and finds the
// section, table, alias and comment ranges by the block rules.
class TSQLAnalyzer {
public:
    TSQLAnalyzer();

    // The words of the keyword rule, compared without regard to case; the generic list until replaced.
    void SetKeywords(const QStringList& Words);
    bool IsKeyword(const QString& Word) const;
    static bool IsSectionKey(const QString& Word);
    static const QStringList& GenericKeywords();

    TSQLAnalysis Analyze(const QString& Text) const;

private:
    QSet<QString> FKeywords; // lower case
};

// The editor's lexer: styles the whole text from the analyzer's tokens.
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

    TSQLAnalyzer& Analyzer() { return FAnalyzer; }
    // The font of every style, bold where the style asks for it.
    void SetBaseFont(const QFont& Font);

private:
    void SetFoldLevels(const TSQLAnalysis& Analysis);

    TSQLAnalyzer FAnalyzer;
    QFont FBaseFont;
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

    // The analysis of the current text (made again after every change).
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
    // Marks the words that the checks reject; runs deferred after every change.
    void UpdateMarks();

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
    int CharPosOfByte(int BytePos) const;

    std::unique_ptr<TWideStringHash> FTables;
    TDBConnectProperties* FProperties = nullptr;
    QString FFamily;
    int FFontSize = 10;
    TSQLAnalysis FAnalysis;
    QSet<QString> FAliases; // lower case, of FAnalysis
    bool FAnalysisValid = false;
    bool FMarksPending = false;
};
