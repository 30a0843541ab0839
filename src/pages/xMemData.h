// Copies a query's result into an in-memory result set, with a progress step after every record that can
// stop the copy; the records copied until then stay.
#pragma once
#include "db/DBConnectProp.h"
#include "platform/MemDataSet.h"
#include <functional>

// Ds is the copy, Src the query, RecNo the records copied so far; setting Cancel stops the copy.
using TCopyProgressEvent = std::function<void(TMemDataSet& Ds, TDataSet& Src, int RecNo, bool& Cancel)>;

// Fills MemData with the fields and the remaining records of Src (an open query that has not been moved
// since it was opened). A null Src does nothing; a Src without fields or closed leaves MemData closed.
// Returns false when the progress step cancelled. An error of the query propagates; the records copied
// before it stay in MemData.
bool CopyDataSet(TMemDataSet& MemData, TDataSet* Src, const TCopyProgressEvent& ProgressEvent = {});
