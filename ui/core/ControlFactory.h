// The process-wide registry that turns a control class name ("CButtonUI")
// into a new control. The layout builder asks it for every control element,
// formatting the element name as "C%sUI" first. Names are matched without
// regard to ASCII letter case.
//
// The classes of ui/core are registered when the factory is created; the
// controls of ui/controls register themselves through RegisterControl from a
// registration object in that library. UI thread only.
#pragma once

#include <map>

#include "base/string_w.h"

namespace Dovra {

class CControlUI;

// Makes a new control of one class with its defaults; the caller owns it.
typedef CControlUI* (*CreateControlFunction)();

class CControlFactory {
 public:
  virtual ~CControlFactory();

  // Created on the first call; lives until Release() or process exit.
  static CControlFactory* GetInstance();
  // Deletes the instance (program shutdown); the next GetInstance() makes a
  // fresh one.
  static void Release();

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
