// The program's main window for back ends whose databases are files: the main window with the files
// panel below the explorer tree, from which database files are added to the server list.
#pragma once
#include "app/Main.h"
#include "project/dmProject.h"
#include <QMenu>

class QSplitter;

class TFileMainForm : public TMainForm {
    Q_OBJECT
public:
    explicit TFileMainForm(TMainFormSetup Setup = {}, QWidget* Parent = nullptr);

    // Between the tree and the files panel; drags the panel's height.
    QSplitter* spFiles = nullptr;
    QWidget* FilesFrame = nullptr;
};

class TSQLiteProjectData;

// The program's three top-level objects: created in this order by Create and destroyed the other way
// round by Destroy. The unit start-up and shutdown functions run before and after them.
class TProgram {
public:
    struct TSetup {
        TProjectDataSetup Project;
        TMainFormSetup Form;
        // Told each step as it happens (tests follow the order with it).
        std::function<void(const QString& Step)> Trace;
    };

    TProgram();
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Registrations and process-wide objects of every unit, units before the units that use them.
    static void InitUnits();
    // Their release, last initialized first: clears ProjectBus, frees the registries.
    static void DoneUnits();

    // The help module, the project data module and the main window. An error while the window is
    // built (outside its creation steps) passes on; the modules made before it stay for Destroy.
    void Create(TSetup Setup);
    // The main window, then the project data module, then the help module.
    void Destroy();

    QObject* HelpModule() const { return FHelp.get(); }
    QMenu* HelpMenu() const { return FHelpMenu; }
    TSQLiteProjectData* Project() const { return FProject.get(); }
    TFileMainForm* MainForm() const { return FMainForm.get(); }

private:
    void Trace(const QString& Step) const;
    std::function<void(const QString&)> FTrace;
    std::unique_ptr<QObject> FHelp;
    QMenu* FHelpMenu = nullptr;
    std::unique_ptr<TSQLiteProjectData> FProject;
    std::unique_ptr<TFileMainForm> FMainForm;
};

// "DBHarbormoth " + the product code word (ProductCode of the help module); the main window and the
// about box show it.
QString ApplicationTitle();
