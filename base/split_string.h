// Splitting a narrow text at a delimiter.
#pragma once

#include <string>
#include <vector>

namespace ppx {
namespace base {

// The pieces between occurrences of delimiter, in order. Empty pieces
// between two delimiters are kept; the piece after the last delimiter only
// when it is not empty ("1.2." gives 1 and 2; "1..2" gives 1, "" and 2). An
// empty delimiter gives the whole text as one piece (none when it is empty).
std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter);

}  // namespace base
}  // namespace ppx
