// CefCommandLine over a program path, ordered switches and arguments.
#ifndef ENGINE_SRC_COMMAND_LINE_IMPL_H_
#define ENGINE_SRC_COMMAND_LINE_IMPL_H_

#include <string>
#include <utility>
#include <vector>

#include "include/cef_command_line.h"

namespace engine {

// Splits |line| as the Windows runtime splits a command line: blanks
// separate words, double quotes group them, 2n backslashes before a quote
// give n backslashes, 2n+1 give n and a literal quote.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);
// The inverse for one word: quoted only when it needs to be.
std::wstring QuoteArgument(const std::wstring& word);

// Makes the process's global command line read as |line| from now on (the
// switches an application appended in OnBeforeCommandLineProcessing). Before
// the engine threads start only.
void ReplaceGlobalCommandLine(CefRefPtr<CefCommandLine> line);

class CommandLineImpl : public CefCommandLine {
 public:
  explicit CommandLineImpl(bool read_only = false) : read_only_(read_only) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return read_only_; }
  CefRefPtr<CefCommandLine> Copy() override;
  void InitFromArgv(int argc, const char* const* argv) override;
  void InitFromString(const CefString& command_line) override;
  void Reset() override;
  void GetArgv(std::vector<CefString>& argv) override;
  CefString GetCommandLineString() override;
  CefString GetProgram() override;
  void SetProgram(const CefString& program) override;
  bool HasSwitches() override;
  bool HasSwitch(const CefString& name) override;
  CefString GetSwitchValue(const CefString& name) override;
  void GetSwitches(SwitchMap& switches) override;
  void AppendSwitch(const CefString& name) override;
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override;
  bool HasArguments() override;
  void GetArguments(ArgumentList& arguments) override;
  void AppendArgument(const CefString& argument) override;
  void PrependWrapper(const CefString& wrapper) override;

  // Fills from already split words (words[0] is the program); used for the
  // global command line before it becomes read-only.
  void InitFromWords(const std::vector<std::wstring>& words);

 private:
  std::vector<std::wstring> Words();
  void SetSwitch(const std::wstring& name, const std::wstring& value);
  std::vector<std::pair<std::wstring, std::wstring>>::iterator FindSwitch(const std::wstring& lower_name);

  bool read_only_;
  std::wstring program_;
  std::vector<std::wstring> prefix_;  // words of a wrapper between the program and the switches
  // Names in lower case, in the order first appended.
  std::vector<std::pair<std::wstring, std::wstring>> switches_;
  std::vector<std::wstring> arguments_;

  IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

}  // namespace engine

#endif  // ENGINE_SRC_COMMAND_LINE_IMPL_H_
