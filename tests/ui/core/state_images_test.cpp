/*
 * Tests a set of five state images in its two uses: Find maps an attribute name to the slot it
 * should fill, and Pick chooses the image to draw for a combination of state bits. Both are
 * table-driven, with each row giving the arguments and the expected slot or text.
 */
#include <gtest/gtest.h>

#include "ui/core/StateImages.h"

namespace Dovra {
namespace {

// Gives each slot a different letter, so the text that Pick returns tells which slot it chose.
StateImages Named() {
  StateImages images;
  images.normal = L"n";
  images.hot = L"h";
  images.pushed = L"p";
  images.focused = L"f";
  images.disabled = L"d";
  return images;
}

// Find returns the address of a slot inside the object, so the expected values point into the same
// images instance; null means the name is not taken. A slot missing from the accepted mask is
// refused even when its name fits, and a required prefix must be present.
TEST(StateImages, FindMatchesPrefixSlotsAndCase) {
  StateImages images;
  const struct {
    const wchar_t* name;
    unsigned accepted;
    const wchar_t* prefix;
    bool matchCase;
    StringW* expected;
  } kCases[] = {
      {L"normalimage", StateImages::kAll, L"", false, &images.normal},
      {L"HotImage", StateImages::kAll, L"", false, &images.hot},
      {L"HotImage", StateImages::kAll, L"", true, nullptr},
      {L"hotimage", StateImages::kAll, L"", true, &images.hot},
      {L"pushedimage", StateImages::kAll & ~StateImages::kPushed, L"", false, nullptr},
      {L"arrowdisabledimage", StateImages::kAll, L"arrow", false, &images.disabled},
      {L"disabledimage", StateImages::kAll, L"arrow", false, nullptr},
      {L"arrowfocusedimage", StateImages::kAll, L"", false, nullptr},
      {L"image", StateImages::kAll, L"", false, nullptr},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(testing::Message() << row.name << " prefix " << row.prefix << " case " << row.matchCase);
    EXPECT_EQ(images.Find(row.name, row.accepted, row.prefix, row.matchCase), row.expected);
  }
}

// Disabled wins in both orders. After it, kPushedFirst prefers pushed, then hot, while
// kFocusedFirst puts focused before hot and never answers with the pushed image.
TEST(StateImages, PickFollowsTheOrderOfStates) {
  using Order = StateImages::Order;
  const UINT kFocused = StateImages::kFocusedBit, kDisabled = StateImages::kDisabledBit,
             kHot = StateImages::kHotBit, kPushed = StateImages::kPushedBit;
  const StateImages full = Named();
  StateImages sparse = Named();
  // With these two slots empty, skipping moves on to the next state that is set: disabled and
  // pushed with hot give "h", and without hot the normal image "n".
  sparse.disabled.Clear();
  sparse.pushed.Clear();
  const struct {
    const StateImages* images;
    UINT state;
    Order order;
    bool skipEmpty;
    const wchar_t* expected;
  } kCases[] = {
      {&full, 0, Order::kPushedFirst, false, L"n"},
      {&full, kFocused | kHot | kPushed, Order::kPushedFirst, false, L"p"},
      {&full, kFocused | kHot, Order::kPushedFirst, false, L"h"},
      {&full, kFocused | kHot, Order::kFocusedFirst, false, L"f"},
      {&full, kPushed, Order::kFocusedFirst, false, L"n"},  // Inputs have no pushed image.
      {&full, kDisabled | kPushed | kFocused, Order::kFocusedFirst, false, L"d"},
      // Without skipping, a state without an image answers its empty one.
      {&sparse, kDisabled | kHot, Order::kPushedFirst, false, L""},
      {&sparse, kDisabled | kPushed | kHot, Order::kPushedFirst, true, L"h"},
      {&sparse, kDisabled | kPushed, Order::kPushedFirst, true, L"n"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(testing::Message() << "state " << row.state << " skip " << row.skipEmpty);
    EXPECT_STREQ(row.images->Pick(row.state, row.order, row.skipEmpty).GetData(), row.expected);
  }
}

}  // namespace
}  // namespace Dovra
