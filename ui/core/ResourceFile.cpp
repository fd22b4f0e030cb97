// One reader for every file the framework loads by name, so that the size
// checks that keep a damaged archive from exhausting memory live in one place.
#include "ui/core/ResourceFile.h"

#include "base/debug_print.h"
#include "base/scoped_handle.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ZipReader.h"

namespace Dovra {

using ppx::base::StringW;

namespace {

// The size is checked before anything is allocated: an empty file fails, and the upper limit of
// 256 MB (268435456 bytes) also keeps the later cast to DWORD exact.
bool ReadWholeFile(const StringW& path, std::vector<BYTE>* bytes) {
  const ppx::base::ScopedHandle file(::CreateFileW(path.GetData(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  LARGE_INTEGER size = {};
  bool ok =
      ::GetFileSizeEx(file.Get(), &size) != FALSE && size.QuadPart > 0 && size.QuadPart <= kMaxResourceBytes;
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A short read counts as a failure, so the caller gets the whole file or nothing.
    ok = ::ReadFile(file.Get(), bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) != FALSE &&
         read == bytes->size();
  }
  if (!ok) bytes->clear();
  return ok;
}

bool ReadZipEntry(ZipHandle* zip, const StringW& name, std::vector<BYTE>* bytes) {
  if (zip == nullptr) return false;
  StringW entryName = name;
  // Only the lookup uses the changed name; the log lines show the name as it was asked for.
  entryName.Replace(L"\\", L"/");
  int index = -1;
  ZipEntry entry = {};
  if (ZipFindItem(zip, entryName.GetData(), &index, &entry) != kZipOk || index < 0) return false;
  if (entry.uncompressed_size == 0) return false;
  // The directory's size decides the allocation: a damaged archive must not
  // be trusted with it.
  if (entry.uncompressed_size > kMaxResourceBytes) {
    ppx::base::DebugPrintW(L"Dovra: zip entry \"%s\" claims %lu bytes, more than a resource may have.\n",
                           name.GetData(), static_cast<unsigned long>(entry.uncompressed_size));
    return false;
  }
  bytes->resize(entry.uncompressed_size);
  // The vector must not be resized before this returns, since the unpacker writes straight into
  // its storage.
  const ZipResult result = ZipUnpackToMemory(zip, index, bytes->data(), entry.uncompressed_size);
  if (result != kZipOk && result != kZipMore) {
    ppx::base::DebugPrintW(L"Dovra: zip entry \"%s\" could not be unpacked (0x%lX).\n", name.GetData(),
                           static_cast<unsigned long>(result));
    bytes->clear();
    return false;
  }
  return true;
}

}  // namespace

// Clearing first means that even the return for an empty name leaves no old bytes behind.
bool ReadResourceBytes(const StringW& name, std::vector<BYTE>* bytes) {
  bytes->clear();
  if (name.IsEmpty()) return false;
  // A set zip replaces the resource folder altogether: a name missing from the zip is then tried
  // only as a path of its own, not inside the folder.
  const bool found = CPaintManagerUI::GetResourceZip().IsEmpty()
                         ? ReadWholeFile(CPaintManagerUI::GetResourcePath() + name, bytes)
                         : ReadZipEntry(CPaintManagerUI::GetResourceZipHandle(), name, bytes);
  return found || ReadWholeFile(name, bytes);
}

}  // namespace Dovra
