/*
 * Exercises small value types and parsers of the UI core without creating a window: a pointer
 * array, a name-to-pointer map, a rectangle, a string list search and the parsers for number lists
 * and colours. Each test builds its own objects, so nothing passes from one test to another and
 * their order does not matter. The container tests use small integers cast to pointers as items,
 * compare them, and never dereference them. Exact capacities are part of what is checked, so a new
 * growth policy needs new numbers here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/AttributeValue.h"
#include "ui/core/NamedPtrMap.h"
#include "ui/core/PointerArray.h"
#include "ui/core/StringList.h"
#include "ui/core/UiRect.h"

namespace Dovra {
namespace {

void* P(intptr_t value) { return reinterpret_cast<void*>(value); }

// Reads the array back by index as integers, so that a mismatch prints numbers; a null item shows
// as 0.
std::vector<intptr_t> Items(const CPointerArray& array) {
  std::vector<intptr_t> items;
  for (int i = 0; i < array.GetSize(); ++i) items.push_back(reinterpret_cast<intptr_t>(array.GetAt(i)));
  return items;
}

// Storage doubles when an add would fill the last slot: 10 items fit in 11 slots, and the eleventh
// moves the capacity to 22.
TEST(PointerArray, GrowthKeepsOneFreeSlot) {
  CPointerArray array;
  EXPECT_EQ(array.GetCapacity(), 0);
  ASSERT_TRUE(array.Add(P(1)));
  EXPECT_EQ(array.GetCapacity(), 11) << "the first add allocates 11 slots";
  for (int i = 2; i <= 10; ++i) ASSERT_TRUE(array.Add(P(i)));
  EXPECT_EQ(array.GetCapacity(), 11);
  ASSERT_TRUE(array.Add(P(11)));
  EXPECT_EQ(array.GetCapacity(), 22) << "the eleventh item doubles the storage";
  EXPECT_EQ(array.GetSize(), 11);
  EXPECT_EQ(array.GetAt(10), P(11));

  // The same rule holds from a preset capacity: three items leave one of 4 slots free, and the
  // fourth takes the capacity to 8.
  CPointerArray presized(4);
  EXPECT_EQ(presized.GetCapacity(), 4);
  EXPECT_TRUE(presized.IsEmpty());
  for (int i = 0; i < 4; ++i) presized.Add(P(i));
  EXPECT_EQ(presized.GetCapacity(), 8);
}

TEST(PointerArray, InsertAndRemoveKeepOrderAndRejectBadIndexes) {
  CPointerArray array;
  array.Add(P(1));
  array.Add(P(3));
  EXPECT_TRUE(array.InsertAt(1, P(2)));
  EXPECT_TRUE(array.InsertAt(3, P(4))) << "inserting at the count appends";
  EXPECT_TRUE(array.InsertAt(0, nullptr)) << "null is a legal item";
  EXPECT_FALSE(array.InsertAt(-1, P(9)));
  // The array holds five items by now, so 5 would still append and 6 is the first index too high.
  EXPECT_FALSE(array.InsertAt(6, P(9)));
  EXPECT_THAT(Items(array), testing::ElementsAre(0, 1, 2, 3, 4));

  const int capacity = array.GetCapacity();
  EXPECT_TRUE(array.RemoveAt(4));
  EXPECT_TRUE(array.RemoveAt(0));
  EXPECT_FALSE(array.RemoveAt(3));
  EXPECT_FALSE(array.RemoveAt(-1));
  EXPECT_THAT(Items(array), testing::ElementsAre(1, 2, 3));
  EXPECT_EQ(array.GetCapacity(), capacity) << "removal never shrinks";

  EXPECT_EQ(array.IndexOf(P(3)), 2);
  EXPECT_EQ(array.IndexOf(P(7)), -1);
  // A read out of range also gives null, so a null result alone does not tell a bad index from a
  // stored null.
  EXPECT_EQ(array.GetAt(3), nullptr);
  EXPECT_EQ(array.GetAt(-1), nullptr);
}

TEST(PointerArray, CopyResizeAndClear) {
  CPointerArray array;
  for (int i = 1; i <= 3; ++i) array.Add(P(i));
  CPointerArray copy(array);
  array.RemoveAt(0);
  EXPECT_THAT(Items(copy), testing::ElementsAre(1, 2, 3));
  copy = array;
  EXPECT_THAT(Items(copy), testing::ElementsAre(2, 3));

  // Resize drops the old items 2 and 3 and leaves three nulls. It allocates exactly 3 slots with
  // none free, so the next add doubles the capacity to 6.
  copy.Resize(3);
  EXPECT_THAT(Items(copy), testing::ElementsAre(0, 0, 0));
  EXPECT_EQ(copy.GetCapacity(), 3);
  EXPECT_TRUE(copy.Add(P(5)));
  EXPECT_EQ(copy.GetCapacity(), 6);

  // Clear gives the storage back, unlike RemoveAt, which keeps the capacity.
  copy.Clear();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.GetCapacity(), 0);
}

TEST(NamedPtrMap, CaseSensitiveLookupInCodeUnitOrder) {
  CNamedPtrMap map;
  EXPECT_TRUE(map.Set(L"b", P(1)));
  map.Set(L"A", P(2));
  map.Set(L"a", P(3));
  map.Set(L"btn", P(4));
  EXPECT_EQ(map.Find(L"Btn"), nullptr);
  EXPECT_EQ(map.Find(L"btn"), P(4));

  // Iteration follows the key order, not the insertion order: 'A' (65) comes before 'a' (97), and
  // "b" before the longer "btn".
  std::vector<std::wstring> keys;
  for (auto it = map.Begin(); it != map.End(); ++it) keys.push_back(it->first.ToStdWString());
  EXPECT_THAT(keys, testing::ElementsAre(L"A", L"a", L"b", L"btn"));
  EXPECT_EQ(map.GetSize(), 4);
}

TEST(NamedPtrMap, ReplaceReturnsThePreviousValue) {
  CNamedPtrMap map;
  EXPECT_EQ(map.Replace(L"k", P(1)), nullptr);
  EXPECT_EQ(map.Find(L"k"), P(1));
  EXPECT_EQ(map.Replace(L"k", P(2)), P(1));
  EXPECT_EQ(map.Find(L"k"), P(2));
  map.Set(L"k", P(3));
  EXPECT_EQ(map.GetSize(), 1);

  EXPECT_FALSE(map.Remove(L"K"));
  EXPECT_TRUE(map.Remove(L"k"));
  EXPECT_EQ(map.Find(L"k"), nullptr);
  map.Set(L"x", P(1));
  map.RemoveAll();
  EXPECT_EQ(map.GetSize(), 0);
}

TEST(UiRect, Operations) {
  CUiRect rc(10, 10, 20, 20);
  // The union takes the smallest left and top and the largest right and bottom, so the zero
  // rectangle pulls 10,10 down to 0,0.
  rc.Union(CUiRect());
  EXPECT_EQ(rc, CUiRect(0, 0, 20, 20)) << "an empty operand still widens the union";

  CUiRect moved(5, 7, 25, 17);
  moved.MoveToOrigin();
  EXPECT_EQ(moved, CUiRect(0, 0, 20, 10));
  moved.Offset(3, -2);
  EXPECT_EQ(moved, CUiRect(3, -2, 23, 8));
  // A positive amount moves both sides inwards and a negative one outwards: left 3 + 2 = 5 and
  // right 23 - 2 = 21, but top -2 - 1 = -3 and bottom 8 + 1 = 9.
  moved.Deflate(2, -1);
  EXPECT_EQ(moved, CUiRect(5, -3, 21, 9));

  const CUiRect inverted(10, 10, 4, 6);
  EXPECT_EQ(inverted.GetWidth(), -6);
  EXPECT_EQ(inverted.GetHeight(), -4);

  // Usable wherever a RECT is.
  RECT win = {0, 0, 0, 0};
  EXPECT_TRUE(IntersectRect(&win, &rc, &moved));
  static_assert(sizeof(CUiRect) == sizeof(RECT), "layout-compatible with RECT");
  static_assert(sizeof(CUiSize) == sizeof(SIZE), "layout-compatible with SIZE");
}

TEST(StringList, Contains) {
  const std::vector<StringW> list = {L"Edit", L"RichEdit"};
  EXPECT_TRUE(StringListContains(list, L"Edit", false));
  EXPECT_FALSE(StringListContains(list, L"edit", false));
  EXPECT_TRUE(StringListContains(list, L"richEDIT", true));
  EXPECT_FALSE(StringListContains(list, L"Rich", true));
  EXPECT_FALSE(StringListContains({}, L"", true));
}

TEST(AttributeValue, NumberListsStopAtTheTerminator) {
  struct Case {
    const wchar_t* text;
    int read;
    int values[4];
  };
  const Case cases[] = {
      {L"1,2,3,4", 4, {1, 2, 3, 4}},   {L"-1 5 30 25", 4, {-1, 5, 30, 25}}, {L"7", 1, {7, 9, 9, 9}},
      {L"7,", 2, {7, 0, 9, 9}},        {L"1,2", 2, {1, 2, 9, 9}},           {L"", 1, {0, 9, 9, 9}},
      {L"1,2,3,4,5", 4, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    // The 9s mark slots the parser must leave alone: "7" writes one value, while "7," also writes
    // a 0 for the empty field after the comma.
    int values[4] = {9, 9, 9, 9};
    EXPECT_EQ(ParseIntList(c.text, values, 4), c.read);
    EXPECT_THAT(values, testing::ElementsAreArray(c.values));
  }
  EXPECT_EQ(ParseIntList(nullptr, nullptr, 4), 0);
}

TEST(AttributeValue, Colours) {
  EXPECT_EQ(ParseColorValue(L"  #FF102030"), 0xFF102030u);
  EXPECT_EQ(ParseColorValue(L"FF102030"), 0xFF102030u);
  EXPECT_EQ(ParseColorValue(L"\t#ff102030"), 0xFF102030u);
  EXPECT_EQ(ParseColorValue(L" #FF102030", false), 0u) << "without skipping, a blank before '#' reads 0";
  EXPECT_EQ(ParseColorValue(L""), 0u);
}

}  // namespace
}  // namespace Dovra
