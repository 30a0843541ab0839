// The project data module for back ends whose databases are single files: the file extensions the
// files panel offers, and adding a database file to the server list.
#pragma once
#include "project/dmProject.h"

class TFileProjectData : public TProjectData {
public:
    using TProjectData::TProjectData;
    ~TFileProjectData() override;
    void DataModuleCreate() override;

    // The database file extensions, without dots, separated by ";".
    virtual QString FileFilter() const = 0;
    virtual bool ServerIsFolder() const { return false; }
    virtual bool CheckServerFolder(const QString& Folder) const { return false; }

    // Appends a "server" element for the file unless one with exactly this path is listed (an entry of no
    // known class is not: the tree does not show it), saves the list
    // and publishes "servers.change". When the save fails, the document is left as it was, nothing is
    // published and the error passes on.
    void AddServer(const QString& ServerName);
    QString DialogFileFilter() const;
};

extern TFileProjectData* FileProjectData;
