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

    // Appends a "server" element for the file to the list on disk (as another window of the program may
    // have saved it since) unless one with exactly this path is listed there (an entry of no known class
    // is not: the tree does not show it), saves it, makes it the list in memory and publishes
    // "servers.change" when that changed. When the list cannot be saved, memory and file stay as they
    // were, nothing is published and the error, naming the file and the reason, passes on.
    void AddServer(const QString& ServerName);
    QString DialogFileFilter() const;
};

extern TFileProjectData* FileProjectData;
