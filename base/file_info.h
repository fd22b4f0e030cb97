// The version resource and file times of an executable or DLL.
#pragma once

#include <windows.h>

#include "base/string_w.h"

namespace ppx {
namespace base {

class FileInfo {
 public:
  // The version strings, in the order they are read.
  enum StringKey {
    kCompanyName,
    kFileDescription,
    kFileVersion,
    kInternalName,
    kLegalCopyright,
    kOriginalFileName,
    kProductName,
    kProductVersion,
    kComments,
    kLegalTrademarks,
    kPrivateBuild,
    kSpecialBuild,
    kStringKeyCount
  };

  FileInfo();
  // Zeroes the fixed block and the times and empties the strings.
  virtual void Reset();

  // Reads the file times, the fixed version block and the version strings of
  // the best translation: the user's default language, then its primary
  // language, then language 0, then English, then the first entry. Without a
  // translation table the strings stay empty. Returns false on the first
  // failing step; what was read before it stays.
  bool Load(const StringW& path);

  // "major.minor.build.revision" of the fixed block; "0.0.0.0" when none.
  StringW GetFileVersion() const;

  const StringW& GetString(StringKey key) const { return strings_[key]; }
  const StringW& GetCompanyName() const { return strings_[kCompanyName]; }
  const StringW& GetFileDescription() const { return strings_[kFileDescription]; }
  const StringW& GetFileVersionString() const { return strings_[kFileVersion]; }
  const StringW& GetInternalName() const { return strings_[kInternalName]; }
  const StringW& GetLegalCopyright() const { return strings_[kLegalCopyright]; }
  const StringW& GetOriginalFileName() const { return strings_[kOriginalFileName]; }
  const StringW& GetProductName() const { return strings_[kProductName]; }
  const StringW& GetProductVersion() const { return strings_[kProductVersion]; }
  const StringW& GetComments() const { return strings_[kComments]; }
  const StringW& GetLegalTrademarks() const { return strings_[kLegalTrademarks]; }
  const StringW& GetPrivateBuild() const { return strings_[kPrivateBuild]; }
  const StringW& GetSpecialBuild() const { return strings_[kSpecialBuild]; }

  const VS_FIXEDFILEINFO& GetFixedInfo() const { return fixed_; }
  const FILETIME& GetCreationTime() const { return creation_time_; }
  const FILETIME& GetLastAccessTime() const { return last_access_time_; }
  const FILETIME& GetLastWriteTime() const { return last_write_time_; }

 private:
  VS_FIXEDFILEINFO fixed_;
  StringW strings_[kStringKeyCount];
  FILETIME creation_time_;
  FILETIME last_access_time_;
  FILETIME last_write_time_;
};

}  // namespace base
}  // namespace ppx
