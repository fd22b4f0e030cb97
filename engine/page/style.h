// Inline styles: the declarations of an element's style attribute, and the
// few property values layout understands (colours, lengths).
#pragma once

#include <string>
#include <vector>

#include "engine/page/display_list.h"

namespace page {

struct StyleDeclaration {
  std::string name;  // lower case, as in CSS ("background-color")
  std::string value;
};
using StyleDeclarations = std::vector<StyleDeclaration>;

// "a: b; c: d" into declarations in order; a name given twice keeps the
// last value at the first place. Declarations without a colon or a name,
// and a trailing "!important", are dropped.
StyleDeclarations ParseStyleAttribute(const std::string& text);
// "a: b; c: d;" (empty for no declarations).
std::string SerializeStyle(const StyleDeclarations& style);

// The value of `name`, empty when unset.
std::string GetStyleProperty(const StyleDeclarations& style, const std::string& name);
// Sets `name` to `value`; an empty value removes it.
void SetStyleProperty(StyleDeclarations* style, const std::string& name, const std::string& value);

// The CSS name of a script-side style property: "backgroundColor" ->
// "background-color", "webkitAppRegion" -> "-webkit-app-region",
// "cssFloat" -> "float"; names with a '-' stay as they are.
std::string CssPropertyName(const std::string& script_name);

// Colour values: "#rgb", "#rrggbb", "#rrggbbaa", "rgb(r, g, b)",
// "rgba(r, g, b, a)", "transparent" and the basic colour keywords.
// False when `text` is none of these.
bool ParseColor(const std::string& text, Argb* color);
// The first colour among the words of a "background" shorthand.
bool ParseBackgroundColor(const std::string& text, Argb* color);

struct Length {
  enum Unit { kAuto, kPx, kPercent };
  Unit unit = kAuto;
  double value = 0;

  // Pixels against a reference length; `fallback` for auto, or for a
  // percentage with an unknown (negative) reference.
  int Resolve(int reference, int fallback) const;
};
// "12px", "12", "50%", "0"; anything else (auto, em, calc) is auto.
Length ParseLength(const std::string& text);

}  // namespace page
