// The project data module: folders, documents, bus and image lists.
#include "project/dmProject.h"
#include "Common/MessageBus.h"
#include "Common/PathUtils.h"
#include "Common/wizard/cmWizard.h"
#include "Common/xml/XMLIni.h"
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "db/DBConnectProp.h"
#include "platform/QsException.h"
#include <QColor>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>

TProjectData* ProjectData = nullptr;
IMessageBusEx* ProjectBus = nullptr;

namespace {

const char* const TreeImages[]
    = { "database", "database_disabled", "table", "view", "index", "column", "field_binary", "field_numeric",
          "field_text", "field_date", "field_key", "folder", "server", "index_column" };
const char* const SQLEditImages[] = { "sqlrun", "show_null", "refresh", "structure" };

template <size_t N>
std::unique_ptr<TPngImageList> MakeImageList(const char* Folder, const char* const (&names)[N])
{
    auto list = std::make_unique<TPngImageList>();
    for (const char* name : names)
        list->Add(QString::fromLatin1(name),
            ProgramImage(QString::fromLatin1(Folder) + QLatin1Char('/') + QString::fromLatin1(name)));
    return list;
}

// Whether the lenient reader took in the whole file. It rejects nothing, but an element whose end never
// came stays invalid: the file ended inside it (cut off, or noise that happens to hold a "<"), and so
// does a file that ends inside a tag or a comment. Text outside of every element is noise too; our
// writer puts none there.
bool IsWholeDocument(TxmlNode& Root, bool Truncated)
{
    if (Truncated)
        return false;
    for (TxmlNode* node : Root)
        if (node->NodeType() != xnComment && !node->Valid())
            return false;
    return Root.GetValue().trimmed().isEmpty();
}

// The last node the reader made: where the input ended when it ended inside markup.
TxmlNode* LastNode(TxmlNode& Root)
{
    TxmlNode* node = &Root;
    while (node->Count() > 0)
        node = node->Nodes(node->Count() - 1);
    return node == &Root ? nullptr : node;
}

// Whether a list of databases can be taken from a file that was not read whole: it holds the list
// element with at least one entry.
bool HoldsEntries(TxmlNode& Root)
{
    TxmlNode* list = Root.Find("servers");
    return list && list->Find("server");
}

// Stem, or Stem with a number, whichever no file has yet or holds Bytes already.
QString CopyName(const QString& Stem, const QByteArray& Bytes)
{
    QString name = Stem;
    for (int n = 2; QFile::exists(name); ++n) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly) && f.size() == Bytes.size() && f.readAll() == Bytes)
            break;
        name = Stem + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

std::unique_ptr<TxmlNode> NewDocument()
{
    auto root = std::make_unique<TxmlNode>();
    root->SetName("Root");
    return root;
}

} // namespace

TProjectData::TProjectData(TProjectDataSetup Setup)
    : FSetup(std::move(Setup))
{
}

TProjectData::~TProjectData()
{
    if (ProjectBus == Bus())
        ProjectBus = nullptr;
    if (ProjectData == this)
        ProjectData = nullptr;
    // The desktop store writes nothing when released; only Flush writes it.
    FDesktopIni.reset();
    FXML.reset();
    FServers.reset();
    FBus.reset();
}

IMessageBusEx* TProjectData::Bus() const
{
    return FBus.get();
}

void TProjectData::DataModuleCreate()
{
    ProjectData = this;
    const QString appFolder = FSetup.AppFolder.isEmpty() ? GetAppFolder() : FSetup.AppFolder;
    FXMLPath = IncludeTrailingSlash(appFolder) + QStringLiteral("XML/");
    const QString appData = FSetup.AppDataFolder.isEmpty() ? GetAppDataFolder() : FSetup.AppDataFolder;
    FDataPath = IncludeTrailingSlash(appData) + QStringLiteral("Fernhollow/") + FSetup.ProductCode
        + QLatin1Char('/');
    FBus = std::make_unique<TMessageBus>();
    ProjectBus = FBus.get();
    FilTree = MakeImageList("tree", TreeImages);
    FilSQLEdit = MakeImageList("sqledit", SQLEditImages);
    InitXMLScheme();
    if (XMLScheme.isEmpty())
        XMLScheme = FSetup.ProductCode;
    if (XMLScheme.isEmpty())
        throw EAssertionFailed(QStringLiteral("Assertion failure"), "dmProject", 64);
    QDir().mkpath(FDataPath); // a failure shows when the server list is first saved
    FXML = LoadXMLFile(FXMLPath + XMLScheme + QStringLiteral(".xml"));
    ReadServers();
    FDesktopIni = std::make_shared<TXMLIni>(FDataPath + QStringLiteral("desktop.xml"));
}

void TProjectData::ReadServers()
{
    const QString file = FDataPath + QStringLiteral("servers.xml");
    QFile f(file);
    if (!f.exists()) {
        FServers = NewDocument();
        return;
    }
    // Our files are 8-bit text: a NUL byte means UTF-16, another program's file or noise.
    QByteArray bytes;
    bool read = f.open(QIODevice::ReadOnly);
    if (read) {
        bytes = f.readAll();
        read = f.error() == QFileDevice::NoError && !bytes.contains('\0');
        f.close();
    }
    if (read) {
        TxmlParser parser;
        parser.LoadFromBuffer(bytes.constData(), bytes.size());
        const bool truncated = parser.Truncated();
        std::unique_ptr<TxmlNode> root = parser.TakeRoot();
        if (IsWholeDocument(*root, truncated)) {
            FServers = std::move(root);
            return;
        }
        // A hand edit or a cut last line: the list is what the reader took in. An entry in whose tag
        // the file ended is left out, since its path may be cut too. The file as it was stays beside
        // it, since the next save writes only what was read.
        TxmlNode* last = truncated ? LastNode(*root) : nullptr;
        if (last && last->IsName("server") && last->Parent() == root->Find("servers"))
            last->Parent()->Delete(last);
        if (HoldsEntries(*root)) {
            FServers = std::move(root);
            const QString copy = CopyName(file + QStringLiteral(".bak"), bytes);
            const QString what
                = QStringLiteral("The list of databases \"%1\" was not complete; the program lists the "
                                 "databases it could read from it.")
                      .arg(file);
            if (QFile::exists(copy) || QFile::copy(file, copy)) {
                FStartupNotices << what
                        + QStringLiteral(" A copy of the file as it was is kept in \"%1\".").arg(copy);
            } else {
                FServersLocked = what
                    + QStringLiteral(" No copy of the file could be made beside it, so changes to the list "
                                     "are not saved while it is there.");
                FStartupNotices << FServersLocked;
            }
            return;
        }
    }
    // The list is the user's: keep the file as it is, beside its place, and start with none.
    FServers = NewDocument();
    const QDateTime now = FSetup.Clock ? FSetup.Clock() : QDateTime::currentDateTime();
    const QString stem
        = file + QStringLiteral(".unreadable-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    const QString what = QStringLiteral("The list of databases \"%1\" could not be read.").arg(file);
    if (QFile::rename(file, aside)) {
        FStartupNotices << what
                + QStringLiteral(" It was moved to \"%1\", and the program starts with an empty list.")
                      .arg(aside);
    } else {
        FServersLocked = what
            + QStringLiteral(" It could not be moved aside either, so changes to the list are not saved"
                             " while it is there.");
        FStartupNotices << FServersLocked;
    }
}

QStringList TProjectData::TakeStartupNotices()
{
    return std::exchange(FStartupNotices, {});
}

void TProjectData::SaveServers()
{
    if (!FServers)
        throw Exception(QStringLiteral("The server list was not read at start-up"));
    if (!FServersLocked.isEmpty())
        throw Exception(FServersLocked);
    FServers->SaveToFile(FDataPath + QStringLiteral("servers.xml"));
}

QImage ProgramImage(const QString& Name)
{
    return QImage(QStringLiteral(":/images/") + Name + QStringLiteral(".png"))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage BadgedImage(const QString& Base, const QString& Badge, QSize Size)
{
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QImage base = ProgramImage(Base);
    // The base keeps its drawn size (scaling would blur its lines), centred a little up and left.
    p.drawImage(QPoint(std::max(0, (Size.width() - base.width()) / 2 - 1), 0), base);
    if (!Badge.isEmpty()) {
        const QImage badge = ProgramImage(Badge);
        p.drawImage(QPoint(Size.width() - badge.width(), Size.height() - badge.height()), badge);
    }
    return image;
}

bool TProjectData::RunWizard(TxmlNode* XML, TCustomProperties* Properties)
{
    TCustomWizard wizard;
    wizard.Build(XML);
    return wizard.Execute(Properties);
}

void PublishConnection(const QString& Subject, TDBConnectProperties* Connect)
{
    if (ProjectBus)
        ProjectBus->Publish(Subject, ObjectToVariant(Connect));
}
