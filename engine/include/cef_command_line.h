// CefCommandLine: a program path, switches ("--name" or "--name=value") and
// plain arguments.
//
// Switch names are matched without regard to case and stored in lower case;
// "-name" and "/name" are read as switches too. A lone "--" ends the
// switches: everything after it is an argument. The global command line
// (the process's own, read at first use) is read-only.
#ifndef CEF_INCLUDE_CEF_COMMAND_LINE_H_
#define CEF_INCLUDE_CEF_COMMAND_LINE_H_

#include <map>
#include <vector>

#include "include/cef_base.h"

class CefCommandLine : public virtual CefBase {
 public:
  typedef std::vector<CefString> ArgumentList;
  typedef std::map<CefString, CefString> SwitchMap;

  // A new, empty command line.
  CEF_EXPORT static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The process's own command line, read-only.
  CEF_EXPORT static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefCommandLine> Copy() = 0;

  // argv[0] is the program.
  virtual void InitFromArgv(int argc, const char* const* argv) = 0;
  // Split as Windows splits a command line (quotes and backslashes).
  virtual void InitFromString(const CefString& command_line) = 0;
  virtual void Reset() = 0;

  virtual void GetArgv(std::vector<CefString>& argv) = 0;
  // The whole line, quoted where a part needs it, so that InitFromString
  // gives the same command line back.
  virtual CefString GetCommandLineString() = 0;
  virtual CefString GetProgram() = 0;
  virtual void SetProgram(const CefString& program) = 0;

  virtual bool HasSwitches() = 0;
  virtual bool HasSwitch(const CefString& name) = 0;
  // Empty for a switch without a value and for a missing one.
  virtual CefString GetSwitchValue(const CefString& name) = 0;
  virtual void GetSwitches(SwitchMap& switches) = 0;
  virtual void AppendSwitch(const CefString& name) = 0;
  // Replaces the value of a switch that is already there.
  virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;

  virtual bool HasArguments() = 0;
  virtual void GetArguments(ArgumentList& arguments) = 0;
  virtual void AppendArgument(const CefString& argument) = 0;
  // Puts a program (with its own switches) in front, e.g. a debugger.
  virtual void PrependWrapper(const CefString& wrapper) = 0;
};

#endif  // CEF_INCLUDE_CEF_COMMAND_LINE_H_
