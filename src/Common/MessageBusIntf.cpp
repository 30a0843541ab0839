// The bus interfaces are header-only; this unit makes sure the header stands on its own.
#include "Common/MessageBusIntf.h"
