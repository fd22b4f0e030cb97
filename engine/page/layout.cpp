/*
 * Turns a document tree into draw items, hit boxes and draggable regions. A builder walks the tree
 * depth-first: blocks stack downwards, while text, buttons and pictures collect as fragments on a
 * current line and become output only when that line is finished. Absolutely positioned elements
 * are set aside during the walk and placed once the box that contains them has its final size.
 * Items and boxes are appended in painting order, later on top, which is why hit testing searches
 * backwards. Regions come last, from the bounds gathered while boxes were emitted.
 */
#include "engine/page/layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "engine/page/style.h"
#include "engine/page/text_metrics.h"
#include "engine/page/utf.h"

namespace page {
namespace {

constexpr int kFontPx = 16;
constexpr Argb kTextColor = 0xFF000000;
constexpr Argb kLinkColor = 0xFF0000EE;
constexpr Argb kButtonFace = 0xFFEFEFEF;
constexpr int kButtonPaddingX = 8;
constexpr int kButtonPaddingY = 3;

// Elements that never show: metadata, scripts, and embedded content the
// engine does not have.
constexpr const char* kHiddenTags[] = {"head",   "title",    "script",   "style",  "meta",   "link",
                                       "base",   "noscript", "template", "iframe", "object", "embed",
                                       "select", "textarea", "video",    "audio",  "canvas"};
constexpr const char* kBlockTags[] = {
    "html",    "body",   "div",        "p",       "h1",      "h2",      "h3",      "h4",    "h5",
    "h6",      "ul",     "ol",         "li",      "section", "header",  "footer",  "nav",   "main",
    "article", "aside",  "form",       "table",   "thead",   "tbody",   "tfoot",   "tr",    "td",
    "th",      "pre",    "blockquote", "center",  "dl",      "dt",      "dd",      "hr",    "fieldset",
    "address", "figure", "figcaption", "caption", "menu",    "details", "summary", "legend"};

bool TagIn(const std::string& tag, const char* const* begin, const char* const* end) {
  return std::any_of(begin, end, [&tag](const char* name) { return tag == name; });
}

enum class Display { kNone, kBlock, kInline };
enum class AppRegion { kNone, kDrag, kNoDrag };

struct Computed {
  Display display = Display::kInline;
  bool absolute = false;    // out of the flow, placed against its containing block
  bool positioned = false;  // containing block of absolute descendants
  Length left, top, right, bottom, width, height;
  Argb background = 0;  // alpha 0: none
  bool has_color = false;
  Argb color = 0;
  AppRegion region = AppRegion::kNone;
};

// Reads the element's own tag, attributes and declarations only; what comes down from the parent
// is left to Inherit. The early returns for hidden elements leave the remaining fields at their
// defaults.
Computed Compute(const Node* node) {
  Computed cs;
  if (node->type != Node::kElement) return cs;
  const std::string& tag = node->tag;
  // Tested before any style is read, so a display declaration cannot make these elements show.
  if (TagIn(tag, std::begin(kHiddenTags), std::end(kHiddenTags))) {
    cs.display = Display::kNone;
    return cs;
  }
  // Of the inputs, only those drawn as buttons show; a missing type counts as not a button.
  if (tag == "input") {
    const std::string* type = node->Attribute("type");
    const bool button = type && (*type == "button" || *type == "submit" || *type == "reset");
    if (!button) {
      cs.display = Display::kNone;
      return cs;
    }
  }
  cs.display = TagIn(tag, std::begin(kBlockTags), std::end(kBlockTags)) ? Display::kBlock : Display::kInline;
  const StyleDeclarations& style = node->style;
  const std::string display = GetStyleProperty(style, "display");
  if (display == "none") {
    cs.display = Display::kNone;
    return cs;
  }
  if (display == "inline") {
    cs.display = Display::kInline;
  } else if (!display.empty()) {
    cs.display = Display::kBlock;  // block, flex, inline-block, list-item, table...
  }
  const std::string position = GetStyleProperty(style, "position");
  // Fixed is handled like absolute, and both also make the element a containing block.
  // PlaceAbsolutes relies on that when it calls LayoutBox without an outer list.
  cs.absolute = position == "absolute" || position == "fixed";
  cs.positioned = cs.absolute || position == "relative";
  cs.left = ParseLength(GetStyleProperty(style, "left"));
  cs.top = ParseLength(GetStyleProperty(style, "top"));
  cs.right = ParseLength(GetStyleProperty(style, "right"));
  cs.bottom = ParseLength(GetStyleProperty(style, "bottom"));
  cs.width = ParseLength(GetStyleProperty(style, "width"));
  cs.height = ParseLength(GetStyleProperty(style, "height"));
  Argb color;
  // A background-color that parses wins over background, whichever was declared first, since the
  // second parser runs only when the first one fails.
  if (ParseColor(GetStyleProperty(style, "background-color"), &color) ||
      ParseBackgroundColor(GetStyleProperty(style, "background"), &color)) {
    cs.background = color;
  }
  if (ParseColor(GetStyleProperty(style, "color"), &color)) {
    cs.has_color = true;
    cs.color = color;
  }
  const std::string region = GetStyleProperty(style, "-webkit-app-region");
  if (region == "drag") cs.region = AppRegion::kDrag;
  if (region == "no-drag") cs.region = AppRegion::kNoDrag;
  return cs;
}

bool IsButton(const Node* node) { return node->IsElement("button") || node->IsElement("input"); }

// Pictures the engine does not draw still take their place, so that a link
// made of an icon can be clicked.
bool IsPicture(const Node* node) { return node->IsElement("svg") || node->IsElement("img"); }

// The size attribute `name` of a picture in pixels, -1 when absent.
int SizeAttribute(const Node* node, const char* name) {
  const std::string* value = node->Attribute(name);
  if (!value) return -1;
  return ParseLength(*value).Resolve(-1, -1);
}

// Text properties handed down the tree.
struct Inherited {
  Argb color = kTextColor;
  int font_px = kFontPx;
  uint8_t font_flags = 0;
};

// Takes the parent's properties by value and returns the element's own, so siblings are not
// affected. Flags are added to those handed down: bold text inside a link is both underlined and
// bold.
Inherited Inherit(const Node* element, const Computed& cs, Inherited inherited) {
  const std::string& tag = element->tag;
  if (tag == "a") {
    inherited.color = kLinkColor;
    inherited.font_flags |= kFontUnderline;
  } else if (tag == "b" || tag == "strong" || tag == "th") {
    inherited.font_flags |= kFontBold;
  } else if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
    static constexpr int kHeadingPx[] = {32, 24, 19, 16, 13, 11};
    inherited.font_flags |= kFontBold;
    // The digit indexes the table from 0, so h3 takes entry 2, which is 19 pixels.
    inherited.font_px = kHeadingPx[tag[1] - '1'];
  }
  // Applied last so that a declared colour beats the link colour set above.
  if (cs.has_color) inherited.color = cs.color;
  return inherited;
}

bool IsCollapsibleSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f';
}

// Scripts that break between any two characters (no spaces between words).
bool BreaksAnywhere(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// Holds the state of one layout pass. Run must be called only once per result, since it appends
// items and boxes without clearing them.
class Builder {
 public:
  Builder(const Document& doc, int width, int height, Argb default_background, TextMeasurer* measurer,
          LayoutResult* out)
      : doc_(doc), width_(width), height_(height), measurer_(measurer), out_(out) {
    out_->list.width = width;
    out_->list.height = height;
    out_->list.background = default_background;
  }

  void Run() {
    const Node* root = doc_.root();
    const Computed root_style = Compute(root);
    // The root's or else the body's background covers the whole view.
    if ((root_style.background >> 24) != 0) {
      out_->list.background = root_style.background;
      // Remembered so that LayoutBox does not paint the same background again as a fill.
      canvas_owner_ = root;
    } else if (const Node* body = doc_.body()) {
      const Computed body_style = Compute(body);
      if (body_style.display != Display::kNone && (body_style.background >> 24) != 0) {
        out_->list.background = body_style.background;
        canvas_owner_ = body;
      }
    }
    // Collects the absolute elements that have no positioned ancestor. They are placed against the
    // view after the whole flow, and so lie above it.
    std::vector<Pending> viewport;
    if (root_style.display != Display::kNone) {
      LayoutBox(root, root_style, 0, 0, width_, root_style.height.Resolve(height_, -1), Inherited(),
                &viewport);
    }
    PlaceAbsolutes(&viewport, Rect{0, 0, width_, height_});
    // Needs the final bounds of the absolute boxes too, so it runs after all placement.
    CollectRegions(root);
  }

 private:
  // An absolute element met in the flow, with the text properties it inherits there and the
  // position it falls back to on an axis without usable offsets.
  struct Pending {
    const Node* node;
    Inherited inherited;
    int static_x;
    int static_y;
  };

  // A piece of a line: a run of words in one style, a button or a picture. It has no position yet,
  // because its vertical place depends on the tallest fragment of the finished line.
  struct Fragment {
    const Node* owner;  // element the fragment belongs to
    bool button = false;
    bool picture = false;  // takes space, draws nothing
    std::wstring text;
    int gap = 0;  // space before the fragment
    int width = 0;
    int height = 0;
    Inherited style;
    Argb face = 0;  // buttons
  };

  struct Line {
    int x;
    int y;  // top of the current line; bottom of everything laid out so far
    int width;
    std::vector<Fragment> fragments;
    // Sum of the fragments' widths and gaps; the line wraps when the next fragment would push this
    // past the width.
    int used = 0;
    bool pending_space = false;
    bool forced = false;  // a <br> on an empty line still takes a line
  };

  // Lays out an element as a block at (x, y), `width` wide, `height` high
  // (-1: as high as its content). Returns the height taken.
  int LayoutBox(const Node* element, const Computed& cs, int x, int y, int width, int height,
                const Inherited& inherited, std::vector<Pending>* pending) {
    width = std::max(width, 0);
    const Inherited mine = Inherit(element, cs, inherited);
    size_t fill_index = SIZE_MAX;
    if ((cs.background >> 24) != 0 && element != canvas_owner_) {
      // The fill goes in before the children so that it lies under them, but its height is not
      // known yet. It is remembered by index because the children append to the same vector and
      // may reallocate it.
      fill_index = out_->list.items.size();
      DrawItem fill;
      fill.kind = DrawKind::kFill;
      fill.background = cs.background;
      out_->list.items.push_back(fill);
    }
    const size_t box_index = out_->boxes.size();
    // Pushed before the children's boxes so that theirs lie on top; the height is filled in once
    // the content is laid out.
    out_->boxes.push_back(HitBox{Rect{x, y, width, 0}, element});

    std::vector<Pending> own;
    // A positioned element collects its absolute descendants itself; any other element passes them
    // up to the nearest positioned ancestor, or in the end to the viewport list.
    std::vector<Pending>* target = cs.positioned ? &own : pending;
    Line line{x, y, width, {}};
    for (const Node* child : element->children) FlowNode(child, &line, mine, target);
    // Flushes the last line; without this its fragments would be neither drawn nor counted in
    // line.y.
    FinishLine(&line);
    // A given height wins even when the content is taller; the content then keeps its place and
    // runs over the bottom edge.
    const int box_height = height >= 0 ? height : line.y - y;
    const Rect box{x, y, width, box_height};
    if (fill_index != SIZE_MAX) out_->list.items[fill_index].rect = box;
    out_->boxes[box_index].rect = box;
    Extend(element, box);
    // Has to wait until here, since offsets and sizes resolve against the finished box.
    if (target == &own) PlaceAbsolutes(&own, box);
    return box_height;
  }

  // The order of the tests matters: absolute elements leave the flow whatever their tag, and
  // buttons and pictures are placed on the line even when their display is block.
  void FlowNode(const Node* node, Line* line, const Inherited& inherited, std::vector<Pending>* pending) {
    if (node->type == Node::kText) {
      AddText(line, node->text, inherited, node->parent);
      return;
    }
    const Computed cs = Compute(node);
    if (cs.display == Display::kNone) return;
    if (cs.absolute) {
      // The fallback position is the left edge of the line and the bottom of what it holds so far:
      // with y at 100 and a tallest fragment of 20, static_y is 120.
      pending->push_back(Pending{node, inherited, line->x, line->y + LineExtent(*line)});
      return;
    }
    if (node->tag == "br") {
      if (line->fragments.empty()) line->forced = true;
      FinishLine(line);
      return;
    }
    if (IsButton(node)) {
      AddButton(line, node, cs);
      return;
    }
    if (IsPicture(node)) {
      AddPicture(line, node, cs, inherited);
      return;
    }
    if (cs.display == Display::kBlock) {
      // Closes the open line first, so that line->y is the top of the new block.
      FinishLine(line);
      const int width = std::max(0, cs.width.Resolve(line->width, line->width));
      line->y += LayoutBox(node, cs, line->x, line->y, width, cs.height.Resolve(-1, -1), inherited, pending);
      return;
    }
    // An inline element gets no box here; its children flow into the same line, so wrapping can
    // split it across several lines.
    const Inherited mine = Inherit(node, cs, inherited);
    for (const Node* child : node->children) FlowNode(child, line, mine, pending);
  }

  static int LineExtent(const Line& line) {
    int extent = 0;
    for (const Fragment& f : line.fragments) extent = std::max(extent, f.height);
    return extent;
  }

  void AddText(Line* line, const std::string& utf8, const Inherited& style, const Node* owner) {
    const std::wstring text = Utf8ToWide(utf8);
    std::wstring word;
    auto flush = [&] {
      if (word.empty()) return;
      AddWord(line, word, style, owner);
      word.clear();
    };
    for (wchar_t c : text) {
      if (IsCollapsibleSpace(c)) {
        flush();
        // White space only sets a flag, and the flag outlives this text node: a space at the end
        // of one node still separates its last word from the first word of the next.
        line->pending_space = true;
      } else if (BreaksAnywhere(c)) {
        flush();
        word.push_back(c);
        flush();
      } else {
        word.push_back(c);
      }
    }
    flush();
  }

  // Adds one unbreakable word, wrapping first if it does not fit: with 80 of 100 used, a gap of 4
  // and a word of 20 make 104, so the word starts a new line and its gap is dropped.
  void AddWord(Line* line, const std::wstring& word, const Inherited& style, const Node* owner) {
    const int word_width = measurer_->Width(word, style.font_px, style.font_flags);
    int gap = SpaceBefore(*line, style);
    // An empty line takes a word of any width, so a word wider than the line stays whole and runs
    // past the edge.
    if (!line->fragments.empty() && line->used + gap + word_width > line->width) {
      FinishLine(line);
      gap = 0;
    }
    line->pending_space = false;
    line->used += gap + word_width;
    if (!line->fragments.empty()) {
      Fragment& last = line->fragments.back();
      // Neighbouring words of the same element and style join into one fragment, which becomes one
      // draw item. The owner must match too, because each fragment makes a hit box for a single
      // element.
      if (!last.button && !last.picture && last.owner == owner && last.style.color == style.color &&
          last.style.font_px == style.font_px && last.style.font_flags == style.font_flags) {
        if (gap > 0) last.text.push_back(L' ');
        last.text += word;
        last.width += gap + word_width;
        return;
      }
    }
    Fragment fragment;
    fragment.owner = owner;
    fragment.text = word;
    fragment.gap = gap;
    fragment.width = word_width;
    fragment.height = LineHeight(style.font_px);
    fragment.style = style;
    line->fragments.push_back(std::move(fragment));
  }

  // Zero at the start of a line, so leading white space disappears; a run of several spaces counts
  // as one.
  int SpaceBefore(const Line& line, const Inherited& style) {
    if (line.fragments.empty() || !line.pending_space) return 0;
    return measurer_->Width(L" ", style.font_px, style.font_flags);
  }

  // Shared by the flow and by PlaceAbsolutes. The label is measured and drawn in the fixed button
  // font; of the element's style only the colours and the size count.
  Fragment MakeButton(const Node* node, const Computed& cs, int available_width) {
    Fragment button;
    button.owner = node;
    button.button = true;
    std::string label;
    if (node->IsElement("input")) {
      const std::string* value = node->Attribute("value");
      if (value) label = *value;
    } else {
      label = Document::TextContent(node);
    }
    // Collapse the label's white space to single spaces, trimmed.
    std::wstring text;
    bool space = false;
    for (wchar_t c : Utf8ToWide(label)) {
      if (IsCollapsibleSpace(c)) {
        // Leading space is dropped because text is still empty, and trailing space is never
        // written because no character follows it.
        space = !text.empty();
        continue;
      }
      if (space) text.push_back(L' ');
      space = false;
      text.push_back(c);
    }
    button.text = text;
    button.style.color = cs.has_color ? cs.color : kTextColor;
    button.face = (cs.background >> 24) != 0 ? cs.background : kButtonFace;
    // A label 40 wide gives 40 + 2 * 8 = 56.
    const int natural = measurer_->Width(text, kFontPx, 0) + 2 * kButtonPaddingX;
    button.width = std::max(0, cs.width.Resolve(available_width, natural));
    button.height = std::max(0, cs.height.Resolve(-1, LineHeight(kFontPx) + 2 * kButtonPaddingY));
    return button;
  }

  void AddButton(Line* line, const Node* node, const Computed& cs) {
    Fragment button = MakeButton(node, cs, line->width);
    int gap = SpaceBefore(*line, button.style);
    if (!line->fragments.empty() && line->used + gap + button.width > line->width) {
      FinishLine(line);
      gap = 0;
    }
    button.gap = gap;
    line->pending_space = false;
    line->used += gap + button.width;
    line->fragments.push_back(std::move(button));
  }

  // An svg is 1em square unless sized; an img, whose picture is not loaded,
  // is only as big as its width and height say.
  void AddPicture(Line* line, const Node* node, const Computed& cs, const Inherited& inherited) {
    const int natural = node->IsElement("svg") ? inherited.font_px : 0;
    Fragment picture;
    picture.owner = node;
    picture.picture = true;
    // An absent attribute yields -1 and loses to the natural size: an img without one is 0 wide,
    // while an svg with width 24 at font size 16 is 24 wide. A width in the style takes precedence
    // over both.
    picture.width =
        std::max(0, cs.width.Resolve(line->width, std::max(natural, SizeAttribute(node, "width"))));
    picture.height = std::max(0, cs.height.Resolve(-1, std::max(natural, SizeAttribute(node, "height"))));
    int gap = SpaceBefore(*line, inherited);
    if (!line->fragments.empty() && line->used + gap + picture.width > line->width) {
      FinishLine(line);
      gap = 0;
    }
    picture.gap = gap;
    line->pending_space = false;
    line->used += gap + picture.width;
    line->fragments.push_back(std::move(picture));
  }

  void EmitButton(const Fragment& button, const Rect& rect) {
    DrawItem item;
    item.kind = DrawKind::kButton;
    item.rect = rect;
    item.background = button.face;
    item.foreground = button.style.color;
    item.font_px = kFontPx;
    item.text = WideToUtf8(button.text);
    out_->list.items.push_back(std::move(item));
    out_->boxes.push_back(HitBox{rect, button.owner});
    Extend(button.owner, rect);
  }

  // Turns the collected fragments into output and moves y below them. On an empty line it only
  // honours a forced break: of two br in a row after a word, the first ends the word's line and
  // the second adds a blank one.
  void FinishLine(Line* line) {
    if (line->fragments.empty()) {
      if (line->forced) line->y += LineHeight(kFontPx);
      line->forced = false;
      line->pending_space = false;
      return;
    }
    const int height = LineExtent(*line);
    int x = line->x;
    for (const Fragment& f : line->fragments) {
      x += f.gap;
      const Rect rect{x, line->y + (height - f.height) / 2, f.width, f.height};
      if (f.button) {
        EmitButton(f, rect);
      } else if (f.picture) {
        out_->boxes.push_back(HitBox{rect, f.owner});
        ExtendInline(f.owner, rect);
      } else {
        DrawItem item;
        item.kind = DrawKind::kText;
        item.rect = rect;
        item.foreground = f.style.color;
        item.font_px = f.style.font_px;
        item.font_flags = f.style.font_flags;
        item.text = WideToUtf8(f.text);
        out_->list.items.push_back(std::move(item));
        if (f.owner) {
          out_->boxes.push_back(HitBox{rect, f.owner});
          ExtendInline(f.owner, rect);
        }
      }
      x += f.width;
    }
    line->y += height;
    line->fragments.clear();
    line->used = 0;
    line->pending_space = false;
    line->forced = false;
  }

  // Places the absolutely positioned elements found in the flow of a box
  // against that box, in document order.
  void PlaceAbsolutes(std::vector<Pending>* pending, const Rect& block) {
    for (size_t i = 0; i < pending->size(); ++i) {
      const Pending p = (*pending)[i];
      const Computed cs = Compute(p.node);
      const bool has_left = cs.left.unit != Length::kAuto;
      const bool has_right = cs.right.unit != Length::kAuto;
      const bool has_top = cs.top.unit != Length::kAuto;
      const bool has_bottom = cs.bottom.unit != Length::kAuto;
      const int left = cs.left.Resolve(block.width, 0);
      const int right = cs.right.Resolve(block.width, 0);
      const int top = cs.top.Resolve(block.height, 0);
      const int bottom = cs.bottom.Resolve(block.height, 0);

      int width;
      if (cs.width.unit != Length::kAuto) {
        width = cs.width.Resolve(block.width, 0);
      } else if (has_left && has_right) {
        // In a block 200 wide, left 30 and right 20 leave a width of 150.
        width = block.width - left - right;
      } else {
        // Without a width or both sides, the box reaches from its start to the block's right edge
        // instead of shrinking to its content: block x 10, block width 200 and left 30 give 210 -
        // 40 = 170.
        width = block.x + block.width - (has_left ? block.x + left : p.static_x);
      }
      width = std::max(width, 0);
      int height = cs.height.Resolve(block.height, -1);
      // Unless both edges fix it, the height stays -1, which makes LayoutBox use the height of the
      // content.
      if (height < 0 && has_top && has_bottom) height = std::max(0, block.height - top - bottom);

      // Left wins when both sides are given. With right alone, block x 10, block width 200, right
      // 20 and width 50 give 10 + 200 - 20 - 50 = 140.
      const int x = has_left    ? block.x + left
                    : has_right ? block.x + block.width - right - width
                                : p.static_x;
      // Bottom alone counts only when the height is known by now; otherwise the box stays at its
      // place in the flow.
      const int y = has_top                       ? block.y + top
                    : (has_bottom && height >= 0) ? block.y + block.height - bottom - height
                                                  : p.static_y;
      if (IsButton(p.node)) {
        Fragment button = MakeButton(p.node, cs, block.width);
        // A button keeps its natural width unless the style fixes one. The stretched width above
        // does not apply to it then, so a button held by its right side needs its x worked out
        // anew.
        if (cs.width.unit != Length::kAuto || (has_left && has_right)) button.width = width;
        if (height >= 0) button.height = height;
        const int bx = (!has_left && has_right) ? block.x + block.width - right - button.width : x;
        EmitButton(button, Rect{bx, y, button.width, button.height});
        continue;
      }
      // The null list is not touched: the elements handled here are absolute and therefore
      // positioned, so LayoutBox collects into its own list.
      LayoutBox(p.node, cs, x, y, width, height, p.inherited, nullptr);
    }
  }

  // Grows the node's bounds to the smallest rectangle holding both: spans 0 to 10 and 5 to 25 give
  // 0 to 25. Empty rectangles are skipped, as they would otherwise stretch the bounds towards
  // their corner.
  void Extend(const Node* node, const Rect& rect) {
    if (rect.IsEmpty()) return;
    auto it = bounds_.find(node);
    if (it == bounds_.end()) {
      bounds_.emplace(node, rect);
      return;
    }
    Rect& b = it->second;
    // The far edges are worked out before x and y change, since they depend on the old corner.
    const int right = std::max(b.x + b.width, rect.x + rect.width);
    const int bottom = std::max(b.y + b.height, rect.y + rect.height);
    b.x = std::min(b.x, rect.x);
    b.y = std::min(b.y, rect.y);
    b.width = right - b.x;
    b.height = bottom - b.y;
  }

  // A text fragment extends its element and the inline elements around it.
  void ExtendInline(const Node* owner, const Rect& rect) {
    for (const Node* n = owner; n && n->type == Node::kElement; n = n->parent) {
      // A block's bounds come from its own box in LayoutBox, so the climb ends at the first
      // ancestor that is not inline.
      if (Compute(n).display != Display::kInline) break;
      Extend(n, rect);
    }
  }

  void CollectRegions(const Node* node) {
    if (node->type != Node::kElement) return;
    const Computed cs = Compute(node);
    if (cs.display == Display::kNone) return;
    if (cs.region != AppRegion::kNone) {
      auto it = bounds_.find(node);
      // An element that produced no non-empty box has no bounds and yields no region.
      if (it != bounds_.end()) {
        out_->list.regions.push_back(DraggableRegion{it->second, cs.region == AppRegion::kDrag});
      }
    }
    // Children come after their parent, so a no-drag element is listed after the drag region
    // around it.
    for (const Node* child : node->children) CollectRegions(child);
  }

  const Document& doc_;
  const int width_;
  const int height_;
  TextMeasurer* measurer_;
  LayoutResult* out_;
  const Node* canvas_owner_ = nullptr;
  std::map<const Node*, Rect> bounds_;
};

}  // namespace

LayoutResult LayoutDocument(const Document& doc, int width, int height, Argb default_background,
                            TextMeasurer* measurer) {
  LayoutResult result;
  // Negative view sizes become zero, so the widths and heights handed on are not negative at the
  // root.
  Builder builder(doc, std::max(width, 0), std::max(height, 0), default_background, measurer, &result);
  builder.Run();
  return result;
}

const Node* HitTest(const LayoutResult& layout, const Document& doc, int x, int y) {
  // The right and bottom edges lie outside: a view 800 wide covers x from 0 to 799.
  if (x < 0 || y < 0 || x >= layout.list.width || y >= layout.list.height) return nullptr;
  for (auto it = layout.boxes.rbegin(); it != layout.boxes.rend(); ++it) {
    // The layout may be older than the tree: a box whose element is no longer connected is passed
    // over, and the search goes on with the boxes below it.
    if (it->rect.Contains(x, y) && doc.IsConnected(it->node)) return it->node;
  }
  return doc.body();
}

}  // namespace page
