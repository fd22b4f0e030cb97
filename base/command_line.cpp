/*
 * Scans a command line from left to right and stores each option in a map under its lower-case
 * name. Parse finds the marks and cuts out name and value, and Insert lowers the name and stores
 * the pair. FindOption lowers its key the same way, which is what makes look-ups ignore case.
 */
#include "base/command_line.h"

#include <cwchar>

namespace ppx {
namespace base {

CommandLine::CommandLine(const StringW& line) : line_(line) {
  if (!line.IsEmpty()) Parse(line);
}

CommandLine::~CommandLine() = default;

void CommandLine::Insert(StringW name, const StringW& value) {
  if (name.IsEmpty()) return;
  name.MakeLower();
  options_.emplace(name, value);  // Never replaces: the first value wins.
}

bool CommandLine::Parse(const StringW& line) {
  options_.clear();
  line_ = line;
  const wchar_t* p = line_.GetData();
  for (;;) {
    // Just one mark is skipped, so "--x" is stored as "-x". A mark at the very end of the line
    // names nothing and ends the scan.
    const wchar_t* dash = wcspbrk(p, L"-/");
    if (dash == nullptr || dash[1] == L'\0') break;
    const wchar_t* name = dash + 1;
    const wchar_t* end_of_name = wcspbrk(name, L" :");
    if (end_of_name == nullptr) {
      Insert(StringW(name), StringW());
      break;
    }
    const StringW option(name, static_cast<int>(end_of_name - name));
    if (*end_of_name == L' ') {
      Insert(option, StringW());
      p = end_of_name + 1;
      continue;
    }
    const wchar_t* value = end_of_name + 1;
    if (*value == L'\0') {
      Insert(option, StringW());
      break;
    }
    const bool quoted = *value == L'"';
    if (quoted) ++value;
    const wchar_t* end_of_value = wcschr(value, quoted ? L'"' : L' ');
    if (end_of_value == nullptr) {
      Insert(option, StringW(value));
      break;
    }
    Insert(option, StringW(value, static_cast<int>(end_of_value - value)));
    // Resumes after the closing quote or space. For -Path:"C:\a b" /x this stores path = C:\a b,
    // then finds the slash and stores x with an empty value.
    p = end_of_value + 1;
  }
  return false;
}

const StringW* CommandLine::FindOption(const StringW& name) const {
  StringW key(name);
  key.MakeLower();
  const auto it = options_.find(key);
  return it == options_.end() ? nullptr : &it->second;
}

StringW CommandLine::GetValue(const StringW& name) const {
  const StringW* value = FindOption(name);
  return value == nullptr ? StringW() : *value;
}

}  // namespace base
}  // namespace ppx
