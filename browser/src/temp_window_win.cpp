/*
 * Creates a one-pixel window without showing it and publishes its handle in two atomics, through
 * which a static lookup can serve other threads. The constructor fills them once the window
 * exists; the destructor clears them. They hold one object at a time, so a second one would
 * replace the first.
 */
#include "browser/src/temp_window_win.h"

#include <atomic>

#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

namespace {

const wchar_t kClassName[] = L"Client_TempWindow";
// Read on the engine's UI thread, set on the application's.
std::atomic<TempWindowWin*> g_temp_window(nullptr);
std::atomic<HWND> g_temp_hwnd(nullptr);

}  // namespace

TempWindowWin::TempWindowWin() {
  LOG(INFO) << "ppx::easy_cef::TempWindowWin::TempWindowWin";
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // a second registration fails harmlessly
  hwnd_ = CreateWindowW(kClassName, nullptr, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1, 1, nullptr,
                        nullptr, instance, nullptr);
  CHECK(hwnd_);
  g_temp_hwnd.store(hwnd_);
  g_temp_window.store(this);
}

TempWindowWin::~TempWindowWin() {
  LOG(INFO) << "ppx::easy_cef::TempWindowWin::~TempWindowWin";
  // Cleared before the window is destroyed, so that later lookups get null instead of a dead
  // handle.
  g_temp_window.store(nullptr);
  g_temp_hwnd.store(nullptr);
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

HWND TempWindowWin::GetWindowHandle() {
  return g_temp_window.load() != nullptr ? g_temp_hwnd.load() : nullptr;
}

}  // namespace easy_cef
}  // namespace ppx
