// Linked into every test program: the debug checks (base/check.h) fire in
// the tests as they do in a debug build. Set during static construction,
// before any test code runs.
#include "base/check.h"

namespace {

const bool g_checks_on = (ppx::base::SetChecksOn(true), true);

}  // namespace
