// Layout XML parsing: CXmlDocument against rapidxml over the same generated
// layout (about 3 MB), in the same run, with their ratio.
//
// Both sides do the same work: parse a copy of the same text, then
// visit every element and read its name and every attribute's name and
// value (CXmlDocument splits attributes only when they are first asked
// for, rapidxml while parsing). What is read folds into a checksum that is
// printed, so the compiler cannot drop the work; the checksums agree when
// both saw the same elements and attributes.
//
// Both keep their working memory between rounds: CXmlDocument its text
// and element table, rapidxml its copy of the text and, through an arena,
// its nodes. Memory fresh from the system costs a page fault per 4 KB,
// which on a loaded machine under Wine took more than the parse itself
// (about 50 ms for the 6 MB of wide text); and rapidxml's stock pool
// returns about 150 blocks of 64 KB to the heap on every clear, which
// under Wine took 180 of its 250 ms. Either would time the machine, not
// parsing. The stock pool's ratio is printed for comparison.
// rapidxml is Debian's header, compiled here with the project's flags.
//
//   bench_xml.exe [kilobytes]
#include <windows.h>

#include <rapidxml.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "ui/core/XmlDocument.h"

namespace {

constexpr int kRounds = 9;

// A layout like the shipped ones, repeated: nested boxes, labels, buttons
// with entities in their texts, comments. Shipped layouts carry a little
// non-ASCII text (Chinese captions), which the UTF-8 conversion must
// handle: `captions` gives each button one. rapidxml<wchar_t> reads
// characters above 255 by their low byte only and cannot parse them, so
// the wide text goes without.
std::string MakeLayout(size_t kilobytes, bool captions) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Window size=\"1102,682\" caption=\"0,0,0,40\" dpi=\"system\">\n"
      "  <Font id=\"0\" name=\"Tahoma\" size=\"12\" default=\"true\"/>\n"
      "  <VerticalLayout name=\"root\" bkcolor=\"#FF202020\">\n";
  const std::string caption = captions ? "\xe5\xbc\x80\xe5\xa7\x8b\xe6\xb8\xb8\xe6\x88\x8f" : "Start";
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
           n + "\" text=\"Open\" tooltip=\"" + caption +
           "\" normalimage=\"file='btn.png' source='0,0,80,24'\" "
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

// rapidxml's node memory: blocks kept between rounds, handed out in order,
// taken back all at once by Rewind().
class Arena {
 public:
  static void* Allocate(std::size_t size) { return instance().Take(size); }
  static void Free(void*) {}
  static void Rewind() {
    instance().block_ = 0;
    instance().used_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  static Arena& instance() {
    static Arena arena;
    return arena;
  }
  void* Take(std::size_t size) {
    size = (size + 15) & ~static_cast<std::size_t>(15);
    if (size > kBlock) return nullptr;  // rapidxml asks for at most its pool size
    if (block_ < blocks_.size() && used_ + size > kBlock) {
      ++block_;
      used_ = 0;
    }
    if (block_ == blocks_.size()) blocks_.push_back(std::make_unique<char[]>(kBlock));
    void* at = blocks_[block_].get() + used_;
    used_ += size;
    return at;
  }
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_ = 0;
  std::size_t used_ = 0;
};

// What a walk saw: a checksum of every name and value, and the counts.
struct Seen {
  unsigned long long sum = 0;
  unsigned long long elements = 0;
  unsigned long long attributes = 0;
};

// Folds a terminated text into the checksum.
template <typename Char>
void Fold(const Char* text, unsigned long long* sum) {
  for (; *text; ++text) *sum = *sum * 31 + static_cast<unsigned long long>(*text);
  *sum = *sum * 31 + 1;
}

void Walk(Dovra::CXmlNode node, Seen* seen) {
  for (; node.IsValid(); node = node.GetSibling()) {
    ++seen->elements;
    Fold(node.GetName(), &seen->sum);
    const int count = node.GetAttributeCount();
    for (int i = 0; i < count; ++i) {
      ++seen->attributes;
      Fold(node.GetAttributeName(i), &seen->sum);
      Fold(node.GetAttributeValue(i), &seen->sum);
    }
    Walk(node.GetChild(), seen);
  }
}

template <typename Char>
void Walk(const rapidxml::xml_node<Char>* node, Seen* seen) {
  for (; node; node = node->next_sibling()) {
    if (node->type() != rapidxml::node_element) continue;  // text content
    ++seen->elements;
    Fold(node->name(), &seen->sum);
    for (const rapidxml::xml_attribute<Char>* a = node->first_attribute(); a; a = a->next_attribute()) {
      ++seen->attributes;
      Fold(a->name(), &seen->sum);
      Fold(a->value(), &seen->sum);
    }
    Walk(node->first_node(), seen);
  }
}

// A copy of the text for rapidxml to parse in place, in the buffer of the
// last round, as CXmlDocument copies the text into its own.
template <typename Char>
Char* Copy(const std::basic_string<Char>& text, std::vector<Char>* buffer) {
  buffer->assign(text.c_str(), text.c_str() + text.size() + 1);
  return buffer->data();
}

void PrintPair(const char* what, const char* peer, const bench::Pair& pair) {
  std::printf("%s CXmlDocument ", what);
  bench::Print(pair.project, 1000, "ms");
  std::printf(", %s ", peer);
  bench::Print(pair.peer, 1000, "ms");
  std::printf(", speed ratio %.2f\n", 1 / pair.ratio());
}

}  // namespace

int main(int argc, char** argv) {
  const size_t kilobytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 3 * 1024;
  const std::string utf8 = MakeLayout(kilobytes, true);
  const std::string ascii = MakeLayout(kilobytes, false);
  const std::wstring wide(ascii.begin(), ascii.end());
  std::printf("layout: %.2f MB UTF-8, %.2f MB wide text\n", utf8.size() / (1024.0 * 1024.0),
              wide.size() * sizeof(wchar_t) / (1024.0 * 1024.0));

  // Both parse a copy each time: CXmlDocument copies inside Load, and
  // rapidxml parses in place, so it is given a copy too.
  Dovra::CXmlDocument doc;
  bool ok = true;
  Seen ours_wide, rapid_wide_seen, ours_bytes, rapid_bytes_seen, stock_seen;
  std::vector<wchar_t> wide_copy;
  rapidxml::xml_document<wchar_t> rapid_wide;
  rapid_wide.set_allocator(Arena::Allocate, Arena::Free);
  const bench::Pair wide_times = bench::Alternate(
      kRounds,
      [&] {
        ok = doc.Load(wide.c_str()) && ok;
        Walk(doc.GetRoot(), &ours_wide);
      },
      [&] {
        rapid_wide.clear();
        Arena::Rewind();
        rapid_wide.parse<0>(Copy(wide, &wide_copy));
        Walk(rapid_wide.first_node(), &rapid_wide_seen);
      });
  rapid_wide.clear();
  Arena::Rewind();

  std::vector<char> bytes_copy;
  rapidxml::xml_document<char> rapid_bytes;
  rapid_bytes.set_allocator(Arena::Allocate, Arena::Free);
  const bench::Pair bytes_times = bench::Alternate(
      kRounds,
      [&] {
        ok =
            doc.LoadFromMemory(reinterpret_cast<const BYTE*>(utf8.data()), static_cast<DWORD>(utf8.size())) &&
            ok;
        Walk(doc.GetRoot(), &ours_bytes);
      },
      [&] {
        rapid_bytes.clear();
        Arena::Rewind();
        rapid_bytes.parse<0>(Copy(utf8, &bytes_copy));
        Walk(rapid_bytes.first_node(), &rapid_bytes_seen);
      });
  rapid_bytes.clear();
  Arena::Rewind();

  rapidxml::xml_document<wchar_t> stock;
  Seen ours_again;
  const bench::Pair stock_times = bench::Alternate(
      kRounds,
      [&] {
        ok = doc.Load(wide.c_str()) && ok;
        Walk(doc.GetRoot(), &ours_again);
      },
      [&] {
        stock.clear();
        stock.parse<0>(Copy(wide, &wide_copy));
        Walk(stock.first_node(), &stock_seen);
      });

  if (!ok) {
    std::printf("CXmlDocument refused the layout: %ls\n", doc.GetLastErrorMessage());
    return 1;
  }
  // Speed ratios (peer / project: above 1 CXmlDocument is faster) from the
  // medians of alternating rounds; the times are per parse and walk.
  std::printf("median (fastest-slowest) of %d alternating rounds, per parse and walk\n", kRounds);
  PrintPair("wide text:  ", "rapidxml<wchar_t>", wide_times);
  PrintPair("UTF-8 bytes (CXmlDocument with conversion):", "rapidxml<char>", bytes_times);
  PrintPair("for comparison, wide text against rapidxml's stock pool:", "rapidxml<wchar_t>", stock_times);
  // The wide walks fold the same characters; the byte walks see the same
  // elements and attributes (their non-ASCII values fold differently).
  const bool same = ours_wide.sum == rapid_wide_seen.sum && ours_wide.elements == rapid_wide_seen.elements &&
                    ours_wide.attributes == rapid_wide_seen.attributes &&
                    ours_bytes.elements == rapid_bytes_seen.elements &&
                    ours_bytes.attributes == rapid_bytes_seen.attributes && stock_seen.sum == ours_again.sum;
  std::printf("walked per round: %llu elements, %llu attributes; checksum %016llx: %s\n",
              ours_wide.elements / kRounds, ours_wide.attributes / kRounds, ours_wide.sum,
              same ? "both saw the same" : "DIFFER: the two saw different documents");
  return same ? 0 : 1;
}
