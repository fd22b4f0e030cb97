// The picture of a laid-out page: a flat list of drawing operations plus the
// page's draggable regions. The renderer process builds it (Page::Layout),
// serialises it, and the browser process paints it (PaintDisplayList) into a
// window or an off-screen buffer. Plain data: no engine types, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace page {

// A rectangle in view pixels, origin top left.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  bool IsEmpty() const { return width <= 0 || height <= 0; }
};
bool operator==(const Rect& a, const Rect& b);
inline bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

// Colours are 0xAARRGGBB; alpha 0 means "nothing drawn", any other alpha is
// painted opaque.
using Argb = uint32_t;

enum class DrawKind : uint8_t {
  kFill = 0,    // rect filled with `background`
  kText = 1,    // `text` drawn at rect's top left in `foreground`
  kButton = 2,  // a push button: face `background`, border, `text` centred
};

// Font flags of text and buttons.
enum FontFlags : uint8_t {
  kFontBold = 1,
  kFontUnderline = 2,
};

struct DrawItem {
  DrawKind kind = DrawKind::kFill;
  Rect rect;
  Argb background = 0;
  Argb foreground = 0;
  int font_px = 0;         // character height in pixels (text and buttons)
  uint8_t font_flags = 0;  // FontFlags
  std::string text;        // UTF-8
};
bool operator==(const DrawItem& a, const DrawItem& b);

// An area marked with -webkit-app-region: `draggable` for "drag", false for
// "no-drag". Listed in document order, so a later no-drag area cuts a hole
// into an earlier drag area.
struct DraggableRegion {
  Rect bounds;
  bool draggable = false;
};
bool operator==(const DraggableRegion& a, const DraggableRegion& b);
inline bool operator!=(const DraggableRegion& a, const DraggableRegion& b) { return !(a == b); }

struct DisplayList {
  int width = 0;  // view size the page was laid out for
  int height = 0;
  Argb background = 0xFFFFFFFF;  // page background under every item
  std::vector<DrawItem> items;   // in painting order
  std::vector<DraggableRegion> regions;
};
bool operator==(const DisplayList& a, const DisplayList& b);

// Serialised form for the trip between processes (little-endian, versioned).
std::string SerializeDisplayList(const DisplayList& list);

// Result of ParseDisplayList: a status and the byte offset where reading stopped.
struct DisplayListParseResult {
  enum Status {
    kOk,
    kBadHeader,     // not a display list, or another version
    kTruncated,     // data ends inside a record
    kBadValue,      // a field out of range (kind, size, count)
    kTrailingData,  // bytes left after the last record
  };
  Status status = kOk;
  size_t offset = 0;

  explicit operator bool() const { return status == kOk; }
  const char* Description() const;
};

// Reads a serialised display list. On failure `out` is left unchanged.
DisplayListParseResult ParseDisplayList(const void* data, size_t size, DisplayList* out);

}  // namespace page
