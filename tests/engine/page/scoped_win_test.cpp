// The engine's owners of Windows resources. Every kind runs through the same
// moves, resets and hand-overs; afterwards the resource is looked up in the
// system, so a test sees whether it was really freed, not just forgotten.
#include "engine/page/scoped_win.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace page {
namespace {

// How a kind of resource is made, found alive and freed by hand. Make(0) and
// Make(1) are two different resources.
struct HandleKind {
  using Owner = ScopedHandle;
  // The index is ignored because each call creates a new unnamed event.
  static HANDLE Make(int) { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  static bool Alive(HANDLE handle) {
    DWORD flags = 0;
    // Fails for a closed handle. The system may hand out the same value again, so the answer means
    // something only while no new handle has taken it.
    return GetHandleInformation(handle, &flags) != FALSE;
  }
  static void Free(HANDLE handle) { CloseHandle(handle); }
};

struct BrushKind {
  using Owner = ScopedBrush;
  // The index goes into the blue part, so each number gives a brush of its own colour.
  static HBRUSH Make(int which) { return CreateSolidBrush(RGB(0x10, 0x20, which)); }
  static bool Alive(HBRUSH brush) { return GetObjectType(brush) == OBJ_BRUSH; }
  static void Free(HBRUSH brush) { DeleteObject(brush); }
};

struct MemoryDCKind {
  using Owner = ScopedMemoryDC;
  static HDC Make(int) { return CreateCompatibleDC(nullptr); }
  // GetObjectType gives 0 for a deleted DC and OBJ_MEMDC only for a memory DC.
  static bool Alive(HDC dc) { return GetObjectType(dc) == OBJ_MEMDC; }
  static void Free(HDC dc) { DeleteDC(dc); }
};

// System libraries nothing else in this program loads, so that freeing the
// owner's reference unloads them.
struct ModuleKind {
  using Owner = ScopedModule;
  static HMODULE Make(int which) {
    const wchar_t* name = which == 0 ? L"hid.dll" : L"cabinet.dll";
    // Modules are reference counted. If someone else held one, freeing the owner's reference would
    // not unload it and Alive would stay true; a reference left over from an earlier scenario is
    // caught here too.
    EXPECT_EQ(GetModuleHandleW(name), nullptr) << "already loaded by something else";
    return LoadLibraryW(name);
  }
  static bool Alive(HMODULE module) {
    wchar_t path[MAX_PATH];
    // Gives 0 once the module is no longer loaded in this process.
    return GetModuleFileNameW(module, path, MAX_PATH) != 0;
  }
  static void Free(HMODULE module) { FreeLibrary(module); }
};

// One row of the table. The alive flags describe the state after run has returned, when the owners
// inside it are gone as well; what must hold earlier is checked within run.
template <typename Kind>
struct Scenario {
  using Owner = typename Kind::Owner;
  using Type = typename Owner::Type;
  const char* name;
  // Runs with two fresh resources, owned by nothing yet.
  void (*run)(Type a, Type b);
  // Which of them the owners left alive.
  bool a_alive;
  bool b_alive;
};

// The same table for each kind. Where a scenario leaves b alone, b_alive is true, which also shows
// that an owner frees nothing but its own resource.
template <typename Kind>
std::vector<Scenario<Kind>> Scenarios() {
  using Owner = typename Kind::Owner;
  using Type = typename Owner::Type;
  return {
      {"the owner going frees it",
       [](Type a, Type) {
         Owner owner(a);
         EXPECT_TRUE(owner);
         EXPECT_EQ(owner.get(), a);
       },
       false, true},
      {"release hands it over unfreed",
       [](Type a, Type) {
         Owner owner(a);
         EXPECT_EQ(owner.release(), a);
         EXPECT_FALSE(owner);
       },
       true, true},
      {"reset frees the old one at once and owns the new",
       [](Type a, Type b) {
         Owner owner(a);
         owner.reset(b);
         // Checked while the owner still lives. Afterwards both are freed, and the flags alone
         // could not tell whether a went at the reset or later.
         EXPECT_FALSE(Kind::Alive(a));
         EXPECT_EQ(owner.get(), b);
       },
       false, false},
      {"reset to what it holds keeps it",
       [](Type a, Type) {
         Owner owner(a);
         owner.reset(a);
         // An owner that freed the old value before storing the new one would now hold a dead
         // resource.
         EXPECT_TRUE(Kind::Alive(a));
       },
       false, true},
      {"reset to nothing frees it",
       [](Type a, Type) {
         Owner owner(a);
         owner.reset();
         EXPECT_FALSE(Kind::Alive(a));
         EXPECT_FALSE(owner);
       },
       false, true},
      {"move construction carries it, the moved-from frees nothing",
       [](Type a, Type) {
         // The optional lets the moved-from owner be destroyed while the new one still lives. Had
         // it kept a, its destructor would free a and the Alive check below would fail.
         std::optional<Owner> from(std::in_place, a);
         Owner to(std::move(*from));
         EXPECT_FALSE(*from);
         from.reset();
         EXPECT_TRUE(Kind::Alive(a));
         EXPECT_EQ(to.get(), a);
       },
       false, true},
      {"move assignment frees what the target held",
       [](Type a, Type b) {
         Owner from(a);
         Owner to(b);
         to = std::move(from);
         // b has to go at the assignment itself, not when the target is destroyed.
         EXPECT_FALSE(Kind::Alive(b));
         EXPECT_TRUE(Kind::Alive(a));
         EXPECT_FALSE(from);
         EXPECT_EQ(to.get(), a);
       },
       false, false},
      {"a move to itself keeps it",
       [](Type a, Type) {
         Owner owner(a);
         // The reference hides the self-move from compilers that warn about a plain one.
         Owner& same = owner;
         owner = std::move(same);
         EXPECT_TRUE(Kind::Alive(a));
         EXPECT_EQ(owner.get(), a);
       },
       false, true},
  };
}

template <typename Kind>
class ScopedResourceTest : public testing::Test {};

// Names the typed tests by kind in place of a bare index. Whatever is not matched is called
// Module, so a further kind needs its own line.
struct KindNames {
  template <typename Kind>
  static std::string GetName(int) {
    if (std::is_same<Kind, HandleKind>::value) return "Handle";
    if (std::is_same<Kind, BrushKind>::value) return "Brush";
    if (std::is_same<Kind, MemoryDCKind>::value) return "MemoryDC";
    return "Module";
  }
};

using Kinds = testing::Types<HandleKind, BrushKind, MemoryDCKind, ModuleKind>;
TYPED_TEST_SUITE(ScopedResourceTest, Kinds, KindNames);

TYPED_TEST(ScopedResourceTest, FreesExactlyWhatItOwns) {
  for (const Scenario<TypeParam>& scenario : Scenarios<TypeParam>()) {
    SCOPED_TRACE(scenario.name);
    auto a = TypeParam::Make(0);
    // Both exist before the scenario runs, so b cannot be given a value recycled from a.
    auto b = TypeParam::Make(1);
    // Without this a resource that was never made would later pass for one the owner freed.
    ASSERT_TRUE(TypeParam::Alive(a) && TypeParam::Alive(b));
    ASSERT_NE(a, b);
    scenario.run(a, b);
    EXPECT_EQ(TypeParam::Alive(a), scenario.a_alive);
    EXPECT_EQ(TypeParam::Alive(b), scenario.b_alive);
    // Frees what the scenario handed back or never owned. For modules this also unloads the
    // library, which the next Make requires.
    if (TypeParam::Alive(a)) TypeParam::Free(a);
    if (TypeParam::Alive(b)) TypeParam::Free(b);
  }
}

TEST(ScopedHandleTest, NullAndInvalidHandleValueAreBothEmpty) {
  EXPECT_FALSE(ScopedHandle());
  // Windows calls differ in how they report failure: CreateEventW returns null, CreateFileW
  // returns INVALID_HANDLE_VALUE. The owner has to treat both as holding nothing.
  for (HANDLE empty : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SCOPED_TRACE(empty == nullptr ? "nullptr" : "INVALID_HANDLE_VALUE");
    ScopedHandle owner(empty);
    EXPECT_FALSE(owner.valid());
    EXPECT_FALSE(owner);
    // What failed CreateFileW answers, replaced by a real handle and back.
    HANDLE event = HandleKind::Make(0);
    owner.reset(event);
    EXPECT_TRUE(owner);
    // Assigning an empty owner frees the event, as the Alive check below confirms.
    owner = ScopedHandle(empty);
    EXPECT_FALSE(owner);
    EXPECT_FALSE(HandleKind::Alive(event));
  }
}

// Selections through the restorer, then perhaps one by hand, of the brushes
// {the DC's own, first, second}; -1 selects nothing.
struct SelectCase {
  const char* name;
  // Indexes into the brushes, selected in this order through the restorer.
  std::vector<int> through_owner;
  int by_hand;  // -1: none
  int inside;   // the DC's brush before the owner goes
  int after;    // and after
};

TEST(ScopedSelectObjectTest, PutsBackTheObjectFromBeforeTheFirstSelection) {
  // In the third row the owner selects 1 and 2 is selected by hand, yet the DC's own brush
  // returns, as that was the one recorded. In the fourth only null went through the owner, so
  // nothing was recorded and brush 2 stays.
  const SelectCase cases[] = {
      {"one selection is undone", {1}, -1, 1, 0},
      {"the object before the first of several comes back", {1, 2}, -1, 2, 0},
      {"a selection by hand meanwhile is undone too", {1}, 2, 2, 0},
      {"nothing selected restores nothing", {-1}, 2, 2, 2},
      {"selecting nothing first does not count as the first", {-1, 1}, -1, 1, 0},
  };
  ScopedMemoryDC dc(CreateCompatibleDC(nullptr));
  ScopedBrush first(BrushKind::Make(1));
  ScopedBrush second(BrushKind::Make(2));
  ASSERT_TRUE(dc && first && second);
  const HGDIOBJ own = GetCurrentObject(dc.get(), OBJ_BRUSH);
  ASSERT_NE(own, nullptr);
  const HGDIOBJ brushes[] = {own, first.get(), second.get()};
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block ends the restorer's life, so the check after it sees the DC already
      // restored.
      ScopedSelectObject select;
      for (int which : c.through_owner) select.select(dc.get(), which < 0 ? nullptr : brushes[which]);
      if (c.by_hand >= 0) SelectObject(dc.get(), brushes[c.by_hand]);
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), brushes[c.inside]);
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), brushes[c.after]);
    // Each case starts from the DC's own brush. After the last one this also leaves first and
    // second unselected, which matters because they are destroyed before the DC.
    SelectObject(dc.get(), own);
  }
}

}  // namespace
}  // namespace page
