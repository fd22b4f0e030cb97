// Reads a zip archive held in memory (normally the "ZIPRES" module resource
// with the layouts and images) or in a file: finds entries by name without
// regard to ASCII letter case and unpacks stored and deflated entries, also
// those protected with the format's traditional encryption.
//
// Nothing here throws or crashes on a damaged archive: opening answers null,
// the other operations answer one of the result codes below and leave the
// handle usable. No locks: one thread uses a handle at a time.
#pragma once

#include <windows.h>

namespace Dovra {

typedef DWORD ZipResult;

constexpr ZipResult kZipOk = 0;                       // success; unpacking: the entry's end was reached
constexpr ZipResult kZipNotFound = 0x500;             // no entry of that name
constexpr ZipResult kZipMore = 0x600;                 // unpacking: the buffer is full and more data follows
constexpr ZipResult kZipLocalHeaderMismatch = 0x700;  // local header disagrees with the directory
constexpr ZipResult kZipBadLocalExtra = 0x800;        // local extra field could not be read
constexpr ZipResult kZipWrongPassword = 0x1000;       // encryption check byte mismatch
constexpr ZipResult kZipBadArgument = 0x10000;        // null handle or index outside the archive
constexpr ZipResult kZipNotForReading = 0x80000;      // handle not open for reading
constexpr ZipResult kZipUnpackFailed = 0x5000000;     // read or inflate error, or a read past the end

// What ZipFindItem reports about an entry.
struct ZipEntry {
  int index;
  wchar_t name[260];  // UTF-8 name, drive, leading slash and ".." parts dropped
  DWORD attributes;   // FILE_ATTRIBUTE_ READONLY, HIDDEN, SYSTEM, DIRECTORY, ARCHIVE
  FILETIME access_time;
  FILETIME creation_time;
  FILETIME modification_time;
  DWORD compressed_size;
  DWORD uncompressed_size;  // callers size their buffer from this
};

struct ZipHandle;

// Opens an archive held in memory. The block is neither copied nor owned and
// must stay valid until ZipClose. `password` (narrow, may be null) is copied.
// Null when the block is not a readable single-disk archive.
ZipHandle* ZipOpenMemory(const void* data, DWORD length, const char* password);
// The same for a file, opened shared for reading and kept open until ZipClose.
ZipHandle* ZipOpenFile(const wchar_t* file_name, const char* password);

// Finds an entry by name, folding only a-z: compared in UTF-8 with entries
// whose UTF-8 flag (general-purpose bit 11) is set and in the ANSI code page
// with the others; when nothing matches, in UTF-8 with every entry (tools
// that store UTF-8 names without the flag). The first match wins. Names are
// indexed when the archive opens, so a lookup does not walk the directory. On success ends any unpacking in
// progress and fills both outputs; kZipNotFound sets *index to -1 and zeroes *entry (index -1). Either output
// may be null.
ZipResult ZipFindItem(ZipHandle* zip, const wchar_t* name, int* index, ZipEntry* entry);

// Delivers the next bytes of entry `index` into the buffer: kZipOk when the
// entry's end was reached in this call, kZipMore when the buffer is full and
// more follows (call again with the same index). A buffer of the entry's
// uncompressed size therefore gets kZipOk. Never writes past `size`.
ZipResult ZipUnpackToMemory(ZipHandle* zip, int index, void* buffer, DWORD size);

// Ends any unpacking, frees the reader and the handle.
ZipResult ZipClose(ZipHandle* zip);

}  // namespace Dovra
