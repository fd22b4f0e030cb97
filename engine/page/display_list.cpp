/*
 * Turns a display list into a flat byte string and back, and compares lists field by field.
 * Serialising appends values through Writer in a fixed order, and parsing pulls them through
 * Reader in that same order, so both sides must change together, along with the version byte in
 * the magic. Parsing fills a local list and hands it to the caller only once the last byte is
 * consumed.
 */
#include "engine/page/display_list.h"

#include <cstring>

namespace page {
namespace {

// Layout: magic "PDL" + version byte, then width, height, background,
// item count, items, region count, regions. Integers are little-endian
// 32-bit; strings are a 32-bit length and UTF-8 bytes.
constexpr char kMagic[4] = {'P', 'D', 'L', 1};
// Bounds that keep a hostile message from asking for absurd allocations.
constexpr uint32_t kMaxCount = 1u << 20;
constexpr uint32_t kMaxText = 1u << 20;

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  // Shifting rather than copying memory makes the output independent of host byte order:
  // 0x01020304 is written as 04 03 02 01.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void I32(int v) { U32(static_cast<uint32_t>(v)); }
  void RectValue(const Rect& r) {
    I32(r.x);
    I32(r.y);
    I32(r.width);
    I32(r.height);
  }
  // The prefix counts bytes, not characters, so embedded zero bytes survive the trip.
  void Text(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    out_ += s;
  }
  void Bytes(const char* data, size_t size) { out_.append(data, size); }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Bounds-checked cursor over memory it doesn't own; the buffer must outlive it. It keeps pos_ <=
// size_, so size_ - pos_ can't wrap below zero.
class Reader {
 public:
  Reader(const void* data, size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

  bool U8(uint8_t* v) {
    if (size_ - pos_ < 1) return false;
    *v = data_[pos_++];
    return true;
  }
  bool U32(uint32_t* v) {
    if (size_ - pos_ < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool I32(int* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int>(u);
    return true;
  }
  bool RectValue(Rect* r) { return I32(&r->x) && I32(&r->y) && I32(&r->width) && I32(&r->height); }
  // Sets too_long only when the length exceeds the limit, so the caller must initialise it to
  // false. On either failure after the length is read, the position stays just past the length
  // field.
  bool Text(std::string* s, bool* too_long) {
    uint32_t length;
    if (!U32(&length)) return false;
    if (length > kMaxText) {
      *too_long = true;
      return false;
    }
    // Testing against the bytes left, before assigning, avoids overflow in pos_ + length and
    // allocates nothing for absent text.
    if (size_ - pos_ < length) return false;
    s->assign(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return true;
  }
  bool Skip(size_t n) {
    if (size_ - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  size_t pos() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  const unsigned char* data() const { return data_; }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

DisplayListParseResult Fail(DisplayListParseResult::Status status, size_t offset) {
  DisplayListParseResult result;
  result.status = status;
  result.offset = offset;
  return result;
}

}  // namespace

bool operator==(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Compares every field, even those the kind doesn't use: two fills differing only in text are
// unequal.
bool operator==(const DrawItem& a, const DrawItem& b) {
  return a.kind == b.kind && a.rect == b.rect && a.background == b.background &&
         a.foreground == b.foreground && a.font_px == b.font_px && a.font_flags == b.font_flags &&
         a.text == b.text;
}

bool operator==(const DraggableRegion& a, const DraggableRegion& b) {
  return a.bounds == b.bounds && a.draggable == b.draggable;
}

bool operator==(const DisplayList& a, const DisplayList& b) {
  return a.width == b.width && a.height == b.height && a.background == b.background && a.items == b.items &&
         a.regions == b.regions;
}

std::string SerializeDisplayList(const DisplayList& list) {
  Writer w;
  w.Bytes(kMagic, sizeof(kMagic));
  w.I32(list.width);
  w.I32(list.height);
  w.U32(list.background);
  w.U32(static_cast<uint32_t>(list.items.size()));
  for (const DrawItem& item : list.items) {
    w.U8(static_cast<uint8_t>(item.kind));
    w.RectValue(item.rect);
    w.U32(item.background);
    w.U32(item.foreground);
    w.I32(item.font_px);
    w.U8(item.font_flags);
    w.Text(item.text);
  }
  w.U32(static_cast<uint32_t>(list.regions.size()));
  for (const DraggableRegion& region : list.regions) {
    w.RectValue(region.bounds);
    w.U8(region.draggable ? 1 : 0);
  }
  return w.Take();
}

DisplayListParseResult ParseDisplayList(const void* data, size_t size, DisplayList* out) {
  using Status = DisplayListParseResult::Status;
  // Null with size 0 passes here and fails the length test below, before memcmp runs.
  if (!data && size != 0) return Fail(Status::kBadHeader, 0);
  Reader r(data, size);
  if (size < sizeof(kMagic) || std::memcmp(data, kMagic, sizeof(kMagic)) != 0)
    return Fail(Status::kBadHeader, 0);
  r.Skip(sizeof(kMagic));

  DisplayList list;
  uint32_t count;
  if (!r.I32(&list.width) || !r.I32(&list.height) || !r.U32(&list.background) || !r.U32(&count)) {
    return Fail(Status::kTruncated, r.pos());
  }
  if (list.width < 0 || list.height < 0) return Fail(Status::kBadValue, sizeof(kMagic));
  // The count has already been read, so stepping back 4 makes the offset point at it: 20 - 4 = 16
  // here.
  if (count > kMaxCount) return Fail(Status::kBadValue, r.pos() - 4);
  for (uint32_t i = 0; i < count; ++i) {
    // Bad fixed fields are reported at the item's first byte, not at the field itself.
    const size_t start = r.pos();
    DrawItem item;
    uint8_t kind;
    bool too_long = false;
    if (!r.U8(&kind)) return Fail(Status::kTruncated, r.pos());
    // Checked before the cast so that item.kind only holds declared values. A kind added after
    // kButton needs this bound raised.
    if (kind > static_cast<uint8_t>(DrawKind::kButton)) return Fail(Status::kBadValue, start);
    item.kind = static_cast<DrawKind>(kind);
    if (!r.RectValue(&item.rect) || !r.U32(&item.background) || !r.U32(&item.foreground) ||
        !r.I32(&item.font_px) || !r.U8(&item.font_flags)) {
      return Fail(Status::kTruncated, r.pos());
    }
    // Only sizes are restricted; x and y may be negative.
    if (item.rect.width < 0 || item.rect.height < 0 || item.font_px < 0 || item.font_px > 1000) {
      return Fail(Status::kBadValue, start);
    }
    if (!r.Text(&item.text, &too_long))
      return Fail(too_long ? Status::kBadValue : Status::kTruncated, r.pos());
    list.items.push_back(std::move(item));
  }
  if (!r.U32(&count)) return Fail(Status::kTruncated, r.pos());
  if (count > kMaxCount) return Fail(Status::kBadValue, r.pos() - 4);
  for (uint32_t i = 0; i < count; ++i) {
    DraggableRegion region;
    uint8_t draggable;
    if (!r.RectValue(&region.bounds) || !r.U8(&draggable)) return Fail(Status::kTruncated, r.pos());
    // Only 0 and 1 are accepted, the two values the serialiser writes.
    if (draggable > 1) return Fail(Status::kBadValue, r.pos() - 1);
    region.draggable = draggable != 0;
    list.regions.push_back(region);
  }
  if (r.remaining() != 0) return Fail(Status::kTrailingData, r.pos());
  *out = std::move(list);
  // Success reports offset 0, not the number of bytes read.
  return DisplayListParseResult();
}

const char* DisplayListParseResult::Description() const {
  switch (status) {
    case kOk:
      return "No error";
    case kBadHeader:
      return "Not a display list of this version";
    case kTruncated:
      return "Display list data ends inside a record";
    case kBadValue:
      return "Display list field out of range";
    case kTrailingData:
      return "Unexpected data after the display list";
  }
  return "Unknown display list error";
}

}  // namespace page
