// The producer family of the class registry.
#include "cmProducer.h"
#include "ClassMan.h"

void RegisterProducerClass(const QString& Name, TDataProducerClass Class)
{
    RegisterNamedClass<TDataProducer>(Name, std::move(Class));
}

TDataProducerClass FindProducerClass(const QString& Name)
{
    TClassManager* manager = ClassManager();
    return manager ? manager->GetClass<TDataProducer>(Name) : TDataProducerClass {};
}
