#include "ui/core/DrawEngine.h"

namespace Dovra {

ClipRegion::~ClipRegion() {
  if (dc && oldRegion) SelectClipRgn(dc, oldRegion);
  if (oldRegion) DeleteObject(oldRegion);
  if (newRegion) DeleteObject(newRegion);
}

ImageData* CDrawEngine::LoadImage(const StringW&, const wchar_t*, DWORD, HINSTANCE) { return nullptr; }
ImageData* CDrawEngine::LoadImageById(WORD, const wchar_t*, DWORD, HINSTANCE) { return nullptr; }
ImageData* CDrawEngine::LoadImageByName(const StringW&, const wchar_t*, DWORD, HINSTANCE) { return nullptr; }
void CDrawEngine::FreeImage(ImageData* image, bool deleteRecord) {
  if (!image) return;
  if (image->bitmap) DeleteObject(image->bitmap);
  image->bitmap = nullptr;
  if (deleteRecord) delete image;
}
Gdiplus::Image* CDrawEngine::LoadGdiplusImage(const StringW&) { return nullptr; }
bool CDrawEngine::DrawImageString(HDC, CPaintManagerUI*, const RECT&, const RECT&, const StringW&,
                                  const StringW&, HINSTANCE) {
  return false;
}
bool CDrawEngine::DrawImageSpec(HDC, CPaintManagerUI*, const RECT&, const RECT&, const ImageSpec*,
                                HINSTANCE) {
  return false;
}
void CDrawEngine::BlitImage(HDC, HBITMAP, const RECT&, const RECT&, const RECT&, const RECT&, bool, BYTE,
                            bool, bool, bool) {}
void CDrawEngine::FillColor(HDC, const RECT&, DWORD) {}
void CDrawEngine::FillGradient(HDC, const RECT&, DWORD, DWORD, bool, int) {}
void CDrawEngine::DrawLine(HDC, const RECT&, int, DWORD, int) {}
void CDrawEngine::DrawRect(HDC, const RECT&, int, DWORD) {}
void CDrawEngine::DrawText(HDC, CPaintManagerUI*, RECT&, const StringW&, DWORD, int, UINT) {}
void CDrawEngine::DrawMarkupText(HDC, CPaintManagerUI*, RECT&, const StringW&, DWORD, RECT*, StringW*,
                                 int& linkCount, int, UINT) {
  linkCount = 0;
}
void CDrawEngine::ClipRect(HDC, const RECT&, ClipRegion&) {}
void CDrawEngine::ClipRoundRect(HDC, const RECT&, const RECT&, int, int, ClipRegion&) {}
void CDrawEngine::UseOldClip(HDC, ClipRegion&) {}
void CDrawEngine::UseNewClip(HDC, ClipRegion&) {}
HBITMAP CDrawEngine::CreateARGB32Bitmap(HDC, int, int, BYTE**) { return nullptr; }
HBITMAP CDrawEngine::GenerateBitmap(CPaintManagerUI*, const RECT&, CControlUI*, DWORD) { return nullptr; }
HBITMAP CDrawEngine::GenerateControlBitmap(CPaintManagerUI*, CControlUI*, const RECT&, DWORD) {
  return nullptr;
}
DWORD CDrawEngine::AdjustColor(DWORD color, short, short, short) { return color; }

}  // namespace Dovra
