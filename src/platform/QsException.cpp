#include "QsException.h"
