// Image loading and image-string drawing of the render engine.
#include <windows.h>

#include <gdiplus.h>

#include <utility>
#include <vector>

#include "base/com_ptr.h"
#include "base/debug_print.h"
#include "base/scoped_gdi.h"
#include "base/scoped_resource.h"
#include "stb_image.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ResourceCatalog.h"
#include "ui/core/ResourceFile.h"

namespace Dovra {
namespace {

// IntersectRect needs somewhere to put its result, though just its verdict matters here.
// Rectangles that only share an edge, and empty ones, do not overlap.
bool Overlaps(const RECT& a, const RECT& b) {
  RECT unused;
  return IntersectRect(&unused, &a, &b) != FALSE;
}

// Converts stb's RGBA rows into premultiplied BGRA pixels of a new top-down
// DIB section.
ImageData* ImageFromRgba(const BYTE* rgba, int width, int height, DWORD mask) {
  void* bits = nullptr;
  ppx::base::ScopedBitmap bitmap(ppx::base::CreateDib32(nullptr, width, height, &bits));
  if (!bitmap || !bits) {
    ppx::base::DebugPrintW(L"Dovra: Warning: CreateDIBSection of %dx%d failed (%lu).\n", width, height,
                           GetLastError());
    return nullptr;
  }
  auto* image = new ImageData;
  // The record takes over the DIB; bits stays a bare pointer into it and is valid only as long as
  // the bitmap lives.
  image->bitmap = std::move(bitmap);
  image->bits = static_cast<BYTE*>(bits);
  image->width = width;
  image->height = height;
  BYTE* out = image->bits;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i, rgba += 4, out += 4) {
    // Opaque pixels are only reordered from RGBA to BGRA; the others are also multiplied by their
    // alpha, rounding down. RGBA (200, 100, 50, 128) becomes BGRA (25, 50, 100, 128), since 200 *
    // 128 / 255 is 100.
    const BYTE a = rgba[3];
    if (a == 255) {
      out[0] = rgba[2];
      out[1] = rgba[1];
      out[2] = rgba[0];
    } else {
      out[0] = static_cast<BYTE>(rgba[2] * a / 255);
      out[1] = static_cast<BYTE>(rgba[1] * a / 255);
      out[2] = static_cast<BYTE>(rgba[0] * a / 255);
      image->hasAlpha = true;
    }
    out[3] = a;
    // The mask is compared with the stored, premultiplied pixel as 0xAARRGGBB, so 0xFFFF00FF
    // matches opaque magenta but not a translucent one. The default mask 0 matches just pixels
    // that are already fully transparent, and clearing those changes nothing.
    const DWORD pixel = (static_cast<DWORD>(out[3]) << 24) | (static_cast<DWORD>(out[2]) << 16) |
                        (static_cast<DWORD>(out[1]) << 8) | out[0];
    if (pixel == mask) {
      out[0] = out[1] = out[2] = out[3] = 0;
      image->hasAlpha = true;
    }
  }
  return image;
}

// Larger pictures are not images of a UI (64 Mpixel, 256 MB of pixels).
constexpr long long kMaxImagePixels = 64ll << 20;

// A few bytes can claim a huge picture: the size is looked at before any
// decoder makes room for it.
bool ClaimsTooManyPixels(const BYTE* data, size_t size) {
  int width = 0, height = 0, channels = 0;
  // The product is taken in 64 bits, as two int sizes could overflow. A picture of 8192 x 8192 is
  // exactly the limit and still passes. When stb cannot read the header the answer is also false,
  // which leaves the verdict to the decoder that follows.
  if (size > 0x7FFFFFFF || !stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) ||
      static_cast<long long>(width) * height <= kMaxImagePixels) {
    return false;
  }
  ppx::base::DebugPrintW(L"Dovra: Warning: an image of %dx%d pixels is too large to load.\n", width, height);
  return true;
}

// Turns encoded bytes from a file, zip entry or module resource into an ImageData owned by the
// caller. Null for empty data, for sizes beyond the int that stb takes as a length, and when
// decoding fails.
ImageData* DecodeImage(const BYTE* data, size_t size, DWORD mask) {
  if (!data || size == 0 || size > 0x7FFFFFFF) return nullptr;
  if (ClaimsTooManyPixels(data, size)) return nullptr;
  int width = 0, height = 0, channels = 0;
  // The final 4 makes stb deliver four bytes per pixel whatever the picture holds, which
  // ImageFromRgba relies on; channels just reports the original count.
  stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
  if (!rgba) {
    ppx::base::DebugPrintW(L"Dovra: Warning: image data of %u bytes could not be decoded.\n",
                           static_cast<unsigned>(size));
    return nullptr;
  }
  ImageData* image = nullptr;
  if (width > 0 && height > 0) image = ImageFromRgba(rgba, width, height, mask);
  // ImageFromRgba has copied the pixels into the DIB, so stb's buffer is released whether or not
  // that worked.
  stbi_image_free(rgba);
  return image;
}

// The name may be a string or a number packed by MAKEINTRESOURCEW, so it must be passed on to
// FindResourceW untouched and not read as text.
ImageData* LoadResourceImage(const wchar_t* name, const wchar_t* type, DWORD mask, HINSTANCE module) {
  HINSTANCE source = module ? module : CPaintManagerUI::GetResourceModule();
  HRSRC resource = FindResourceW(source, name, type);
  if (!resource) return nullptr;
  HGLOBAL loaded = LoadResource(source, resource);
  const DWORD size = SizeofResource(source, resource);
  // Resource memory belongs to the loaded module and needs no freeing here; the decoder copies
  // what it needs out of it.
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return nullptr;
  return DecodeImage(static_cast<const BYTE*>(data), size, mask);
}

}  // namespace

ImageData* CDrawEngine::LoadImage(const StringW& name, const wchar_t* type, DWORD mask, HINSTANCE module) {
  // An empty type counts as none, so the name is then read as a file or zip entry.
  if (type && *type) return LoadResourceImage(name.GetData(), type, mask, module);
  std::vector<BYTE> bytes;
  if (!ReadResourceBytes(name, &bytes)) return nullptr;
  return DecodeImage(bytes.data(), bytes.size(), mask);
}

ImageData* CDrawEngine::LoadImageById(WORD id, const wchar_t* type, DWORD mask, HINSTANCE module) {
  // A number can name a module resource but not a file, so without a type there is nothing to look
  // up.
  if (!type || !*type) return nullptr;
  return LoadResourceImage(MAKEINTRESOURCEW(id), type, mask, module);
}

ImageData* CDrawEngine::LoadImageByName(const StringW& name, const wchar_t* type, DWORD mask,
                                        HINSTANCE module) {
  if (!type || !*type) {
    const wchar_t* alias = CResourceCatalog::GetInstance()->GetImagePath(name.GetData());
    // The call goes to LoadImage and not back to this method, so an alias is resolved once and its
    // target is taken literally.
    if (alias) return LoadImage(StringW(alias), type, mask, module);
  }
  return LoadImage(name, type, mask, module);
}

Gdiplus::Image* CDrawEngine::LoadGdiplusImage(const StringW& name) {
  std::vector<BYTE> bytes;
  if (!ReadResourceBytes(name, &bytes) || bytes.empty()) return nullptr;
  if (ClaimsTooManyPixels(bytes.data(), bytes.size())) return nullptr;
  // CreateStreamOnHGlobal requires a moveable block, which is why the bytes are copied out of the
  // vector.
  ppx::base::ScopedGlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
  if (!block) return nullptr;
  void* target = GlobalLock(block.Get());
  if (!target) return nullptr;
  memcpy(target, bytes.data(), bytes.size());
  GlobalUnlock(block.Get());
  // An image that reads its frames later holds its own reference to the
  // stream; this one goes at the end of the call, and the memory with the
  // image's last reference.
  ppx::base::ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(block.Get(), TRUE, stream.GetAddressOf())) || !stream) return nullptr;
  // Ownership moves only after the stream exists; on the earlier returns the scoped handle still
  // frees the block. Keeping it here as well would free the memory twice.
  block.Release();  // The stream frees it with its last reference.
  Gdiplus::Image* image = Gdiplus::Image::FromStream(stream.Get());
  // FromStream can return an object even for data it could not read, so the status decides and the
  // failed object is deleted.
  if (!image || image->GetLastStatus() != Gdiplus::Ok) {
    delete image;
    return nullptr;
  }
  return image;
}

bool CDrawEngine::DrawImageString(HDC dc, CPaintManagerUI* manager, const RECT& item, const RECT& paint,
                                  const StringW& image, const StringW& modify, HINSTANCE module) {
  if (!manager || !dc) return false;
  const ImageSpec* spec = manager->GetImageSpec(image, modify);
  if (!spec) return false;
  return DrawImageSpec(dc, manager, item, paint, spec, module);
}

bool CDrawEngine::DrawImageSpec(HDC dc, CPaintManagerUI* manager, const RECT& item, const RECT& paint,
                                const ImageSpec* spec, HINSTANCE module) {
  if (!manager || !spec) return false;
  RECT dest = spec->dest;
  RECT source = spec->source;
  RECT corner = spec->corner;
  // Positions inside the item grow with the DPI scale. With noScaledVariant the source and corner
  // stay as written, because they are measured in the pixels of the image itself.
  if (spec->adaptDpi) {
    CDpiScaler* scaler = manager->GetDpiScaler();
    scaler->ScaleRect(&dest);
    if (!spec->noScaledVariant) {
      scaler->ScaleRect(&source);
      scaler->ScaleRect(&corner);
    }
  }
  RECT target = item;
  // An all-zero dest means the whole item. Otherwise it is an offset from the item's top left
  // corner, cut at the item's right and bottom: item (10, 10, 60, 40) with dest (5, 5, 100, 20)
  // gives target (15, 15, 60, 30).
  if (dest.left != 0 || dest.top != 0 || dest.right != 0 || dest.bottom != 0) {
    target.left = item.left + dest.left;
    target.top = item.top + dest.top;
    target.right = item.left + dest.right < item.right ? item.left + dest.right : item.right;
    target.bottom = item.top + dest.bottom < item.bottom ? item.top + dest.bottom : item.bottom;
  }
  ImageData* image = manager->GetOrLoadImage(
      spec->name, spec->resType.IsEmpty() ? nullptr : spec->resType.GetData(), spec->mask, spec->hsl, module);
  if (!image) return false;
  if (!dc) return true;  // Only asked to load it.
  // An all-zero source likewise stands for the whole image, whose size is known only once it is
  // loaded.
  if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0) {
    source = {0, 0, image->width, image->height};
  }
  // A source part reaching past the picture is cut to it, so the blit does not read outside the
  // bitmap.
  if (source.right > image->width) source.right = image->width;
  if (source.bottom > image->height) source.bottom = image->height;
  RECT visible;
  // True means the image is available, not that something was drawn: a target outside the item or
  // the paint area succeeds without a blit.
  if (!IntersectRect(&visible, &target, &item)) return true;
  if (Overlaps(target, paint)) {
    BlitImage(dc, image->bitmap.Get(), target, paint, source, corner, manager->IsLayered() || image->hasAlpha,
              spec->fade, spec->hole, spec->xTiled, spec->yTiled);
  }
  return true;
}

}  // namespace Dovra
