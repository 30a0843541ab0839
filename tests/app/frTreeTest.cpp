// The explorer tree over the shipped scheme and fixture databases: levels built on expansion, the
// password question of encrypted files, the commands of the server menu and toolbar, and what the tree
// tells the rest of the program through the bus.
#include "app/frTree.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/vtSpTBX.h"
#include "Common/xml/xXML.h"
#include "CoreFixture.h"
#include "FileSizeLimit.h"
#include "TreePaint.h"
#include "db/DBConnectProp.h"
#include "db/SQLiteConnectProp.h"
#include "project/DataView.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <functional>

using namespace CoreFixture;

namespace {

// Returns the column-0 text of each row under parent, in row order; with the default parent these
// are the top-level server nodes. A parent without rows gives an empty list, so comparing whole
// lists checks both which nodes exist and their order.
QStringList Captions(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex())
{
    QStringList result;
    for (int row = 0; row < model->rowCount(parent); ++row)
        result << model->index(row, 0, parent).data().toString();
    return result;
}

// Returns the first row under parent whose column-0 text equals caption, so with duplicate
// captions the topmost one wins; an invalid index comes back when nothing matches or parent has no
// rows.
QModelIndex Child(const QAbstractItemModel* model, const QModelIndex& parent, const QString& caption)
{
    for (int row = 0; row < model->rowCount(parent); ++row)
        if (model->index(row, 0, parent).data().toString() == caption)
            return model->index(row, 0, parent);
    return QModelIndex();
}

// mkpath also succeeds when the folder already exists, so every screenshot can call it. The result
// of save is not checked, so a screenshot that cannot be written does not fail the test.
void Screenshot(QWidget* widget, const char* name)
{
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/") + QLatin1String(name) + QStringLiteral(".png"));
}

// Each test gets a scripted prompt for its questions, a fresh sandbox database built from
// explorer.sql, a project module made from the sandbox setup, and a bus log. The frame is made
// only by MakeFrame, so a test chooses whether servers exist before the tree is built or are added
// while it shows.
class ExplorerTree : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each test.
    static void SetUpTestSuite() { RegisterAll(); }
    void SetUp() override
    {
        // The prompt is made before the scope that is given it. Answers pushed later with Push are
        // used in order by the questions the tree asks, and Calls records each question with its
        // caption, message, buttons and type.
        Prompt = std::make_shared<TScriptedPrompt>();
        Scope = std::make_unique<TPromptScope>(Prompt);
        // The tests below expect explorer.sql to give this file two tables (customers, orders) and
        // one view.
        DbPath = Box.Path(QStringLiteral("shop.db"));
        MakeDatabase(DbPath, QStringLiteral("explorer.sql"));
        Module = CreateProjectData<TSQLiteProjectData>(Box.Setup());
        // Only these four subjects are recorded, in publishing order, in Subjects with matching
        // Payloads. Other subjects, such as the "servers.change" that AddServer publishes, leave
        // the log untouched, so tests can compare exact lists and counts.
        Log.Listen(ProjectBus,
            { QStringLiteral("request.frame"), QStringLiteral("request.sql.editor"),
                QStringLiteral("server.connect"), QStringLiteral("server.disconnect") });
    }
    // Servers added before this call show at once in the new tree. The fixed size gives
    // screenshots and paint measurements the same width each run, and show() is needed for
    // painting, focus and tooltips.
    void MakeFrame()
    {
        Frame = std::make_unique<TTreeFrame>();
        Frame->resize(320, 360);
        Frame->show();
    }
    // The shipped encrypted fixture is copied into the sandbox, so the tests open and change only
    // the copy. EXPECT rather than ASSERT lets the helper still return the path when the copy
    // fails.
    QString AddGolden()
    {
        const QString path = Box.Path(QStringLiteral("golden.db"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(QS_TEST_DATA "/codec/golden.db"), path));
        Module->AddServer(path);
        return path;
    }
    TTreeModel* Model() const { return Frame->Model(); }
    // Top-level node of the row-th server, in list order.
    QModelIndex Root(int row = 0) const { return Model()->index(row, 0); }
    // Reached through the server item that the frame finds for the node. Tests compare these
    // shared pointers to tell whether a reload kept a server's connection or made a new one.
    std::shared_ptr<TDBConnectProperties> Connection(int row = 0) const
    {
        return Frame->GetNodeServer(Root(row))->GetConnect();
    }
    // Collects the Value that each input question was asked with and skips message boxes. The
    // encrypted-file test uses it to see what the field held when each question opened.
    QStringList InputCalls() const
    {
        QStringList result;
        for (const auto& call : Prompt->Calls())
            if (call.Input)
                result << call.Value;
        return result;
    }

    std::shared_ptr<TScriptedPrompt> Prompt;
    std::unique_ptr<TPromptScope> Scope;
    TSandbox Box;
    TBusLog Log;
    QString DbPath;
    std::unique_ptr<TSQLiteProjectData> Module;
    // Members are destroyed in reverse order, so the frame goes first, then the module.
    std::unique_ptr<TTreeFrame> Frame; // destroyed before the module and its bus
};

TEST_F(ExplorerTree, EmptyListShowsThePictureUntilADatabaseIsAdded)
{
    MakeFrame();
    // With no server, the frame reports itself empty, hides the tree and shows the picture; every
    // server button it checks is disabled.
    EXPECT_TRUE(Frame->IsEmpty());
    EXPECT_TRUE(Frame->Tree->isHidden());
    ASSERT_NE(Frame->EmptyImage(), nullptr);
    EXPECT_FALSE(Frame->bnServerRemove->isEnabled());
    EXPECT_FALSE(Frame->bnServerInfo->isEnabled());
    EXPECT_FALSE(Frame->bnServerConnect->isEnabled());
    Screenshot(Frame.get(), "tree_empty");

    Module->AddServer(DbPath); // publishes "servers.change"
    EXPECT_FALSE(Frame->IsEmpty());
    EXPECT_FALSE(Frame->Tree->isHidden());
    EXPECT_EQ(Frame->EmptyImage(), nullptr);
    EXPECT_TRUE(Frame->bnServerRemove->isEnabled());
    EXPECT_TRUE(Frame->bnServerConnect->isEnabled());
    // A server node's caption is its file path.
    EXPECT_EQ(Captions(Model()), QStringList { DbPath });
    EXPECT_EQ(Frame->Tree->currentIndex(), Root()) << "the first database is focused";
    // hasChildren is true while rowCount is still 0: the node offers an expand button before any
    // level is built. No connection is opened and nothing is published until it is expanded.
    EXPECT_TRUE(Model()->hasChildren(Root())) << "an expand button before anything is built";
    EXPECT_FALSE(Connection()->Connected()) << "loading connects nothing";
    EXPECT_TRUE(Log.Subjects.isEmpty());
}

TEST_F(ExplorerTree, ExpandingBuildsLevelsAndDoubleClickAsksForTheObjectPage)
{
    Module->AddServer(DbPath);
    MakeFrame();
    const QModelIndex server = Root();
    // A closed server node is bold and black.
    EXPECT_EQ(server.data(Qt::FontRole).value<QFont>().bold(), true);
    EXPECT_EQ(server.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));

    // The first expansion opens the connection and publishes "server.connect" with that connection
    // as payload. Folder captions carry their counts, for example "Tables (2)" for the two tables
    // of explorer.sql.
    Frame->Tree->expand(server);
    EXPECT_EQ(Captions(Model(), server), (QStringList { "Tables (2)", "Views (1)" }));
    EXPECT_EQ(Log.Subjects, QStringList { "server.connect" });
    EXPECT_EQ(VariantToObject<TDBConnectProperties>(Log.Payloads.at(0)), Connection().get());
    EXPECT_EQ(server.data(Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0))
        << "dark red while connected";
    const QModelIndex tables = Child(Model(), server, "Tables (2)");
    // Folders are navy and bold and take their picture from the tree's image list.
    EXPECT_EQ(tables.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    EXPECT_TRUE(tables.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(tables.data(Qt::DecorationRole).isNull()) << "the folder image of the tree's list";

    Frame->Tree->expand(tables);
    // The second level lists table names; the third gives each column as "name: type", with
    // "primary key" added where the schema says so.
    EXPECT_EQ(Captions(Model(), tables), (QStringList { "customers", "orders" }));
    const QModelIndex customers = Child(Model(), tables, "customers");
    EXPECT_FALSE(customers.data(Qt::FontRole).isValid()) << "other nodes keep the tree's font";
    Frame->Tree->expand(customers);
    EXPECT_EQ(Captions(Model(), customers),
        (QStringList { "id: INTEGER primary key", "name: varchar(40)", "born: date" }));
    Frame->Tree->expand(Child(Model(), tables, "orders"));
    // For orders, an "Indexes (1)" folder comes after its columns.
    EXPECT_EQ(Captions(Model(), Child(Model(), tables, "orders")).last(), QStringLiteral("Indexes (1)"));

    // Expanding again builds nothing new.
    Frame->Tree->collapse(server);
    Frame->Tree->expand(server);
    // After collapse and expand the row count stays 2 and no second "server.connect" is published:
    // the built levels are kept.
    EXPECT_EQ(Model()->rowCount(server), 2);
    EXPECT_EQ(Log.Subjects.size(), 1);

    // A real double click also moves the focus, so the node is made current before the signal is
    // emitted by hand.
    Frame->Tree->setCurrentIndex(customers);
    emit Frame->Tree->doubleClicked(customers);
    ASSERT_EQ(Log.Subjects.size(), 2);
    EXPECT_EQ(Log.Subjects.last(), QStringLiteral("request.frame"));
    // The payload is three values: the frame name "ObjectAction", the data item behind the node
    // (the same object its view item holds), and the scheme node whose "action" value is "table".
    const QVariantList payload = Log.Payloads.last().toList();
    ASSERT_EQ(payload.size(), 3);
    EXPECT_EQ(payload.at(0).toString(), QStringLiteral("ObjectAction"));
    const IDataItemPtr item = payload.at(1).value<IDataItemPtr>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Caption(), QStringLiteral("customers"));
    EXPECT_EQ(item, static_cast<TDefaultViewItem*>(Model()->ViewItem(customers))->Data());
    TxmlNode* scheme = VariantToObject<TxmlNode>(payload.at(2));
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->GetValues("action"), QStringLiteral("table"));

    // A folder, or a level without an action, asks for nothing.
    for (const QModelIndex& node : { tables, Model()->index(0, 0, customers), server }) {
        Frame->Tree->setCurrentIndex(node);
        emit Frame->Tree->doubleClicked(node);
    }
    // None of the three double clicks published anything, so the count is still 2.
    EXPECT_EQ(Log.Subjects.size(), 2);
    Frame->Tree->setCurrentIndex(customers);
    Screenshot(Frame.get(), "tree_expanded");
}

TEST_F(ExplorerTree, FocusedNodeIsMarkedByItsCaptionOnly)
{
    Module->AddServer(DbPath);
    MakeFrame();
    // As the main window restyles its trees.
    SkinVirtualTrees(Frame.get());
    const QModelIndex server = Root();
    Frame->Tree->expand(server);
    const QModelIndex tables = Child(Model(), server, "Tables (2)");
    Frame->Tree->expand(tables);
    // A server (at the left edge), a folder and a table below it: an indent of one and two levels.
    for (const QModelIndex& node : { server, tables, Child(Model(), tables, "customers") }) {
        SCOPED_TRACE(node.data().toString().toStdString());
        Frame->Tree->setCurrentIndex(node);
        // PaintAround renders the node and reports what was drawn in and around its cell; a
        // negative BoxLeft is read as no box.
        const TNodePaint paint = PaintAround(Frame->Tree, node);
        EXPECT_FALSE(paint.IndentColoured) << "nothing is painted left of the node";
        ASSERT_GE(paint.BoxLeft, 0) << "the focused node has the skin's box";
        EXPECT_GE(paint.BoxLeft, paint.Cell.left() + paint.PictureWidth) << "the picture stays outside";
        // The caption in the node's own font, with a few pixels of margin either side.
        const int caption = QFontMetrics(
            node.data(Qt::FontRole).isValid() ? node.data(Qt::FontRole).value<QFont>() : Frame->Tree->font())
                                .horizontalAdvance(node.data().toString());
        // The width counts both edges (right - left + 1) and may exceed the caption by at most 12
        // pixels. For a caption 60 pixels wide, the box may be at most 72 wide.
        EXPECT_LE(paint.BoxRight - paint.BoxLeft + 1, caption + 12) << "the box ends with the caption";
        // The box must also end more than 20 pixels before the cell's right edge, so it cannot run
        // across the whole row.
        EXPECT_LT(paint.BoxRight, paint.Cell.right() - 20);
    }
    Screenshot(Frame.get(), "tree_focused_node");
}

TEST_F(ExplorerTree, EncryptedFileAsksForThePasswordUntilItOpens)
{
    const QString golden = AddGolden();
    MakeFrame();
    // The first answer is wrong, so the frame asks again; the second answer opens the file.
    Prompt->Push(mrOk, QStringLiteral("wrong"));
    Prompt->Push(mrOk, QStringLiteral("secret"));
    Frame->Tree->expand(Root());

    // Exactly two questions: one for the wrong password and one for the right one, and none after
    // the file opens.
    ASSERT_EQ(Prompt->Calls().size(), 2);
    for (const auto& call : Prompt->Calls()) {
        EXPECT_TRUE(call.Input);
        EXPECT_TRUE(call.Password) << "what is typed is masked";
        EXPECT_EQ(call.Caption, QStringLiteral("Database is encrypted"));
        EXPECT_EQ(call.Msg, QStringLiteral("Password:"));
    }
    EXPECT_EQ(InputCalls(), (QStringList { QString(), QStringLiteral("wrong") }))
        << "the typed text stays for the next question";
    // The connection is open and the golden file shows a single tables folder.
    EXPECT_TRUE(Connection()->Connected());
    EXPECT_EQ(Captions(Model(), Root()), QStringList { "Tables (1)" });

    // A reload forgets the password: the next expansion asks again.
    Prompt->ClearCalls();
    // Adding a second server reloads the tree; the golden file stays first, so Root() is again its
    // node.
    Module->AddServer(DbPath);
    EXPECT_EQ(Captions(Model()).size(), 2);
    Prompt->Push(mrOk, QStringLiteral("secret"));
    Frame->Tree->expand(Root());
    // One question: the password given before the reload was not kept.
    EXPECT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Captions(Model(), Root()), QStringList { "Tables (1)" });

    // A password stored in the server list opens the file without a question.
    TSQLiteDBConnectProperties stored;
    stored.SetServer(golden);
    stored.SetPassword(QStringLiteral("secret"));
    // Writes the stored properties into the first entry of the in-memory list, which is the golden
    // file's. The next AddServer saves the list and reloads the tree, so the new server item reads
    // the password.
    stored.Save(Module->Servers()->Find("servers")->GetNodes(0));
    Module->AddServer(Box.Path(QStringLiteral("third.db"))); // reloads the tree
    Prompt->ClearCalls();
    Frame->Tree->expand(Root());
    // The stored password opened the file without a question.
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    EXPECT_EQ(Captions(Model(), Root()), QStringList { "Tables (1)" });
}

TEST_F(ExplorerTree, CancelLeavesTheLevelOutAndTheNextLevelAsksAgain)
{
    AddGolden();
    MakeFrame();
    // Two cancels, because the tables level and the views level each ask on their own.
    Prompt->Push(mrCancel);
    Prompt->Push(mrCancel);
    Frame->Tree->expand(Root());
    EXPECT_EQ(Prompt->Calls().size(), 2) << "once for the tables, once for the views";
    EXPECT_EQ(Model()->rowCount(Root()), 0);
    // Unlike after a disconnect (see the next test), the node loses its expand button once both
    // levels were cancelled.
    EXPECT_FALSE(Model()->hasChildren(Root()));
    EXPECT_FALSE(Connection()->Connected());
    // "server.connect" is published once for each level that tried, even though the connection
    // stayed closed.
    EXPECT_EQ(Log.Subjects, (QStringList { "server.connect", "server.connect" }));

    // Connect tries again; the table level's question is answered this time.
    Prompt->ClearCalls();
    Prompt->Push(mrOk, QStringLiteral("secret"));
    // Connect on a closed server opens it and expands the node. One answer is enough: no question
    // follows once the file is open.
    Frame->bnServerConnectClick();
    EXPECT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Captions(Model(), Root()), QStringList { "Tables (1)" });
    EXPECT_TRUE(Frame->Tree->isExpanded(Root()));
}

// A question runs an event loop, in which the tree may be reloaded under the node being expanded.
class TReloadingPrompt : public IPrompt {
public:
    // Called inside InputQuery before the answer is given, to stand for work that runs while the
    // question waits.
    std::function<void()> OnInput;
    int Inputs = 0;
    // Every message box is answered OK.
    int MessageDlg(const QString&, TMsgDlgButtons, TMsgDlgType, const QStringList&) override { return mrOk; }
    // Every question is answered "secret" and accepted, so only a reload in OnInput can stop the
    // file from opening.
    bool InputQuery(const QString&, const QString&, QString& Value, bool) override
    {
        ++Inputs;
        if (OnInput)
            OnInput();
        Value = QStringLiteral("secret");
        return true;
    }
};

TEST_F(ExplorerTree, ReloadDuringThePasswordQuestionAbandonsTheExpansion)
{
    const QString golden = AddGolden();
    MakeFrame();
    auto prompt = std::make_shared<TReloadingPrompt>();
    // From here on, questions go to the reloading prompt instead of the fixture's scripted one.
    TPromptScope scope(prompt);
    // The first question adds a server, which reloads the tree and replaces the golden node being
    // expanded.
    prompt->OnInput = [&] { Module->AddServer(DbPath); };
    Frame->Tree->expand(Root());
    // Asked only once: after the reload the expansion stops instead of asking again for the next
    // level.
    EXPECT_EQ(prompt->Inputs, 1);
    EXPECT_EQ(Captions(Model()), (QStringList { golden, DbPath }));
    EXPECT_FALSE(Model()->HasChildNodes(Root()));
    EXPECT_FALSE(Connection()->Connected()) << "the new server item was never asked to connect";

    // Without a reload the same answer opens the file.
    prompt->OnInput = nullptr;
    Frame->Tree->expand(Root());
    EXPECT_EQ(Captions(Model(), Root()), QStringList { "Tables (1)" });
}

TEST_F(ExplorerTree, DisconnectDropsTheLevelsAndExpandingConnectsAgain)
{
    Module->AddServer(DbPath);
    MakeFrame();
    Frame->Tree->expand(Root());
    const QModelIndex tables = Model()->index(0, 0, Root());
    Frame->Tree->expand(tables);
    // The focus is put on a table node, two levels below its server.
    Frame->Tree->setCurrentIndex(Model()->index(0, 0, tables));
    std::shared_ptr<TDBConnectProperties> connect = Connection();
    ASSERT_TRUE(connect->Connected());

    // The Connect button on a table node acts on its server.
    Frame->bnServerConnectClick();
    EXPECT_FALSE(connect->Connected());
    // The levels are dropped, the node keeps its expand button and goes back to black, and
    // "server.disconnect" carries the same connection that was opened.
    EXPECT_EQ(Model()->rowCount(Root()), 0);
    EXPECT_TRUE(Model()->hasChildren(Root())) << "the node keeps its expand button";
    EXPECT_EQ(Root().data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(Log.Subjects, (QStringList { "server.connect", "server.disconnect" }));
    EXPECT_EQ(VariantToObject<TDBConnectProperties>(Log.Payloads.at(1)), connect.get());
    EXPECT_TRUE(Frame->bnServerConnect->isEnabled()) << "the focus moved up to the server";

    // Expanding again reopens the same connection object and rebuilds both folders.
    Frame->Tree->expand(Root());
    EXPECT_TRUE(connect->Connected());
    EXPECT_EQ(Model()->rowCount(Root()), 2);
    EXPECT_EQ(Log.Subjects.last(), QStringLiteral("server.connect"));

    // The popup's Disconnect acts on the popup node even when another node has the focus.
    Module->AddServer(Box.Path(QStringLiteral("other.db")));
    Frame->Tree->expand(Root());
    ASSERT_TRUE(Connection(0)->Connected());
    Frame->Tree->setCurrentIndex(Root(1));
    // PopupMenuFor chooses the menu for a node and records that node for the menu's commands; the
    // disconnect below acts on Root(0) while the focus is on Root(1).
    ASSERT_EQ(Frame->PopupMenuFor(Root(0)), Frame->pmServer);
    Frame->miDisconnect->trigger();
    EXPECT_FALSE(Connection(0)->Connected());
}

TEST_F(ExplorerTree, ServerMenuAndSQLEditorRequests)
{
    Module->AddServer(DbPath);
    MakeFrame();
    Frame->Tree->expand(Root());
    const QModelIndex tables = Model()->index(0, 0, Root());
    Frame->Tree->expand(tables);
    const QModelIndex table = Model()->index(0, 0, tables);
    // Only server nodes have a menu: a table or a folder gets none.
    EXPECT_EQ(Frame->PopupMenuFor(table), nullptr) << "no menu on table nodes";
    EXPECT_EQ(Frame->PopupMenuFor(tables), nullptr);

    // Before any PopupMenuFor call there is no popup node, so the command publishes nothing and
    // the count stays at the single "server.connect".
    Frame->miSQLEditorClick(); // no popup node yet
    EXPECT_EQ(Log.Subjects.size(), 1);
    ASSERT_EQ(Frame->PopupMenuFor(Root()), Frame->pmServer);
    Frame->miSQLEditor->trigger();
    EXPECT_EQ(Log.Subjects.last(), QStringLiteral("request.sql.editor"));
    // The popup's SQL Editor publishes "request.sql.editor" with the server's connection as
    // payload.
    EXPECT_EQ(VariantToObject<TDBConnectProperties>(Log.Payloads.last()), Connection().get());

    // From a table node, the SQL editor of its server.
    Frame->Tree->setCurrentIndex(table);
    // CurrentServer climbs from the focused table node to its server.
    EXPECT_EQ(Frame->CurrentServer(), Frame->GetNodeServer(Root()));
    // RunSQLEditor publishes "request.frame" instead: the frame name "SQLEditor", the server
    // node's data item and the scheme's server node.
    Frame->RunSQLEditor();
    EXPECT_EQ(Log.Subjects.last(), QStringLiteral("request.frame"));
    const QVariantList payload = Log.Payloads.last().toList();
    ASSERT_EQ(payload.size(), 3);
    EXPECT_EQ(payload.at(0).toString(), QStringLiteral("SQLEditor"));
    EXPECT_EQ(payload.at(1).value<IDataItemPtr>(),
        static_cast<TDefaultViewItem*>(Model()->ViewItem(Root()))->Data());
    EXPECT_EQ(VariantToObject<TxmlNode>(payload.at(2)), Scheme::ServerNode(Module->XML()));

    const QStringList popup
        = { Frame->miSQLEditor->text(), Frame->miDisconnect->text(), Frame->miRemove->text() };
    // The shortcut is shown after a tab in the text, but the action itself carries no shortcut.
    EXPECT_EQ(popup, (QStringList { "SQL Editor\tF4", "Disconnect", "Remove\tCtrl+Del" }));
    EXPECT_TRUE(Frame->miSQLEditor->shortcut().isEmpty()) << "the main window owns the key";
}

TEST_F(ExplorerTree, RemoveAsksFromTheToolbarButNotFromThePopup)
{
    const QString other = Box.Path(QStringLiteral("other.db"));
    Module->AddServer(DbPath);
    Module->AddServer(other);
    MakeFrame();
    const QString serversFile = Module->DataPath() + QStringLiteral("servers.xml");

    Frame->Tree->setCurrentIndex(Root(1));
    // The toolbar asks first; Cancel keeps the list as it was.
    Prompt->Push(mrCancel);
    Frame->bnServerRemove->trigger();
    ASSERT_EQ(Prompt->Calls().size(), 1);
    // The question is "Remove server <path>?" with OK and Cancel, as a confirmation.
    EXPECT_EQ(Prompt->Calls().at(0).Msg, QStringLiteral("Remove server ") + other + QLatin1Char('?'));
    EXPECT_EQ(Prompt->Calls().at(0).Buttons, TMsgDlgButtons(mbOK | mbCancel));
    EXPECT_EQ(Prompt->Calls().at(0).DlgType, mtConfirmation);
    EXPECT_EQ(Captions(Model()), (QStringList { DbPath, other }));

    Prompt->Push(mrOk);
    // With OK, the server leaves the tree and servers.xml is written without it, while the other
    // entry stays.
    Frame->bnServerRemove->trigger();
    EXPECT_EQ(Captions(Model()), QStringList { DbPath });
    EXPECT_FALSE(ReadFile(serversFile).contains(other.toUtf8()));
    EXPECT_TRUE(ReadFile(serversFile).contains(DbPath.toUtf8()));

    Prompt->ClearCalls();
    Frame->miRemoveClick(); // no popup node: nothing
    EXPECT_EQ(Captions(Model()), QStringList { DbPath });
    ASSERT_EQ(Frame->PopupMenuFor(Root()), Frame->pmServer);
    // The popup removes the last server without a question, so the frame turns empty, shows the
    // picture again and the file no longer holds the path.
    Frame->miRemove->trigger();
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    EXPECT_TRUE(Frame->IsEmpty());
    EXPECT_NE(Frame->EmptyImage(), nullptr);
    EXPECT_FALSE(ReadFile(serversFile).contains(DbPath.toUtf8()));
}

TEST_F(ExplorerTree, RemoveThatCannotSaveKeepsTheListAndTheTree)
{
    Module->AddServer(DbPath);
    Module->AddServer(Box.Path(QStringLiteral("other.db")));
    MakeFrame();
    // A folder in the way of the file makes the save fail.
    const QString serversFile = Module->DataPath() + QStringLiteral("servers.xml");
    // The file is removed and a folder is made under its name, so writing the list cannot succeed.
    ASSERT_TRUE(QFile::remove(serversFile));
    ASSERT_TRUE(QDir().mkpath(serversFile));
    ASSERT_EQ(Frame->PopupMenuFor(Root(0)), Frame->pmServer);
    Frame->miRemove->trigger(); // the guard shows the error
    // At least one message was shown, and the tree still has both servers.
    ASSERT_FALSE(Prompt->Calls().isEmpty());
    EXPECT_EQ(Captions(Model()).size(), 2);
    QStringList listed;
    // The in-memory list still holds both entries, in the order they were added.
    for (TxmlNode* server : *Module->Servers()->Find("servers"))
        listed << server->GetValues("server");
    EXPECT_EQ(listed, (QStringList { DbPath, Box.Path(QStringLiteral("other.db")) })) << "in its place";
}

// A full disk (here a file size limit, which fails writes as one does) while a database is removed: the
// user is told which file could not be saved and why; list, file and tree stay as they were, and the
// next remove saves the list as the tree shows it.
TEST_F(ExplorerTree, RemoveOnAFullDiskSaysSoAndKeepsListFileAndTree)
{
    const QString serversFile = Box.DataFolder() + QStringLiteral("servers.xml");
    // A list of 3 servers keeps the file under 4096 bytes and one of 80 goes over, as the check
    // below confirms.
    for (const int count : { 3, 80 }) {
        SCOPED_TRACE(count);
        // The frame is destroyed before the module it shows, then the settings folder is wiped so
        // each round starts from an empty list.
        Frame.reset();
        Module.reset();
        QDir(Box.DataFolder()).removeRecursively();
        Module = CreateProjectData<TSQLiteProjectData>(Box.Setup());
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << Box.Path(QStringLiteral("ledger-%1.db").arg(i));
            Module->AddServer(paths.last());
        }
        MakeFrame();
        const QByteArray before = ReadFile(serversFile);
        EXPECT_EQ(before.size() > 4096, count > 3) << "lists smaller and larger than a write buffer";
        QByteArray after = before;
        // The expected file after removing paths[1] is made by deleting its line, written with
        // four spaces of indent and CRLF. The ASSERT that follows shows the line was found.
        after.replace("    <server class=\"SQLite\" server=\"" + paths[1].toUtf8() + "\" />\r\n", "");
        ASSERT_LT(after.size(), before.size());
        Prompt->ClearCalls();
        {
            // The limit is one byte below the size of the correct smaller file, so even that write
            // cannot finish. It is lifted when the block ends.
            const FileSizeLimit limit(rlim_t(after.size() - 1));
            ASSERT_EQ(Frame->PopupMenuFor(Root(1)), Frame->pmServer);
            Frame->miRemove->trigger();
        }
        // Exactly one error message, naming the database, the list file in quotes and the system's
        // text for a file too large.
        ASSERT_EQ(Prompt->Calls().size(), 1);
        const QString message = Prompt->Calls().at(0).Msg;
        EXPECT_EQ(Prompt->Calls().at(0).DlgType, mtError);
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("\"%1\" was not removed: the list of databases could not be saved.\n")
                .arg(paths[1])))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1Char('"') + serversFile + QLatin1Char('"')))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << message.toStdString();
        // The file on disk, the list serialised from memory and the tree are all unchanged.
        EXPECT_EQ(ReadFile(serversFile), before);
        EXPECT_EQ(Module->Servers()->SaveToBytes(), before);
        EXPECT_EQ(Captions(Model()), paths);

        ASSERT_EQ(Frame->PopupMenuFor(Root(1)), Frame->pmServer);
        // With the limit gone the same remove succeeds, and the file equals the expected bytes
        // exactly.
        Frame->miRemove->trigger();
        EXPECT_EQ(ReadFile(serversFile), after);
        paths.removeAt(1);
        EXPECT_EQ(Captions(Model()), paths);
    }
}

// Another window of the program on the same settings folder saved the list since this one read it: an
// add or a remove here takes those changes in, and the tree shows them. A server whose connection a page
// works on keeps it, also when the list was read anew.
TEST_F(ExplorerTree, AnotherWindowsChangesShowAfterAnAddOrRemove)
{
    const QString other = Box.Path(QStringLiteral("other.db"));
    MakeDatabase(other, QStringLiteral("explorer.sql"));
    Module->AddServer(DbPath);
    MakeFrame();
    Frame->Tree->expand(Root(0));
    // Holding this pointer stands for a page that works on the connection; ConnectionInUse tells
    // the frame which connection that is.
    std::shared_ptr<TDBConnectProperties> used = Connection(0); // as an open page holds it
    Frame->ConnectionInUse = [&](const TDBConnectProperties* c) { return c == used.get(); };

    // A second module on the same settings folder stands for the other window.
    auto window = CreateProjectData<TSQLiteProjectData>(Box.Setup());
    // This process's program is the first window.
    ProjectData = Module.get();
    FileProjectData = Module.get();
    ProjectBus = Module->Bus();
    const QString third = Box.Path(QStringLiteral("third.db"));
    const QString fourth = Box.Path(QStringLiteral("fourth.db"));
    window->AddServer(other);
    window->AddServer(third);
    // The other window's saves reach the tree only when this module next changes the list.
    EXPECT_EQ(Captions(Model()), QStringList { DbPath }) << "nothing read before a change here";

    Module->AddServer(fourth);
    // This module's add reads the file anew, so the other window's entries appear before fourth,
    // and the server in use keeps its open connection.
    EXPECT_EQ(Captions(Model()), (QStringList { DbPath, other, third, fourth }));
    EXPECT_EQ(Connection(0), used);
    EXPECT_TRUE(used->Connected());

    window->RemoveServer(third);
    ASSERT_EQ(Frame->PopupMenuFor(Root(1)), Frame->pmServer);
    // Root(1) is other.db. The remove also takes in the other window's removal of third, without
    // any question.
    Frame->miRemove->trigger();
    EXPECT_EQ(Captions(Model()), (QStringList { DbPath, fourth }));
    EXPECT_EQ(Connection(0), used);
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    window.reset();
    Frame.reset();
    Module = CreateProjectData<TSQLiteProjectData>(Box.Setup());
    MakeFrame();
    // A new module, reading only the file, shows the same list, so the file was saved as the tree
    // shows it.
    EXPECT_EQ(Captions(Model()), (QStringList { DbPath, fourth }));
}

// A list that a hand edit cut while the program ran is found so by the next change; the tree lists what
// could be read and then says where the file as it was is kept.
TEST_F(ExplorerTree, ListDamagedMeanwhileIsToldAfterTheReload)
{
    Module->AddServer(DbPath);
    MakeFrame();
    const QString serversFile = Box.DataFolder() + QStringLiteral("servers.xml");
    const QString other = Box.Path(QStringLiteral("other.db"));
    // Cutting the last five bytes leaves the XML unfinished.
    const QByteArray cut = ReadFile(serversFile).chopped(5);
    WriteFile(serversFile, cut);
    Module->AddServer(other);
    EXPECT_EQ(Captions(Model()), (QStringList { DbPath, other }));
    // The warning is queued, so it appears only after the event loop runs.
    EXPECT_TRUE(Prompt->Calls().isEmpty()) << "told once the tree is rebuilt";
    QApplication::processEvents();
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls().at(0).DlgType, mtWarning);
    EXPECT_EQ(Prompt->Calls().at(0).Msg,
        QStringLiteral("The list of databases \"%1\" was not complete; the program lists the databases it "
                       "could read from it. A copy of the file as it was is kept in \"%1.bak\".")
            .arg(serversFile));
    // The .bak copy holds exactly the cut bytes that were found.
    EXPECT_EQ(ReadFile(serversFile + QStringLiteral(".bak")), cut);
}

TEST_F(ExplorerTree, ReloadClosesConnectionsThatPagesStillHold)
{
    Module->AddServer(DbPath);
    MakeFrame();
    Frame->Tree->expand(Root());
    std::shared_ptr<TDBConnectProperties> page = Connection(); // as an open page holds it
    ASSERT_TRUE(page->Connected());

    // No ConnectionInUse is set here, so the reload closes the connection the page holds and
    // publishes "server.disconnect" with it.
    Module->AddServer(Box.Path(QStringLiteral("other.db")));
    EXPECT_FALSE(page->Connected());
    EXPECT_EQ(Log.Subjects.last(), QStringLiteral("server.disconnect"));
    EXPECT_EQ(VariantToObject<TDBConnectProperties>(Log.Payloads.last()), page.get());
    EXPECT_NE(Connection().get(), page.get()) << "a new server item with its own connection";
    // The new first node is collapsed and has the focus.
    EXPECT_FALSE(Model()->HasChildNodes(Root()));
    EXPECT_EQ(Frame->Tree->currentIndex(), Root());
    // Closed, not freed: a page that runs a statement on it opens the file again.
    EXPECT_EQ(page->OpenSQL(QStringLiteral("select count(*) from customers"))->AsInteger(0), 1);
}

TEST_F(ExplorerTree, FailingLevelShowsTheErrorAndKeepsEarlierLevels)
{
    // The file lies in a folder that does not exist, so opening it fails.
    Module->AddServer(Box.Path(QStringLiteral("missing/none.db")));
    MakeFrame();
    Frame->Tree->expand(Root());
    ASSERT_EQ(Prompt->Calls().size(), 1) << "the guard showed the error";
    // The message is an error, not a question; no level is added.
    EXPECT_FALSE(Prompt->Calls().at(0).Input);
    EXPECT_EQ(Model()->rowCount(Root()), 0);

    // A level whose class is not registered: the assertion, shown the same way.
    TxmlNode* serverLevel = Scheme::ServerNode(Module->XML());
    // A scheme level whose class has no registered producer is added below the server level.
    TxmlNode* bogus = serverLevel->Add("node");
    bogus->SetValues("class", QStringLiteral("nosuch"));
    Module->AddServer(DbPath);
    Prompt->ClearCalls();
    // The failing server is first, so the shop database is found by its caption.
    const QModelIndex shop = Child(Model(), QModelIndex(), DbPath);
    Frame->Tree->expand(shop);
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_TRUE(Prompt->Calls().at(0).Msg.contains(
        QStringLiteral("Can not find data producer for class \"nosuch\"")));
    // The levels before the bad one are still built.
    EXPECT_EQ(Captions(Model(), shop), (QStringList { "Tables (2)", "Views (1)" }));
    // The added level is taken out of the scheme again.
    serverLevel->Delete(bogus);
}

TEST_F(ExplorerTree, GeneratedColumnsAreListedInTheirPlaces)
{
    const QString path = Box.Path(QStringLiteral("generated.db"));
    // Column b is virtual with no declared type and c is stored with INT; the test expects both in
    // their declared places.
    ExecOnFile(path,
        "create table g(a integer, b as (a*2) virtual, c int as (a+1) stored, d text);"
        "insert into g(a, d) values(1, 'x');");
    Module->AddServer(path);
    MakeFrame();
    Frame->Tree->expand(Root());
    const QModelIndex tables = Child(Model(), Root(), "Tables (1)");
    Frame->Tree->expand(tables);
    const QModelIndex g = Child(Model(), tables, "g");
    Frame->Tree->expand(g);
    // A column without a declared type is shown with nothing after "name: ".
    EXPECT_EQ(Captions(Model(), g), (QStringList { "a: INTEGER", "b: ", "c: INT", "d: TEXT" }));
}

TEST_F(ExplorerTree, EntriesOfNoKnownClassAreSkippedToldOnceAndKeptInTheFile)
{
    // Stale, empty and missing classes beside a good entry, as a hand edit or an older program leaves them.
    const QString serversFile = Box.DataFolder() + QStringLiteral("servers.xml");
    const QByteArray stale = "<server class=\"Oracle\" server=\"/srv/old.db\" login=\"scott\" />";
    const QByteArray empty = "<server class=\"\" server=\"/srv/half.db\" />";
    const QByteArray none = "<server server=\"/srv/none.db\" />";
    Log.Subjects.clear();
    // The module is dropped before the file is written, so the new module reads it when it is
    // created.
    Module.reset();
    // The known entry stands second, between the stale one and the two without a class.
    WriteFile(serversFile,
        "<servers>" + stale + "<server class=\"SQLite\" server=\"" + DbPath.toUtf8() + "\" />" + empty + none
            + "</servers>");
    Module = CreateProjectData<TSQLiteProjectData>(Box.Setup());
    MakeFrame();
    EXPECT_EQ(Captions(Model()), QStringList { DbPath });
    // As with the damaged list, the warning waits for the event loop.
    EXPECT_TRUE(Prompt->Calls().isEmpty()) << "told once the tree is up";
    QApplication::processEvents();
    ASSERT_EQ(Prompt->Calls().size(), 1);
    const auto& call = Prompt->Calls().at(0);
    EXPECT_EQ(call.DlgType, mtWarning);
    // Each skipped entry is named with its class, or "no class" for an empty or missing class, in
    // file order.
    EXPECT_EQ(call.Msg,
        QStringLiteral("These entries of the list of databases were skipped: their class names no kind of "
                       "database that this program opens. They stay in \"%1\" as they are.\n\n"
                       "/srv/old.db (class \"Oracle\")\n/srv/half.db (no class)\n/srv/none.db (no class)")
            .arg(serversFile));

    // Adding and removing databases reloads the tree; the entries stay in the file and are not told again.
    const QString other = Box.Path(QStringLiteral("other.db"));
    Module->AddServer(other);
    Module->AddServer(QStringLiteral("/srv/half.db")); // the skipped entry does not stand for the file
    EXPECT_EQ(Captions(Model()), (QStringList { DbPath, other, QStringLiteral("/srv/half.db") }));
    ASSERT_EQ(Frame->PopupMenuFor(Root(0)), Frame->pmServer);
    // Removes the first node, which is DbPath.
    Frame->miRemove->trigger();
    QApplication::processEvents();
    // Still one call: the reloads after the add and the remove did not warn again.
    EXPECT_EQ(Prompt->Calls().size(), 1);
    // In the file, in their places (an empty attribute reads as a missing one, and is written so).
    QStringList kept;
    const std::unique_ptr<TxmlNode> saved = LoadXMLFile(serversFile);
    for (TxmlNode* server : *saved->Find("servers"))
        kept << server->GetValues("server") + QLatin1Char(' ') + server->GetValues("class") + QLatin1Char(' ')
                + server->GetValues("login");
    // The skipped entries keep their places at the front, DbPath is gone, and the two additions
    // follow; the second half.db entry is an SQLite one.
    EXPECT_EQ(kept,
        (QStringList { "/srv/old.db Oracle scott", "/srv/half.db  ", "/srv/none.db  ", other + " SQLite ",
            "/srv/half.db SQLite " }));
}

TEST_F(ExplorerTree, CtrlDelRemovesTheFocusedServerWithoutAsking)
{
    const QString other = Box.Path(QStringLiteral("other.db"));
    Module->AddServer(DbPath);
    Module->AddServer(other);
    MakeFrame();
    // The key clicks below reach the tree only when the window is active and the tree has focus.
    Frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame.get()));
    Frame->Tree->setFocus();
    const QString serversFile = Module->DataPath() + QStringLiteral("servers.xml");

    // On a level below a server the key does nothing.
    Frame->Tree->expand(Root(0));
    const QModelIndex tables = Model()->index(0, 0, Root(0));
    Frame->Tree->setCurrentIndex(tables);
    // With a folder focused, Ctrl+Del leaves both servers.
    QTest::keyClick(Frame->Tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Captions(Model()), (QStringList { DbPath, other }));

    Frame->Tree->setCurrentIndex(Root(1));
    // With a server focused, Ctrl+Del removes it and writes the file.
    QTest::keyClick(Frame->Tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Captions(Model()), QStringList { DbPath });
    EXPECT_TRUE(Prompt->Calls().isEmpty()) << "no question, as from the popup";
    EXPECT_FALSE(ReadFile(serversFile).contains(other.toUtf8()));

    // Delete alone is no command.
    QTest::keyClick(Frame->Tree, Qt::Key_Delete);
    EXPECT_EQ(Captions(Model()), QStringList { DbPath });
    // Ctrl+Del on the remaining server empties the list, still without a question.
    QTest::keyClick(Frame->Tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(Frame->IsEmpty());
    EXPECT_TRUE(Prompt->Calls().isEmpty());
}

TEST_F(ExplorerTree, NodeAndConnectButtonFollowAConnectionOpenedOrClosedElsewhere)
{
    Module->AddServer(DbPath);
    MakeFrame();
    // The icons for closed and open differ (the ASSERT checks it), so comparing with them below
    // shows which state the button reflects.
    const QImage closedImage = Frame->bnServerConnect->icon().pixmap(24).toImage();
    Frame->Tree->expand(Root());
    const QImage openImage = Frame->bnServerConnect->icon().pixmap(24).toImage();
    ASSERT_NE(openImage, closedImage);
    std::shared_ptr<TDBConnectProperties> connect = Connection();

    struct TStep {
        const char* Name;
        std::function<void()> Do;
        bool Open;
    };
    // A page's statement opens a closed file again; a failed listing closes it.
    const TStep steps[] = {
        { "closed by its owner", [&] { connect->Disconnect(); }, false },
        { "a statement reopens it", [&] { connect->OpenSQL(QStringLiteral("select 1")); }, true },
        { "closed again", [&] { connect->Disconnect(); }, false },
        { "a metadata query reopens it", [&] { connect->GetColumns(QStringLiteral("orders")); }, true },
    };
    // The steps run in order, and each starts from the state the previous one left.
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        // Each step acts on the connection directly, not through the frame.
        step.Do();
        EXPECT_EQ(connect->Connected(), step.Open);
        // After each step the node's colour and the button's icon follow the connection's state.
        EXPECT_EQ(Root().data(Qt::ForegroundRole).value<QColor>(),
            step.Open ? QColor(128, 0, 0) : QColor(Qt::black));
        EXPECT_EQ(Frame->bnServerConnect->icon().pixmap(24).toImage(), step.Open ? openImage : closedImage);
    }
}

TEST_F(ExplorerTree, LongPathIsCutInTheMiddleAndShownWholeAsTooltip)
{
    const QString deep = Box.Path(QStringLiteral(
        "a-rather-long-folder-name/another-long-folder-name/yet-another-folder/shop-ledger.db"));
    Module->AddServer(deep);
    MakeFrame();
    // The narrow width forces the path to be elided; processEvents lets the resize reach the tree.
    Frame->resize(220, 200);
    QApplication::processEvents();
    EXPECT_EQ(Frame->Tree->textElideMode(), Qt::ElideMiddle);
    const QRect rect = Frame->Tree->visualRect(Root());
    // The test computes the elided text with the tree's own font and node width rather than
    // reading what was painted.
    const QString shown = Frame->Tree->fontMetrics().elidedText(deep, Qt::ElideMiddle, rect.width());
    EXPECT_TRUE(shown.endsWith(QStringLiteral("ledger.db"))) << shown.toStdString();

    // A tooltip event sent to the node's centre, as a hovering mouse would give.
    QHelpEvent help(QEvent::ToolTip, rect.center(), Frame->Tree->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(Frame->Tree->viewport(), &help);
    // The tooltip shows the whole path.
    EXPECT_EQ(QToolTip::text(), deep);
    QToolTip::hideText();
    Screenshot(Frame.get(), "tree_long_path");
}

TEST_F(ExplorerTree, ReloadKeepsTheServersWhosePagesStillWork)
{
    const QString other = Box.Path(QStringLiteral("other.db"));
    MakeDatabase(other, QStringLiteral("explorer.sql"));
    Module->AddServer(DbPath);
    Module->AddServer(other);
    MakeFrame();
    Frame->Tree->expand(Root(0));
    Frame->Tree->expand(Root(1));
    std::shared_ptr<TDBConnectProperties> used = Connection(0); // as an open page holds it
    std::shared_ptr<TDBConnectProperties> unused = Connection(1);
    // Only the first server's connection is reported as in use by a page.
    Frame->ConnectionInUse = [&](const TDBConnectProperties* c) { return c == used.get(); };
    Log.Subjects.clear();
    Log.Payloads.clear();

    // Adding a server reloads the tree: the new item for the first server takes over the used
    // connection, still open and shown dark red.
    Module->AddServer(Box.Path(QStringLiteral("third.db")));
    EXPECT_EQ(Connection(0), used) << "the page's connection is the server's again";
    EXPECT_TRUE(used->Connected());
    EXPECT_EQ(Root(0).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0)) << "shown connected";
    EXPECT_FALSE(Model()->HasChildNodes(Root(0))) << "collapsed like every node after a reload";
    EXPECT_NE(Connection(1), unused);
    EXPECT_FALSE(unused->Connected());
    // Only the unused connection is closed and replaced, and the only message is its
    // "server.disconnect".
    EXPECT_EQ(Log.Subjects, QStringList { "server.disconnect" });
    EXPECT_EQ(VariantToObject<TDBConnectProperties>(Log.Payloads.at(0)), unused.get());

    // Expanding the kept server builds its levels on the open connection, announcing nothing.
    Frame->Tree->expand(Root(0));
    EXPECT_EQ(Captions(Model(), Root(0)), (QStringList { "Tables (2)", "Views (1)" }));
    // Building levels on the kept, open connection publishes no "server.connect".
    EXPECT_EQ(Log.Subjects.size(), 1);
    // RunSQLEditorFor finds the node by its connection and publishes for it.
    Frame->RunSQLEditorFor(used.get());
    EXPECT_EQ(Log.Subjects.last(), QStringLiteral("request.frame"));
    EXPECT_EQ(Log.Payloads.last().toList().value(1).value<IDataItemPtr>(),
        static_cast<TDefaultViewItem*>(Model()->ViewItem(Root(0)))->Data());

    // Its database leaves the list: the connection closes and goes with it.
    Frame->Tree->setCurrentIndex(Root(0));
    // The key action removes the focused server, so its kept connection is closed and announced.
    Frame->acRemoveKey->trigger();
    EXPECT_FALSE(used->Connected());
    EXPECT_EQ(Log.Subjects.last(), QStringLiteral("server.disconnect"));
    EXPECT_EQ(Captions(Model()).size(), 2);
    const int published = Log.Subjects.size();
    Frame->RunSQLEditorFor(used.get());
    // With no node for that connection, nothing is published.
    EXPECT_EQ(Log.Subjects.size(), published) << "no node has that connection any more";
}

} // namespace
