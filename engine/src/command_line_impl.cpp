/*
 * Parses a Windows command line into a program, lower-case switches and arguments, lets callers
 * edit these, and writes them back as words or as one string. Text goes through SplitCommandLine
 * to InitFromWords, which sorts the words into the fields; Words puts them back in order for
 * GetArgv and GetCommandLineString. The public editing methods do nothing on a read-only object,
 * while InitFromWords makes no such check, so the read-only instance of the process can be filled
 * and later replaced through it.
 */
#include "engine/src/command_line_impl.h"

#include <windows.h>

namespace engine {
namespace {

// Changes A to Z alone, so the result does not depend on the locale; other letters stay as they
// are.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

// Length of the switch prefix of |word| ("--", "-" or "/"), or 0 when it is
// an argument. A lone "-" is an argument.
size_t SwitchPrefix(const std::wstring& word) {
  if (word.size() > 2 && word[0] == L'-' && word[1] == L'-') return 2;
  // The test of word[1] makes a bare "--" return 0 instead of counting as a switch named "-". A
  // slash is enough for a switch: "/tmp/x" gives 1 and is read as the switch "tmp/x".
  if (word.size() > 1 && (word[0] == L'-' || word[0] == L'/') && word[1] != L'-') return 1;
  return 0;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> words;
  std::wstring word;
  bool in_word = false;
  bool quoted = false;
  size_t i = 0;
  while (i < line.size()) {
    wchar_t c = line[i];
    if (!quoted && (c == L' ' || c == L'\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      ++i;
      continue;
    }
    // Set before quotes are looked at, so that "" on the line gives an empty word instead of
    // vanishing.
    in_word = true;
    if (c == L'\\') {
      size_t slashes = 0;
      while (i < line.size() && line[i] == L'\\') ++slashes, ++i;
      // Before a quote, three backslashes add one backslash and a literal quote; two add one
      // backslash and leave the quote for the next pass, where it opens or closes a group.
      // Elsewhere backslashes are plain text, so C:\dir stays whole.
      if (i < line.size() && line[i] == L'"') {
        word.append(slashes / 2, L'\\');
        if (slashes % 2) {
          word.push_back(L'"');
          ++i;
        }
      } else {
        word.append(slashes, L'\\');
      }
      continue;
    }
    if (c == L'"') {
      // "" inside quotes is a literal quote.
      if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
        word.push_back(L'"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    word.push_back(c);
    ++i;
  }
  // The last word has no blank behind it to end it; an unclosed quote runs to the end of the line.
  if (in_word) words.push_back(word);
  return words;
}

std::wstring QuoteArgument(const std::wstring& word) {
  // An empty word must be quoted too, or it would be lost when the line is split again.
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') {
      // Doubles the backslashes in front and adds one to escape the quote: a\"b is written as
      // a\\\"b.
      out.append(slashes * 2 + 1, L'\\');
    } else {
      out.append(slashes, L'\\');
    }
    slashes = 0;
    out.push_back(c);
  }
  // The closing quote follows, so trailing backslashes are doubled; a single one would turn that
  // quote into a literal.
  out.append(slashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

CefRefPtr<CefCommandLine> CommandLineImpl::Copy() {
  // The copy is writable even when the source is read-only, which is how a caller gets an editable
  // form of the global command line.
  CefRefPtr<CommandLineImpl> copy = new CommandLineImpl(false);
  copy->prefix_ = prefix_;
  copy->program_ = program_;
  copy->switches_ = switches_;
  copy->arguments_ = arguments_;
  return copy.get();
}

void CommandLineImpl::InitFromArgv(int argc, const char* const* argv) {
  if (read_only_) return;
  std::vector<std::wstring> words;
  // A null argv leaves no words and so an empty object; a null entry becomes an empty word, which
  // keeps the later ones in place.
  for (int i = 0; argv && i < argc; ++i) words.push_back(CefString(argv[i] ? argv[i] : "").ToWString());
  InitFromWords(words);
}

void CommandLineImpl::InitFromString(const CefString& command_line) {
  if (read_only_) return;
  InitFromWords(SplitCommandLine(command_line.ToWString()));
}

void CommandLineImpl::InitFromWords(const std::vector<std::wstring>& words) {
  prefix_.clear();
  program_.clear();
  switches_.clear();
  arguments_.clear();
  if (words.empty()) return;
  program_ = words[0];
  bool switches_ended = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::wstring& word = words[i];
    // The first bare "--" is dropped and ends the switches; a later one is kept as an argument.
    if (!switches_ended && word == L"--") {
      switches_ended = true;
      continue;
    }
    size_t prefix = switches_ended ? 0 : SwitchPrefix(word);
    if (!prefix) {
      arguments_.push_back(word);
      continue;
    }
    // Splits at the first '=' after the prefix, so "--a=b=c" gives the name "a" and the value
    // "b=c".
    size_t equals = word.find(L'=', prefix);
    if (equals == std::wstring::npos) {
      SetSwitch(word.substr(prefix), std::wstring());
    } else {
      SetSwitch(word.substr(prefix, equals - prefix), word.substr(equals + 1));
    }
  }
}

void CommandLineImpl::Reset() {
  if (read_only_) return;
  InitFromWords({});
}

std::vector<std::wstring> CommandLineImpl::Words() {
  // The program comes first even when it is empty, because InitFromWords takes words[0] as the
  // program.
  std::vector<std::wstring> words{program_};
  words.insert(words.end(), prefix_.begin(), prefix_.end());
  for (const auto& entry : switches_) {
    words.push_back(entry.second.empty() ? L"--" + entry.first : L"--" + entry.first + L"=" + entry.second);
  }
  // Arguments that would read as switches stay arguments behind "--".
  bool guard = false;
  for (const std::wstring& argument : arguments_)
    guard = guard || argument == L"--" || SwitchPrefix(argument);
  if (guard) words.push_back(L"--");
  words.insert(words.end(), arguments_.begin(), arguments_.end());
  return words;
}

void CommandLineImpl::GetArgv(std::vector<CefString>& argv) {
  argv.clear();
  for (const std::wstring& word : Words()) argv.push_back(word);
}

CefString CommandLineImpl::GetCommandLineString() {
  std::wstring line;
  for (const std::wstring& word : Words()) {
    if (!line.empty()) line += L" ";
    size_t equals = word.find(L'=');
    if (SwitchPrefix(word) == 2 && equals != std::wstring::npos) {
      // --name="value with blanks"
      line += word.substr(0, equals + 1) + QuoteArgument(word.substr(equals + 1));
    } else {
      line += QuoteArgument(word);
    }
  }
  return line;
}

CefString CommandLineImpl::GetProgram() { return program_; }

void CommandLineImpl::SetProgram(const CefString& program) {
  if (!read_only_) program_ = program.ToWString();
}

bool CommandLineImpl::HasSwitches() { return !switches_.empty(); }

// Compares exactly, so the caller must pass the name through Lower first. Adding to or clearing
// switches_ makes the returned iterator invalid.
std::vector<std::pair<std::wstring, std::wstring>>::iterator CommandLineImpl::FindSwitch(
    const std::wstring& lower_name) {
  for (auto it = switches_.begin(); it != switches_.end(); ++it) {
    if (it->first == lower_name) return it;
  }
  return switches_.end();
}

bool CommandLineImpl::HasSwitch(const CefString& name) {
  return FindSwitch(Lower(name.ToWString())) != switches_.end();
}

CefString CommandLineImpl::GetSwitchValue(const CefString& name) {
  auto it = FindSwitch(Lower(name.ToWString()));
  // A missing switch and one without a value both give an empty string; HasSwitch tells them
  // apart.
  return it == switches_.end() ? CefString() : CefString(it->second);
}

void CommandLineImpl::GetSwitches(SwitchMap& switches) {
  switches.clear();
  for (const auto& entry : switches_) switches[entry.first] = entry.second;
}

// A repeated name takes the new value but keeps its first place: "--A=1 --b --a=2" leaves a=2,
// then b. An empty name, as in "--=x", is ignored.
void CommandLineImpl::SetSwitch(const std::wstring& name, const std::wstring& value) {
  std::wstring lower = Lower(name);
  if (lower.empty()) return;
  auto it = FindSwitch(lower);
  if (it != switches_.end()) {
    it->second = value;
  } else {
    switches_.emplace_back(lower, value);
  }
}

void CommandLineImpl::AppendSwitch(const CefString& name) {
  if (!read_only_) SetSwitch(name.ToWString(), std::wstring());
}

void CommandLineImpl::AppendSwitchWithValue(const CefString& name, const CefString& value) {
  if (!read_only_) SetSwitch(name.ToWString(), value.ToWString());
}

bool CommandLineImpl::HasArguments() { return !arguments_.empty(); }

void CommandLineImpl::GetArguments(ArgumentList& arguments) {
  arguments.clear();
  for (const std::wstring& argument : arguments_) arguments.push_back(argument);
}

void CommandLineImpl::AppendArgument(const CefString& argument) {
  if (!read_only_) arguments_.push_back(argument.ToWString());
}

// With program app.exe, the wrapper "gdb --args" makes gdb the program and leaves "--args",
// "app.exe" in prefix_, so Words gives them ahead of the switches. A second wrapper goes around
// the first.
void CommandLineImpl::PrependWrapper(const CefString& wrapper) {
  if (read_only_) return;
  std::vector<std::wstring> words = SplitCommandLine(wrapper.ToWString());
  if (words.empty()) return;
  std::vector<std::wstring> prefix(words.begin() + 1, words.end());
  prefix.push_back(program_);
  prefix.insert(prefix.end(), prefix_.begin(), prefix_.end());
  program_ = words[0];
  prefix_ = prefix;
}

}  // namespace engine

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new engine::CommandLineImpl(false); }

namespace {

CefRefPtr<engine::CommandLineImpl>& GlobalCommandLine() {
  // Read once; never destroyed, so it stays valid during static destruction.
  static CefRefPtr<engine::CommandLineImpl>* global = [] {
    auto* line = new CefRefPtr<engine::CommandLineImpl>(new engine::CommandLineImpl(true));
    (*line)->InitFromWords(engine::SplitCommandLine(GetCommandLineW()));
    return line;
  }();
  return *global;
}

}  // namespace

// Refills the existing object instead of swapping the pointer, so references handed out earlier
// see the new content too.
void engine::ReplaceGlobalCommandLine(CefRefPtr<CefCommandLine> line) {
  std::vector<CefString> argv;
  line->GetArgv(argv);
  std::vector<std::wstring> words;
  for (const CefString& word : argv) words.push_back(word.ToWString());
  GlobalCommandLine()->InitFromWords(words);
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() { return GlobalCommandLine().get(); }
