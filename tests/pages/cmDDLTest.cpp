// The DDL pages: the statement that created the object, read-only, and what a page of the wrong kind
// or a failing connection shows.
#include "ObjectPageFixture.h"
#include "pages/frSQLEditor.h"
#include "pages/frTableDDL.h"
#include "pages/frViewDDL.h"
#include <QApplication>
#include <QKeyEvent>
#include <Qsci/qsciscintilla.h>

using namespace ObjectPageFixture;

namespace {

// What the database stores for an object, read straight from the file.
QString StoredSQL(const QString& path, const QString& name)
{
    // A separate sqlite3 handle on the database file reads sqlite_master without going through the
    // application's connection.
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select sql from sqlite_master where name = ?1", -1, &stmt, nullptr);
    const QByteArray utf8 = name.toUtf8();
    // Binding the name as a parameter means a name such as we"ird needs no quoting.
    // SQLITE_TRANSIENT makes SQLite copy the bytes.
    sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    QString sql;
    // If no object has that name, no row comes back and the result is an empty string.
    if (sqlite3_step(stmt) == SQLITE_ROW)
        sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return sql;
}

void TypeText(QWidget* widget, const QString& text)
{
    for (QChar ch : text) {
        // Each character goes as a single KeyPress with key code 0 and the character as its text,
        // delivered synchronously. No release event is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
    }
}

class DDLPages : public TObjectPageTest { };

TEST_F(DDLPages, ShowTheStoredStatement)
{
    struct TCase {
        const char* Name;
        bool View;
        const char* Prefix;
    };
    // The prefixes keep the stored quoting: we"ird appears as "we""ird" inside the statement text.
    const TCase cases[] = {
        { "type", false, "CREATE TABLE \"type\"" },
        { "my table", false, "CREATE TABLE \"my table\"" },
        { "we\"ird", false, "CREATE TABLE \"we\"\"ird\"" },
        { "big view", true, "CREATE VIEW \"big view\"" },
    };
    // The same keys do type into an editor that is not read-only.
    TSQLEditorFrame editable;
    TypeText(editable.Editor, QStringLiteral("xyz"));
    // This control shows that TypeText really types. Unchanged text on the DDL pages is then due
    // to read-only, not to ignored events.
    EXPECT_EQ(editable.SQL(), QStringLiteral("xyz"));
    CreateModule();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromUtf8(c.Name);
        TActionFrame* object = OpenObject(name, c.View);
        // A view opens a TViewDDLFrame and a table a TTableDDLFrame. Both are compared through
        // their common DDL base.
        TCommonDDLFrame* page = c.View
            ? static_cast<TCommonDDLFrame*>(Page<TViewDDLFrame>(object, QStringLiteral("DDL")))
            : Page<TTableDDLFrame>(object, QStringLiteral("DDL"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->MetaKind(), c.View ? dbmView : dbmTable);
        // The editor must hold the statement exactly as the file stores it, compared character for
        // character.
        EXPECT_EQ(page->Editor->SQL(), StoredSQL(DatabasePath, name));
        EXPECT_TRUE(page->Editor->SQL().startsWith(QString::fromUtf8(c.Prefix)));
        EXPECT_EQ(page->Editor->Properties(), page->Properties());
        // Typing changes nothing.
        EXPECT_TRUE(page->Editor->Editor->isReadOnly());
        const QString before = page->Editor->SQL();
        // With the cursor at the very start, any accepted key would show up at the front of the
        // text.
        page->Editor->Editor->setCursorPosition(0, 0);
        TypeText(page->Editor->Editor, QStringLiteral("xyz"));
        EXPECT_EQ(page->Editor->SQL(), before);
    }
    // Tab 0 is the first object opened in the loop, the "type" table.
    TActionFrame* first = static_cast<TActionFrame*>(Tabs->widget(0));
    SaveScreenshot(Page<TTableDDLFrame>(first, QStringLiteral("DDL")), QStringLiteral("ddl-table"));
}

TEST_F(DDLPages, WrongKindShowsWhatTheConnectionGives)
{
    CreateModule();
    TActionFrame* object = OpenObject(QStringLiteral("type"));
    auto* table = Page<TTableDDLFrame>(object, QStringLiteral("DDL"));
    ASSERT_NE(table, nullptr);
    // A view page for a table: the connection has no view of that name.
    auto* view = new TViewDDLFrame();
    auto* item = new TActionFrame::TPageItem();
    object->TopTabs()->addTab(item, QStringLiteral("view DDL"));
    view->setParent(item);
    view->Init();
    view->DoRefresh();
    EXPECT_EQ(view->Editor->SQL(), QString());
}

TEST_F(DDLPages, FailureLeavesTheEditorAsItWas)
{
    CreateModule();
    TActionFrame* object = OpenObject(QStringLiteral("type"));
    auto* page = Page<TTableDDLFrame>(object, QStringLiteral("DDL"));
    ASSERT_NE(page, nullptr);
    const QString shown = page->Editor->SQL();
    // The connection is swapped only after the first load, so the editor already holds real SQL.
    // The failed refresh throws and must not clear it.
    object->SetProperties(std::make_shared<TFailingConnect>());
    EXPECT_THROW(page->DoRefresh(), Exception);
    EXPECT_EQ(page->Editor->SQL(), shown);
}

} // namespace
