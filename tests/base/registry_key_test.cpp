/*
 * Writes values under a key of HKEY_LOCAL_MACHINE through the raw registry functions and reads
 * them back through the class under test. A scoped helper creates the key in a chosen registry
 * view and deletes it at the end, so tests can share one path without seeing each other's values.
 * Creating the key needs write access to the machine hive; ok() reports when that failed.
 */
#include "base/registry_key.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using ppx::base::RegistryKey;
using ppx::base::StringW;

const wchar_t kSubKey[] = L"SOFTWARE\\VellomoRegistryKeyTest";

// Creates the test key in one registry view and deletes it afterwards.
class ScopedTestKey {
 public:
  explicit ScopedTestKey(REGSAM view) : view_(view) {
    // On failure key_ stays null, which ok() and the destructor check.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSubKey, 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, &key_,
                    nullptr);
  }
  ~ScopedTestKey() {
    if (key_ != nullptr) RegCloseKey(key_);
    // The view must be the one used for creation, or the delete would go to the key of the same
    // name in the other view.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSubKey, view_, 0);
  }
  bool ok() const { return key_ != nullptr; }
  void SetString(const wchar_t* name, const std::wstring& text) {
    // The size is in bytes and includes the terminator: "3.2.1" is 6 units, so 12 bytes.
    RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size);
  }

 private:
  REGSAM view_;
  HKEY key_ = nullptr;  // Owned here: RegistryKey opens keys only to read them.
};

TEST(RegistryKey, ReadsThe32BitView) {
  ScopedTestKey key32(KEY_WOW64_32KEY);
  ScopedTestKey key64(KEY_WOW64_64KEY);
  ASSERT_TRUE(key32.ok());
  ASSERT_TRUE(key64.ok());
  key32.SetString(L"Publish", L"3.2.1");
  key64.SetString(L"Publish", L"64-bit view");

  RegistryKey reader(kSubKey);
  // No view flag is passed, so the class itself has to choose the 32-bit view, whatever the
  // program's own bitness. The two keys hold different texts to show which one was opened.
  ASSERT_EQ(reader.Open(KEY_READ), ERROR_SUCCESS);
  StringW value;
  EXPECT_EQ(reader.ReadString(L"Publish", &value), 0);
  EXPECT_STREQ(value.GetData(), L"3.2.1");
}

TEST(RegistryKey, ValueKinds) {
  ScopedTestKey key(KEY_WOW64_32KEY);
  ASSERT_TRUE(key.ok());
  // In memory the bytes are 41 00 00 00, which as UTF-16 are 'A' and a terminator.
  const DWORD number = 0x41;  // Reads as the text "A".
  key.SetRaw(L"dword", REG_DWORD, &number, sizeof(number));
  // Stored without a terminator: the read must stop at the data's end.
  key.SetRaw(L"unterminated", REG_SZ, L"abcd", 4 * sizeof(wchar_t));
  key.SetRaw(L"empty", REG_SZ, nullptr, 0);
  key.SetString(L"long", std::wstring(3000, L'x'));

  RegistryKey reader(kSubKey);
  ASSERT_EQ(reader.Open(KEY_READ), ERROR_SUCCESS);
  StringW value(L"old");
  // A wrong type is reported, yet the output is still filled: "old" is replaced by "A". This
  // differs from the E_FAIL cases below, which leave the output alone.
  EXPECT_EQ(reader.ReadString(L"dword", &value), ERROR_INVALID_DATATYPE);
  EXPECT_STREQ(value.GetData(), L"A");
  EXPECT_EQ(reader.ReadString(L"unterminated", &value), 0);
  EXPECT_STREQ(value.GetData(), L"abcd");
  EXPECT_EQ(reader.ReadString(L"long", &value), 0);
  EXPECT_EQ(value.GetLength(), 3000);

  value = L"kept";
  EXPECT_EQ(reader.ReadString(L"missing", &value), E_FAIL);
  // A value that exists but holds zero bytes counts as a failed read, just like a missing one.
  EXPECT_EQ(reader.ReadString(L"empty", &value), E_FAIL);
  EXPECT_STREQ(value.GetData(), L"kept");
}

TEST(RegistryKey, MissingKeyAndClosedKey) {
  RegistryKey missing(L"SOFTWARE\\VellomoNoSuchKey");
  EXPECT_EQ(missing.Open(KEY_READ), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(missing.IsOpen());
  StringW value(L"kept");
  EXPECT_EQ(missing.ReadString(L"Publish", &value), E_FAIL);
  EXPECT_STREQ(value.GetData(), L"kept");

  ScopedTestKey key(KEY_WOW64_32KEY);
  key.SetString(L"Publish", L"1");
  RegistryKey reader(kSubKey);
  ASSERT_EQ(reader.Open(KEY_READ), ERROR_SUCCESS);
  ASSERT_EQ(reader.Open(KEY_READ), ERROR_SUCCESS);  // Reopening closes first.
  reader.Close();
  // After Close a read fails, although the key and its value still exist.
  EXPECT_EQ(reader.ReadString(L"Publish", &value), E_FAIL);
}

}  // namespace
