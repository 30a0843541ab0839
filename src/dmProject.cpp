// The project data module: folders, documents, bus and image lists.
#include "DBConnectProp.h"
#include "MessageBus.h"
#include "PathUtils.h"
#include "QsException.h"
#include "XMLIni.h"
#include "dmProject.h"
#include "xXML.h"
#include <QColor>
#include <QDir>

// Both globals are set by DataModuleCreate and cleared by the destructor only while they still
// point at this instance.
TProjectData* ProjectData = nullptr;
IMessageBusEx* ProjectBus = nullptr;

namespace {

const char* const TreeImages[]
    = { "database", "database_disabled", "table", "view", "index", "column", "field_binary", "field_numeric",
          "field_text", "field_date", "field_key", "folder", "server", "index_column" };
const char* const SQLEditImages[] = { "sqlrun", "show_null", "refresh", "structure" };

// The pictures are drawn here: a tile of its own hue per image, so each is told apart at a glance.
template <size_t N> std::unique_ptr<TPngImageList> MakeImageList(const char* const (&names)[N])
{
    auto list = std::make_unique<TPngImageList>();
    for (size_t i = 0; i < N; ++i) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Hues are spread evenly over the circle by integer division. With the 14 tree images,
        // image 1 gets hue 25 and image 7 gets hue 180.
        const QColor tint = QColor::fromHsv(int(i * 360 / N), 140, 200);
        // Fills a 12 by 12 square at pixels 2 to 13, leaving a transparent two-pixel edge; its
        // outermost ring is drawn darker.
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
                image.setPixelColor(x, y, (x == 2 || y == 2 || x == 13 || y == 13) ? tint.darker(150) : tint);
        list->Add(QString::fromLatin1(names[i]), image);
    }
    return list;
}

} // namespace

TProjectData::TProjectData(TProjectDataSetup Setup)
    : FSetup(std::move(Setup))
{
}

TProjectData::~TProjectData()
{
    // Must run before FBus is reset: afterwards Bus() returns null and would no longer match
    // ProjectBus.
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
    // An empty folder in the setup falls back to the platform's application folder; the same holds
    // for the data folder below.
    const QString appFolder = FSetup.AppFolder.isEmpty() ? GetAppFolder() : FSetup.AppFolder;
    FXMLPath = IncludeTrailingSlash(appFolder) + QStringLiteral("XML/");
    const QString appData = FSetup.AppDataFolder.isEmpty() ? GetAppDataFolder() : FSetup.AppDataFolder;
    // The per-user data folder is a fixed subfolder of the application data folder, then the
    // product code, each ending in a slash.
    FDataPath = IncludeTrailingSlash(appData) + QStringLiteral("Fernhollow/") + FSetup.ProductCode
        + QLatin1Char('/');
    FBus = std::make_unique<TMessageBus>();
    ProjectBus = FBus.get();
    FilTree = MakeImageList(TreeImages);
    FilSQLEdit = MakeImageList(SQLEditImages);
    InitXMLScheme();
    // Falls back to the product code when InitXMLScheme leaves the scheme empty; with both empty,
    // it throws before any file is loaded.
    if (XMLScheme.isEmpty())
        XMLScheme = FSetup.ProductCode;
    if (XMLScheme.isEmpty())
        throw EAssertionFailed(QStringLiteral("Assertion failure"), "dmProject", 64);
    QDir().mkpath(FDataPath); // a failure shows when the server list is first saved
    // The scheme file comes from the application's XML folder, while the server list and desktop
    // store live in the per-user data folder.
    FXML = LoadXMLFile(FXMLPath + XMLScheme + QStringLiteral(".xml"));
    FServers = LoadXMLFile(FDataPath + QStringLiteral("servers.xml"));
    FDesktopIni = std::make_shared<TXMLIni>(FDataPath + QStringLiteral("desktop.xml"));
}

void TProjectData::SaveServers()
{
    // Only DataModuleCreate fills FServers, so saving before it has run fails here.
    if (!FServers)
        throw Exception(QStringLiteral("The server list was not read at start-up"));
    FServers->SaveToFile(FDataPath + QStringLiteral("servers.xml"));
}

void PublishConnection(const QString& Subject, TDBConnectProperties* Connect)
{
    // Does nothing before a module is created or after it is destroyed.
    if (ProjectBus)
        ProjectBus->Publish(Subject, ObjectToVariant(Connect));
}
