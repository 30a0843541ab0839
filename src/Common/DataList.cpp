// The record list is a template; this unit only makes sure its header stands on its own.
#include "Common/DataList.h"
