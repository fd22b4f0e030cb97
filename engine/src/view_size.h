// The largest view the engine lays out and paints. A view may be larger (a
// window the application made huge, an off-screen size it answered): the
// page is then laid out and painted as if it were this large, and the rest
// shows the browser's background. So no resize asks for a picture of
// gigabytes, and one resize stays a cheap layout and paint.
#pragma once

#include <cmath>

namespace engine {

// Pixels a side, in device pixels for an off-screen picture.
const int kMaxViewSide = 4096;

// |side| within 0 to kMaxViewSide.
inline int ClampViewSide(int side) { return side < 0 ? 0 : (side > kMaxViewSide ? kMaxViewSide : side); }

// The view pixels a side of at most kMaxViewSide device pixels holds at
// |scale| device pixels a view pixel (at least 1).
inline int MaxViewSideAtScale(float scale) {
  if (!(scale > 0.0f)) return kMaxViewSide;
  int side = static_cast<int>(std::floor(kMaxViewSide / scale));
  return side < 1 ? 1 : side;
}

}  // namespace engine
