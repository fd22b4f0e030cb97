// The hidden window that is the first parent of popup browsers until their
// own window exists. One per registry.
#pragma once

#include <windows.h>

namespace ppx {
namespace easy_cef {

class TempWindowWin {
 public:
  TempWindowWin();
  ~TempWindowWin();
  TempWindowWin(const TempWindowWin&) = delete;
  TempWindowWin& operator=(const TempWindowWin&) = delete;

  // The window of the one live TempWindowWin; null when there is none.
  static HWND GetWindowHandle();

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace easy_cef
}  // namespace ppx
