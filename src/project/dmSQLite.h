// The project data module of SQLite database files, and the start-up registration of every class that
// the explorer tree creates by name.
#pragma once
#include "project/dmFileProject.h"

class TSQLiteProjectData : public TFileProjectData {
public:
    using TFileProjectData::TFileProjectData;
    void InitXMLScheme() override { XMLScheme = QStringLiteral("SQLite"); }
    QString FileFilter() const override { return QStringLiteral("sqb;db3;db;sqlite"); }
};

// Registers the producers, the view lists with their links and the server item classes; called once at
// start-up after the class registry exists. Calling it again changes nothing.
void RegisterCoreClasses();
