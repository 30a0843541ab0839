// Registration of the explorer tree's classes.
#include "dmSQLite.h"
#include "DBProducer.h"
#include "DataView.h"
#include "SQLiteData.h"

void RegisterCoreClasses()
{
    RegisterDBProducerClasses();
    RegisterSQLiteDataClasses();
    RegisterDataViewClasses();
}
