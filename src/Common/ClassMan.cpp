// The process-wide class registry.
#include "Common/ClassMan.h"

namespace {
std::unique_ptr<TClassManager> GClassManager;
}

TClassManager* ClassManager()
{
    return GClassManager.get();
}

void InitClassManager()
{
    // A second call keeps the existing registry, so earlier registrations survive it.
    if (!GClassManager)
        GClassManager = std::make_unique<TClassManager>();
}

void DoneClassManager()
{
    GClassManager.reset();
}
