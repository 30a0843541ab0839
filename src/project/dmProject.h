// The project data module: the one non-visual module that every part of the database manager shares.
// It forms the scheme and per-user data folders, reads the scheme file, "servers.xml" and "desktop.xml"
// once at start-up, owns the message bus, keeps the image lists of the tree and the SQL toolbars, and
// saves the server list.
#pragma once
#include "platform/PngImageList.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class TxmlNode;
class TCustomProperties;
class IXMLIni;
class IMessageBusEx;
class TMessageBus;

// Where the module looks for its folders. Tests point both folders into a temporary directory so that
// they never touch the real home folder.
struct TProjectDataSetup {
    QString AppFolder; // the program's folder; empty: the folder of the running executable
    QString AppDataFolder; // the per-user application-data folder; empty: ~/.config (temp folder as fallback)
    QString ProductCode = QStringLiteral("Quillstone");
    // Reports an error of the creation steps; the module is kept without the steps after the failing one.
    std::function<void(const std::exception&)> OnCreateError;
    // The local time that names a server list moved aside; empty: now.
    std::function<QDateTime()> Clock;
};

class TProjectData {
public:
    explicit TProjectData(TProjectDataSetup Setup);
    virtual ~TProjectData();
    TProjectData(const TProjectData&) = delete;
    TProjectData& operator=(const TProjectData&) = delete;

    // The creation steps. Run by CreateProjectData after construction, since they call virtuals.
    virtual void DataModuleCreate();

    virtual void InitXMLScheme() = 0;
    virtual QString DefaultServerClass() const { return XMLScheme; }

    // Removes the first listed entry of a known class whose file is ServerName from the list on disk (as
    // another window of the program may have saved it since) and saves it; the result becomes the list
    // in memory. False when the list in memory is as it was (nothing to remove, nothing new on disk).
    // When the list cannot be saved, the error passes on and memory and file stay as they were.
    bool RemoveServer(const QString& ServerName);
    // What start-up has to tell the user (a server list read with repairs or not at all, and where the
    // file as it was is kept); handed out once.
    QStringList TakeStartupNotices();
    // The same for a damaged list met later, when a change read the file again.
    QStringList TakeChangeNotices();

    // Runs the wizard that XML (a "wizard" element or its parent) describes over Properties; true
    // when the user started it. Nothing in this program starts a wizard.
    bool RunWizard(TxmlNode* XML, TCustomProperties* Properties);

    TxmlNode* XML() const { return FXML.get(); }
    TxmlNode* Servers() const { return FServers.get(); }
    const std::shared_ptr<IXMLIni>& DesktopIni() const { return FDesktopIni; }
    const QString& XMLPath() const { return FXMLPath; }
    const QString& DataPath() const { return FDataPath; }
    IMessageBusEx* Bus() const;
    TPngImageList* ilTree() const { return FilTree.get(); }
    TPngImageList* ilSQLEdit() const { return FilSQLEdit.get(); }

    QString XMLScheme;

protected:
    // Reads "servers.xml" at start-up.
    void ReadServers();
    // Makes a list of the bytes of "servers.xml", given what the reader made of them (Root, and whether it
    // took them in Whole). A file read only with repairs (cut off, a stray line) gives what it holds and
    // keeps a copy of itself beside it; one that gives no list is moved aside and gives nullptr. Neither
    // is written over unkept: when no copy can be made or the file cannot be moved, FServersLocked says
    // why.
    std::unique_ptr<TxmlNode> TakeServersFile(
        const QByteArray& Bytes, std::unique_ptr<TxmlNode> Root, bool Whole, bool Startup);
    void MoveServersFileAside(bool Startup);
    // One change of the list, made under the list's lock on what "servers.xml" holds now: what another
    // window of the program saved since this module last read or wrote it is taken in first. Change
    // alters the list it is given and returns false when it needs no change; Undo takes the change back
    // when the list cannot be saved. The result becomes the list in memory. True when that changed.
    // Failures raise an error that starts with What.
    bool UpdateServers(const QString& What, const std::function<bool(TxmlNode& Root)>& Change,
        const std::function<void(TxmlNode& Root)>& Undo);
    QString ServersFileName() const;

    TProjectDataSetup FSetup;
    QStringList FStartupNotices;
    QStringList FChangeNotices;
    // Why the server list must not be written; empty when it may.
    QString FServersLocked;
    // What "servers.xml" held when this module last read or wrote it (nullopt: no file), when known.
    std::optional<QByteArray> FServersFile;
    bool FServersKnown = false;
    // The permissions of the list that memory came from (read, or moved aside), which a list written
    // anew keeps within; nullopt when there was none.
    std::optional<mode_t> FServersMode;
    std::unique_ptr<TMessageBus> FBus;
    std::unique_ptr<TxmlNode> FXML;
    std::unique_ptr<TxmlNode> FServers;
    std::shared_ptr<IXMLIni> FDesktopIni;
    QString FXMLPath;
    QString FDataPath;
    std::unique_ptr<TPngImageList> FilTree;
    std::unique_ptr<TPngImageList> FilSQLEdit;
};

// Constructs a module and runs its creation steps; an error there is reported through the setup's
// OnCreateError and the module is kept, as it stands, all the same.
template <class T> std::unique_ptr<T> CreateProjectData(TProjectDataSetup Setup)
{
    auto module = std::make_unique<T>(Setup);
    try {
        module->DataModuleCreate();
    } catch (const std::exception& e) {
        if (Setup.OnCreateError)
            Setup.OnCreateError(e);
    }
    return module;
}

// The process-wide references: the module, and the bus it owns. Valid while the module lives.
extern TProjectData* ProjectData;
extern IMessageBusEx* ProjectBus;

// A picture of the program's resources by its name, such as "tree/table"; a null image when there is none.
QImage ProgramImage(const QString& Name);
// A base picture with a badge in its lower right corner, on a transparent canvas of Size; an empty Badge
// gives the base alone.
QImage BadgedImage(const QString& Base, const QString& Badge, QSize Size);

// ImageIndexOf (PngImageList.h) finds an image of ilTree or ilSQLEdit by name, letter case significant.

// Publishes Subject on ProjectBus with a connection object as payload; nothing without a bus.
class TDBConnectProperties;
void PublishConnection(const QString& Subject, TDBConnectProperties* Connect);
