// Resource zip reading: finding and unpacking every entry of a generated
// archive with the zip reader, against raw zlib inflate of the same entries
// with one inflater reset per entry (the floor), for 200 and 1000 entries, in alternating rounds. The reader
// indexes the names when the archive opens, so the ratio should not grow
// with the count.
//
//   bench_zip.exe
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "ui/core/ZipReader.h"

namespace {

// Builds a deflated archive in memory, then times two ways of unpacking all its entries.
// MakeEntries generates the texts and packs each with RawDeflate, and MakeArchive frames those
// same packed bytes as a zip, so both sides inflate identical streams. Run opens the archive once,
// hands two closures to bench::Alternate and prints the result. The closures share one output
// buffer and one success flag, and the flag is looked at only after the timing. Opening the
// archive and preparing the names stay outside the timed work.
constexpr int kRounds = 9;

// Appends the low 16 bits in little-endian order, as zip fields need: 0x5891 becomes the bytes 91
// 58. Higher bits are dropped silently, so callers must keep sizes and counts below 65536.
void Put16(std::string* out, unsigned value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}
// Low half first, which keeps the whole field little-endian: 0x04034B50 comes out as 50 4B 03 04.
void Put32(std::string* out, unsigned long value) {
  Put16(out, value & 0xFFFF);
  Put16(out, (value >> 16) & 0xFFFF);
}

std::string RawDeflate(const std::string& data) {
  z_stream stream = {};
  // Negative window bits make a raw stream without the zlib header and checksum. A zip entry
  // stores exactly that, and the inflater in Run is set up with the same value.
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound is taken after the init because it depends on the stream's settings. With that much
  // room a single Z_FINISH call can complete the stream, so no output loop is needed.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Cuts the buffer from the bound to the bytes really written; the packed size in the archive
  // headers comes from this length.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct Entry {
  std::string name;
  std::string data;
  std::string packed;
};

// Entries of 2 to 12 KB of layout-like text, deflated.
std::vector<Entry> MakeEntries(int count) {
  std::vector<Entry> entries(count);
  for (int i = 0; i < count; ++i) {
    Entry& e = entries[i];
    e.name = "layout/dialog_" + std::to_string(i) + ".xml";
    // The target cycles with i: entry 0 aims for 2048 bytes, entry 10 for 12288, entry 11 for 2048
    // again. Rows are added whole, so a text ends slightly above its target.
    for (int row = 0; e.data.size() < 2048u + (i % 11) * 1024u; ++row) {
      e.data += "<HorizontalLayout name=\"r" + std::to_string(row * 31 + i) + "\" height=\"" +
                std::to_string(20 + row % 7) + "\"><Label text=\"entry " + std::to_string(i) +
                "\"/></HorizontalLayout>\n";
    }
    e.packed = RawDeflate(e.data);
  }
  return entries;
}

// Writes each entry's local header, name and packed data to zip while collecting the matching
// directory record in central, since the directory has to follow all the entries. CRC and sizes
// must agree in both places.
std::string MakeArchive(const std::vector<Entry>& entries) {
  std::string zip, central;
  for (const Entry& e : entries) {
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    // Taken before the local header is appended, so it points at the header's first byte; the
    // directory record stores it to locate the entry.
    const unsigned long offset = static_cast<unsigned long>(zip.size());
    Put32(&zip, 0x04034B50);
    Put16(&zip, 20), Put16(&zip, 0), Put16(&zip, 8), Put16(&zip, 0), Put16(&zip, 0x5891);
    Put32(&zip, crc), Put32(&zip, static_cast<unsigned long>(e.packed.size())),
        Put32(&zip, static_cast<unsigned long>(e.data.size()));
    Put16(&zip, static_cast<unsigned>(e.name.size())), Put16(&zip, 0);
    zip += e.name + e.packed;
    Put32(&central, 0x02014B50);
    Put16(&central, 20), Put16(&central, 20), Put16(&central, 0), Put16(&central, 8), Put16(&central, 0),
        Put16(&central, 0x5891);
    Put32(&central, crc), Put32(&central, static_cast<unsigned long>(e.packed.size())),
        Put32(&central, static_cast<unsigned long>(e.data.size()));
    Put16(&central, static_cast<unsigned>(e.name.size())), Put16(&central, 0), Put16(&central, 0),
        Put16(&central, 0), Put16(&central, 0);
    Put32(&central, 0x20), Put32(&central, offset);
    central += e.name;
  }
  // Must be read before central is appended; afterwards the size would give the directory's end,
  // not its start.
  const unsigned long central_offset = static_cast<unsigned long>(zip.size());
  zip += central;
  Put32(&zip, 0x06054B50);
  // The entry count goes in twice, for this disk and for the whole archive. Both are 16-bit
  // fields, which holds the 1000 entries used here.
  Put16(&zip, 0), Put16(&zip, 0), Put16(&zip, static_cast<unsigned>(entries.size())),
      Put16(&zip, static_cast<unsigned>(entries.size()));
  Put32(&zip, static_cast<unsigned long>(central.size())), Put32(&zip, central_offset), Put16(&zip, 0);
  return zip;
}

bool Run(int count) {
  const std::vector<Entry> entries = MakeEntries(count);
  const std::string archive = MakeArchive(entries);
  std::vector<std::wstring> names;
  // Widens byte by byte, which is correct because the generated names are plain ASCII. Done here
  // so that the conversion is not timed.
  for (const Entry& e : entries) names.emplace_back(e.name.begin(), e.name.end());
  // Large enough for the biggest generated entry, a little over 12 KB, so neither closure has to
  // allocate or grow anything while timed.
  std::vector<char> buffer(64 * 1024);

  Dovra::ZipHandle* zip = Dovra::ZipOpenMemory(archive.data(), static_cast<DWORD>(archive.size()), nullptr);
  if (zip == nullptr) {
    std::printf("the generated archive did not open\n");
    return false;
  }
  bool ok = true;
  auto reader = [&] {
    for (size_t i = 0; i < entries.size(); ++i) {
      int index = -1;
      Dovra::ZipEntry entry;
      // The call stands left of && so that it runs even after an earlier failure; the other order
      // would skip work and shorten the round. A failure still sticks, because ok can't turn true
      // again.
      ok = Dovra::ZipFindItem(zip, names[i].c_str(), &index, &entry) == Dovra::kZipOk && ok;
      ok =
          Dovra::ZipUnpackToMemory(zip, index, buffer.data(), entry.uncompressed_size) == Dovra::kZipOk && ok;
    }
  };
  // One inflater for the whole run, reset for each entry, as the reader
  // keeps one per archive: setting one up costs more than a small entry.
  z_stream stream = {};
  inflateInit2(&stream, -MAX_WBITS);
  auto floor = [&] {
    for (const Entry& e : entries) {
      // Rewinds the inflater for a new stream but keeps its allocated memory.
      ok = inflateReset(&stream) == Z_OK && ok;
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.packed.data()));
      stream.avail_in = static_cast<uInt>(e.packed.size());
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      // Z_STREAM_END means the whole entry came out in this one call. Any other result, such as a
      // full buffer, counts as a failure.
      ok = inflate(&stream, Z_FINISH) == Z_STREAM_END && ok;
    }
  };
  const bench::Pair times = bench::Alternate(kRounds, reader, floor);
  inflateEnd(&stream);
  Dovra::ZipClose(zip);
  // Checked only after both the inflater and the archive are released, so the failure path leaks
  // neither.
  if (!ok) {
    std::printf("%d entries: an entry did not unpack\n", count);
    return false;
  }
  size_t total = 0;
  for (const Entry& e : entries) total += e.data.size();
  std::printf("%5d entries (%.1f MB unpacked), median (fastest-slowest) of %d rounds: reader ", count,
              total / (1024.0 * 1024.0), kRounds);
  bench::Print(times.project, 1000, "ms");
  std::printf(", zlib inflate ");
  bench::Print(times.peer, 1000, "ms");
  std::printf(", ratio %.2f\n", times.ratio());
  return true;
}

}  // namespace

int main() {
  // The second run is skipped when the first fails, and the process then exits with 1.
  const bool ok = Run(200) && Run(1000);
  return ok ? 0 : 1;
}
