// Owners of GDI resources, each releasing its resource the way it was
// obtained: a GDI object (font, bitmap, brush, pen, region) is deleted, a DC
// from CreateCompatibleDC/CreateDC is deleted, a window's DC from GetDC is
// released to its window, and a selection is undone. Move-only, except the
// selection restorer, which lives on the stack for one scope.
//
//   ScopedCreateDC memory(CreateCompatibleDC(screen));
//   ScopedBitmap bitmap(CreateDib32(screen, 64, 64, &pixels));
//   ScopedSelectObject select(memory.Get(), bitmap.Get());
//   ... draw ...   // Unselected, then the DC, then the bitmap go.
//
// Declare the selection after the objects it selects, so that it is undone
// before they are deleted.
#pragma once

#include <windows.h>

#include <utility>

namespace ppx {
namespace base {

template <typename T>
class ScopedGdiObject {
 public:
  ScopedGdiObject() = default;
  explicit ScopedGdiObject(T object) : object_(object) {}
  ~ScopedGdiObject() { Reset(); }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;
  ScopedGdiObject(ScopedGdiObject&& other) noexcept : object_(other.Release()) {}
  ScopedGdiObject& operator=(ScopedGdiObject&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  bool IsValid() const { return object_ != nullptr; }
  explicit operator bool() const { return IsValid(); }
  // Borrowed: still owned by this object.
  T Get() const { return object_; }
  // Gives the object up without deleting it.
  T Release() { return std::exchange(object_, nullptr); }
  // Deletes the current object and takes `object`.
  void Reset(T object = nullptr) {
    if (object_ != nullptr && object_ != object) ::DeleteObject(object_);
    object_ = object;
  }

 private:
  T object_ = nullptr;
};

using ScopedFont = ScopedGdiObject<HFONT>;
using ScopedBitmap = ScopedGdiObject<HBITMAP>;
using ScopedBrush = ScopedGdiObject<HBRUSH>;
using ScopedPen = ScopedGdiObject<HPEN>;
using ScopedRegion = ScopedGdiObject<HRGN>;

// A DC made by CreateCompatibleDC or CreateDC; deleted with DeleteDC.
class ScopedCreateDC {
 public:
  ScopedCreateDC() = default;
  explicit ScopedCreateDC(HDC dc) : dc_(dc) {}
  ~ScopedCreateDC() { Reset(); }
  ScopedCreateDC(const ScopedCreateDC&) = delete;
  ScopedCreateDC& operator=(const ScopedCreateDC&) = delete;
  ScopedCreateDC(ScopedCreateDC&& other) noexcept : dc_(std::exchange(other.dc_, nullptr)) {}
  ScopedCreateDC& operator=(ScopedCreateDC&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.dc_, nullptr));
    return *this;
  }

  bool IsValid() const { return dc_ != nullptr; }
  explicit operator bool() const { return IsValid(); }
  HDC Get() const { return dc_; }
  void Reset(HDC dc = nullptr) {
    if (dc_ != nullptr && dc_ != dc) ::DeleteDC(dc_);
    dc_ = dc;
  }

 private:
  HDC dc_ = nullptr;
};

// A window's (or, for a null window, the screen's) DC from GetDC; released
// to that window with ReleaseDC. Move-only; an empty owner holds no DC.
class ScopedGetDC {
 public:
  ScopedGetDC() = default;
  explicit ScopedGetDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~ScopedGetDC() { Reset(); }
  ScopedGetDC(const ScopedGetDC&) = delete;
  ScopedGetDC& operator=(const ScopedGetDC&) = delete;
  ScopedGetDC(ScopedGetDC&& other) noexcept
      : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
  ScopedGetDC& operator=(ScopedGetDC&& other) noexcept {
    if (this != &other) {
      Reset();
      window_ = std::exchange(other.window_, nullptr);
      dc_ = std::exchange(other.dc_, nullptr);
    }
    return *this;
  }

  bool IsValid() const { return dc_ != nullptr; }
  HDC Get() const { return dc_; }
  // Releases the DC to its window now.
  void Reset() {
    if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
    window_ = nullptr;
    dc_ = nullptr;
  }
  // Forgets the DC without releasing it (a destroyed window's DCs went
  // with it).
  void Abandon() {
    window_ = nullptr;
    dc_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// A window's painting, BeginPaint to EndPaint, for one scope (WM_PAINT).
class ScopedPaint {
 public:
  explicit ScopedPaint(HWND window) : window_(window) { ::BeginPaint(window_, &ps_); }
  ~ScopedPaint() { ::EndPaint(window_, &ps_); }
  ScopedPaint(const ScopedPaint&) = delete;
  ScopedPaint& operator=(const ScopedPaint&) = delete;

  // Borrowed: the window's paint DC (null when BeginPaint failed), valid
  // until EndPaint.
  HDC dc() const { return ps_.hdc; }
  const RECT& area() const { return ps_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT ps_ = {};
};

// Selects an object into a DC for one scope and puts the previous object
// back at its end. Selecting nothing (a null object or DC) restores nothing.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object)
      : dc_(dc), old_(dc != nullptr && object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  ~ScopedSelectObject() {
    if (dc_ != nullptr && old_ != nullptr && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The header of a 32-bit BI_RGB DIB, rows without padding. As everywhere in
// GDI, a positive height is bottom-up and a negative one top-down.
BITMAPINFO Dib32Info(int width, int height);

// A 32-bit top-down DIB section of width x height pixels, its pixels in
// *bits; null on failure or for an empty or negative size.
HBITMAP CreateDib32(HDC reference, int width, int height, void** bits);

// A 32-bit DIB selected into its own memory DC for the life of the object:
// scratch space for drawing that needs the pixels.
class ScopedDibDC {
 public:
  ScopedDibDC(HDC reference, int width, int height);
  ScopedDibDC(const ScopedDibDC&) = delete;
  ScopedDibDC& operator=(const ScopedDibDC&) = delete;

  // False when the bitmap or its DC could not be made.
  bool ok() const { return pixels_ != nullptr; }
  HDC dc() const { return dc_.Get(); }
  // width x height BGRA pixels, top row first.
  BYTE* pixels() const { return pixels_; }

 private:
  ScopedBitmap bitmap_;
  ScopedCreateDC dc_;
  // Constructed last, so undone first: before the DC and the bitmap go.
  struct Selection {
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    ~Selection() {
      if (dc != nullptr && old != nullptr) ::SelectObject(dc, old);
    }
  } selection_;
  BYTE* pixels_ = nullptr;
};

}  // namespace base
}  // namespace ppx
