// Helpers for pixel tests of the framework's painting: an off-screen 32-bit
// surface read back pixel by pixel, and tiny PNG and zip files built in
// memory so that no binary fixture is kept in the tree.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/scoped_gdi.h"

namespace Dovra {
namespace test {

// A top-down 32-bit DIB selected into its own memory DC.
class DibSurface {
 public:
  DibSurface(int width, int height, DWORD argb = 0xFF000000);
  ~DibSurface();
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;

  HDC dc() const { return dc_.Get(); }
  HBITMAP bitmap() const { return bitmap_.Get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // 0xAARRGGBB as stored (premultiplied when the writer premultiplied).
  DWORD Pixel(int x, int y) const;
  DWORD Rgb(int x, int y) const { return Pixel(x, y) & 0x00FFFFFF; }
  void SetPixel(int x, int y, DWORD argb);
  void Fill(DWORD argb);
  // A bitmap can be selected into one DC only: lend it to code that selects
  // it itself (pixels stay readable), then take it back.
  HBITMAP Lend();
  void TakeBack();
  // Pixels whose colour differs from argb's colour (alpha ignored) inside rc.
  int CountNot(const RECT& rc, DWORD argb) const;
  // The smallest rectangle holding every pixel whose colour differs from
  // background's; empty when there is none.
  RECT InkBounds(DWORD background) const;

 private:
  int width_;
  int height_;
  ppx::base::ScopedBitmap bitmap_;
  ppx::base::ScopedCreateDC dc_;  // After the bitmap: it goes first.
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
};

// A PNG (RGBA, 8 bits per channel) of width x height pixels given as
// straight (not premultiplied) 0xAARRGGBB values, row by row.
std::vector<BYTE> MakePng(int width, int height, const std::vector<DWORD>& argb);

// A zip archive of stored entries.
std::vector<BYTE> MakeStoredZip(const std::vector<std::pair<std::string, std::vector<BYTE>>>& entries);

// Writes bytes to a new file in the temporary folder; returns its path.
std::wstring WriteTempFile(const std::wstring& name, const std::vector<BYTE>& bytes);

// Whether two colours differ by at most tolerance in every channel.
bool Near(DWORD a, DWORD b, int tolerance);

}  // namespace test
}  // namespace Dovra
