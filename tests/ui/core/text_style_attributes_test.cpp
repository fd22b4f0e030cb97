/*
 * Runs one attribute function against four rule sets, for labels, combos, list items and header
 * items. Each row applies a single name and value to the same starting style and compares the
 * whole flag word, so flags that were wrongly kept or dropped show up as well.
 */
#include <gtest/gtest.h>

#include "ui/core/TextStyleAttributes.h"

namespace Dovra {
namespace {

TEST(TextStyleAttributes, EachFamilyKeepsItsOwnRules) {
  // Vertical centring, single line and word break are all set at the start, so a rule that clears
  // one of them becomes visible. Bottom alignment, for example, drops DT_WORDBREAK for a label but
  // keeps it for a combo.
  const UINT kStart = DT_VCENTER | DT_SINGLELINE | DT_WORDBREAK;
  const struct {
    const char* family;
    const TextStyleRules* rules;
    const wchar_t* name;
    const wchar_t* value;
    bool taken;
    UINT expected;
  } kCases[] = {
      {"label", &kLabelTextStyle, L"Align", L"center", true, kStart | DT_CENTER},
      {"label", &kLabelTextStyle, L"valign", L"bottom", true, DT_BOTTOM | DT_SINGLELINE},
      {"label", &kLabelTextStyle, L"wordbreak", L"true", true, DT_VCENTER | DT_WORDBREAK | DT_EDITCONTROL},
      {"label", &kLabelTextStyle, L"noprefix", L"true", true, kStart | DT_NOPREFIX},
      // Keywords are tested in order: "right" after "center" wins.
      {"label", &kLabelTextStyle, L"align", L"center,right", true, kStart | DT_RIGHT},
      {"combo", &kComboTextStyle, L"align", L"right", true, DT_VCENTER | DT_WORDBREAK | DT_RIGHT},
      {"combo", &kComboTextStyle, L"valign", L"bottom", true, DT_BOTTOM | DT_SINGLELINE | DT_WORDBREAK},
      {"combo", &kComboTextStyle, L"noprefix", L"true", false, kStart},
      {"list", &kListItemTextStyle, L"itemalign", L"center,right", true, kStart | DT_CENTER | DT_RIGHT},
      {"list", &kListItemTextStyle, L"itemendellipsis", L"true", true, kStart | DT_END_ELLIPSIS},
      {"list", &kListItemTextStyle, L"align", L"center", false, kStart},
      {"header", &kHeaderItemTextStyle, L"valign", L"top", false, kStart},
      {"header", &kHeaderItemTextStyle, L"endellipsis", L"false", true, kStart},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(testing::Message() << row.family << " " << StringW(row.name).GetData() << "="
                                    << StringW(row.value).GetData());
    UINT style = kStart;
    // The return value tells whether the family knows the name, not whether the style changed:
    // "endellipsis" set to false is taken by the header and changes nothing. A refused name must
    // leave the style as it was.
    EXPECT_EQ(ApplyTextStyleAttribute(style, row.name, row.value, *row.rules), row.taken);
    EXPECT_EQ(style, row.expected);
  }
}

}  // namespace
}  // namespace Dovra
