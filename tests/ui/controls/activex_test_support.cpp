/*
 * Loads the test control DLL once per process, writes and removes the registry entries through
 * which COM finds its classes, and prepares each host test. The DLL path worked out by the
 * singleton is also what a registration writes as the in-process server. A test must see the
 * library loaded before it uses the counters, because the reset and stats calls go through
 * pointers that stay null after a failed load.
 */
#include "activex_test_support.h"

#include <objbase.h>

namespace Dovra {
namespace test {

AxTestLibrary& AxTestLibrary::Get() {
  static AxTestLibrary library;
  return library;
}

AxTestLibrary::AxTestLibrary() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  path_ = self;
  // The +1 keeps the backslash: for C:\t\a.exe the last one is at index 4, so five characters,
  // C:\t\, stay before the DLL name.
  path_ = path_.substr(0, path_.find_last_of(L'\\') + 1) + L"AxTestControl.dll";
  HMODULE module = ::LoadLibraryW(path_.c_str());
  if (module == nullptr) return;
  auto getStats = reinterpret_cast<axtest::GetStatsFn>(
      reinterpret_cast<void*>(::GetProcAddress(module, "AxTestGetStats")));
  reset_ =
      reinterpret_cast<axtest::ResetFn>(reinterpret_cast<void*>(::GetProcAddress(module, "AxTestReset")));
  // Set only when both exports were found, so a true loaded() also means that Reset() can be
  // called.
  if (getStats != nullptr && reset_ != nullptr) stats_ = getStats();
}

namespace {

bool SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The byte count must include the terminating null: "Apartment" gives (9 + 1) * 2 = 20 bytes.
  const LONG result = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);  // By hand: base's RegistryKey only reads; nothing in between can fail.
  return result == ERROR_SUCCESS;
}

}  // namespace

ScopedClassRegistration::ScopedClassRegistration(const CLSID& clsid, const wchar_t* progId)
    : progId_(progId) {
  wchar_t text[64] = {};
  ::StringFromGUID2(clsid, text, 64);
  clsidText_ = text;
  if (!Write(HKEY_CURRENT_USER)) return;
  HKEY probe = nullptr;
  perUser_ = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, (progId_ + L"\\CLSID").c_str(), 0, KEY_READ, &probe) ==
             ERROR_SUCCESS;
  if (probe != nullptr) ::RegCloseKey(probe);
  if (!perUser_) {
    // Set before the write, so that the destructor also erases entries left by a write that failed
    // halfway.
    machine_ = true;
    if (!Write(HKEY_LOCAL_MACHINE)) return;
  }
  ok_ = true;
}

ScopedClassRegistration::~ScopedClassRegistration() {
  Erase(HKEY_CURRENT_USER);
  if (machine_) Erase(HKEY_LOCAL_MACHINE);
}

bool ScopedClassRegistration::Write(HKEY root) {
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring server = classes + L"CLSID\\" + clsidText_ + L"\\InprocServer32";
  return SetString(root, server, nullptr, AxTestLibrary::Get().path()) &&
         SetString(root, server, L"ThreadingModel", L"Apartment") &&
         SetString(root, classes + progId_ + L"\\CLSID", nullptr, clsidText_);
}

void ScopedClassRegistration::Erase(HKEY root) {
  const std::wstring classes = L"Software\\Classes\\";
  ::RegDeleteTreeW(root, (classes + L"CLSID\\" + clsidText_).c_str());
  ::RegDeleteKeyW(root, (classes + L"CLSID\\" + clsidText_).c_str());
  ::RegDeleteTreeW(root, (classes + progId_).c_str());
  ::RegDeleteKeyW(root, (classes + progId_).c_str());
}

std::wstring ClassNameOf(HWND window) {
  wchar_t name[128] = {};
  ::GetClassNameW(window, name, 128);
  return name;
}

std::wstring GuidText(const GUID& guid) {
  wchar_t text[64] = {};
  ::StringFromGUID2(guid, text, 64);
  return text;
}

std::string RectText(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom);
}

RECT ChildRect(HWND child) {
  // Both corners are mapped in one call, the RECT being read as two points. With the parent's
  // client origin at screen (100,200), a child at (110,220,150,240) becomes (10,20,50,40).
  RECT rc;
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

void AxHostTest::SetUp() {
  ASSERT_TRUE(AxTestLibrary::Get().loaded()) << "AxTestControl.dll must lie beside the test program";
  AxTestLibrary::Get().Reset();
  ASSERT_EQ(stats().liveObjects, 0) << "an earlier test leaked a control";
}

bool AxHostTest::RemoveAndRelease(CControlUI* control) {
  host_.root()->Remove(control);
  // Waits for every live control object, not just the removed one, so it returns false while
  // another control stays alive.
  return PumpUntil([this] { return stats().liveObjects == 0; }, 30000);
}

}  // namespace test
}  // namespace Dovra
