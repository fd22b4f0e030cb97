// Layout of a document into a display list: blocks of text, links and
// buttons from top to bottom, absolutely placed boxes on top, backgrounds,
// and the draggable regions of -webkit-app-region.
#pragma once

#include <vector>

#include "engine/page/display_list.h"
#include "engine/page/document.h"

namespace page {

class TextMeasurer;

// A box of an element in painting order, for hit testing.
struct HitBox {
  Rect rect;
  const Node* node;
};

struct LayoutResult {
  DisplayList list;
  std::vector<HitBox> boxes;  // painting order: later boxes lie on top
};

// Lays `doc` out for a view of `width` x `height`. The page background is
// the root's or the body's background colour, else `default_background`.
LayoutResult LayoutDocument(const Document& doc, int width, int height, Argb default_background,
                            TextMeasurer* measurer);

// The element at (x, y): the topmost box there; the body when no box is but
// the point lies in the view; null outside the view.
const Node* HitTest(const LayoutResult& layout, const Document& doc, int x, int y);

}  // namespace page
