// Set-up shared by the ActiveX host tests: the test control DLL loaded from
// the test program's folder with its counters, and its classes registered
// for the current user.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "activex_test_control.h"
#include "controls_test_support.h"

namespace Dovra {
namespace test {

// AxTestControl.dll, loaded once for the process.
class AxTestLibrary {
 public:
  static AxTestLibrary& Get();

  const std::wstring& path() const { return path_; }
  bool loaded() const { return stats_ != nullptr; }
  axtest::AxTestStats& stats() { return *stats_; }
  // Zeroes every counter but the live-object count.
  void Reset() { reset_(); }

 private:
  AxTestLibrary();

  std::wstring path_;
  axtest::AxTestStats* stats_ = nullptr;
  axtest::ResetFn reset_ = nullptr;
};

// Registers a test class under HKCU\Software\Classes (CLSID with its
// in-process server, and a ProgID) for the life of the object.
//
// Wine 8's COM reads classes only from the machine's part of the registry:
// when the per-user ProgID is not visible through HKEY_CLASSES_ROOT, the
// same entries go under HKLM\Software\Classes too, so that the CLSID and
// ProgID paths can still be tested; seenPerUser() tells which it was.
class ScopedClassRegistration {
 public:
  ScopedClassRegistration(const CLSID& clsid, const wchar_t* progId);
  ~ScopedClassRegistration();
  ScopedClassRegistration(const ScopedClassRegistration&) = delete;
  ScopedClassRegistration& operator=(const ScopedClassRegistration&) = delete;

  bool ok() const { return ok_; }
  bool seenPerUser() const { return perUser_; }
  std::wstring clsidText() const { return clsidText_; }

 private:
  bool Write(HKEY root);
  void Erase(HKEY root);

  std::wstring clsidText_;
  std::wstring progId_;
  bool ok_ = false;
  bool perUser_ = false;
  bool machine_ = false;
};

// OLE for the calling thread for the life of the object.
class OleApartment {
 public:
  OleApartment() : hr_(::OleInitialize(nullptr)) {}
  ~OleApartment() {
    if (SUCCEEDED(hr_)) ::OleUninitialize();
  }
  OleApartment(const OleApartment&) = delete;
  OleApartment& operator=(const OleApartment&) = delete;

 private:
  HRESULT hr_;
};

std::wstring ClassNameOf(HWND window);

// "{XXXXXXXX-...}" of a GUID.
std::wstring GuidText(const GUID& guid);
// "left,top,right,bottom".
std::string RectText(const RECT& rc);
// A child window's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child);

// The fixture of the host tests: OLE on the test thread, a host window, and
// the test control's counters reset (no control of an earlier test alive).
class AxHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  axtest::AxTestStats& stats() { return AxTestLibrary::Get().stats(); }
  // Removes control from the root and waits for its delayed deletion.
  bool RemoveAndRelease(CControlUI* control);

  OleApartment ole_;
  ControlHost host_;
};

}  // namespace test
}  // namespace Dovra
