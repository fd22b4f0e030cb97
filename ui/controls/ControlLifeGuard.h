// The guard moved to the framework's core, whose manager needs it too; this
// name stays for the controls that include it.
#pragma once

#include "ui/core/ControlLifeGuard.h"
