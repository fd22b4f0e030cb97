/*
 * Gives pixel tests a bitmap that GDI draws into and the test reads directly through bits_, and
 * builds PNG and zip files byte by byte in memory. The surface's DC and its pixel memory are two
 * views of the same bitmap, so pending GDI work is flushed before the memory is touched. The file
 * builders append to byte vectors through small helpers: PNG numbers go high byte first, zip
 * numbers low byte first.
 */
#include "tests/support/draw_test_support.h"

#include <zlib.h>

#include <cstring>

#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"

namespace Dovra {
namespace test {

DibSurface::DibSurface(int width, int height, DWORD argb) : width_(width), height_(height) {
  void* pixels = nullptr;
  bitmap_.Reset(ppx::base::CreateDib32(nullptr, width, height, &pixels));
  bits_ = static_cast<DWORD*>(pixels);
  dc_.Reset(CreateCompatibleDC(nullptr));
  // The DC's original bitmap is kept because it has to be selected back before the DC and the
  // bitmap are deleted.
  old_ = SelectObject(dc_.Get(), bitmap_.Get());
  Fill(argb);
}

// The bitmap leaves the DC before the owners delete both.
DibSurface::~DibSurface() {
  // Whether or not the bitmap was still lent, these two steps leave the DC holding its original
  // bitmap.
  TakeBack();
  SelectObject(dc_.Get(), old_);
}

HBITMAP DibSurface::Lend() {
  // GDI may queue drawing calls; the flush completes them before the bitmap leaves this DC.
  GdiFlush();
  SelectObject(dc_.Get(), old_);
  return bitmap_.Get();
}

void DibSurface::TakeBack() { SelectObject(dc_.Get(), bitmap_.Get()); }

DWORD DibSurface::Pixel(int x, int y) const {
  GdiFlush();
  // Rows follow each other without padding, since each pixel is four bytes: at width 10, pixel (3,
  // 2) is element 23. The coordinates are not checked and must lie inside the surface.
  return bits_[y * width_ + x];
}

void DibSurface::SetPixel(int x, int y, DWORD argb) {
  GdiFlush();
  bits_[y * width_ + x] = argb;
}

void DibSurface::Fill(DWORD argb) {
  // Without the flush, drawing queued earlier could land on top of the new pixels.
  GdiFlush();
  for (int i = 0; i < width_ * height_; ++i) bits_[i] = argb;
}

int DibSurface::CountNot(const RECT& rc, DWORD argb) const {
  int count = 0;
  // The right and bottom edges are exclusive, and rc must lie within the surface.
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) {
      if (Rgb(x, y) != (argb & 0x00FFFFFF)) ++count;
    }
  }
  return count;
}

RECT DibSurface::InkBounds(DWORD background) const {
  // The bounds start inverted so that the first differing pixel sets all four sides. A single one
  // at (3, 2) gives {3, 2, 4, 3}, with right and bottom exclusive.
  RECT bounds = {width_, height_, 0, 0};
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (Rgb(x, y) == (background & 0x00FFFFFF)) continue;
      if (x < bounds.left) bounds.left = x;
      if (y < bounds.top) bounds.top = y;
      if (x + 1 > bounds.right) bounds.right = x + 1;
      if (y + 1 > bounds.bottom) bounds.bottom = y + 1;
    }
  }
  // Any differing pixel makes right at least 1, so 0 means none was found.
  if (bounds.right == 0) return RECT{0, 0, 0, 0};
  return bounds;
}

namespace {

void PutBig32(std::vector<BYTE>* out, uint32_t value) {
  out->push_back(static_cast<BYTE>(value >> 24));
  out->push_back(static_cast<BYTE>(value >> 16));
  out->push_back(static_cast<BYTE>(value >> 8));
  out->push_back(static_cast<BYTE>(value));
}

void PutChunk(std::vector<BYTE>* out, const char* type, const std::vector<BYTE>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so those two are joined first.
  // The length written above counts the data alone, which makes it 0 for IEND.
  std::vector<BYTE> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  PutBig32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

void PutLittle(std::vector<BYTE>* out, uint32_t value, int bytes) {
  // Lowest byte first: 0x04034B50 in 4 bytes becomes 50 4B 03 04.
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<BYTE>(value >> (8 * i)));
}

}  // namespace

std::vector<BYTE> MakePng(int width, int height, const std::vector<DWORD>& argb) {
  std::vector<BYTE> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<BYTE> header;
  PutBig32(&header, static_cast<uint32_t>(width));
  PutBig32(&header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, no interlace.
  PutChunk(&png, "IHDR", header);
  std::vector<BYTE> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // No filter.
    for (int x = 0; x < width; ++x) {
      DWORD p = argb[y * width + x];
      // Reorders ARGB to the file's RGBA: 0x80112233 is stored as 11 22 33 80.
      raw.insert(raw.end(), {static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p),
                             static_cast<BYTE>(p >> 24)});
    }
  }
  // The buffer starts at zlib's worst-case size. compress() then sets size to the length really
  // used, and the resize drops the unused tail, which must not enter the chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<BYTE> packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  PutChunk(&png, "IDAT", packed);
  PutChunk(&png, "IEND", {});
  return png;
}

std::vector<BYTE> MakeStoredZip(const std::vector<std::pair<std::string, std::vector<BYTE>>>& entries) {
  std::vector<BYTE> zip;
  std::vector<BYTE> directory;
  for (const auto& entry : entries) {
    // Taken before the entry's local header is appended, because the directory record must point
    // at the start of that header.
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, entry.second.data(), static_cast<uInt>(entry.second.size())));
    const uint32_t size = static_cast<uint32_t>(entry.second.size());
    const uint32_t nameLength = static_cast<uint32_t>(entry.first.size());
    PutLittle(&zip, 0x04034B50, 4);
    PutLittle(&zip, 10, 2);  // version needed
    PutLittle(&zip, 0, 2);   // flags
    PutLittle(&zip, 0, 2);   // stored
    PutLittle(&zip, 0, 4);   // time and date
    PutLittle(&zip, crc, 4);
    PutLittle(&zip, size, 4);
    // The compressed and uncompressed sizes are equal because the data is stored as is.
    PutLittle(&zip, size, 4);
    PutLittle(&zip, nameLength, 2);
    PutLittle(&zip, 0, 2);
    zip.insert(zip.end(), entry.first.begin(), entry.first.end());
    zip.insert(zip.end(), entry.second.begin(), entry.second.end());

    PutLittle(&directory, 0x02014B50, 4);
    PutLittle(&directory, 20, 2);  // made by
    PutLittle(&directory, 10, 2);  // needed
    PutLittle(&directory, 0, 2);
    PutLittle(&directory, 0, 2);
    PutLittle(&directory, 0, 4);
    PutLittle(&directory, crc, 4);
    PutLittle(&directory, size, 4);
    PutLittle(&directory, size, 4);
    PutLittle(&directory, nameLength, 2);
    PutLittle(&directory, 0, 2);  // extra
    PutLittle(&directory, 0, 2);  // comment
    PutLittle(&directory, 0, 2);  // disk
    PutLittle(&directory, 0, 2);  // internal attributes
    PutLittle(&directory, 0x20, 4);
    PutLittle(&directory, offset, 4);
    directory.insert(directory.end(), entry.first.begin(), entry.first.end());
  }
  // The directory follows all the entries, so its offset is the archive's length at this point.
  // The closing record stores that offset and the directory's size, by which readers find it.
  const uint32_t directoryOffset = static_cast<uint32_t>(zip.size());
  zip.insert(zip.end(), directory.begin(), directory.end());
  PutLittle(&zip, 0x06054B50, 4);
  PutLittle(&zip, 0, 2);
  PutLittle(&zip, 0, 2);
  PutLittle(&zip, static_cast<uint32_t>(entries.size()), 2);
  PutLittle(&zip, static_cast<uint32_t>(entries.size()), 2);
  PutLittle(&zip, static_cast<uint32_t>(directory.size()), 4);
  PutLittle(&zip, directoryOffset, 4);
  PutLittle(&zip, 0, 2);
  return zip;
}

std::wstring WriteTempFile(const std::wstring& name, const std::vector<BYTE>& bytes) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW returns a path ending in a backslash, so the name can be appended directly.
  std::wstring path = std::wstring(folder) + name;
  const ppx::base::ScopedHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.IsValid()) {
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  return path;
}

bool Near(DWORD a, DWORD b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    // The channels are subtracted as signed ints so that a negative difference does not wrap. With
    // tolerance 2, 0x10 and 0x12 match while 0x10 and 0x13 do not. Alpha is compared too.
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

}  // namespace test
}  // namespace Dovra
