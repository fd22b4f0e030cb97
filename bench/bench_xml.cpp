// Layout XML parsing: CXmlDocument against rapidxml over the same generated
// layout (about 3 MB), in the same run, with their ratio.
//
//   bench_xml.exe [kilobytes]
#include <windows.h>

#include <rapidxml.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "ui/core/XmlDocument.h"

namespace {

constexpr int kRounds = 9;

// A layout like the shipped ones, repeated: nested boxes, labels, buttons
// with entities in their texts, comments.
std::string MakeLayout(size_t kilobytes) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Window size=\"1102,682\" caption=\"0,0,0,40\" dpi=\"system\">\n"
      "  <Font id=\"0\" name=\"Tahoma\" size=\"12\" default=\"true\"/>\n"
      "  <VerticalLayout name=\"root\" bkcolor=\"#FF202020\">\n";
  for (int i = 0; xml.size() < kilobytes * 1024; ++i) {
    const std::string n = std::to_string(i);
    xml += "    <!-- row " + n +
           " -->\n"
           "    <HorizontalLayout name=\"row" +
           n +
           "\" height=\"32\" inset=\"4,2,4,2\" childpadding=\"6\">\n"
           "      <Label name=\"label" +
           n + "\" text=\"Item &amp; detail &lt;" + n +
           "&gt;\" width=\"120\" textcolor=\"#FFE0E0E0\"/>\n"
           "      <Button name=\"button" +
           n +
           "\" text=\"Open\" normalimage=\"file='btn.png' source='0,0,80,24'\" "
           "hotimage=\"file='btn.png' source='0,24,80,48'\" width=\"80\"/>\n"
           "      <Control/>\n"
           "      <Text>Some text content of row " +
           n +
           "</Text>\n"
           "    </HorizontalLayout>\n";
  }
  xml += "  </VerticalLayout>\n</Window>\n";
  return xml;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t kilobytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 3 * 1024;
  const std::string utf8 = MakeLayout(kilobytes);
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(units, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
  std::printf("layout: %.2f MB UTF-8\n", utf8.size() / (1024.0 * 1024.0));

  // Both parse a fresh copy each time: CXmlDocument copies inside Load, and
  // rapidxml parses in place, so it is given a copy too.
  Dovra::CXmlDocument doc;
  bool ok = true;
  std::vector<wchar_t> wide_copy;
  rapidxml::xml_document<wchar_t> rapid_wide;
  const bench::Pair wide_times = bench::Alternate(
      kRounds, [&] { ok = doc.Load(wide.c_str()) && ok; },
      [&] {
        wide_copy.assign(wide.c_str(), wide.c_str() + wide.size() + 1);
        rapid_wide.clear();
        rapid_wide.parse<0>(wide_copy.data());
      });
  std::vector<char> bytes_copy;
  rapidxml::xml_document<char> rapid_bytes;
  const bench::Pair bytes_times = bench::Alternate(
      kRounds,
      [&] {
        ok =
            doc.LoadFromMemory(reinterpret_cast<const BYTE*>(utf8.data()), static_cast<DWORD>(utf8.size())) &&
            ok;
      },
      [&] {
        bytes_copy.assign(utf8.c_str(), utf8.c_str() + utf8.size() + 1);
        rapid_bytes.clear();
        rapid_bytes.parse<0>(bytes_copy.data());
      });

  if (!ok) {
    std::printf("CXmlDocument refused the layout: %ls\n", doc.GetLastErrorMessage());
    return 1;
  }
  // Speed ratios (project / peer, higher is faster) from the medians of
  // alternating rounds; the times are per parse.
  std::printf("median (fastest-slowest) of %d rounds per parse\n", kRounds);
  std::printf("wide text:   CXmlDocument ");
  bench::Print(wide_times.project, 1000, "ms");
  std::printf(", rapidxml<wchar_t> ");
  bench::Print(wide_times.peer, 1000, "ms");
  std::printf(", speed ratio %.2f\n", 1 / wide_times.ratio());
  std::printf("UTF-8 bytes: CXmlDocument (with conversion) ");
  bench::Print(bytes_times.project, 1000, "ms");
  std::printf(", rapidxml<char> ");
  bench::Print(bytes_times.peer, 1000, "ms");
  std::printf(", speed ratio %.2f\n", 1 / bytes_times.ratio());
  return 0;
}
