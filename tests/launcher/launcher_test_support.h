// Shared set-up of the launcher logic tests: the program folder's INI files,
// the registry value and the process-wide state, reset per test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Common/Utils/ChannelConfig.h"
#include "Common/Utils/ExePath.h"
#include "Common/Utils/ServiceConfig.h"
#include "base/module_path.h"
#include "launcher/Logic/Settings.h"
#include "launcher/Logic/Update/Update.h"
#include "tests/support/fake_services_client.h"

namespace launcher_test {

inline std::wstring Folder() { return ppx::base::GetModuleDirW().ToStdWString(); }
inline std::wstring ConfigIni() { return Folder() + L"bin\\config\\config.ini"; }
inline std::wstring VerIni() { return Folder() + L"bin\\config\\ver.ini"; }
inline std::wstring UpdateIni() { return Folder() + L"Update.ini"; }
inline std::wstring RegistryKeyPath() { return L"SoftWare\\" + ppx::GetExeBaseName(); }

// Through the profile functions, so that the system's INI cache sees every
// change at once. A null value deletes the key.
inline void SetIni(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                   const wchar_t* value) {
  WritePrivateProfileStringW(section, key, value, path.c_str());
}

inline void SetPublish(const wchar_t* value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegistryKeyPath().c_str(), 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (value == nullptr) {
    RegDeleteValueW(key, L"Publish");
  } else {
    RegSetValueExW(key, L"Publish", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);  // By hand: RegistryKey only reads; nothing in between can fail.
}

class LauncherTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.Available()) << "run through tools/run_with_fake_services.py";
    fake_.Reset();
    ppx::SetServiceAddresses(fake_.Addresses());
    ppx::ResetChannelConfigForTesting();
    ResetSettingsForTesting();
    CUpdate::ResetForTesting();
    CreateDirectoryW((Folder() + L"bin").c_str(), nullptr);
    CreateDirectoryW((Folder() + L"bin\\config").c_str(), nullptr);
    SetIni(ConfigIni(), L"app", nullptr, nullptr);
    SetIni(VerIni(), L"basic", nullptr, nullptr);
    SetIni(UpdateIni(), L"Update", nullptr, nullptr);
    SetPublish(nullptr);
  }

  testing_fake::FakeServices& fake_ = testing_fake::FakeServices::Get();
};

}  // namespace launcher_test
