// An off-screen drawing surface: a 32-bit ARGB DIB section (bottom-up, as
// CDrawEngine::CreateARGB32Bitmap makes it) and a memory DC of its own that
// holds the bitmap selected for as long as the surface lives. The surface
// owns both and frees them in Reset and its destructor. UI thread only.
#pragma once

#include <windows.h>

#include <optional>

#include "base/scoped_gdi.h"

namespace Dovra {

class CMemorySurface {
 public:
  CMemorySurface() = default;
  ~CMemorySurface() { Reset(); }
  CMemorySurface(const CMemorySurface&) = delete;
  CMemorySurface& operator=(const CMemorySurface&) = delete;

  // Replaces the surface with one of that size, compatible with `reference`.
  // False, and the surface empty, when GDI cannot make it (a huge size, GDI
  // exhausted); the failure is left in GetLastError.
  bool Create(HDC reference, int width, int height);
  // Frees the bitmap and the DC; the surface is empty afterwards.
  void Reset();

  bool IsEmpty() const { return bits_ == nullptr; }
  HDC dc() const { return dc_.Get(); }              // borrowed: the surface's own DC
  HBITMAP bitmap() const { return bitmap_.Get(); }  // borrowed
  BYTE* bits() const { return bits_; }
  SIZE size() const { return size_; }

 private:
  // Declared in the order they are made: the bitmap is unselected before
  // the DC goes, and the DC goes before the bitmap.
  ppx::base::ScopedBitmap bitmap_;
  ppx::base::ScopedCreateDC dc_;
  std::optional<ppx::base::ScopedSelectObject> selection_;
  BYTE* bits_ = nullptr;
  SIZE size_ = {0, 0};
};

}  // namespace Dovra
