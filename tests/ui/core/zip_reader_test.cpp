/*
 * Exercises the zip reader through its plain functions: open, find by name, unpack by index and
 * close. The archives come from resources linked into the test program, or from MakeArchive where
 * the exact bytes of a name matter. OpenZip keeps an archive's bytes beside the handle that reads
 * them, and its Read joins finding and unpacking for tests that want a whole entry. The expected
 * content of the text entries is rebuilt by ExpectedText. Damaged archives are checked at the
 * stage where they must fail: opening, finding or unpacking.
 */
#include "ui/core/ZipReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using namespace Dovra;

// The archives that make_ui_fixtures.py wrote, linked in as RCDATA.
std::string Fixture(const wchar_t* resource) {
  // A null module means the running program. A resource that is not there gives an empty string,
  // which callers have to tell apart from a refused archive.
  HRSRC found = FindResourceW(nullptr, resource, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = LoadResource(nullptr, found);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  // The size is passed explicitly because archives contain zero bytes, at which a plain C string
  // would end. The copy needs no release: resource memory stays mapped as long as the module.
  return std::string(bytes, SizeofResource(nullptr, found));
}

// Owns an open archive and the bytes it reads from.
class OpenZip {
 public:
  // The handle is opened on the buffer of bytes_, not on the temporary that Fixture returned, so
  // the member must be filled first and left unchanged until the handle is closed.
  explicit OpenZip(const wchar_t* resource, const char* password = nullptr) : bytes_(Fixture(resource)) {
    zip_ = ZipOpenMemory(bytes_.data(), static_cast<DWORD>(bytes_.size()), password);
  }
  ~OpenZip() {
    // Runs before the members are destroyed, so the archive is closed while bytes_ still exists.
    // The test for null covers archives that were refused at opening.
    if (zip_ != nullptr) ZipClose(zip_);
  }
  ZipHandle* get() const { return zip_; }

  // The whole entry in one buffer of its directory size.
  ZipResult Read(const wchar_t* name, std::string* out) {
    // A failed find is returned as it is, so the result may come from either step; out is then
    // left untouched.
    int index = -1;
    ZipEntry entry;
    const ZipResult found = ZipFindItem(zip_, name, &index, &entry);
    if (found != kZipOk) return found;
    out->assign(entry.uncompressed_size, '\0');
    // For an entry of size 0 the address is that of the string's terminator, which is still a
    // valid pointer to pass with a length of 0.
    return ZipUnpackToMemory(zip_, index, &(*out)[0], entry.uncompressed_size);
  }

 private:
  std::string bytes_;
  ZipHandle* zip_ = nullptr;
};

std::string ExpectedText() {
  std::string text;
  // 44 characters and a line feed make 45 bytes a line, so the text has 40 * 45 = 1800 bytes. The
  // repetition also makes it compress well.
  for (int i = 0; i < 40; ++i) text += "The quick brown fox jumps over the lazy dog.\n";
  return text;
}

int64_t Ticks(const FILETIME& time) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}
// A FILETIME counts units of 100 ns from 1601, so a second is 10000000 of them, and the constant
// is the distance from 1601 to 1970. UnixToTicks(0) is therefore 116444736000000000.
int64_t UnixToTicks(int64_t seconds) { return seconds * 10000000 + 116444736000000000LL; }

TEST(ZipReader, StoredAndDeflatedEntriesUnpackToTheSameBytes) {
  // The good archive also carries a comment of 2000 bytes after its end
  // record; the prefixed one sits behind 512 bytes of something else.
  for (const wchar_t* archive : {L"GOOD_ZIP", L"PREFIXED_ZIP"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(archive).c_str());
    OpenZip zip(archive);
    ASSERT_NE(nullptr, zip.get());
    std::string stored, deflated;
    EXPECT_EQ(kZipOk, zip.Read(L"stored.txt", &stored));
    EXPECT_EQ(kZipOk, zip.Read(L"deflated.txt", &deflated));
    EXPECT_EQ(ExpectedText(), stored);
    EXPECT_EQ(ExpectedText(), deflated);
  }
}

TEST(ZipReader, FindsNamesWithoutRegardToCase) {
  OpenZip zip(L"GOOD_ZIP");
  ASSERT_NE(nullptr, zip.get());
  for (const wchar_t* name : {L"image/Loading.GIF", L"image/loading.gif", L"IMAGE/LOADING.GIF"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(name).c_str());
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(kZipOk, ZipFindItem(zip.get(), name, &index, &entry));
    // Whatever the spelling asked for, the index and the stored spelling come back, so the record
    // shows the archive's own name and not the caller's.
    EXPECT_EQ(2, index);
    EXPECT_EQ(2, entry.index);
    EXPECT_STREQ(L"image/Loading.GIF", entry.name);
    EXPECT_EQ(1030u, entry.uncompressed_size);
    EXPECT_LT(entry.compressed_size, entry.uncompressed_size);
  }
  std::string gif;
  EXPECT_EQ(kZipOk, zip.Read(L"IMAGE/LOADING.GIF", &gif));
  EXPECT_EQ("GIF89a", gif.substr(0, 6));

  // Backslashes are the caller's to replace.
  int index = 7;
  ZipEntry entry;
  entry.index = 3;
  EXPECT_EQ(kZipNotFound, ZipFindItem(zip.get(), L"image\\loading.gif", &index, &entry));
  EXPECT_EQ(-1, index);
  EXPECT_EQ(-1, entry.index);
  EXPECT_EQ(0u, entry.uncompressed_size);
  // At 300 characters the name is longer than MAX_PATH (260); it must count as not found like any
  // other unknown name.
  EXPECT_EQ(kZipNotFound, ZipFindItem(zip.get(), std::wstring(300, L'a').c_str(), &index, &entry));
}

void Put(std::string* out, uint32_t value, int bytes) {
  // Writes the low byte first, the order zip headers use: Put(&zip, 0x0800, 2) appends 00 and then
  // 08. The count must not exceed 4, because a shift by 32 or more is undefined for a 32-bit
  // value.
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct NamedEntry {
  std::string name;  // the stored bytes
  bool utf8_flag;    // general-purpose bit 11
  std::string data;
};

// An archive of stored entries with the names' bytes and flags as given, the
// way the tools write them.
std::string MakeArchive(const std::vector<NamedEntry>& entries) {
  // One pass fills two strings: the local headers with their data, and the directory that has to
  // follow them all. They are joined after the loop, when the directory's position is known.
  std::string zip, directory;
  for (const NamedEntry& e : entries) {
    // Taken before anything of this entry is appended, so it points at the local header; the
    // directory record stores it below. The first entry gets 0.
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    const uint32_t flags = e.utf8_flag ? 0x0800 : 0;
    // The local header has 30 fixed bytes: signature, version, flags, method 0 for stored, a zero
    // time and date, checksum, two sizes, and the lengths of the name and of the extra field.
    Put(&zip, 0x04034B50, 4);
    Put(&zip, 20, 2);
    Put(&zip, flags, 2);
    Put(&zip, 0, 2);
    Put(&zip, 0, 4);
    Put(&zip, crc, 4);
    // Stored data is not compressed, so both sizes are the same number.
    Put(&zip, size, 4);
    Put(&zip, size, 4);
    Put(&zip, static_cast<uint32_t>(e.name.size()), 2);
    Put(&zip, 0, 2);
    zip += e.name + e.data;
    // The directory record has 46 fixed bytes before the name. Flags, checksum and sizes repeat
    // the local header and must agree with it.
    Put(&directory, 0x02014B50, 4);
    Put(&directory, 0x031E, 2);  // made by: Unix
    Put(&directory, 20, 2);
    Put(&directory, flags, 2);
    Put(&directory, 0, 2);
    Put(&directory, 0, 4);
    Put(&directory, crc, 4);
    Put(&directory, size, 4);
    Put(&directory, size, 4);
    Put(&directory, static_cast<uint32_t>(e.name.size()), 2);
    // Four empty fields: extra length, comment length, starting disk and internal attributes.
    Put(&directory, 0, 2);
    Put(&directory, 0, 2);
    Put(&directory, 0, 2);
    Put(&directory, 0, 2);
    // The upper 16 bits hold the Unix mode: 0x81A4 is octal 100644, a regular file its owner may
    // write. This fits the Unix host given in the "made by" field.
    Put(&directory, 0x81A40000, 4);
    Put(&directory, offset, 4);
    directory += e.name;
  }
  // Must be read before the directory is appended, or it would point at the directory's end.
  const uint32_t directory_offset = static_cast<uint32_t>(zip.size());
  zip += directory;
  // The end record has 22 bytes. The zero after the signature covers two disk numbers of two bytes
  // each, the entry count appears once for this disk and once for the whole archive, and the last
  // field says that no comment follows.
  Put(&zip, 0x06054B50, 4);
  Put(&zip, 0, 4);
  Put(&zip, static_cast<uint32_t>(entries.size()), 2);
  Put(&zip, static_cast<uint32_t>(entries.size()), 2);
  Put(&zip, static_cast<uint32_t>(directory.size()), 4);
  Put(&zip, directory_offset, 4);
  Put(&zip, 0, 2);
  return zip;
}

// Names in UTF-8 with the flag (7-Zip, Python, bsdtar), in UTF-8 without it
// (Info-ZIP) and in the ANSI code page without it (older Windows tools).
TEST(ZipReader, FindsNamesInTheEncodingEachEntryUses) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI names here are code page 1252";
  // Two entries have no flag but differ in kind: in the third, byte 0xE9 stands before a dot,
  // which is not valid UTF-8, while the name of the second is. That leaves the reader a way to
  // tell them apart.
  const std::vector<NamedEntry> entries = {
      {"image/\xE4\xB8\xAD\xE6\x96\x87.png", true, "flagged"},
      {"\xE6\xB5\x8B\xE8\xAF\x95/Skin.xml", false, "raw utf-8"},
      {"caf\xE9.txt", false, "ansi"},
      {"R\xC3\xA9sum\xC3\xA9.txt", true, "flagged latin"},
      {"plain.txt", true, "ascii"},
  };
  // Held in a local because the handle reads from this buffer until ZipClose; passing the
  // temporary directly would leave it dangling.
  const std::string bytes = MakeArchive(entries);
  ZipHandle* zip = ZipOpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr);
  ASSERT_NE(nullptr, zip);
  struct Case {
    const wchar_t* name;
    int index;
    bool reported_name_finds_it;  // the record's name looks the entry up again
  } const cases[] = {
      {L"image/\u4E2D\u6587.png", 0, true},
      {L"IMAGE/\u4E2D\u6587.PNG", 0, true},
      {L"\u6D4B\u8BD5/skin.xml", 1, true},
      {L"caf\u00E9.txt", 2, false},  // the record decodes names as UTF-8
      {L"R\u00E9sum\u00E9.TXT", 3, true},
      {L"Plain.txt", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.index);
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(kZipOk, ZipFindItem(zip, c.name, &index, &entry));
    EXPECT_EQ(c.index, index);
    std::string data(entry.uncompressed_size, '\0');
    ASSERT_EQ(kZipOk, ZipUnpackToMemory(zip, index, &data[0], entry.uncompressed_size));
    // Each entry has different data, so this catches a right index that leads to another entry's
    // bytes.
    EXPECT_EQ(entries[c.index].data, data);
    if (c.reported_name_finds_it) {
      int again = -1;
      // The record is optional: null is passed when the index alone is wanted.
      EXPECT_EQ(kZipOk, ZipFindItem(zip, entry.name, &again, nullptr));
      EXPECT_EQ(c.index, again);
    }
  }
  // A flagged name is not matched by its ANSI bytes.
  int index = 0;
  // In code page 1252 the characters 0xC3 and 0xA9 convert to the very bytes stored in the flagged
  // name, so comparing raw bytes would wrongly find it. The second name is the same reading of the
  // UTF-8 form of an entry stored as plain 0xE9, and must not match either.
  EXPECT_EQ(kZipNotFound, ZipFindItem(zip, L"R\u00C3\u00A9sum\u00C3\u00A9.txt", &index, nullptr));
  EXPECT_EQ(kZipNotFound, ZipFindItem(zip, L"caf\u00C3\u00A9.txt", &index, nullptr));
  ZipClose(zip);
}

TEST(ZipReader, EntryRecords) {
  OpenZip zip(L"GOOD_ZIP");
  ASSERT_NE(nullptr, zip.get());
  int index = -1;
  ZipEntry entry;

  ASSERT_EQ(kZipOk, ZipFindItem(zip.get(), L"stamped.txt", &index, &entry));
  // The three times differ, so a reader that mixed up the fields would fail here.
  EXPECT_EQ(UnixToTicks(1700000000), Ticks(entry.modification_time));
  EXPECT_EQ(UnixToTicks(1700000100), Ticks(entry.access_time));
  EXPECT_EQ(UnixToTicks(1600000000), Ticks(entry.creation_time));

  // Without a "UT" block the DOS time 2024-05-17 13:45:30 fills all three
  // (the tests run with TZ=UTC).
  ASSERT_EQ(kZipOk, ZipFindItem(zip.get(), L"stored.txt", &index, &entry));
  // The third field is the day of the week, which SystemTimeToFileTime ignores, so 0 will do. DOS
  // times count in steps of two seconds; the even 30 is stored exactly.
  SYSTEMTIME dos = {2024, 5, 0, 17, 13, 45, 30, 0};
  FILETIME local, utc;
  ASSERT_TRUE(SystemTimeToFileTime(&dos, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  EXPECT_EQ(Ticks(utc), Ticks(entry.modification_time));
  EXPECT_EQ(Ticks(utc), Ticks(entry.creation_time));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), entry.attributes);

  // Drive, leading slash and ".." parts are dropped from the reported name;
  // a Unix host's mode without the owner's write bit reads as read-only.
  ASSERT_EQ(kZipOk, ZipFindItem(zip.get(), L"c:/../../OUTSIDE.txt", &index, &entry));
  EXPECT_STREQ(L"outside.txt", entry.name);
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), entry.attributes);

  ASSERT_EQ(kZipOk, ZipFindItem(zip.get(), L"folder/", &index, &entry));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), entry.attributes);
}

TEST(ZipReader, UnpacksInPiecesIntoASmallerBuffer) {
  for (const wchar_t* name : {L"stored.txt", L"deflated.txt"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(name).c_str());
    OpenZip zip(L"GOOD_ZIP");
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(kZipOk, ZipFindItem(zip.get(), name, &index, &entry));
    // Half of 1800 is 900, so the second buffer has 900 + 10 = 910 bytes. The ten extra '#' show
    // whether anything is written behind the entry's end.
    const DWORD half = entry.uncompressed_size / 2;
    std::string first(half, '\0'), second(entry.uncompressed_size - half + 10, '#');
    // kZipMore means that the buffer was filled and the entry goes on. The handle keeps the
    // position, so the next call with the same index continues at byte 900.
    EXPECT_EQ(kZipMore, ZipUnpackToMemory(zip.get(), index, &first[0], half));
    EXPECT_EQ(kZipOk, ZipUnpackToMemory(zip.get(), index, &second[0], static_cast<DWORD>(second.size())));
    EXPECT_EQ(ExpectedText(), first + second.substr(0, entry.uncompressed_size - half));
    EXPECT_EQ(std::string(10, '#'), second.substr(entry.uncompressed_size - half))
        << "nothing past the entry";
    // Past the end: one failure, then the entry starts afresh.
    EXPECT_EQ(kZipUnpackFailed, ZipUnpackToMemory(zip.get(), index, &first[0], half));
    EXPECT_EQ(kZipMore, ZipUnpackToMemory(zip.get(), index, &first[0], half));
    EXPECT_EQ(ExpectedText().substr(0, half), first);
  }
}

// The password belongs to the opened archive, so each attempt opens its own. Neither a missing nor
// a wrong password is reported before the entry is read.
TEST(ZipReader, EncryptedEntryNeedsThePassword) {
  std::string text;
  {
    OpenZip zip(L"GOOD_ZIP");
    EXPECT_EQ(kZipWrongPassword, zip.Read(L"secret.txt", &text));
  }
  {
    OpenZip zip(L"GOOD_ZIP", "wrong");
    EXPECT_EQ(kZipWrongPassword, zip.Read(L"secret.txt", &text));
  }
  OpenZip zip(L"GOOD_ZIP", "pass");
  EXPECT_EQ(kZipOk, zip.Read(L"secret.txt", &text));
  EXPECT_EQ(ExpectedText(), text);
}

TEST(ZipReader, ArgumentErrors) {
  OpenZip zip(L"GOOD_ZIP");
  ASSERT_NE(nullptr, zip.get());
  char buffer[16];
  // Valid indexes run from 0 to 6, so both 10 and -1 lie outside.
  EXPECT_EQ(kZipBadArgument, ZipUnpackToMemory(zip.get(), 10, buffer, sizeof(buffer)))
      << "index 10 of an archive of 7 entries";
  EXPECT_EQ(kZipBadArgument, ZipUnpackToMemory(zip.get(), -1, buffer, sizeof(buffer)));
  EXPECT_EQ(kZipBadArgument, ZipUnpackToMemory(nullptr, 0, buffer, sizeof(buffer)));
  EXPECT_EQ(kZipBadArgument, ZipFindItem(nullptr, L"stored.txt", nullptr, nullptr));
  EXPECT_EQ(kZipBadArgument, ZipClose(nullptr));
  // Index 6 is the last entry: it exists.
  EXPECT_EQ(kZipOk, ZipUnpackToMemory(zip.get(), 6, buffer, sizeof(buffer)));
}

TEST(ZipReader, OpensFromAFile) {
  // Declared first and so destroyed last, after the handle on the file inside it has been closed.
  ppx_test::TempDir dir;
  ASSERT_TRUE(ppx_test::WriteFileBytes(dir.File(L"good.zip"), Fixture(L"GOOD_ZIP")));
  ZipHandle* zip = ZipOpenFile(dir.File(L"good.zip").c_str(), nullptr);
  ASSERT_NE(nullptr, zip);
  int index = -1;
  ZipEntry entry;
  ASSERT_EQ(kZipOk, ZipFindItem(zip, L"DEFLATED.TXT", &index, &entry));
  std::string text(entry.uncompressed_size, '\0');
  EXPECT_EQ(kZipOk, ZipUnpackToMemory(zip, index, &text[0], entry.uncompressed_size));
  EXPECT_EQ(ExpectedText(), text);
  EXPECT_EQ(kZipOk, ZipClose(zip));

  EXPECT_EQ(nullptr, ZipOpenFile(dir.File(L"missing.zip").c_str(), nullptr));
}

TEST(ZipReader, DamagedArchivesAreRefusedAtOpening) {
  for (const wchar_t* archive : {L"NOT_A_ZIP_BIN", L"SPLIT_ZIP", L"COUNTS_DIFFER_ZIP",
                                 L"WRAPPING_DIRECTORY_ZIP", L"BAD_CENTRAL_SIGNATURE_ZIP"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(archive).c_str());
    const std::string bytes = Fixture(archive);
    // Without this check a misspelled resource name would pass: Fixture would return no bytes, and
    // an empty archive is refused as well.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(nullptr, ZipOpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr));
  }
  // Every truncation of a good archive is refused or read safely.
  const std::string good = Fixture(L"GOOD_ZIP");
  // An end record takes 22 bytes, so 0, 3 and 21 are too short to hold one. The archive ends in
  // that record and its comment of 2000 bytes: cutting 2022 removes the record entirely, cutting
  // 2001 leaves 21 of its 22 bytes.
  for (size_t size : {size_t{0}, size_t{3}, size_t{21}, good.size() - 2022, good.size() - 2001}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(nullptr, ZipOpenMemory(good.data(), static_cast<DWORD>(size), nullptr));
  }
}

TEST(ZipReader, DamagedEntriesFailWithTheirCode) {
  struct Case {
    const wchar_t* archive;
    ZipResult find;    // ZipFindItem("a.txt")
    // In rows whose find step fails this value is a filler, because the loop goes on to the next
    // case before using it.
    ZipResult unpack;  // unpacking into a buffer of the directory's size
  } cases[] = {
      {L"BAD_LOCAL_SIGNATURE_ZIP", kZipLocalHeaderMismatch, 0},
      {L"LOCAL_METHOD_DIFFERS_ZIP", kZipLocalHeaderMismatch, 0},
      {L"LOCAL_OFFSET_OUTSIDE_ZIP", kZipLocalHeaderMismatch, 0},
      {L"STORED_SIZES_DIFFER_ZIP", kZipOk, kZipUnpackFailed},
      {L"TRUNCATED_DEFLATE_ZIP", kZipOk, kZipUnpackFailed},
      {L"SHORT_STREAM_ZIP", kZipOk, kZipUnpackFailed},
      {L"GARBAGE_DEFLATE_ZIP", kZipOk, kZipUnpackFailed},
      {L"SHORT_ENCRYPTED_ZIP", kZipOk, kZipUnpackFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.archive).c_str());
    OpenZip zip(c.archive);
    ASSERT_NE(nullptr, zip.get());
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(c.find, ZipFindItem(zip.get(), L"a.txt", &index, &entry));
    if (c.find != kZipOk) {
      EXPECT_EQ(-1, index);
      // The directory still names the entry: unpacking by index fails too.
      char buffer[64];
      // The failed search has set index to -1, so the entry is addressed by its known position 0.
      EXPECT_EQ(kZipUnpackFailed, ZipUnpackToMemory(zip.get(), 0, buffer, sizeof(buffer)));
      continue;
    }
    // The extra byte keeps the vector from being empty, so data() is usable even if the directory
    // gives a size of 0. The call is still told the real size.
    std::vector<char> buffer(entry.uncompressed_size + 1);
    EXPECT_EQ(c.unpack, ZipUnpackToMemory(zip.get(), index, buffer.data(), entry.uncompressed_size));
    // The handle stays usable after a failure.
    EXPECT_EQ(kZipOk, ZipFindItem(zip.get(), L"a.txt", &index, &entry));
  }
}

TEST(ZipReader, TimestampBlocksAreReadWithinTheirSize) {
  // Both archives' "UT" blocks announce a modification time they do not
  // hold: the DOS time stays.
  for (const wchar_t* archive : {L"SHORT_UT_BLOCK_ZIP", L"OVERLONG_UT_BLOCK_ZIP"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(archive).c_str());
    OpenZip zip(archive);
    ASSERT_NE(nullptr, zip.get());
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(kZipOk, ZipFindItem(zip.get(), L"a.txt", &index, &entry));
    // The DOS time fills every time field, so equal values show that the incomplete block changed
    // neither of them.
    EXPECT_EQ(Ticks(entry.access_time), Ticks(entry.modification_time));
    char x = 0;
    EXPECT_EQ(kZipOk, ZipUnpackToMemory(zip.get(), index, &x, 1));
    EXPECT_EQ('x', x);
  }
}

}  // namespace
