// The launcher's one log: the UI framework's failure lines (its debug
// output) and the browser engine's lines at warning and above also reach the
// launcher's logger, and with it bin\logs. Each keeps its own output too:
// the debugger, and the engine's debug.log.
//
//   [ERROR] [Dovra] XML Error: Unmatched closing tag
//   [ERROR] (engine_context.cpp:127): [engine] CefInitialize: refused by the switch ...
#pragma once

// While it lives (the launcher's whole run), the framework's lines go to the
// log; from AddEngineLog on, the engine's lines too. One at a time.
class LogRouting {
 public:
  LogRouting();
  ~LogRouting();
  LogRouting(const LogRouting&) = delete;
  LogRouting& operator=(const LogRouting&) = delete;

  // Installs the engine's log hook. Loads the engine library: call it once
  // the engine has started.
  void AddEngineLog();

 private:
  bool engine_hooked_ = false;
};

// A framework line (ppx::base::DebugPrintSink): an ERROR line tagged
// "[Dovra] ", without the line's own line break. Any thread.
void LogFrameworkLine(const char* line);

// An engine line (the engine's log hook): WARNING for LOGSEVERITY_WARNING,
// ERROR for ERROR and FATAL, with the engine's file and line and the tag
// "[engine] "; lower severities are left to the engine's own log. Any thread.
void LogEngineLine(int severity, const char* file, int line, const char* message);
