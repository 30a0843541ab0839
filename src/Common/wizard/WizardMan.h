// The page frame classes that wizard descriptions name: a table of factories by name, looked up
// without regard to case, falling back to the class registry's page-frame family. One process-wide
// manager, made and freed by explicit start-up and shutdown calls.
#pragma once
#include "platform/QsException.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

class TCommonWizardFrame;

// Makes a page frame; the wizard gives it its parent and calls InitFrame.
using TWizardFrameClass = std::function<std::unique_ptr<TCommonWizardFrame>()>;

// A class name that no registry holds.
class EClassNotFound : public Exception {
public:
    using Exception::Exception;
};

class TWizardManager {
public:
    // A name registered before keeps its first class.
    void RegisterClass(TWizardFrameClass FrameClass, const QString& Name);
    // The class of that name here, else the class registry's page frame of that name; raises
    // EClassNotFound "Class <name> not found" when neither has one.
    TWizardFrameClass GetFrameClass(const QString& Name) const;
    int Count() const { return int(FClasses.size()); }

private:
    // Keyed by the folded name, so the table stays sorted without regard to case.
    std::map<QString, TWizardFrameClass> FClasses;
};

// The process-wide manager; nullptr before InitWizardManager and after DoneWizardManager.
TWizardManager* WizardManager();
void InitWizardManager();
void DoneWizardManager();

// Registers T, a page frame class, under Name with the process-wide manager.
template <class T> void RegisterWizardFrame(const QString& Name)
{
    TWizardManager* Manager = WizardManager();
    if (!Manager)
        QS_ASSERT_FAIL(QStringLiteral("WizardManager is not created"));
    Manager->RegisterClass([] { return std::unique_ptr<TCommonWizardFrame>(new T()); }, Name);
}
