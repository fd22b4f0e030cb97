// The process-wide registry that turns a control class name ("CButtonUI")
// into a new control. The layout builder asks it for every control element,
// formatting the element name as "C%sUI" first. Names are matched without
// regard to ASCII letter case.
//
// The classes of ui/core are registered when the factory is created; a library
// with more classes (ui/controls) adds its list of registrations once through
// AddRegistration, and every factory made from then on (also one made again
// after Release) runs it. UI thread only.
#pragma once

#include <map>

#include "base/string_w.h"

namespace Dovra {

class CControlUI;
class CControlFactory;

// Makes a new control of one class with its defaults; the caller owns it.
typedef CControlUI* (*CreateControlFunction)();
// Registers the classes of one library with a factory.
typedef void (*RegisterControlsFunction)(CControlFactory* factory);

class CControlFactory {
 public:
  virtual ~CControlFactory();

  // Created on the first call; lives until Release() or process exit.
  static CControlFactory* GetInstance();
  // Deletes the instance (program shutdown); the next GetInstance() makes a
  // fresh one.
  static void Release();
  // Keeps a library's registrations for every factory made from now on and
  // runs them on the live one, if any. Meant for a static initialiser: it
  // returns true so that the result can initialise a constant.
  static bool AddRegistration(RegisterControlsFunction registration);

  // A new control of that class, or null for a name never registered.
  CControlUI* CreateControl(const ppx::base::StringW& class_name);
  // A name registered before keeps its first function.
  void RegisterControl(const ppx::base::StringW& class_name, CreateControlFunction create);

 private:
  CControlFactory();
  CControlFactory(const CControlFactory&) = delete;
  CControlFactory& operator=(const CControlFactory&) = delete;

  // Lower-cased class name -> create function.
  std::map<ppx::base::StringW, CreateControlFunction> classes_;
};

}  // namespace Dovra
