// Registration of the explorer tree's classes.
#include "project/dmSQLite.h"
#include "project/DBProducer.h"
#include "project/DataView.h"
#include "project/SQLiteData.h"

void RegisterCoreClasses()
{
    RegisterDBProducerClasses();
    RegisterSQLiteDataClasses();
    RegisterDataViewClasses();
}
