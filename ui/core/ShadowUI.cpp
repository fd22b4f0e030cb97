/*
 * Draws a soft shadow around a host window by keeping a separate layered window behind it. Create
 * makes that window, enters the object in a map keyed by the host's handle and replaces the host's
 * window procedure with ParentProc. That procedure finds the object through the map, lets it
 * follow moves, resizes and visibility changes, then calls the saved procedure. Update builds a
 * bitmap, from an image or through MakeShadow, and hands it to the system. status_ records what is
 * attached and visible. Detach gives the procedure back at WM_NCDESTROY.
 */
#include "ui/core/ShadowUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/debug_print.h"
#include "base/scoped_gdi.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

namespace {

constexpr wchar_t kShadowClassName[] = L"DovraShadowWnd";
// Bounds size, sharpness and both offsets. It must stay within 127, because the setters store
// these values in single bytes, some of them signed.
constexpr int kMaxOffset = 35;

// The shadow colour (0x00RRGGBB) premultiplied by alpha, alpha on top.
UINT32 Premultiply(DWORD color, int alpha) {
  // Layered windows blend premultiplied pixels, so no channel may exceed the alpha. Colour
  // 0xFF8000 with alpha 128 gives r = 128, g = 128 * 128 / 255 = 64 and b = 0, packed as
  // 0x80804000.
  const UINT32 a = static_cast<UINT32>(alpha);
  const UINT32 r = ((color >> 16) & 0xFF) * a / 255;
  const UINT32 g = ((color >> 8) & 0xFF) * a / 255;
  const UINT32 b = (color & 0xFF) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// A memory DC with a 32-bit bottom-up DIB section selected into it, both
// released together.
class ShadowBitmap {
 public:
  ShadowBitmap(int width, int height) {
    const BITMAPINFO info = ppx::base::Dib32Info(width, height);  // Bottom-up.
    void* bits = nullptr;
    bitmap_.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap_ || bits == nullptr) {
      ppx::base::DebugPrintA("CreateDIBSection failed, gle=%d\n", static_cast<int>(GetLastError()));
      return;
    }
    dc_.Reset(CreateCompatibleDC(nullptr));
    if (!dc_) {
      ppx::base::DebugPrintA("CreateCompatibleDC failed, gle=%d\n", static_cast<int>(GetLastError()));
      return;
    }
    selection_.emplace(dc_.Get(), bitmap_.Get());
    // The DC is asked what it really holds, since drawing into it would otherwise miss the DIB.
    if (GetCurrentObject(dc_.Get(), OBJ_BITMAP) != bitmap_.Get()) {
      ppx::base::DebugPrintA("SelectObject failed, gle=%d\n", static_cast<int>(GetLastError()));
      return;
    }
    // Set last, so a non-null bits() proves that each step before it worked.
    bits_ = static_cast<UINT32*>(bits);
  }
  ShadowBitmap(const ShadowBitmap&) = delete;
  ShadowBitmap& operator=(const ShadowBitmap&) = delete;

  // Null when any step failed: nothing may be drawn then.
  UINT32* bits() const { return bits_; }
  HDC dc() const { return dc_.Get(); }

 private:
  ppx::base::ScopedBitmap bitmap_;
  ppx::base::ScopedCreateDC dc_;
  // Declared last, so undone first: before the DC and the bitmap go.
  std::optional<ppx::base::ScopedSelectObject> selection_;
  UINT32* bits_ = nullptr;
};

}  // namespace

std::map<HWND, CShadowUI*>& CShadowUI::GetShadowMap() {
  // Built on first use and shared by all shadows. The pointers are not owned, so an entry has to
  // go before its object does.
  static std::map<HWND, CShadowUI*> map;
  return map;
}

// True comes only from the one call that registers the class. Later calls return false although
// the class exists, so the result does not tell whether it can be used, and Create ignores it.
bool CShadowUI::Initialize(HINSTANCE instance) {
  static bool registered = false;
  // Without a module instance there is nothing to register for yet; Create
  // tries again once the framework has one.
  if (registered || instance == nullptr || instance == reinterpret_cast<HINSTANCE>(-1)) return false;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  // The shadow window has no behaviour of its own; the messages of the parent drive it.
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kShadowClassName;
  if (RegisterClassExW(&wc) == 0) return false;
  registered = true;
  return true;
}

CShadowUI::~CShadowUI() {
  // A manager deleted before its window must not leave the parent
  // subclassed onto a dead object.
  if (parent_ != nullptr) {
    // parent_ is set only once the shadow window exists and is cleared by Detach, so an object
    // that never attached, or has detached, skips this block.
    auto& map = GetShadowMap();
    auto it = map.find(parent_);
    if (it != map.end() && it->second == this) {
      // A dead handle has no procedure to restore; only its entry is removed.
      if (!IsWindow(parent_)) {
        map.erase(it);
      } else if (GetWindowLongPtrW(parent_, GWLP_WNDPROC) ==
                 reinterpret_cast<LONG_PTR>(&CShadowUI::ParentProc)) {
        SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
        map.erase(it);
      }
    }
  }
  // Windows destroys an owned popup together with its owner, so the handle may already be dead.
  if (shadow_ != nullptr && IsWindow(shadow_)) DestroyWindow(shadow_);
}

void CShadowUI::Create(CPaintManagerUI* manager) {
  if (!enabled_ || manager == nullptr) return;
  const HINSTANCE instance = CPaintManagerUI::GetModuleInstance();
  if (instance == nullptr || instance == reinterpret_cast<HINSTANCE>(-1)) return;
  const HWND parent = manager->GetHostWindow();
  if (parent == nullptr) return;
  manager_ = manager;
  auto& map = GetShadowMap();
  // One entry per window: a second one would replace the object whose saved procedure ParentProc
  // needs.
  if (map.count(parent) != 0) {
    ppx::base::DebugPrintW(L"Dovra: Warning: Only one shadow for each window.\n");
    return;
  }
  // Entered before the procedure is swapped below, because ParentProc looks the object up from its
  // first message on.
  map[parent] = this;
  Initialize(instance);
  // On a layered window WS_EX_TRANSPARENT lets mouse input through to what lies beneath. The
  // parent passed for a popup becomes its owner. The window starts without a size; Update gives it
  // one.
  shadow_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClassName, nullptr, WS_POPUPWINDOW,
                            CW_USEDEFAULT, 0, 0, 0, parent, nullptr, instance, nullptr);
  if (shadow_ == nullptr) {
    ppx::base::DebugPrintW(L"Dovra: Warning: CreateWindowEx return NULL, GLE=%d.\n",
                           static_cast<int>(GetLastError()));
    // Nothing is attached: a later Create may try again.
    map.erase(parent);
    return;
  }
  parent_ = parent;
  // Takes over the state the parent is already in, as its earlier messages were not seen. A hidden
  // parent waits for WM_SHOWWINDOW, a maximized or minimized one for the WM_SIZE of its restore.
  const LONG_PTR style = GetWindowLongPtrW(parent, GWL_STYLE);
  if ((style & WS_VISIBLE) == 0) {
    status_ = ShadowAttached;
  } else if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
    status_ = ShadowAttached | ShadowParentVisible;
  } else {
    // Set before Update is called, which draws nothing for a shadow that does not count as
    // visible.
    status_ = ShadowAttached | ShadowVisible | ShadowParentVisible;
    ShowWindow(shadow_, SW_SHOWNOACTIVATE);
    Update(parent);
  }
  // Saved before the swap, since ParentProc passes each message on to it.
  savedProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(parent, GWLP_WNDPROC));
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CShadowUI::ParentProc));
}

LRESULT CALLBACK CShadowUI::ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& map = GetShadowMap();
  auto it = map.find(window);
  if (it == map.end()) {
    ppx::base::DebugPrintW(L"Dovra: Warning: Shadow must have been attached.\n");
    return 0;
  }
  CShadowUI* shadow = it->second;
  // Read before handling: WM_NCDESTROY detaches the shadow.
  const WNDPROC saved = shadow->savedProc_;
  shadow->HandleParentMessage(window, message, wParam, lParam);
  return CallWindowProcW(saved, window, message, wParam, lParam);
}

POINT CShadowUI::ShadowOrigin(const RECT& parentRect) const {
  // The bitmap reaches size_ beyond the parent on each side, so its corner lies that far up and
  // left. For a parent at (100, 100) with size 10 and offsets of 5, the drawn shadow starts at
  // (95, 95); an image ignores the offsets and starts at (90, 90).
  if (imageMode_) return POINT{parentRect.left - size_, parentRect.top - size_};
  return POINT{parentRect.left + xOffset_ - size_, parentRect.top + yOffset_ - size_};
}

void CShadowUI::Restack(HWND parent, UINT flags) {
  if (shadow_ == nullptr) return;
  RECT rect = {};
  GetWindowRect(parent, &rect);
  const POINT origin = ShadowOrigin(rect);
  // Inserting the shadow after the parent in the z-order puts it directly behind. The zero width
  // and height are ignored because both callers pass SWP_NOSIZE.
  SetWindowPos(shadow_, parent, origin.x, origin.y, 0, 0, flags);
}

void CShadowUI::Detach(HWND parent) {
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
  GetShadowMap().erase(parent);
  // Tells the destructor that nothing is hooked any more. WM_NCDESTROY is the last message a
  // window gets, so no later one needs the map entry.
  parent_ = nullptr;
  status_ = 0;
}

void CShadowUI::HandleParentMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOVE: {
      if (status_ & ShadowVisible) Restack(parent, SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      // This message also reports changes of the z-order, so the shadow is restacked even while
      // hidden; the flags do not show it.
      Restack(parent, SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    }
    case WM_SIZE: {
      if ((status_ & ShadowAttached) && shadow_ != nullptr) {
        // ShadowParentVisible stays set, which is how the branch below knows on a restore that the
        // shadow may come back.
        if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
          ShowWindow(shadow_, SW_HIDE);
          status_ &= ~ShadowVisible;
        } else if (status_ & ShadowParentVisible) {
          // Shown first: a restored window's shadow must be drawn, and
          // Update draws only a visible shadow.
          if ((status_ & ShadowVisible) == 0) {
            ShowWindow(shadow_, SW_SHOWNOACTIVATE);
            status_ |= ShadowVisible;
          }
          const WORD width = LOWORD(lParam);
          const WORD height = HIWORD(lParam);
          // Growth in either direction waits for the next WM_PAINT: from 400 x 300 to 420 x 280
          // counts as growth. A window that only shrinks may get no WM_PAINT, so its shadow is
          // drawn at once.
          if (width > lastParentWidth_ || height > lastParentHeight_) {
            updatePending_ = true;
          } else {
            Update(parent);
          }
        }
      }
      // Recorded on every WM_SIZE, also while the shadow is hidden, so the next comparison uses
      // the latest size.
      lastParentWidth_ = LOWORD(lParam);
      lastParentHeight_ = HIWORD(lParam);
      break;
    }
    case WM_PAINT: {
      if (updatePending_) {
        Update(parent);
        updatePending_ = false;
      }
      break;
    }
    case WM_SHOWWINDOW: {
      if ((status_ & ShadowAttached) && shadow_ != nullptr) {
        if (!wParam) {
          ShowWindow(shadow_, SW_HIDE);
          status_ &= ~(ShadowVisible | ShadowParentVisible);
        } else if ((status_ & ShadowParentVisible) == 0) {
          // WM_SHOWWINDOW arrives before the parent appears, so the drawing is left to its first
          // WM_PAINT. A repeated show message finds ShadowParentVisible set and does nothing.
          updatePending_ = true;
          ShowWindow(shadow_, SW_SHOWNOACTIVATE);
          status_ |= ShadowVisible | ShadowParentVisible;
        }
      }
      break;
    }
    case WM_EXITSIZEMOVE: {
      if (status_ & ShadowVisible) Update(parent);
      break;
    }
    case WM_NCACTIVATE:
    case WM_ACTIVATEAPP: {
      if (shadow_ != nullptr) {
        // Activation changes the order of windows, not their place: SWP_NOMOVE and SWP_NOSIZE make
        // the zeros meaningless.
        SetWindowPos(shadow_, parent, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE);
      }
      break;
    }
    case WM_DESTROY: {
      if (shadow_ != nullptr) DestroyWindow(shadow_);
      // Cleared at once, because more messages arrive before WM_NCDESTROY and the handlers test
      // for null.
      shadow_ = nullptr;
      break;
    }
    case WM_NCDESTROY: {
      Detach(parent);
      break;
    }
    default:
      break;
  }
}

void CShadowUI::Update(HWND parent) {
  if (!enabled_ || !IsVisibleShadow()) return;
  RECT parentRect = {};
  if (!GetWindowRect(parent, &parentRect)) return;
  if (imageMode_ ? image_.IsEmpty() : size_ == 0) return;

  // The size counts on both sides: a window of 400 x 300 gives 420 x 320 with size 10 and 380 x
  // 280 with size -10.
  const int width = parentRect.right - parentRect.left + 2 * size_;
  const int height = parentRect.bottom - parentRect.top + 2 * size_;
  // A negative size can swallow a small window whole.
  if (width <= 0 || height <= 0) return;
  ShadowBitmap bitmap(width, height);
  if (bitmap.bits() == nullptr) return;

  if (imageMode_) {
    ImageData* image = manager_ != nullptr ? manager_->GetOrLoadImage(image_) : nullptr;
    if (image == nullptr || !image->bitmap) return;
    const RECT whole = {0, 0, width, height};
    const RECT source = {0, 0, image->width, image->height};
    CDrawEngine::BlitImage(bitmap.dc(), image->bitmap.Get(), whole, whole, source, corner_, image->hasAlpha,
                           255, true);
  } else {
    // MakeShadow keeps the larger of the old and the new pixel, so it must start from fully
    // transparent ones.
    std::memset(bitmap.bits(), 0, static_cast<size_t>(width) * height * sizeof(UINT32));
    MakeShadow(bitmap.bits(), width, height, parent, parentRect);
  }

  POINT origin = ShadowOrigin(parentRect);
  MoveWindow(shadow_, origin.x, origin.y, width, height, FALSE);
  SIZE size = {width, height};
  POINT source = {0, 0};
  // The constant alpha of 255 leaves the blending to the alpha of each pixel.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!UpdateLayeredWindow(shadow_, nullptr, &origin, &size, bitmap.dc(), &source, 0, &blend, ULW_ALPHA)) {
    ppx::base::DebugPrintW(L"Dovra: Warning: UpdateLayeredWindow failed, GLE=%d.\n",
                           static_cast<int>(GetLastError()));
  }
}

namespace {

// For each row y of a W x H window, the first and one past the last column
// inside the window region. Read from the region's rectangles rather than
// point by point: a point is inside exactly when a rectangle holds it.
void ReadWindowSpans(HWND parent, int W, int H, std::vector<int>* starts, std::vector<int>* ends) {
  // The caller presets each row to (W, 0), and a row that no rectangle touches keeps this empty
  // span. Rectangles at 0..20 and 80..100 in one row join to 0..100, so a gap within a row counts
  // as inside.
  const ppx::base::ScopedRegion owner(CreateRectRgn(0, 0, 0, 0));
  const HRGN region = owner.Get();
  if (region == nullptr) return;
  if (GetWindowRgn(parent, region) != ERROR) {
    // Without a buffer the call only answers how many bytes the region needs.
    const DWORD bytes = GetRegionData(region, 0, nullptr);
    std::vector<BYTE> buffer(bytes);
    if (bytes >= sizeof(RGNDATAHEADER) &&
        GetRegionData(region, bytes, reinterpret_cast<RGNDATA*>(buffer.data()))) {
      const auto* data = reinterpret_cast<const RGNDATA*>(buffer.data());
      const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
      // Limited to what fits in the buffer, whatever count the header gives.
      const DWORD count = std::min<DWORD>(data->rdh.nCount, (bytes - sizeof(RGNDATAHEADER)) / sizeof(RECT));
      for (DWORD i = 0; i < count; ++i) {
        // Cut to the window: y indexes vectors of H rows, and the columns must stay within 0..W.
        const int left = std::max<int>(rects[i].left, 0);
        const int right = std::min<int>(rects[i].right, W);
        if (left >= right) continue;
        for (int y = std::max<int>(rects[i].top, 0); y < std::min<int>(rects[i].bottom, H); ++y) {
          (*starts)[y] = std::min((*starts)[y], left);
          (*ends)[y] = std::max((*ends)[y], right);
        }
      }
    }
  }
}

}  // namespace

// Works in three steps: reduce the window to one span per row, stamp a round kernel along the
// outline, then fill the inside and clear what the window covers. The last step overwrites stamps,
// so the order matters. The pixels must be zeroed, and width and height must be the parent's plus
// twice the size.
void CShadowUI::MakeShadow(UINT32* pixels, int width, int height, HWND parent, const RECT& parentRect) const {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  const int W = parentRect.right - parentRect.left;
  const int H = parentRect.bottom - parentRect.top;
  const int S = size_;
  const int sharpness = sharpness_;
  // How far the blur reaches from the outline. Sharpness is never negative, so neither is R, even
  // with a negative size.
  const int R = std::max(S, sharpness);

  // Window spans of each parent row, in window columns; empty is (W, 0).
  std::vector<int> windowStart(std::max(H, 0), W);
  std::vector<int> windowEnd(std::max(H, 0), 0);
  ReadWindowSpans(parent, W, H, &windowStart, &windowEnd);

  // Shadow spans per shadow row of this bitmap, with an empty sentinel row
  // before the first and after the last (index r + 1 is row r).
  std::vector<int> start(height + 2, W);
  std::vector<int> end(height + 2, 0);
  for (int r = 0; r < height; ++r) {
    // Bitmap row r holds window row r - S, and columns move by the same S. With S = 10, window row
    // 0 spanning 0..400 becomes row 10 spanning 10..410.
    const int w = r - S;
    if (w >= 0 && w < H && windowStart[w] < windowEnd[w]) {
      start[r + 1] = windowStart[w] + S;
      end[r + 1] = windowEnd[w] + S;
    }
  }

  // Erosion: a sharp shadow smaller than its blur shrinks its solid core.
  for (int pass = 0; pass < sharpness - S; ++pass) {
    // Copies, so that each row is judged by its neighbours as they were before this pass.
    std::vector<int> previousStart = start;
    std::vector<int> previousEnd = end;
    for (int i = 1; i <= height; ++i) {
      // Each pass takes one pixel off every side, and a row beside an empty one becomes empty.
      // Size 3 and sharpness 5 need 2 passes, which turn 3..103 into 5..101. The blur of radius 5
      // then starts at column 0, again 3 pixels outside the window.
      start[i] = std::max({previousStart[i - 1], previousStart[i], previousStart[i + 1]}) + 1;
      end[i] = std::min({previousEnd[i - 1], previousEnd[i], previousEnd[i + 1]}) - 1;
    }
  }

  // Kernel of the blurred edge.
  const int side = 2 * R + 1;
  const int inner = S > sharpness ? S - sharpness : 0;
  // At most 71 x 71 entries, as size and sharpness both end at 35.
  std::vector<UINT32> kernel(static_cast<size_t>(side) * side);
  for (int i = -R; i <= R; ++i) {
    for (int j = -R; j <= R; ++j) {
      const double d = std::sqrt(static_cast<double>(i * i + j * j));
      int alpha = 0;
      if (d < inner) {
        alpha = darkness_;
      } else if (d <= R) {
        // Falls evenly from inner outwards; the + 1 avoids a division by zero at sharpness 0. With
        // size 10, sharpness 5 and darkness 150, inner is 5: distance 5 gives 150 and distance 8
        // gives (1 - 3 / 6) * 150 = 75.
        alpha = static_cast<int>((1.0 - (d - inner) / (sharpness + 1)) * darkness_);
        alpha = std::max(alpha, 0);
      }
      kernel[static_cast<size_t>(j + R) * side + (i + R)] = Premultiply(color_, alpha);
    }
  }

  // Rows are counted from the top; the bitmap is bottom-up.
  auto row = [pixels, width, height](int r) { return pixels + static_cast<size_t>(height - 1 - r) * width; };
  auto stamp = [&](int x, int r) {
    for (int j = -R; j <= R; ++j) {
      const int y = r + j;
      if (y < 0 || y >= height) continue;
      UINT32* line = row(y);
      const UINT32* k = &kernel[static_cast<size_t>(j + R) * side];
      for (int i = -R; i <= R; ++i) {
        const int c = x + i;
        if (c < 0 || c >= width) continue;
        // Overlapping stamps must not add up, so the stronger one wins. Comparing whole pixels
        // works because alpha is the top byte and the colour is the same everywhere.
        line[c] = std::max(line[c], k[i + R]);
      }
    }
  };

  // Edges.
  for (int r = R; r < height - R; ++r) {
    const int s = start[r + 1];
    const int e = end[r + 1];
    if (s >= e) continue;
    // Only outline pixels are stamped. From s up to the later start of the two neighbour rows, the
    // pixel above or below is outside: s = 10 with neighbours at 10 and 14 stamps 10 to 14, and a
    // straight side stamps just one pixel.
    const int leftStop = std::min(std::max(start[r], start[r + 2]) + 1, e);
    int x = s;
    for (; x < leftStop; ++x) stamp(x, r);
    // The same for the right side. Starting no earlier than x keeps a pixel from being stamped
    // twice, and beside an empty row the two loops together cover the whole span.
    for (x = std::max(x, std::min(end[r], end[r + 2]) - 1); x < e; ++x) stamp(x, r);
  }

  // Interior, with a hole under the window itself.
  const UINT32 fill = Premultiply(color_, darkness_);
  auto set = [width](UINT32* line, int from, int to, UINT32 value) {
    for (int c = std::max(from, 0); c < std::min(to, width); ++c) line[c] = value;
  };
  // The rows must cover the solid part and also the window itself, which the offset shifts within
  // the bitmap. The window begins at row S - yOffset_ and ends before H + S - yOffset_, both cut
  // to the bitmap.
  const int firstRow = std::min(R, std::max(S - yOffset_, 0));
  const int lastRow = std::min(std::max(height - R, std::min(H + S - yOffset_, height)), height);
  for (int r = std::max(firstRow, 0); r < lastRow; ++r) {
    const int s = start[r + 1];
    const int e = end[r + 1];
    UINT32* line = row(r);
    // The bitmap is placed at the offset minus S from the parent, so the window lies at S minus
    // the offset inside it. With S = 10 and yOffset_ = 5, bitmap row 5 covers window row 0.
    const int w = r - S + yOffset_;
    if (w < 0 || w >= H) {
      set(line, s, e, fill);
      continue;
    }
    // The window's columns in the bitmap. What lies between them is set to 0, which also removes
    // blur stamped there; the solid span is filled only to the left and right.
    const int a = windowStart[w] + S - xOffset_;
    const int b = windowEnd[w] + S - xOffset_;
    set(line, s, std::min(a, e), fill);
    set(line, a, b, 0);
    set(line, std::max(b, s), e, fill);
  }
}

bool CShadowUI::SetSize(int size) {
  if (size < -kMaxOffset || size > kMaxOffset) return false;
  size_ = static_cast<signed char>(size);
  if (IsVisibleShadow()) Update(parent_);
  return true;
}

// The value is the width of the blurred band in MakeShadow, so a larger one gives a softer edge.
bool CShadowUI::SetSharpness(int sharpness) {
  if (sharpness < 0 || sharpness > kMaxOffset) return false;
  sharpness_ = static_cast<BYTE>(sharpness);
  if (IsVisibleShadow()) Update(parent_);
  return true;
}

// The alpha of the solid part; 0 makes the drawn shadow invisible.
bool CShadowUI::SetDarkness(int darkness) {
  if (darkness < 0 || darkness > 255) return false;
  darkness_ = static_cast<BYTE>(darkness);
  if (IsVisibleShadow()) Update(parent_);
  return true;
}

// Both offsets are checked before either is stored, so a refused call changes nothing.
bool CShadowUI::SetPosition(int x, int y) {
  if (x < -kMaxOffset || x > kMaxOffset || y < -kMaxOffset || y > kMaxOffset) return false;
  xOffset_ = static_cast<signed char>(x);
  yOffset_ = static_cast<signed char>(y);
  if (IsVisibleShadow()) Update(parent_);
  return true;
}

bool CShadowUI::SetColor(DWORD color) {
  color_ = color;
  if (IsVisibleShadow()) Update(parent_);
  return true;
}

bool CShadowUI::SetImage(const wchar_t* image) {
  if (image == nullptr) return false;
  // Switches to image mode, where sharpness, darkness, colour and offsets no longer have an
  // effect.
  imageMode_ = true;
  image_ = image;
  if (IsVisibleShadow()) Update(parent_);
  return true;
}

bool CShadowUI::SetShadowCorner(const RECT& corner) {
  if (corner.left < 0 || corner.top < 0 || corner.right < 0 || corner.bottom < 0) return false;
  corner_ = corner;
  if (IsVisibleShadow()) Update(parent_);
  return true;
}

// Sets only the flag, which Create and Update read when they next run.
void CShadowUI::EnableShadow(bool enable) { enabled_ = enable; }

bool CShadowUI::CopyTo(CShadowUI* other) const {
  // Copies only what the current mode uses: an image shadow ignores the offsets, so they are left
  // out. The setters may redraw the other shadow at each step if it is visible.
  if (imageMode_) {
    other->SetImage(image_.GetData());
    other->SetShadowCorner(corner_);
    other->SetSize(size_);
  } else {
    other->SetSize(size_);
    other->SetSharpness(sharpness_);
    other->SetDarkness(darkness_);
    other->SetColor(color_);
    other->SetPosition(xOffset_, yOffset_);
  }
  other->EnableShadow(enabled_);
  return true;
}

}  // namespace Dovra
