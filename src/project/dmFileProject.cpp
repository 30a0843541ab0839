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
    // The form in which connections store their path: its bytes in the program's code page, which keeps
    // a name that is not UTF-8 as it is on disk.
    const QString path = CodePage::ToUnicode(CodePage::EncodeName(ServerName));
    TxmlNode* servers = nullptr;
    TxmlNode* server = nullptr;
    bool newList = false;
    const bool changed = UpdateServers(
        QStringLiteral("\"%1\" was not added").arg(ServerName),
        [&](TxmlNode& Root) {
            servers = Root.Find("servers");
            if (servers) {
                for (TxmlNode* node : *servers) {
                    // Linux file names are case-sensitive: only the same path is the same database. An
                    // entry the tree leaves out (no known class) does not stand for the file.
                    if (node->IsName("server") && node->GetValues("server") == path
                        && FindServerItemClass(node->GetValues("class"))) {
                        server = node;
                        return false;
                    }
                }
            }
            newList = !servers;
            if (newList)
                servers = Root.Add("servers");
            server = servers->Add("server");
            server->SetValues("class", DefaultServerClass());
            server->SetValues("server", path);
            return true;
        },
        [&](TxmlNode& Root) {
            if (newList)
                Root.Delete(servers);
            else
                servers->Delete(server);
        });
    // Also when the file was listed already but another window changed the list meanwhile: the tree
    // shows the list as it now is.
    if (changed)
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
