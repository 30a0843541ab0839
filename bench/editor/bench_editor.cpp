// The time of one typed character in the middle of a big script, in the SQL editor as the SQL editor page
// uses it (no marks) and as the trigger page uses it (table and alias marks on), against the same editor
// with the component's own SQL lexer on the same text in the same run. A keystroke is timed from the key
// event until every event it caused (styling, deferred marks, the repaint of the visible text) has run.
// Keystrokes of the two editors alternate, so a busy machine slows both alike; the figure is the median.
// Then one long line, as a pasted statement or a dump's table: a letter typed into a line of 2 MB against
// one typed into a line of 100 characters, in the same editor, each where the paste leaves the caret and in
// the middle of the line; and the history list repainted with such a statement in it against one of 100
// characters. And the text of 100,000 comment lines set into the editor against that of 10,000.
#include "db/SQLiteConnectProp.h"
#include "pages/frSQLEditor.h"
#include "pages/frSQLHistory.h"
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

// A script of many statements of the kinds a user keeps in a file: queries with sections, tables and
// aliases, comments, strings and numbers, over several lines each.
QString Script(int Bytes)
{
    QString text;
    text.reserve(Bytes + 400);
    for (int i = 0; text.size() < Bytes; ++i) {
        const QString n = QString::number(i);
        text += QStringLiteral("/* report ") + n + QStringLiteral(" */\n");
        text
            += QStringLiteral("select i.id, i.name, o.total as amount_") + n + QStringLiteral(", count(*)\n");
        text += QStringLiteral("  from items i, orders o, main.customers c\n");
        text += QStringLiteral(" where i.id = o.item and o.customer = c.id and o.total > ") + n
            + QStringLiteral(".5\n");
        text += QStringLiteral("   and c.name <> 'customer ") + n + QStringLiteral("' -- not this one\n");
        text += QStringLiteral(" group by i.id, i.name\n order by i.name;\n");
        text += QStringLiteral("insert into orders (item, customer, total) values (") + n
            + QStringLiteral(", 7, 12.25);\n\n");
    }
    return text;
}

struct TEditorUnderTest {
    std::unique_ptr<TSQLEditorFrame> Frame;
    bool Builtin = false;
};

TEditorUnderTest MakeEditor(bool Marks, bool Builtin, TDBConnectProperties* Connection, const QString& Text)
{
    TEditorUnderTest e;
    e.Builtin = Builtin;
    e.Frame = std::make_unique<TSQLEditorFrame>();
    TSQLEditorFrame& f = *e.Frame;
    f.resize(640, 420);
    if (Builtin) {
        // The component's lexer folds too, so both editors keep their fold margins busy.
        auto* lexer = new QsciLexerSQL(f.Editor);
        lexer->setFoldComments(true);
        lexer->setFoldCompact(false);
        f.Editor->setLexer(lexer);
        // Our analyzer must be off this editor, or the reference would pay for it too.
        if (f.SyntAnalyzer->editor()) {
            std::fprintf(stderr, "the SQL analyzer still follows the reference editor\n");
            std::exit(1);
        }
    }
    if (Builtin || !Marks) {
        // As the SQL editor page: no table popup, no marks.
        f.OnTablesList = nullptr;
        f.OnTableCheckWord = nullptr;
        f.OnAliasCheckWord = nullptr;
    }
    if (!Builtin)
        f.SetProperties(Connection);
    f.SetSQL(Text);
    f.show();
    // The caret goes to the end of the word in the middle of the script, where typing extends a name.
    const QString middle = Text.left(Text.size() / 2);
    int pos = int(middle.size());
    while (pos < Text.size() && (Text[pos].isLetterOrNumber() || Text[pos] == QLatin1Char('_')))
        ++pos;
    f.Editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, ulong(Text.left(pos).toUtf8().size()));
    f.Editor->setFocus();
    QApplication::processEvents();
    return e;
}

double TimeKeystroke(TEditorUnderTest& e, char Key)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(e.Frame->Editor, Key);
    QApplication::processEvents();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// One statement on one line of about Bytes characters: a string of Z's, as pasted, or a dump's rows.
QString LongLine(int Bytes, bool Rows)
{
    const QString head = QStringLiteral("insert into Artist(Name) values ");
    if (!Rows)
        return head + QStringLiteral("('")
            + QString(std::max(1, Bytes - int(head.size()) - 4), QLatin1Char('Z')) + QStringLiteral("')");
    QString text = head;
    for (int i = 0; text.size() < Bytes; ++i)
        text += QStringLiteral("(%1,'name %1',%1.5),").arg(i);
    text.chop(1);
    return text + QLatin1Char(';');
}

// A line pasted into an editor as the SQL editor page uses it: the caret stands where the paste ends; Middle
// moves it to the middle of the line. Pasted tells how long the paste took.
std::unique_ptr<TSQLEditorFrame> PastedLine(const QString& Line, bool Middle, double* Pasted = nullptr)
{
    auto f = std::make_unique<TSQLEditorFrame>();
    f->OnTablesList = nullptr;
    f->OnTableCheckWord = nullptr;
    f->OnAliasCheckWord = nullptr;
    f->resize(640, 420);
    f->show();
    f->Editor->setFocus();
    QApplication::clipboard()->setText(Line);
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(f->Editor, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    if (Pasted)
        *Pasted = double(timer.nsecsElapsed()) / 1e6;
    if (Middle)
        f->Editor->SendScintilla(
            QsciScintilla::SCI_GOTOPOS, ulong(Line.left(Line.size() / 2).toUtf8().size()));
    QApplication::processEvents();
    return f;
}

double TimeKey(TSQLEditorFrame& Frame, char Key)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(Frame.Editor, Key);
    QApplication::processEvents();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The headless platform's notes on window hints would bury the figures.
    qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Message) {
        if (Type != QtDebugMsg && Type != QtInfoMsg && Type != QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(Message));
    });
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
        "create table items(id integer primary key, name text);"
        "create table orders(item integer, customer integer, total real);"
        "create table customers(id integer primary key, name text);",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    TSQLiteDBConnectProperties connection;
    connection.SetServer(path);
    connection.Connect(QString());

    const int keystrokes = argc > 1 ? std::max(3, atoi(argv[1])) : 25;
    const char* const word = "abcdefghijklmnopqrstuvwxyz";
    // "long" as the second argument measures the long lines only.
    const bool longLinesOnly = argc > 2 && QByteArray(argv[2]) == "long";
    for (bool rows : { false, true }) {
        for (bool middle : { false, true }) {
            auto shortLine = PastedLine(LongLine(100, rows), middle);
            double pasted = 0;
            auto longLine = PastedLine(LongLine(2 * 1000 * 1000, rows), middle, &pasted);
            std::vector<double> shortMs, longMs;
            for (int k = 0; k < keystrokes; ++k) {
                const char key = word[k % 26];
                shortMs.push_back(TimeKey(*shortLine, key));
                longMs.push_back(TimeKey(*longLine, key));
            }
            const double s = Median(shortMs), l = Median(longMs);
            std::printf("editor one line of %s, %s: 2 MB %.3f ms, 100 characters %.3f ms per keystroke "
                        "(2 MB pasted in %.0f ms); keystroke time ratio 2 MB/100 characters %.2f\n",
                rows ? "rows" : "Z's", middle ? "typed in its middle" : "typed where the paste ends", l, s,
                pasted, l / s);
            std::fflush(stdout);
        }
    }
    {
        TSQLHistoryFrame shortRun, longRun;
        for (TSQLHistoryFrame* h : { &shortRun, &longRun }) {
            h->resize(600, 80);
            h->show();
        }
        shortRun.Add(LongLine(100, false));
        longRun.Add(LongLine(2 * 1000 * 1000, false));
        QApplication::processEvents();
        auto repaint = [](TSQLHistoryFrame& History) {
            QElapsedTimer timer;
            timer.start();
            History.View->viewport()->repaint();
            return double(timer.nsecsElapsed()) / 1e6;
        };
        std::vector<double> shortMs, longMs;
        for (int k = 0; k < keystrokes; ++k) {
            shortMs.push_back(repaint(shortRun));
            longMs.push_back(repaint(longRun));
        }
        const double s = Median(shortMs), l = Median(longMs);
        std::printf(
            "history list with a statement run from one line: 2 MB %.3f ms, 100 characters %.3f ms per "
            "repaint; repaint time ratio 2 MB/100 characters %.2f\n",
            l, s, l / s);
        std::fflush(stdout);
    }
    if (longLinesOnly)
        return 0;
    {
        // A run of comment lines, as a commented-out script or a dump's header, set into the editor as a
        // page sets its text: every line's fold level depends on the run, and must not cost the run again.
        auto setCommentLines = [](int Lines) {
            QString text;
            for (int i = 0; i < Lines; ++i)
                text += QStringLiteral("-- line %1 of the notes\n").arg(i);
            TSQLEditorFrame frame;
            frame.resize(640, 420);
            frame.show();
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            frame.SetSQL(text);
            QApplication::processEvents();
            QApplication::processEvents();
            return double(timer.nsecsElapsed()) / 1e6;
        };
        std::vector<double> shortMs, longMs;
        for (int k = 0; k < 5; ++k) {
            shortMs.push_back(setCommentLines(10000));
            longMs.push_back(setCommentLines(100000));
        }
        const double s = Median(shortMs), l = Median(longMs);
        std::printf(
            "editor text of comment lines set: 100,000 lines %.1f ms, 10,000 lines %.1f ms; time ratio "
            "per line 100,000/10,000 %.2f\n",
            l, s, (l / 100000) / (s / 10000));
        std::fflush(stdout);
    }
    for (int megabytes : { 1, 4 }) {
        const QString text = Script(megabytes * 1024 * 1024);
        for (bool marks : { false, true }) {
            TEditorUnderTest ours = MakeEditor(marks, false, &connection, text);
            TEditorUnderTest builtin = MakeEditor(marks, true, &connection, text);
            std::vector<double> oursMs, builtinMs;
            for (int k = 0; k < keystrokes; ++k) {
                const char key = word[k % 26];
                oursMs.push_back(TimeKeystroke(ours, key));
                builtinMs.push_back(TimeKeystroke(builtin, key));
            }
            const double o = Median(oursMs), b = Median(builtinMs);
            std::printf("editor %d MB, %s: ours %.3f ms, builtin %.3f ms per keystroke; "
                        "keystroke time ratio ours/builtin %.2f\n",
                megabytes, marks ? "trigger page (marks on)" : "SQL editor page", o, b, o / b);
            std::fflush(stdout);
        }
    }
    return 0;
}
