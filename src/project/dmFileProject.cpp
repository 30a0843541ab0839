// Database files in the server list.
#include "project/dmFileProject.h"
#include "Common/MessageBus.h"
#include "Common/xml/xXML.h"
#include "platform/CodePage.h"
#include "platform/QsException.h"
#include "project/DBProducer.h"

TFileProjectData* FileProjectData = nullptr;

TFileProjectData::~TFileProjectData()
{
    if (FileProjectData == this)
        FileProjectData = nullptr;
}

void TFileProjectData::DataModuleCreate()
{
    TProjectData::DataModuleCreate();
    FileProjectData = this;
}

void TFileProjectData::AddServer(const QString& ServerName)
{
    if (!FServers)
        throw Exception(QStringLiteral("The server list was not read at start-up"));
    // The form in which connections store their path: its bytes in the program's code page, which keeps
    // a name that is not UTF-8 as it is on disk.
    const QString path = CodePage::ToUnicode(CodePage::EncodeName(ServerName));
    // Linux file names are case-sensitive: only the same path is the same database.
    TxmlNode* servers = FServers->Find("servers");
    if (servers) {
        for (int i = 0; i < servers->Count(); ++i) {
            TxmlNode* node = servers->GetNodes(i);
            // An entry the tree leaves out (no known class) does not stand for the file.
            if (node->IsName("server") && node->GetValues("server") == path
                && FindServerItemClass(node->GetValues("class")))
                return;
        }
    }
    const bool newList = !servers;
    if (newList)
        servers = FServers->Add("servers");
    TxmlNode* server = servers->Add("server");
    server->SetValues("class", DefaultServerClass());
    server->SetValues("server", path);
    try {
        SaveServers();
    } catch (...) {
        // Memory stays what the file still holds.
        if (newList)
            FServers->Delete(servers);
        else
            servers->Delete(server);
        throw;
    }
    FBus->Publish(QStringLiteral("servers.change"), ObjectToVariant(server));
}

QString TFileProjectData::DialogFileFilter() const
{
    const QString filter = FileFilter();
    QString result = QStringLiteral("Database files (") + filter + QStringLiteral(")|");
    for (const QString& ext : filter.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        result += QStringLiteral("*.") + ext + QLatin1Char(';');
    return result;
}
