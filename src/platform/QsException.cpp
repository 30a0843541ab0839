#include "platform/QsException.h"
