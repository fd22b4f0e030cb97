// The text-style attributes of the controls that draw text with DrawText
// flags: "align" and "valign" (keywords found anywhere in the value),
// "endellipsis", "wordbreak" and "noprefix" ("true" or not). Each control
// family keeps its own keyword rules; they live here side by side.
#pragma once

#include <windows.h>

#include <cstddef>

#include "base/string_w.h"

namespace Dovra {

using ppx::base::StringW;

// A keyword of an "align" or "valign" value and the flags it clears, then
// sets, when the value contains it.
struct TextStyleKeyword {
  const wchar_t* word;
  UINT clear;
  UINT set;
};

// Which attributes a control takes and what their keywords do.
struct TextStyleRules {
  const wchar_t* prefix;  // Before every name ("item" for a list's items).
  const TextStyleKeyword* align;
  size_t alignCount;
  const TextStyleKeyword* valign;  // Null: no "valign".
  size_t valignCount;
  bool wordBreak;  // Takes "wordbreak".
  bool noPrefix;   // Takes "noprefix".
};

// Labels and the controls built on them.
inline constexpr TextStyleKeyword kLabelAlign[] = {
    {L"left", DT_CENTER | DT_RIGHT, 0}, {L"center", DT_RIGHT, DT_CENTER}, {L"right", DT_CENTER, DT_RIGHT}};
inline constexpr TextStyleKeyword kLabelVAlign[] = {
    {L"top", DT_VCENTER | DT_BOTTOM | DT_WORDBREAK, DT_SINGLELINE},
    {L"vcenter", DT_BOTTOM | DT_WORDBREAK, DT_VCENTER | DT_SINGLELINE},
    {L"bottom", DT_VCENTER | DT_WORDBREAK, DT_BOTTOM | DT_SINGLELINE}};
inline constexpr TextStyleRules kLabelTextStyle = {L"", kLabelAlign, 3, kLabelVAlign, 3, true, true};

// The combo box's shown item: "left" and "right" also leave single-line
// drawing, and "valign" keeps word breaking.
inline constexpr TextStyleKeyword kComboAlign[] = {{L"left", DT_CENTER | DT_RIGHT | DT_SINGLELINE, 0},
                                                   {L"center", DT_RIGHT, DT_CENTER},
                                                   {L"right", DT_CENTER | DT_SINGLELINE, DT_RIGHT}};
inline constexpr TextStyleKeyword kComboVAlign[] = {{L"top", DT_VCENTER | DT_BOTTOM, DT_SINGLELINE},
                                                    {L"vcenter", DT_BOTTOM, DT_VCENTER | DT_SINGLELINE},
                                                    {L"bottom", DT_VCENTER, DT_BOTTOM | DT_SINGLELINE}};
inline constexpr TextStyleRules kComboTextStyle = {L"", kComboAlign, 3, kComboVAlign, 3, true, false};

// List items ("itemalign"...) and header items ("align", "endellipsis"):
// "center" and "right" add their flag without clearing the other.
inline constexpr TextStyleKeyword kListItemAlign[] = {
    {L"left", DT_CENTER | DT_RIGHT, 0}, {L"center", 0, DT_CENTER}, {L"right", 0, DT_RIGHT}};
inline constexpr TextStyleKeyword kListItemVAlign[] = {
    {L"top", DT_VCENTER | DT_BOTTOM, 0},
    {L"vcenter", DT_BOTTOM | DT_WORDBREAK, DT_VCENTER | DT_SINGLELINE},
    {L"bottom", DT_VCENTER, DT_BOTTOM}};
inline constexpr TextStyleRules kListItemTextStyle = {L"item", kListItemAlign, 3,    kListItemVAlign,
                                                      3,       false,          false};
inline constexpr TextStyleRules kHeaderItemTextStyle = {L"", kListItemAlign, 3, nullptr, 0, false, false};

// Applies attribute `name` (matched without case) to style by the rules;
// false, with style untouched, for a name the rules do not take.
bool ApplyTextStyleAttribute(UINT& style, const StringW& name, const StringW& value,
                             const TextStyleRules& rules);

}  // namespace Dovra
