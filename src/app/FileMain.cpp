// The file main window: the files panel below the explorer tree.
#include "app/FileMain.h"
#include "Common/ClassMan.h"
#include "Common/CustomInfo.h"
#include "Common/ui/GTLanguageList.h"
#include "Common/ui/GuardedCall.h"
#include "Common/ui/dmHelp.h"
#include "Common/ui/vtSpTBX.h"
#include "Common/wizard/PropMan.h"
#include "Common/wizard/WizardMan.h"
#include "Core/cmDataView.h"
#include "app/frFiles.h"
#include "pages/frAction.h"
#include "pages/frSQLEdit.h"
#include "project/dmSQLite.h"
#include <QSplitter>
#include <QVBoxLayout>

TFileMainForm::TFileMainForm(TMainFormSetup Setup, QWidget* Parent)
    : TMainForm(std::move(Setup), Parent)
{
    setObjectName(QStringLiteral("FileMainForm"));
    // The tree and the files panel share the left panel; the splitter drags the panel's height.
    pnTreeLayout->removeWidget(TreeFrame);
    spFiles = new QSplitter(Qt::Vertical, pnTree);
    spFiles->setObjectName(QStringLiteral("spFiles"));
    spFiles->setHandleWidth(5);
    spFiles->setChildrenCollapsible(false);
    spFiles->addWidget(TreeFrame);
    if (FSetup.CreateTree)
        FilesFrame = new TFilesFrame(spFiles);
    else
        FilesFrame = new QWidget(spFiles);
    FilesFrame->setObjectName(QStringLiteral("FilesFrame"));
    spFiles->addWidget(FilesFrame);
    spFiles->setStretchFactor(0, 1);
    spFiles->setStretchFactor(1, 0);
    spFiles->setSizes({ std::max(100, height() - 240), 240 });
    pnTreeLayout->addWidget(spFiles, 1);
    pnTree->setAutoFillBackground(true);
    pnTree->setBackgroundRole(QPalette::Base);
    SetTreeWidth(249);
}

// ---- Start-up and shutdown

QString ApplicationTitle()
{
    return QStringLiteral("DBHarbormoth ") + ProductCode;
}

TProgram::TProgram() = default;

TProgram::~TProgram()
{
    Destroy();
}

void TProgram::InitUnits()
{
    InitClassManager();
    InitPropertyManager();
    InitWizardManager();
    TCustomInfoDispose::Init();
    RegisterCoreClasses();
    RegisterObjectPages();
    RegisterSQLEditorPages();
}

void TProgram::DoneUnits()
{
    FreeLanguageList();
    FreeVTSpTBX();
    DoneViewManager();
    // The bus itself lives on with the project data module until that is destroyed.
    ProjectBus = nullptr;
    TCustomInfoDispose::Finalize();
    DoneWizardManager();
    DonePropertyManager();
    DoneClassManager();
}

void TProgram::Trace(const QString& Step) const
{
    if (FTrace)
        FTrace(Step);
}

void TProgram::Create(TSetup Setup)
{
    FTrace = Setup.Trace;
    THelpSetup help;
    help.AppFolder = Setup.Project.AppFolder;
    auto module = std::make_unique<TDataModuleHelp_ShortKey>(nullptr, help);
    module->setObjectName(QStringLiteral("DataModuleHelp_ShortKey"));
    // Our modules are not children of the application object, so the help module is told where the
    // project's bus is; it asks only when it first needs it, after the project module exists.
    module->BusComponents = [] { return QList<TBusCandidate> { [] { return ProjectBus; } }; };
    FHelpMenu = module->pmHelp;
    FHelp = std::move(module);
    Trace(QStringLiteral("help"));

    Setup.Project.ProductCode = ProductCode.isEmpty() ? Setup.Project.ProductCode : ProductCode;
    FProject = CreateProjectData<TSQLiteProjectData>(Setup.Project);
    Trace(QStringLiteral("project"));

    Setup.Form.HelpMenu = FHelpMenu;
    Setup.Form.ProductCode = Setup.Project.ProductCode;
    FMainForm = CreateMainForm<TFileMainForm>(Setup.Form);
    Trace(QStringLiteral("window"));
}

void TProgram::Destroy()
{
    if (FMainForm) {
        Trace(QStringLiteral("destroy window"));
        FMainForm.reset();
    }
    if (FProject) {
        Trace(QStringLiteral("destroy project"));
        FProject.reset();
    }
    if (FHelp) {
        Trace(QStringLiteral("destroy help"));
        FHelpMenu = nullptr;
        FHelp.reset();
    }
}
