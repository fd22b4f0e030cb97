#include "ui/core/ZipReader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/scoped_handle.h"

namespace Dovra {

namespace {

constexpr DWORD kEndRecordSignature = 0x06054B50;
constexpr DWORD kCentralSignature = 0x02014B50;
constexpr DWORD kLocalSignature = 0x04034B50;
constexpr DWORD kEndRecordSize = 22;
constexpr DWORD kCentralHeaderSize = 46;
constexpr DWORD kLocalHeaderSize = 30;
constexpr DWORD kInputBufferSize = 16384;
constexpr DWORD kEncryptionHeaderSize = 12;
constexpr WORD kFlagEncrypted = 0x0001;
constexpr WORD kFlagDataDescriptor = 0x0008;
constexpr WORD kFlagUtf8Name = 0x0800;
constexpr WORD kMethodStored = 0;
constexpr WORD kMethodDeflate = 8;

inline WORD Read16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD Read32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

// One central directory file header, as far as the reader needs it.
struct CentralRecord {
  WORD version_made_by = 0;
  WORD version_needed = 0;
  WORD flags = 0;
  WORD method = 0;
  WORD dos_time = 0;
  WORD dos_date = 0;
  DWORD crc = 0;
  DWORD compressed_size = 0;
  DWORD uncompressed_size = 0;
  WORD name_length = 0;
  WORD extra_length = 0;
  WORD comment_length = 0;
  WORD disk_start = 0;
  WORD internal_attributes = 0;
  DWORD external_attributes = 0;
  DWORD local_offset = 0;
};

// The traditional PKWARE stream cipher.
class Decrypter {
 public:
  void Init(const std::string& password) {
    keys_[0] = 0x12345678;
    keys_[1] = 0x23456789;
    keys_[2] = 0x34567890;
    for (char ch : password) Update(static_cast<BYTE>(ch));
  }
  void Decrypt(BYTE* data, DWORD size) {
    for (DWORD i = 0; i < size; ++i) {
      const DWORD temp = (keys_[2] | 2) & 0xFFFF;
      const BYTE plain = static_cast<BYTE>(data[i] ^ static_cast<BYTE>((temp * (temp ^ 1)) >> 8));
      data[i] = plain;
      Update(plain);
    }
  }

 private:
  static DWORD Crc(DWORD crc, BYTE byte) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }
  void Update(BYTE byte) {
    keys_[0] = Crc(keys_[0], byte);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = Crc(keys_[2], static_cast<BYTE>(keys_[1] >> 24));
  }
  DWORD keys_[3] = {};
};

// The state of one entry being unpacked.
struct UnpackState {
  ~UnpackState() {
    if (inflater_ready) inflateEnd(&stream);
  }
  int index = -1;
  BYTE input[kInputBufferSize];
  // The bytes being fed: `input`, or the source block itself when the
  // archive is in memory and the entry is not encrypted (no copy).
  const BYTE* in = nullptr;
  DWORD input_pos = 0;
  DWORD input_size = 0;
  uint64_t data_pos = 0;
  DWORD compressed_left = 0;
  DWORD uncompressed_left = 0;
  DWORD header_to_skip = 0;
  BYTE check_byte = 0;
  bool encrypted = false;
  bool deflated = false;
  bool finished = false;  // the end was delivered; the next call fails
  Decrypter decrypter;
  z_stream stream;
  // The inflater is made once per handle and reset for each entry: its
  // state and window are not allocated again for every entry.
  bool inflater_ready = false;
};

FILETIME ToFileTime(int64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFF);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return time;
}

FILETIME UnixTimeToFileTime(int32_t seconds) {
  return ToFileTime(static_cast<int64_t>(seconds) * 10000000 + 116444736000000000LL);
}

// `bias`: local time minus UTC in ticks, as LocalFileTimeToFileTime applies
// it (the current bias), taken once per archive.
FILETIME DosTimeToFileTime(WORD date, WORD time, int64_t bias) {
  SYSTEMTIME calendar = {};
  calendar.wYear = static_cast<WORD>(1980 + (date >> 9));
  calendar.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
  calendar.wDay = static_cast<WORD>(date & 0x1F);
  calendar.wHour = static_cast<WORD>(time >> 11);
  calendar.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
  calendar.wSecond = static_cast<WORD>(2 * (time & 0x1F));
  FILETIME local = {};
  if (!SystemTimeToFileTime(&calendar, &local)) return FILETIME{};
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime);
  return ToFileTime(ticks - bias);
}

int64_t CurrentLocalTimeBias() {
  FILETIME now = {};
  FILETIME local = {};
  GetSystemTimeAsFileTime(&now);
  if (!FileTimeToLocalFileTime(&now, &local)) return 0;
  const auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return ticks(local) - ticks(now);
}

// Drops a drive prefix, leading slashes and everything up to a "..": the
// name that an entry would have inside the folder it is unpacked into.
void CleanEntryName(wchar_t* name) {
  for (;;) {
    if (name[0] != L'\0' && name[1] == L':') {
      memmove(name, name + 2, (wcslen(name + 2) + 1) * sizeof(wchar_t));
      continue;
    }
    if (name[0] == L'\\' || name[0] == L'/') {
      memmove(name, name + 1, wcslen(name) * sizeof(wchar_t));
      continue;
    }
    const wchar_t* parents[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
    bool dropped = false;
    for (const wchar_t* parent : parents) {
      const wchar_t* found = wcsstr(name, parent);
      if (found != nullptr) {
        const wchar_t* rest = found + 4;
        memmove(name, rest, (wcslen(rest) + 1) * sizeof(wchar_t));
        dropped = true;
        break;
      }
    }
    if (!dropped) return;
  }
}

}  // namespace

// The reader behind a handle.
class ZipReaderImpl {
 public:
  bool OpenMemory(const void* data, DWORD length) {
    data_ = static_cast<const BYTE*>(data);
    length_ = length;
    return Open();
  }

  bool OpenFile(const wchar_t* file_name) {
    file_ = ppx::base::ScopedHandle(CreateFileW(file_name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_.IsValid()) return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file_.Get(), &size) || size.QuadPart > 0xFFFFFFFFLL) return false;
    length_ = static_cast<DWORD>(size.QuadPart);
    return Open();
  }

  void SetPassword(const char* password) {
    if (password != nullptr) password_ = password;
  }

  ZipResult Find(const wchar_t* name, int* index, ZipEntry* entry);
  ZipResult Unpack(int index, BYTE* buffer, DWORD size);
  // Ends the entry being unpacked; its state is kept for the next one.
  void EndUnpack() {
    if (unpack_) spare_ = std::move(unpack_);
  }

 private:
  // Reads exactly `size` bytes at `pos`; never past the end of the source.
  bool ReadAt(uint64_t pos, void* out, DWORD size) const {
    if (pos > length_ || size > length_ - pos) return false;
    if (size == 0) return true;
    if (data_ != nullptr) {
      memcpy(out, data_ + pos, size);
      return true;
    }
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(pos);
    DWORD read = 0;
    return SetFilePointerEx(file_.Get(), offset, nullptr, FILE_BEGIN) &&
           ReadFile(file_.Get(), out, size, &read, nullptr) && read == size;
  }

  bool Open();
  bool ReadCentral(uint64_t pos, CentralRecord* record) const;
  // Walks the central directory once: where each entry's header is and the
  // first entry of each name, for lookups without a walk.
  void BuildIndex();
  // The first entry whose name matches (forms folded to upper case; null:
  // that form does not exist), or -1.
  int Lookup(const std::string* ansi, const std::string* utf8) const;
  bool GoTo(int index);
  // Checks the local header against the central record; gives the local
  // name and extra lengths.
  bool CheckLocalHeader(const CentralRecord& record, WORD* name_length, WORD* extra_length) const;
  ZipResult MakeEntry(ZipEntry* entry);
  ZipResult StartUnpack(int index);

  const BYTE* data_ = nullptr;  // borrowed block, or null for a file
  ppx::base::ScopedHandle file_;
  DWORD length_ = 0;
  std::string password_;

  DWORD entry_count_ = 0;
  uint64_t archive_offset_ = 0;  // bytes in front of the archive
  DWORD central_offset_ = 0;
  DWORD central_size_ = 0;

  bool has_current_ = false;
  int current_index_ = -1;
  uint64_t current_pos_ = 0;
  CentralRecord current_;

  // Central header positions of the entries the walk could read, in order.
  std::vector<uint64_t> positions_;
  // Stored name (at most 255 bytes, a-z folded to upper case) -> first entry:
  // of the names without the UTF-8 flag, of those with it, and of all.
  std::unordered_map<std::string, int> plain_names_;
  std::unordered_map<std::string, int> utf8_names_;
  std::unordered_map<std::string, int> all_names_;

  std::unique_ptr<UnpackState> unpack_;
  std::unique_ptr<UnpackState> spare_;  // an ended entry's state, for reuse
  int64_t local_time_bias_ = 0;         // local minus UTC, in file-time ticks
  // Scratch kept between calls so that a lookup allocates nothing.
  std::string wanted_ansi_;
  std::string wanted_utf8_;
  std::vector<BYTE> name_bytes_;

  ZipEntry cached_entry_ = {};
  int cached_index_ = -1;
};

bool ZipReaderImpl::Open() {
  // Find the end record: the signature nearest the end, within the last
  // 65535 bytes (the longest comment the record allows).
  const DWORD limit = length_ < 0xFFFF ? length_ : 0xFFFF;
  if (limit < 4) return false;
  std::unique_ptr<BYTE[]> tail(new (std::nothrow) BYTE[limit]);
  if (!tail || !ReadAt(length_ - limit, tail.get(), limit)) return false;
  int64_t found = -1;
  for (int64_t i = static_cast<int64_t>(limit) - 4; i >= 0; --i) {
    if (Read32(tail.get() + i) == kEndRecordSignature) {
      found = i;
      break;
    }
  }
  if (found < 0) return false;
  const uint64_t record_pos = static_cast<uint64_t>(length_ - limit) + static_cast<uint64_t>(found);
  BYTE record[kEndRecordSize];
  if (!ReadAt(record_pos, record, kEndRecordSize)) return false;
  const WORD disk = Read16(record + 4);
  const WORD central_disk = Read16(record + 6);
  const WORD entries_here = Read16(record + 8);
  const WORD entries_total = Read16(record + 10);
  central_size_ = Read32(record + 12);
  central_offset_ = Read32(record + 16);
  if (disk != 0 || central_disk != 0 || entries_here != entries_total) return false;
  // In 64 bits: offset + size of a damaged record may overflow 32.
  const uint64_t central_end = static_cast<uint64_t>(central_offset_) + central_size_;
  if (record_pos < central_end) return false;
  archive_offset_ = record_pos - central_end;
  entry_count_ = entries_total;
  local_time_bias_ = CurrentLocalTimeBias();
  BuildIndex();
  if (entry_count_ > 0 && positions_.empty()) return false;
  return true;
}

namespace {

void FoldInPlace(std::string* name) {
  for (char& ch : *name) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
}

}  // namespace

void ZipReaderImpl::BuildIndex() {
  positions_.clear();
  plain_names_.clear();
  utf8_names_.clear();
  all_names_.clear();
  if (entry_count_ == 0) return;
  // The directory is read in one piece when it lies inside the source; a
  // record reaching past it (a damaged size) is read from the source.
  const uint64_t start = archive_offset_ + central_offset_;
  std::vector<BYTE> block;
  if (start <= length_ && central_size_ <= length_ - start) {
    block.resize(central_size_);
    if (!ReadAt(start, block.data(), central_size_)) block.clear();
  }
  auto read = [&](uint64_t pos, void* out, DWORD size) {
    if (pos >= start && pos - start <= block.size() && size <= block.size() - (pos - start)) {
      if (size > 0) memcpy(out, block.data() + (pos - start), size);
      return true;
    }
    return ReadAt(pos, out, size);
  };
  positions_.reserve(entry_count_);
  plain_names_.reserve(entry_count_);
  all_names_.reserve(entry_count_);
  uint64_t pos = start;
  std::string name;
  for (DWORD i = 0; i < entry_count_; ++i) {
    BYTE header[kCentralHeaderSize];
    if (!read(pos, header, kCentralHeaderSize) || Read32(header) != kCentralSignature) break;
    const WORD flags = Read16(header + 8);
    const WORD name_length = Read16(header + 28);
    const DWORD stored_length = name_length < 255 ? name_length : 255;
    name.resize(stored_length);
    // An unreadable name matches nothing; the entry keeps its index.
    const bool named = read(pos + kCentralHeaderSize, &name[0], stored_length);
    const int index = static_cast<int>(positions_.size());
    positions_.push_back(pos);
    if (named) {
      FoldInPlace(&name);
      ((flags & kFlagUtf8Name) ? utf8_names_ : plain_names_).emplace(name, index);
      all_names_.emplace(name, index);
    }
    pos += kCentralHeaderSize + name_length + Read16(header + 30) + Read16(header + 32);
  }
}

int ZipReaderImpl::Lookup(const std::string* ansi, const std::string* utf8) const {
  // Each entry's name in its own encoding: UTF-8 when its flag says so, the
  // ANSI code page otherwise; the first such match wins. Tools that store
  // UTF-8 without the flag are found by the UTF-8 form when nothing else is.
  int found = -1;
  auto first = [&found](const std::unordered_map<std::string, int>& names, const std::string& key) {
    const auto it = names.find(key);
    if (it != names.end() && (found < 0 || it->second < found)) found = it->second;
  };
  if (ansi != nullptr) first(plain_names_, *ansi);
  if (utf8 != nullptr) first(utf8_names_, *utf8);
  if (found < 0 && utf8 != nullptr) first(all_names_, *utf8);
  return found;
}

bool ZipReaderImpl::ReadCentral(uint64_t pos, CentralRecord* record) const {
  BYTE header[kCentralHeaderSize];
  if (!ReadAt(pos, header, kCentralHeaderSize) || Read32(header) != kCentralSignature) return false;
  record->version_made_by = Read16(header + 4);
  record->version_needed = Read16(header + 6);
  record->flags = Read16(header + 8);
  record->method = Read16(header + 10);
  record->dos_time = Read16(header + 12);
  record->dos_date = Read16(header + 14);
  record->crc = Read32(header + 16);
  record->compressed_size = Read32(header + 20);
  record->uncompressed_size = Read32(header + 24);
  record->name_length = Read16(header + 28);
  record->extra_length = Read16(header + 30);
  record->comment_length = Read16(header + 32);
  record->disk_start = Read16(header + 34);
  record->internal_attributes = Read16(header + 36);
  record->external_attributes = Read32(header + 38);
  record->local_offset = Read32(header + 42);
  return true;
}

bool ZipReaderImpl::GoTo(int index) {
  if (index < 0 || static_cast<size_t>(index) >= positions_.size()) return false;
  if (has_current_ && current_index_ == index) return true;
  CentralRecord record;
  if (!ReadCentral(positions_[index], &record)) return false;
  current_ = record;
  current_pos_ = positions_[index];
  current_index_ = index;
  has_current_ = true;
  return true;
}

bool ZipReaderImpl::CheckLocalHeader(const CentralRecord& record, WORD* name_length,
                                     WORD* extra_length) const {
  BYTE header[kLocalHeaderSize];
  if (!ReadAt(archive_offset_ + record.local_offset, header, kLocalHeaderSize)) return false;
  if (Read32(header) != kLocalSignature) return false;
  const WORD method = Read16(header + 8);
  if (method != record.method || (method != kMethodStored && method != kMethodDeflate)) return false;
  if ((record.flags & kFlagDataDescriptor) == 0) {
    if (Read32(header + 14) != record.crc || Read32(header + 18) != record.compressed_size ||
        Read32(header + 22) != record.uncompressed_size) {
      return false;
    }
  }
  *name_length = Read16(header + 26);
  *extra_length = Read16(header + 28);
  return *name_length == record.name_length;
}

ZipResult ZipReaderImpl::MakeEntry(ZipEntry* entry) {
  ZipEntry made = {};
  made.index = current_index_;

  name_bytes_.resize(current_.name_length + 1u);
  if (!ReadAt(current_pos_ + kCentralHeaderSize, name_bytes_.data(), current_.name_length))
    return kZipLocalHeaderMismatch;
  // Most names are ASCII, which widens as it stands; a name too long for
  // the field is left to the conversion, which refuses it.
  WORD ascii = 0;
  while (ascii < current_.name_length && name_bytes_[ascii] < 0x80) ++ascii;
  if (ascii == current_.name_length && ascii <= 259) {
    for (WORD i = 0; i < ascii; ++i) made.name[i] = static_cast<wchar_t>(name_bytes_[i]);
    made.name[ascii] = L'\0';
  } else {
    const int units = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(name_bytes_.data()),
                                          current_.name_length, made.name, 259);
    made.name[units > 0 ? units : 0] = L'\0';
  }
  CleanEntryName(made.name);

  const int host = current_.version_made_by >> 8;
  const DWORD external = current_.external_attributes;
  if (host == 0 || host == 7 || host == 11 || host == 14) {
    if (external & 0x01) made.attributes |= FILE_ATTRIBUTE_READONLY;
    if (external & 0x02) made.attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (external & 0x04) made.attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (external & 0x10) made.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (external & 0x20) made.attributes |= FILE_ATTRIBUTE_ARCHIVE;
  } else {
    if (external & 0x40000000) made.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((external & 0x00800000) == 0) made.attributes |= FILE_ATTRIBUTE_READONLY;
    made.attributes |= FILE_ATTRIBUTE_ARCHIVE;
  }
  made.compressed_size = current_.compressed_size;
  made.uncompressed_size = current_.uncompressed_size;
  const FILETIME dos_time = DosTimeToFileTime(current_.dos_date, current_.dos_time, local_time_bias_);
  made.access_time = dos_time;
  made.creation_time = dos_time;
  made.modification_time = dos_time;

  WORD local_name_length = 0;
  WORD extra_length = 0;
  if (!CheckLocalHeader(current_, &local_name_length, &extra_length)) return kZipLocalHeaderMismatch;
  if (extra_length > 4) {
    std::unique_ptr<BYTE[]> extra(new (std::nothrow) BYTE[extra_length]);
    if (!extra) return kZipBadLocalExtra;
    const uint64_t extra_pos = archive_offset_ + current_.local_offset + kLocalHeaderSize + local_name_length;
    if (!ReadAt(extra_pos, extra.get(), extra_length)) return kZipBadLocalExtra;
    // Blocks are tag, size, data. Every read stays inside both the block's
    // declared size and the field.
    DWORD pos = 0;
    while (pos + 4 <= extra_length) {
      const WORD tag = Read16(extra.get() + pos);
      const DWORD block_size = Read16(extra.get() + pos + 2);
      const DWORD data_pos = pos + 4;
      const DWORD block_end = data_pos + block_size <= extra_length ? data_pos + block_size : extra_length;
      if (tag == 0x5455 && data_pos < block_end) {  // "UT": extended timestamp
        const BYTE flags = extra[data_pos];
        DWORD field = data_pos + 1;
        FILETIME* targets[] = {&made.modification_time, &made.access_time, &made.creation_time};
        for (int bit = 0; bit < 3; ++bit) {
          if ((flags & (1 << bit)) == 0) continue;
          if (field + 4 > block_end) break;
          *targets[bit] = UnixTimeToFileTime(static_cast<int32_t>(Read32(extra.get() + field)));
          field += 4;
        }
      }
      pos = data_pos + block_size;
    }
  }
  *entry = made;
  return kZipOk;
}

ZipResult ZipReaderImpl::Find(const wchar_t* name, int* index, ZipEntry* entry) {
  auto not_found = [&](ZipResult result) {
    if (index != nullptr) *index = -1;
    if (entry != nullptr) {
      *entry = ZipEntry{};
      entry->index = -1;
    }
    return result;
  };
  if (name == nullptr) return not_found(kZipBadArgument);

  // The name in both encodings an entry may use; a form that does not fit
  // the format's 255 bytes matches nothing.
  auto convert = [name](UINT code_page, std::string* text) {
    char bytes[260];
    const int converted = WideCharToMultiByte(code_page, 0, name, -1, bytes, 259, nullptr, nullptr);
    if (converted <= 0 || converted - 1 >= 256) return false;
    text->assign(bytes, static_cast<size_t>(converted - 1));
    FoldInPlace(text);
    return true;
  };
  // An ASCII name reads the same in both: the conversions (two system calls
  // per look-up) are left to the names that need them.
  size_t ascii = 0;
  while (ascii < 256 && name[ascii] != L'\0' && name[ascii] < 0x80) ++ascii;
  bool has_ansi = false;
  bool has_utf8 = false;
  if (name[ascii] == L'\0') {
    wanted_utf8_.resize(ascii);
    for (size_t i = 0; i < ascii; ++i) wanted_utf8_[i] = static_cast<char>(name[i]);
    FoldInPlace(&wanted_utf8_);
    wanted_ansi_ = wanted_utf8_;
    has_ansi = has_utf8 = true;
  } else if (ascii < 256) {
    has_ansi = convert(CP_ACP, &wanted_ansi_);
    has_utf8 = convert(CP_UTF8, &wanted_utf8_);
  }
  const int found = Lookup(has_ansi ? &wanted_ansi_ : nullptr, has_utf8 ? &wanted_utf8_ : nullptr);
  if (found < 0 || !GoTo(found)) return not_found(kZipNotFound);

  EndUnpack();
  if (cached_index_ != current_index_) {
    const ZipResult result = MakeEntry(&cached_entry_);
    if (result != kZipOk) {
      cached_index_ = -1;
      return not_found(result);
    }
    cached_index_ = current_index_;
  }
  if (index != nullptr) *index = current_index_;
  if (entry != nullptr) *entry = cached_entry_;
  return kZipOk;
}

ZipResult ZipReaderImpl::StartUnpack(int index) {
  if (!GoTo(index)) return kZipUnpackFailed;
  WORD name_length = 0;
  WORD extra_length = 0;
  if (!CheckLocalHeader(current_, &name_length, &extra_length)) return kZipUnpackFailed;

  std::unique_ptr<UnpackState> state = std::move(spare_);
  if (!state) state.reset(new (std::nothrow) UnpackState);
  if (!state) return kZipUnpackFailed;
  state->index = index;
  state->in = state->input;
  state->input_pos = 0;
  state->input_size = 0;
  state->header_to_skip = 0;
  state->check_byte = 0;
  state->finished = false;
  state->data_pos = archive_offset_ + current_.local_offset + kLocalHeaderSize + name_length + extra_length;
  state->compressed_left = current_.compressed_size;
  state->uncompressed_left = current_.uncompressed_size;
  state->encrypted = (current_.flags & kFlagEncrypted) != 0;
  state->deflated = current_.method == kMethodDeflate;

  // The data must lie inside the source (64-bit sums: no wrap-around).
  if (state->data_pos > length_ || state->compressed_left > length_ - state->data_pos)
    return kZipUnpackFailed;
  DWORD payload = state->compressed_left;
  if (state->encrypted) {
    if (payload < kEncryptionHeaderSize) return kZipUnpackFailed;
    payload -= kEncryptionHeaderSize;
    state->header_to_skip = kEncryptionHeaderSize;
    state->check_byte = (current_.flags & kFlagDataDescriptor) ? static_cast<BYTE>(current_.dos_time >> 8)
                                                               : static_cast<BYTE>(current_.crc >> 24);
    state->decrypter.Init(password_);
  }
  // A stored entry holds exactly its bytes; sizes that disagree are damage.
  if (!state->deflated && payload != state->uncompressed_left) return kZipUnpackFailed;
  if (state->deflated) {
    if (state->inflater_ready) {
      if (inflateReset(&state->stream) != Z_OK) return kZipUnpackFailed;
    } else {
      memset(&state->stream, 0, sizeof(state->stream));
      if (inflateInit2(&state->stream, -MAX_WBITS) != Z_OK) return kZipUnpackFailed;
      state->inflater_ready = true;
    }
  }
  unpack_ = std::move(state);
  return kZipOk;
}

ZipResult ZipReaderImpl::Unpack(int index, BYTE* buffer, DWORD size) {
  if (unpack_ && unpack_->index != index) EndUnpack();
  if (index < 0 || static_cast<DWORD>(index) >= entry_count_) return kZipBadArgument;
  if (buffer == nullptr && size != 0) return kZipBadArgument;
  if (!unpack_) {
    const ZipResult started = StartUnpack(index);
    if (started != kZipOk) {
      EndUnpack();
      return started;
    }
    // An empty entry is complete before anything is read.
    if (unpack_->uncompressed_left == 0) {
      unpack_->finished = true;
      return kZipOk;
    }
  }
  UnpackState& state = *unpack_;
  if (state.finished) {
    EndUnpack();
    return kZipUnpackFailed;
  }

  const DWORD wanted = size < state.uncompressed_left ? size : state.uncompressed_left;
  DWORD delivered = 0;
  bool stream_end = false;
  auto fail = [this](ZipResult result) {
    EndUnpack();
    return result;
  };

  while (delivered < wanted && !stream_end) {
    if (state.input_pos == state.input_size && state.compressed_left > 0 && data_ != nullptr &&
        !state.encrypted) {
      // In memory: the whole entry is fed in place (its bounds were checked
      // when the unpacking started).
      state.in = data_ + state.data_pos;
      state.input_pos = 0;
      state.input_size = state.compressed_left;
      state.data_pos += state.compressed_left;
      state.compressed_left = 0;
    } else if (state.input_pos == state.input_size && state.compressed_left > 0) {
      const DWORD chunk = state.compressed_left < kInputBufferSize ? state.compressed_left : kInputBufferSize;
      state.in = state.input;
      if (!ReadAt(state.data_pos, state.input, chunk)) return fail(kZipUnpackFailed);
      state.data_pos += chunk;
      state.compressed_left -= chunk;
      state.input_pos = 0;
      state.input_size = chunk;
      if (state.encrypted) state.decrypter.Decrypt(state.input, chunk);
      if (state.header_to_skip > 0) {
        // The whole header sits in the first chunk: entries shorter than it
        // were refused when the unpacking started.
        if (state.input[kEncryptionHeaderSize - 1] != state.check_byte) return fail(kZipWrongPassword);
        state.input_pos = kEncryptionHeaderSize;
        state.header_to_skip = 0;
      }
    }
    const DWORD available = state.input_size - state.input_pos;
    if (!state.deflated) {
      if (available == 0) return fail(kZipUnpackFailed);
      const DWORD n = available < wanted - delivered ? available : wanted - delivered;
      memcpy(buffer + delivered, state.in + state.input_pos, n);
      state.input_pos += n;
      delivered += n;
      continue;
    }
    state.stream.next_in = const_cast<BYTE*>(state.in + state.input_pos);
    state.stream.avail_in = available;
    state.stream.next_out = buffer + delivered;
    state.stream.avail_out = wanted - delivered;
    // With all input in hand, Z_FINISH lets a stream that ends in this call
    // skip keeping the window (a copy of the output). One that does not end
    // keeps it and answers Z_BUF_ERROR, taken as progress below.
    const int result = inflate(&state.stream, state.compressed_left == 0 ? Z_FINISH : Z_SYNC_FLUSH);
    const DWORD consumed = available - state.stream.avail_in;
    const DWORD produced = (wanted - delivered) - state.stream.avail_out;
    state.input_pos += consumed;
    delivered += produced;
    if (result == Z_STREAM_END) {
      stream_end = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      return fail(kZipUnpackFailed);
    } else if (consumed == 0 && produced == 0) {
      // No input left to give and no output: a truncated stream.
      return fail(kZipUnpackFailed);
    }
  }

  state.uncompressed_left -= delivered;
  if (delivered == 0) return fail(kZipUnpackFailed);
  if (state.uncompressed_left == 0) {
    state.finished = true;
    return kZipOk;
  }
  // The stream ended before the size the directory gives: damaged data.
  if (stream_end) return fail(kZipUnpackFailed);
  return kZipMore;
}

}  // namespace Dovra

namespace Dovra {

struct ZipHandle {
  DWORD mode;  // 1: open for reading
  std::unique_ptr<ZipReaderImpl> reader;
};

namespace {

ZipHandle* MakeHandle(std::unique_ptr<ZipReaderImpl> reader) {
  ZipHandle* handle = new (std::nothrow) ZipHandle;
  if (handle == nullptr) return nullptr;
  handle->mode = 1;
  handle->reader = std::move(reader);
  return handle;
}

ZipReaderImpl* ReaderOf(ZipHandle* zip) {
  return zip != nullptr && zip->mode == 1 ? zip->reader.get() : nullptr;
}

}  // namespace

ZipHandle* ZipOpenMemory(const void* data, DWORD length, const char* password) {
  if (data == nullptr) return nullptr;
  std::unique_ptr<ZipReaderImpl> reader(new (std::nothrow) ZipReaderImpl);
  if (!reader) return nullptr;
  reader->SetPassword(password);
  if (!reader->OpenMemory(data, length)) return nullptr;
  return MakeHandle(std::move(reader));
}

ZipHandle* ZipOpenFile(const wchar_t* file_name, const char* password) {
  if (file_name == nullptr) return nullptr;
  std::unique_ptr<ZipReaderImpl> reader(new (std::nothrow) ZipReaderImpl);
  if (!reader) return nullptr;
  reader->SetPassword(password);
  if (!reader->OpenFile(file_name)) return nullptr;
  return MakeHandle(std::move(reader));
}

ZipResult ZipFindItem(ZipHandle* zip, const wchar_t* name, int* index, ZipEntry* entry) {
  if (zip == nullptr) return kZipBadArgument;
  ZipReaderImpl* reader = ReaderOf(zip);
  if (reader == nullptr) return kZipNotForReading;
  return reader->Find(name, index, entry);
}

ZipResult ZipUnpackToMemory(ZipHandle* zip, int index, void* buffer, DWORD size) {
  if (zip == nullptr) return kZipBadArgument;
  ZipReaderImpl* reader = ReaderOf(zip);
  if (reader == nullptr) return kZipNotForReading;
  return reader->Unpack(index, static_cast<BYTE*>(buffer), size);
}

ZipResult ZipClose(ZipHandle* zip) {
  if (zip == nullptr) return kZipBadArgument;
  if (zip->mode != 1) return kZipNotForReading;
  // The handle is the caller's, given back here; its reader goes with it.
  delete zip;
  return kZipOk;
}

}  // namespace Dovra
