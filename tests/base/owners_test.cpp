// The owner types: each releases what it owns exactly once, the way it was
// obtained, and moving hands the resource over without releasing it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/com_ptr.h"
#include "base/once_callback.h"
#include "base/scoped_gdi.h"
#include "base/scoped_resource.h"
#include "base/scoped_variant.h"

namespace {

using ppx::base::ComPtr;
using ppx::base::OnceCallback;
using ppx::base::ScopedBitmap;
using ppx::base::ScopedBrush;
using ppx::base::ScopedCreateDC;
using ppx::base::ScopedDibDC;
using ppx::base::ScopedSelectObject;
using ppx::base::ScopedVariant;
using ppx::base::ScopedVariantVector;

// GetObjectType gives 0 for a handle that no longer names an object. Ask soon after the deletion,
// since GDI may hand the same handle value to a newer object.
bool IsGdiObject(HGDIOBJ object) { return GetObjectType(object) != 0; }

TEST(ScopedGdiObject, DeletesOnceWhereverItEndsUp) {
  HBRUSH first = CreateSolidBrush(RGB(1, 2, 3));
  HBRUSH second = CreateSolidBrush(RGB(4, 5, 6));
  {
    ScopedBrush owner(first);
    ScopedBrush moved(std::move(owner));
    // Looking at the moved-from owner is intended: if it still held the brush, both destructors
    // would delete it.
    EXPECT_FALSE(owner.IsValid());
    EXPECT_EQ(moved.Get(), first);
    moved.Reset(second);
    EXPECT_FALSE(IsGdiObject(first)) << "Reset deletes the object it replaces";
    EXPECT_TRUE(IsGdiObject(second));
  }
  EXPECT_FALSE(IsGdiObject(second));

  HBRUSH kept = CreateSolidBrush(RGB(7, 8, 9));
  {
    ScopedBrush owner(kept);
    EXPECT_EQ(owner.Release(), kept);
  }
  EXPECT_TRUE(IsGdiObject(kept)) << "a released object is the caller's";
  DeleteObject(kept);  // By hand: the caller's part of the Release under test.
}

TEST(ScopedSelectObject, PutsThePreviousObjectBack) {
  ScopedCreateDC dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc.IsValid());
  // A new memory DC already has a stock bitmap selected; its handle is kept to compare with after
  // each scope.
  const HGDIOBJ original = GetCurrentObject(dc.Get(), OBJ_BITMAP);
  void* bits = nullptr;
  ScopedBitmap bitmap(ppx::base::CreateDib32(dc.Get(), 4, 4, &bits));
  ASSERT_TRUE(bitmap.IsValid());
  ASSERT_NE(bits, nullptr);
  {
    // The inner scope ends the selection before bitmap is destroyed, because GDI does not delete a
    // bitmap that is still selected into a DC.
    ScopedSelectObject select(dc.Get(), bitmap.Get());
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), bitmap.Get());
  }
  EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), original);
  {
    ScopedSelectObject nothing(dc.Get(), nullptr);  // Selects and restores nothing.
  }
  EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), original);
}

TEST(CreateDib32, RefusesEmptySizes) {
  const struct {
    int width;
    int height;
  } sizes[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    // Starts as a non-null value, so the second check proves that the refusal writes null instead
    // of leaving the pointer alone.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(ppx::base::CreateDib32(nullptr, size.width, size.height, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(ScopedDibDC, DrawsIntoPixelsTopRowFirst) {
  ScopedDibDC dib(nullptr, 3, 2);
  ASSERT_TRUE(dib.ok());
  SetPixel(dib.dc(), 2, 0, RGB(0x10, 0x20, 0x30));
  // GDI may batch drawing calls, so the batch must be flushed before the pixel memory is read
  // directly.
  GdiFlush();
  // The offset is 8 bytes. With the bottom row first, row 0 would start one 12-byte row later and
  // the pixel would lie at byte 20.
  const BYTE* pixel = dib.pixels() + 2 * 4;  // Row 0, column 2, BGRA.
  EXPECT_EQ(pixel[0], 0x30);
  EXPECT_EQ(pixel[1], 0x20);
  EXPECT_EQ(pixel[2], 0x10);
}

// An object that counts its references.
class Counted : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(this);
      // The caller gets a reference of its own, which As() passes on to the ComPtr it fills.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Never deletes the object: the tests keep it on the stack and read refs after the owners are
  // gone.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;  // The creator's.
};

// One table for the resources without an owner of their own: each kind
// is made, handed around and looked up afterwards by the system.
template <typename Owner>
void ExpectFreedOnceWhereverItEndsUp(const std::function<typename Owner::Type()>& make,
                                     const std::function<bool(typename Owner::Type)>& alive) {
  // Both exist before either is freed, so the second cannot be given the first one's handle value
  // and make a freed resource look alive.
  typename Owner::Type first = make();
  typename Owner::Type second = make();
  ASSERT_TRUE(first != nullptr && second != nullptr);
  {
    Owner owner(first);
    Owner moved(std::move(owner));
    EXPECT_FALSE(owner.IsValid());
    EXPECT_EQ(moved.Get(), first);
    // An assignment that freed its old resource before taking the new one would lose it here.
    moved = std::move(moved);
    EXPECT_TRUE(alive(first)) << "a move to itself keeps the resource";
    // Here too, freeing first would leave the owner with a dead handle.
    moved.Reset(first);
    EXPECT_TRUE(alive(first)) << "a reset to the same resource keeps it";
    moved.Reset(second);
    EXPECT_FALSE(alive(first)) << "Reset frees what it replaces";
    EXPECT_TRUE(alive(second));
  }
  EXPECT_FALSE(alive(second)) << "the owner frees what it holds when it goes";

  typename Owner::Type kept = make();
  {
    Owner owner(kept);
    EXPECT_EQ(owner.Release(), kept);
  }
  EXPECT_TRUE(alive(kept)) << "a released resource is the caller's";
  // The temporary takes the resource back and frees it in Reset; its destructor must then find
  // nothing left to free.
  Owner(kept).Reset();
  EXPECT_FALSE(alive(kept));
}

TEST(ScopedResource, FreesOnceWhereverItEndsUp) {
  {
    SCOPED_TRACE("module");
    // Modules nothing else here loads, so that each count is ours alone;
    // each resource of the table is another one.
    static const wchar_t* const kModules[] = {L"cabinet.dll", L"hid.dll", L"msimg32.dll"};
    // FreeLibrary only lowers a count. A module that something else had loaded would stay in
    // memory and look as if the owner had not freed it.
    for (const wchar_t* name : kModules) ASSERT_EQ(GetModuleHandleW(name), nullptr) << "already loaded";
    size_t next = 0;
    ExpectFreedOnceWhereverItEndsUp<ppx::base::ScopedModule>(
        [&] { return LoadLibraryW(kModules[next++ % 3]); },
        [](HMODULE module) {
          wchar_t path[MAX_PATH];
          // Fails once the module is unloaded, as the handle then names nothing in the process.
          return GetModuleFileNameW(module, path, MAX_PATH) != 0;
        });
  }
  {
    SCOPED_TRACE("global memory");
    ExpectFreedOnceWhereverItEndsUp<ppx::base::ScopedGlobalMemory>(
        [] { return GlobalAlloc(GMEM_MOVEABLE, 64); },
        [](HGLOBAL block) { return GlobalFlags(block) != GMEM_INVALID_HANDLE; });
  }
  {
    SCOPED_TRACE("menu");
    ExpectFreedOnceWhereverItEndsUp<ppx::base::ScopedMenu>([] { return CreatePopupMenu(); },
                                                           [](HMENU menu) { return IsMenu(menu) != FALSE; });
  }
  {
    SCOPED_TRACE("icon");
    // The rows of a one-bit bitmap are padded to 16 bits, so four rows need 8 bytes; the
    // expression gives 16 / 8 * 4 = 8. The same bytes serve as both masks.
    static const BYTE kMask[4 * 4 / 8 * 4] = {};
    ExpectFreedOnceWhereverItEndsUp<ppx::base::ScopedIcon>(
        [] { return CreateIcon(nullptr, 4, 4, 1, 1, kMask, kMask); },
        [](HICON icon) {
          ICONINFO info = {};
          if (!GetIconInfo(icon, &info)) return false;
          DeleteObject(info.hbmMask);  // copies made for the caller
          if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
          return true;
        });
  }
}

TEST(ComPtr, KeepsTheCountBalanced) {
  Counted object;
  {
    ComPtr<Counted> first(&object);
    EXPECT_EQ(object.refs, 2u);
    ComPtr<Counted> copy = first;
    EXPECT_EQ(object.refs, 3u);
    ComPtr<Counted> moved(std::move(copy));
    EXPECT_EQ(object.refs, 3u) << "a move hands the reference over";
    ComPtr<IUnknown> unknown;
    // Goes through QueryInterface, which adds the fourth reference next to those of the creator,
    // first and moved.
    EXPECT_EQ(first.As(&unknown), S_OK);
    EXPECT_EQ(object.refs, 4u);
    *unknown.GetAddressOf() = nullptr;  // Releases what it held first.
    EXPECT_EQ(object.refs, 3u);
    // Detach does not release, so the count stays at 3 although only the creator and first still
    // own a reference; the third travels with the raw pointer.
    Counted* detached = moved.Detach();
    EXPECT_EQ(object.refs, 3u);
    first.Attach(detached);  // Takes that reference; releases its own.
    EXPECT_EQ(object.refs, 2u);
  }
  EXPECT_EQ(object.refs, 1u);
}

TEST(ScopedVariantVector, ClearsEveryElement) {
  Counted object;
  {
    ScopedVariantVector list;
    for (int i = 0; i < 2; ++i) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_UNKNOWN;
      v.punkVal = &object;
      // Clearing a VT_UNKNOWN variant calls Release, so each element needs a reference of its own
      // to give back.
      object.AddRef();
      list->push_back(v);
    }
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"freed with the list");
    // The vector gets a plain bitwise copy, and from here the list owns the string. Clearing the
    // local variant as well would free it twice.
    list->push_back(text);
    EXPECT_EQ(object.refs, 3u);
    ScopedVariantVector moved(std::move(list));
    // The source must end up empty, or both lists would release the same elements.
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(object.refs, 3u) << "a move clears nothing";
  }
  EXPECT_EQ(object.refs, 1u);
}

TEST(ScopedVariant, ClearsWhatItHolds) {
  Counted object;
  {
    ScopedVariant held;
    EXPECT_EQ(held->vt, VT_EMPTY);
    held->vt = VT_UNKNOWN;
    held->punkVal = &object;
    object.AddRef();
    held.Clear();
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(held->vt, VT_EMPTY) << "cleared once, not again at the end";
    // Filled a second time so that the destructor is tested too, not just Clear.
    held->vt = VT_UNKNOWN;
    held->punkVal = &object;
    object.AddRef();
  }
  EXPECT_EQ(object.refs, 1u);
}

TEST(OnceCallback, RunsOnceAndGivesItsStateUp) {
  int runs = 0;
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  // The unique_ptr makes the lambda move-only, so the callback must accept callables that cannot
  // be copied. Moving alive in leaves the callback as the sole owner, which lets watch tell when
  // the captured state is destroyed.
  OnceCallback callback(
      [&runs, owned = std::make_unique<std::shared_ptr<int>>(std::move(alive))] { ++runs; });
  OnceCallback moved = std::move(callback);
  EXPECT_TRUE(callback.is_null());
  EXPECT_FALSE(watch.expired());
  std::move(moved).Run();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(moved.is_null());
  EXPECT_TRUE(watch.expired()) << "the captured state goes when the run ends";
  // Running an already used callback does nothing; the count below stays at 1.
  std::move(moved).Run();
  EXPECT_EQ(runs, 1);

  auto unrun = std::make_shared<int>(0);
  std::weak_ptr<int> unrun_watch = unrun;
  {
    OnceCallback dropped([unrun] {});
    // The lambda captured a copy, so after this reset the callback holds the last reference.
    unrun.reset();
    EXPECT_FALSE(unrun_watch.expired());
  }
  EXPECT_TRUE(unrun_watch.expired()) << "a callback dropped unrun destroys its state";
}

}  // namespace
