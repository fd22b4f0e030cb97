/*
 * Reads and writes inline CSS. ParseStyleAttribute splits an attribute into an ordered list of
 * names and values kept as text, and the colour and length parsers interpret one value at a time.
 * Entries are added through SetStyleProperty, which keeps one per name and stores values trimmed
 * and never empty. Names are compared exactly, so callers pass the lower-case CSS form that
 * CssPropertyName makes from script names. A colour parser that answers false leaves its output
 * untouched.
 */
#include "engine/page/style.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace page {
namespace {

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  // The cast is needed because tolower is undefined for negative values, which UTF-8 bytes become
  // where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The number must take up the whole text, so "12abc" fails. Infinity and NaN, which strtod also
  // reads, are refused.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

int Channel(double v) {
  // Clamped before rounding, so lround sees only 0 to 255.
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<int>(std::lround(v));
}

bool ParseHexColor(const std::string& hex, Argb* color) {
  for (char c : hex) {
    // strtoul would accept a sign or stop early at a bad character. With digits only, the length
    // alone decides the format.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
  switch (hex.size()) {
    case 3: {
      // Multiplying by 0x11 doubles a digit: "f80" gives 0xFF, 0x88 and 0x00, so 0xFFFF8800.
      const unsigned r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
      *color = 0xFF000000u | (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11);
      return true;
    }
    case 6:
      *color = 0xFF000000u | static_cast<Argb>(v);
      return true;
    case 8:  // rrggbbaa
      *color = static_cast<Argb>(((v & 0xFF) << 24) | (v >> 8));
      // Alpha moves from the lowest byte to the highest: "ff000080" becomes 0x80FF0000.
      return true;
    default:
      return false;
  }
}

// "rgb(" or "rgba(" arguments: three channels and an optional alpha 0..1.
bool ParseRgbFunction(const std::string& args, bool with_alpha, Argb* color) {
  std::vector<double> values;
  size_t start = 0;
  // The <= lets an empty last item be parsed, and so refused: "1,2," fails instead of passing as
  // two values.
  while (start <= args.size()) {
    size_t comma = args.find(',', start);
    if (comma == std::string::npos) comma = args.size();
    std::string item = Trim(args.substr(start, comma - start));
    double scale = 1;
    if (!item.empty() && item.back() == '%') {
      item.pop_back();
      // A channel of 100% becomes 255, and 20% becomes 51.
      scale = 2.55;
    }
    double v;
    if (!ParseNumber(item, &v)) return false;
    values.push_back(v * scale);
    start = comma + 1;
  }
  if (values.size() != (with_alpha ? 4u : 3u)) return false;
  // An alpha of 0.5 gives 127.5, which Channel rounds to 128.
  const int alpha = with_alpha ? Channel(values[3] * 255) : 255;
  *color = static_cast<Argb>(alpha) << 24 | Channel(values[0]) << 16 | Channel(values[1]) << 8 |
           Channel(values[2]);
  return true;
}

struct NamedColor {
  const char* name;
  Argb color;
};
// Names must be in lower case, since ParseColor lowers its text before comparing.
constexpr NamedColor kNamedColors[] = {
    {"transparent", 0x00000000}, {"black", 0xFF000000},   {"white", 0xFFFFFFFF},  {"red", 0xFFFF0000},
    {"green", 0xFF008000},       {"lime", 0xFF00FF00},    {"blue", 0xFF0000FF},   {"yellow", 0xFFFFFF00},
    {"gray", 0xFF808080},        {"grey", 0xFF808080},    {"silver", 0xFFC0C0C0}, {"maroon", 0xFF800000},
    {"purple", 0xFF800080},      {"fuchsia", 0xFFFF00FF}, {"olive", 0xFF808000},  {"navy", 0xFF000080},
    {"teal", 0xFF008080},        {"aqua", 0xFF00FFFF},    {"orange", 0xFFFFA500},
};

}  // namespace

StyleDeclarations ParseStyleAttribute(const std::string& text) {
  StyleDeclarations style;
  size_t start = 0;
  while (start < text.size()) {
    // A ';' inside parentheses (a data URL) does not end the declaration.
    size_t end = start;
    // In "background: url(data:x;y); color: red" the depth is 1 at the first ';' and 0 at the
    // second, so the URL stays whole. An unclosed '(' takes the rest of the text into its
    // declaration.
    int depth = 0;
    while (end < text.size() && (text[end] != ';' || depth > 0)) {
      if (text[end] == '(') ++depth;
      if (text[end] == ')' && depth > 0) --depth;
      ++end;
    }
    const std::string declaration = text.substr(start, end - start);
    start = end + 1;
    // Only the first colon separates, so those inside a URL stay in the value.
    const size_t colon = declaration.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Lower(Trim(declaration.substr(0, colon)));
    std::string value = Trim(declaration.substr(colon + 1));
    // Lowering keeps the length, so the position found also fits the original value, whose case is
    // preserved. The priority itself is not stored.
    const size_t important = Lower(value).rfind("!important");
    if (important != std::string::npos) value = Trim(value.substr(0, important));
    if (name.empty() || value.empty()) continue;
    // A repeated name keeps its first place and takes the last value: "color: red; color: blue"
    // leaves one entry, blue.
    SetStyleProperty(&style, name, value);
  }
  return style;
}

std::string SerializeStyle(const StyleDeclarations& style) {
  std::string text;
  for (const StyleDeclaration& d : style) {
    if (!text.empty()) text += ' ';
    text += d.name + ": " + d.value + ";";
  }
  return text;
}

std::string GetStyleProperty(const StyleDeclarations& style, const std::string& name) {
  for (const StyleDeclaration& d : style) {
    if (d.name == name) return d.value;
  }
  return std::string();
}

void SetStyleProperty(StyleDeclarations* style, const std::string& name, const std::string& value) {
  const std::string trimmed = Trim(value);
  for (auto it = style->begin(); it != style->end(); ++it) {
    if (it->name != name) continue;
    if (trimmed.empty()) {
      // Setting an empty value removes the property. The iterator is invalid after this, which is
      // why the loop is left at once.
      style->erase(it);
    } else {
      it->value = trimmed;
    }
    return;
  }
  if (!trimmed.empty()) style->push_back({name, trimmed});
}

std::string CssPropertyName(const std::string& script_name) {
  // A hyphen marks a name already in CSS form, which needs only lowering.
  if (script_name.find('-') != std::string::npos) return Lower(script_name);
  if (script_name == "cssFloat") return "float";
  std::string name;
  for (size_t i = 0; i < script_name.size(); ++i) {
    const char c = script_name[i];
    if (std::isupper(static_cast<unsigned char>(c))) {
      // "backgroundColor" becomes "background-color", and a leading capital gives a leading
      // hyphen.
      name += '-';
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      name += c;
    }
  }
  // Vendor prefixes: "webkitAppRegion" and "WebkitAppRegion" alike.
  if (name.compare(0, 7, "webkit-") == 0) name.insert(0, "-");
  return name;
}

bool ParseColor(const std::string& text, Argb* color) {
  const std::string value = Lower(Trim(text));
  if (value.empty()) return false;
  if (value[0] == '#') return ParseHexColor(value.substr(1), color);
  if (value.compare(0, 4, "rgb(") == 0 && value.back() == ')') {
    // Drops the four characters of "rgb(" and the closing parenthesis: "rgb(1,2,3)" has 10
    // characters, and the 5 taken are "1,2,3".
    return ParseRgbFunction(value.substr(4, value.size() - 5), false, color);
  }
  if (value.compare(0, 5, "rgba(") == 0 && value.back() == ')') {
    return ParseRgbFunction(value.substr(5, value.size() - 6), true, color);
  }
  for (const NamedColor& named : kNamedColors) {
    if (value == named.name) {
      *color = named.color;
      return true;
    }
  }
  return false;
}

bool ParseBackgroundColor(const std::string& text, Argb* color) {
  // The whole text is tried first; failing that, the first word that is a colour wins.
  if (ParseColor(text, color)) return true;
  // Words at parenthesis depth 0: "url(a b.png) #fff no-repeat".
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // A space supplied past the end closes the last word.
    const char c = i < text.size() ? text[i] : ' ';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
      if (i > start && ParseColor(text.substr(start, i - start), color)) return true;
      start = i + 1;
    }
  }
  return false;
}

int Length::Resolve(int reference, int fallback) const {
  switch (unit) {
    case kPx:
      return static_cast<int>(std::floor(value));
    case kPercent:
      // A negative reference means there is nothing to take a percentage of. Otherwise 50% of 301
      // is 150.5, floored to 150.
      return reference < 0 ? fallback : static_cast<int>(std::floor(reference * value / 100));
    case kAuto:
      break;
  }
  return fallback;
}

Length ParseLength(const std::string& text) {
  std::string value = Lower(Trim(text));
  Length length;
  Length::Unit unit = Length::kPx;
  // A bare "px" keeps its unit and is then refused by ParseNumber.
  if (value.size() > 2 && value.compare(value.size() - 2, 2, "px") == 0) {
    value.resize(value.size() - 2);
  } else if (value.size() > 1 && value.back() == '%') {
    value.pop_back();
    unit = Length::kPercent;
  }
  double v;
  // A number without a unit counts as pixels; text such as "auto" or "2em" returns the default
  // Length.
  if (!ParseNumber(value, &v)) return length;
  length.unit = unit;
  length.value = v;
  return length;
}

}  // namespace page
