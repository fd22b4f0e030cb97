// Splits a command line into named options: "-name:value", "/name",
// "-name:\"quoted value\"". Names are matched without regard to ASCII case.
#pragma once

#include <map>

#include "base/string_w.h"

namespace ppx {
namespace base {

class CommandLine {
 public:
  // Parses the line when it is not empty.
  explicit CommandLine(const StringW& line = StringW());
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Replaces the options with those of the line. Always returns false
  // (callers ignore the result).
  //
  // Rules: an option starts after any '-' or '/' (also inside a word) and its
  // name ends at ' ' or ':'. After ':' the value runs to the next space, or,
  // when it starts with '"', to the next '"'; without that end it runs to the
  // end of the line. The first value of a repeated name wins; values keep
  // their case and may hold ':' and '-'.
  bool Parse(const StringW& line);

  // The value of the option, or null when it is absent. The name is lowered
  // (ASCII only) before the look-up.
  const StringW* FindOption(const StringW& name) const;
  // The value, or an empty string when the option is absent or has none.
  StringW GetValue(const StringW& name) const;

  const StringW& line() const { return line_; }

 private:
  void Insert(StringW name, const StringW& value);

  StringW line_;
  std::map<StringW, StringW> options_;  // Lower-case name -> value.
};

}  // namespace base
}  // namespace ppx
