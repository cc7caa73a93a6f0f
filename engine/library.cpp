// The shared library is made of the subsystem libraries; this unit only
// gives the target a source of its own.
#include "kestrova.h"
