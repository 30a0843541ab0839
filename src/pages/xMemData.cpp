/*
 * Adapts the four-argument progress event to the two-argument step of MemData.CopyFrom, passing
 * the copy and the query along.
 */
#include "pages/xMemData.h"

bool CopyDataSet(TMemDataSet& MemData, TDataSet* Src, const TCopyProgressEvent& ProgressEvent)
{
    if (!Src)
        return true;
    if (!ProgressEvent)
        return MemData.CopyFrom(*Src);
    return MemData.CopyFrom(
        *Src, [&](int recNo, bool& cancel) { ProgressEvent(MemData, *Src, recNo, cancel); });
}
