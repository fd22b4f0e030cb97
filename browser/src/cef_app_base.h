// The application object common to every process role, and the role a
// process plays.
#pragma once

#include "include/cef_app.h"
#include "include/cef_command_line.h"

namespace ppx {
namespace easy_cef {

// The process's role for the engine, from its "type" switch.
enum ProcessType {
  PROCESS_TYPE_BROWSER = 0,   // no "type" switch
  PROCESS_TYPE_RENDERER = 1,  // "type" equal to "renderer"
  PROCESS_TYPE_OTHER = 3,     // any other "type" (GPU, utility, ...)
};

// Registers no schemes and returns no handlers unless a role says otherwise.
class CefAppBase : public CefApp {
 public:
  CefAppBase();
  ~CefAppBase() override;

  static ProcessType GetProcessType(CefRefPtr<CefCommandLine> command_line);
};

}  // namespace easy_cef
}  // namespace ppx
