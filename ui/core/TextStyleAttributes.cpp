/*
 * Turns one text attribute into changes of a DrawText flag word, driven by the caller's rule
 * table. The name is compared with the prefix joined to each attribute the rules accept; the value
 * then goes through a keyword table or switches fixed flags. A recognised name counts as taken
 * even when its value holds no known keyword.
 */
#include "ui/core/TextStyleAttributes.h"

#include "ui/core/AttributeValue.h"

namespace Dovra {
namespace {

bool IsNamed(const StringW& name, const wchar_t* prefix, const wchar_t* attribute) {
  StringW expected(prefix);
  expected += attribute;
  return name.CompareNoCase(expected) == 0;
}

void ApplyKeywords(UINT& style, const StringW& value, const TextStyleKeyword* keywords, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // There is no early exit, so several keywords apply in table order. With kLabelAlign, "left
    // right" first clears DT_CENTER and DT_RIGHT, then sets DT_RIGHT, and the text ends up
    // right-aligned.
    if (value.Find(StringW(keywords[i].word)) < 0) continue;
    style &= ~keywords[i].clear;
    style |= keywords[i].set;
  }
}

void ApplyFlags(UINT& style, UINT flags, bool on) {
  if (on) {
    style |= flags;
  } else {
    style &= ~flags;
  }
}

}  // namespace

bool ApplyTextStyleAttribute(UINT& style, const StringW& name, const StringW& value,
                             const TextStyleRules& rules) {
  if (IsNamed(name, rules.prefix, L"align")) {
    ApplyKeywords(style, value, rules.align, rules.alignCount);
  } else if (rules.valign != nullptr && IsNamed(name, rules.prefix, L"valign")) {
    ApplyKeywords(style, value, rules.valign, rules.valignCount);
  } else if (IsNamed(name, rules.prefix, L"endellipsis")) {
    ApplyFlags(style, DT_END_ELLIPSIS, ParseBoolValue(value));
  } else if (rules.wordBreak && IsNamed(name, rules.prefix, L"wordbreak")) {
    // Wrapping text is never single-line, and single-line text never wraps.
    const bool on = ParseBoolValue(value);
    ApplyFlags(style, DT_WORDBREAK | DT_EDITCONTROL, on);
    ApplyFlags(style, DT_SINGLELINE, !on);
  } else if (rules.noPrefix && IsNamed(name, rules.prefix, L"noprefix")) {
    ApplyFlags(style, DT_NOPREFIX, ParseBoolValue(value));
  } else {
    return false;
  }
  return true;
}

}  // namespace Dovra
