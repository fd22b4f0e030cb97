/*
 * Reads a file's times and version resource into members that the getters hand out. Load clears
 * the old values, takes the times through a file handle, then loads the version block by path and
 * copies the fixed part and the strings out of it. ChooseTranslation decides which language's
 * strings are read. A file without a version resource makes Load return false, yet its times are
 * already set.
 */
#include "base/file_info.h"

#include <cwchar>
#include <memory>
#include <new>

#include "base/scoped_handle.h"

namespace ppx {
namespace base {

namespace {

// The order must match FileInfo::StringKey, because Load uses one index for both this table and
// strings_.
const wchar_t* const kStringNames[FileInfo::kStringKeyCount] = {
    L"CompanyName",    L"FileDescription",  L"FileVersion",  L"InternalName",
    L"LegalCopyright", L"OriginalFileName", L"ProductName",  L"ProductVersion",
    L"Comments",       L"LegalTrademarks",  L"PrivateBuild", L"SpecialBuild",
};

// Picks the translation entry whose strings are read; -1 when none.
int ChooseTranslation(const DWORD* entries, size_t count) {
  if (count == 0) return -1;
  const WORD user = GetUserDefaultLangID();
  // An entry holds the language in its low word and the code page in its high word.
  const auto language = [&](size_t i) { return LOWORD(entries[i]); };
  for (size_t i = 0; i < count; ++i) {
    if (language(i) == user) return static_cast<int>(i);
  }
  for (size_t i = 0; i < count; ++i) {
    // Compares the low byte alone, so a user language of 0x0809 (British English) accepts an entry
    // of 0x0409 (US English).
    if ((language(i) & 0xFF) == (user & 0xFF)) return static_cast<int>(i);
  }
  for (size_t i = 0; i < count; ++i) {
    if (language(i) == 0 || PRIMARYLANGID(language(i)) == 0) return static_cast<int>(i);
  }
  for (size_t i = 0; i < count; ++i) {
    if (PRIMARYLANGID(language(i)) == LANG_ENGLISH) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

FileInfo::FileInfo() { Reset(); }

void FileInfo::Reset() {
  ZeroMemory(&fixed_, sizeof(fixed_));
  ZeroMemory(&creation_time_, sizeof(creation_time_));
  ZeroMemory(&last_access_time_, sizeof(last_access_time_));
  ZeroMemory(&last_write_time_, sizeof(last_write_time_));
  for (StringW& s : strings_) s.Clear();
}

bool FileInfo::Load(const StringW& path) {
  Reset();
  {
    // Sharing for write as well lets the open succeed on a file that another process is writing,
    // if that process shares reading.
    ScopedHandle file(CreateFileW(path.GetData(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    if (!GetFileTime(file.Get(), &creation_time_, &last_access_time_, &last_write_time_)) return false;
  }

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.GetData(), &ignored);
  if (size == 0) return false;
  std::unique_ptr<BYTE[]> owned(new (std::nothrow) BYTE[size]);
  if (owned == nullptr) return false;
  void* block = owned.get();
  if (!GetFileVersionInfoW(path.GetData(), 0, size, block)) return false;

  void* data = nullptr;
  UINT length = 0;
  // When the size differs, the fixed block keeps the zeros from Reset and loading goes on.
  if (VerQueryValueW(block, L"\\", &data, &length) && length == sizeof(VS_FIXEDFILEINFO)) {
    memcpy(&fixed_, data, sizeof(fixed_));
  }

  // Without a translation table there is no string table to choose.
  if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", &data, &length) && data != nullptr) {
    const DWORD* entries = static_cast<const DWORD*>(data);
    // The length is in bytes: 8 bytes are two entries.
    const int chosen = ChooseTranslation(entries, length / sizeof(DWORD));
    if (chosen >= 0) {
      const DWORD entry = entries[chosen];
      for (int i = 0; i < kStringKeyCount; ++i) {
        wchar_t query[96];
        // Language comes first, then code page: the entry 0x04B00409 gives
        // \StringFileInfo\040904B0\CompanyName. The longest name makes a query of 41 characters,
        // well inside the buffer.
        swprintf(query, sizeof(query) / sizeof(query[0]), L"\\StringFileInfo\\%04X%04X\\%ls", LOWORD(entry),
                 HIWORD(entry), kStringNames[i]);
        void* text = nullptr;
        UINT chars = 0;
        if (VerQueryValueW(block, query, &text, &chars) && text != nullptr && chars > 0) {
          const wchar_t* value = static_cast<const wchar_t*>(text);
          // The text points into the version block, which is freed when Load returns. wcsnlen
          // stops at the terminator, and at the reported length if there is none.
          strings_[i].Assign(value, static_cast<int>(wcsnlen(value, chars)));
        }
      }
    }
  }
  return true;
}

StringW FileInfo::GetFileVersion() const {
  StringW text;
  text.Format(L"%d.%d.%d.%d", HIWORD(fixed_.dwFileVersionMS), LOWORD(fixed_.dwFileVersionMS),
              HIWORD(fixed_.dwFileVersionLS), LOWORD(fixed_.dwFileVersionLS));
  return text;
}

}  // namespace base
}  // namespace ppx
