// Page frame classes by name.
#include "Common/wizard/WizardMan.h"

#include "Common/ClassMan.h"
#include "Common/wizard/cmWizardFrame.h"

void TWizardManager::RegisterClass(TWizardFrameClass FrameClass, const QString& Name)
{
    // An empty factory is ignored. Because emplace never replaces an existing key, the first class
    // registered under a folded name stays.
    if (FrameClass)
        FClasses.emplace(Name.toCaseFolded(), std::move(FrameClass));
}

TWizardFrameClass TWizardManager::GetFrameClass(const QString& Name) const
{
    auto It = FClasses.find(Name.toCaseFolded());
    if (It != FClasses.end())
        return It->second;
    // Only when the local table has no entry is the class registry asked. An empty result from it
    // also ends in EClassNotFound.
    if (TClassManager* Classes = ClassManager())
        if (auto Registered = Classes->GetClass<TCommonWizardFrame>(Name))
            return Registered;
    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(Name));
}

namespace {
std::unique_ptr<TWizardManager> GWizardManager;
}

TWizardManager* WizardManager()
{
    return GWizardManager.get();
}

void InitWizardManager()
{
    if (!GWizardManager)
        GWizardManager = std::make_unique<TWizardManager>();
}

void DoneWizardManager()
{
    // Nothing may reach the manager while it is being freed.
    std::unique_ptr<TWizardManager> Manager = std::move(GWizardManager);
    Manager.reset();
}
