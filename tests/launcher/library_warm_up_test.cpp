#include "launcher/Logic/LibraryWarmUp.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// System libraries that this test program does not import, so that only
// the warm-up can have loaded them.
const wchar_t kFirst[] = L"msimg32.dll";
const wchar_t kSecond[] = L"dwmapi.dll";

TEST(LibraryWarmUp, LoadsEachNameInTurnAndSkipsOneThatCannotBeLoaded) {
  ASSERT_EQ(GetModuleHandleW(kFirst), nullptr);
  ASSERT_EQ(GetModuleHandleW(kSecond), nullptr);
  LibraryWarmUp warm_up({kFirst, L"no_such_library_of_the_launcher.dll", kSecond});
  ASSERT_TRUE(warm_up.Wait(LibraryWarmUp::kWaitMs));
  // Kept loaded: the steps that need them find them mapped.
  EXPECT_NE(GetModuleHandleW(kFirst), nullptr);
  EXPECT_NE(GetModuleHandleW(kSecond), nullptr);
}

TEST(LibraryWarmUp, NothingToLoadEndsAtOnce) {
  LibraryWarmUp warm_up({});
  EXPECT_TRUE(warm_up.Wait(LibraryWarmUp::kWaitMs));
}

}  // namespace
