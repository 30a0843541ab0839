// The producer family of the class registry.
#include "Core/cmProducer.h"
#include "Common/ClassMan.h"

void RegisterProducerClass(const QString& Name, TDataProducerClass Class)
{
    RegisterNamedClass<TDataProducer>(Name, std::move(Class));
}

TDataProducerClass FindProducerClass(const QString& Name)
{
    TClassManager* manager = ClassManager();
    // Without a class manager the lookup returns an empty factory, the same result as an
    // unregistered name, so callers test only the returned value.
    return manager ? manager->GetClass<TDataProducer>(Name) : TDataProducerClass {};
}
