// Page frame classes by name: the wizard manager and its fall-back to the class registry.
#include "Common/wizard/WizardMan.h"
#include "Common/ClassMan.h"
#include "Common/wizard/cmWizardFrame.h"

#include <gtest/gtest.h>

namespace {

// Two distinct empty frame types, so a dynamic_cast on the frame a factory returns shows which
// registration built it.
class TFirstFrame : public TCommonWizardFrame { };
class TSecondFrame : public TCommonWizardFrame { };

TEST(WizardMan, NamesIgnoreCaseAndTheFirstRegistrationWins)
{
    TWizardManager M;
    M.RegisterClass([] { return std::make_unique<TFirstFrame>(); }, QStringLiteral("Options"));
    // This name differs from the one above only in case, so it counts as the same entry: Count
    // stays 1 and "options" still yields the first factory's TFirstFrame.
    M.RegisterClass([] { return std::make_unique<TSecondFrame>(); }, QStringLiteral("OPTIONS"));
    EXPECT_EQ(M.Count(), 1);
    auto Frame = M.GetFrameClass(QStringLiteral("options"))();
    EXPECT_NE(dynamic_cast<TFirstFrame*>(Frame.get()), nullptr);
}

TEST(WizardMan, FallsBackToTheClassRegistryThenFails)
{
    // Records whether a registry already existed, so the test tears down only a registry it
    // created itself.
    const bool HadRegistry = ClassManager() != nullptr;
    InitClassManager();
    RegisterNamedClass<TCommonWizardFrame>(
        QStringLiteral("RegistryOnlyFrame"), [] { return std::make_unique<TSecondFrame>(); });
    TWizardManager M;
    // The name is known only to the class registry, and is given here in a different case; the
    // manager still finds the factory through it.
    auto Frame = M.GetFrameClass(QStringLiteral("registryonlyframe"))();
    EXPECT_NE(dynamic_cast<TSecondFrame*>(Frame.get()), nullptr);
    try {
        // Neither the manager nor the registry knows this name, so GetFrameClass throws before any
        // factory could be called.
        M.GetFrameClass(QStringLiteral("TNoSuchFrame"));
        ADD_FAILURE() << "no error";
    } catch (const EClassNotFound& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Class TNoSuchFrame not found"));
    }
    if (!HadRegistry)
        DoneClassManager();
}

TEST(WizardMan, ProcessWideManagerLivesBetweenStartUpAndShutdown)
{
    DoneWizardManager();
    EXPECT_EQ(WizardManager(), nullptr);
    // Without the process-wide manager, registering a frame fails an assertion; after
    // InitWizardManager the same call adds one entry.
    EXPECT_THROW(RegisterWizardFrame<TFirstFrame>(QStringLiteral("First")), EAssertionFailed);
    InitWizardManager();
    RegisterWizardFrame<TFirstFrame>(QStringLiteral("First"));
    EXPECT_EQ(WizardManager()->Count(), 1);
    DoneWizardManager();
    EXPECT_EQ(WizardManager(), nullptr);
}

} // namespace
