#include "engine/src/request_subresources.h"

#include <cstring>
#include <set>

#include "engine/page/html_parser.h"
#include "engine/src/request_url.h"

namespace engine {
namespace {

// How much markup goes by between two looks at the cancel flag.
const size_t kCancelCheckBytes = 64 * 1024;

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string text) {
  for (char& c : text) c = LowerChar(c);
  return text;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool IsFontFile(const std::string& url) {
  std::string path = Lower(url.substr(0, url.find_first_of("?#")));
  return EndsWith(path, ".ttf") || EndsWith(path, ".otf") || EndsWith(path, ".woff") ||
         EndsWith(path, ".woff2");
}

// Elements whose content is text up to their own end tag: a "<script" or
// "<link" inside them is not a tag.
bool IsRawText(const std::string& name) {
  static const char* const kRaw[] = {"script", "style",   "title",    "textarea", "xmp",
                                     "iframe", "noembed", "noframes", "plaintext"};
  for (const char* raw : kRaw) {
    if (name == raw) return true;
  }
  return false;
}

// Character references in an attribute value: the few named ones a URL
// carries, and numeric ones. Anything else stays as written.
std::string DecodeReferences(const std::string& value) {
  if (value.find('&') == std::string::npos) return value;
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      out += value[i];
      continue;
    }
    bool decoded = false;
    for (const auto& named : kNamed) {
      const size_t n = std::strlen(named.name);
      if (value.compare(i + 1, n, named.name) == 0) {
        out += named.c;
        i += n;
        decoded = true;
        break;
      }
    }
    if (decoded || i + 2 >= value.size() || value[i + 1] != '#') {
      if (!decoded) out += '&';
      continue;
    }
    const bool hex = value[i + 2] == 'x' || value[i + 2] == 'X';
    size_t j = i + (hex ? 3 : 2);
    unsigned long code = 0;
    size_t digits = 0;
    for (; j < value.size() && digits < 8; ++j, ++digits) {
      const char c = LowerChar(value[j]);
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (digit < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    if (digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += '&';
      continue;
    }
    // As UTF-8, the document's encoding.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    i = j < value.size() && value[j] == ';' ? j : j - 1;
  }
  return out;
}

// The attributes of a script or link tag that decide what it loads; empty
// when the tag does not have them.
struct Tag {
  std::string src, href, rel, as;
  bool has_src = false, has_href = false, has_rel = false, has_as = false;

  // The first of a repeated attribute counts.
  void Set(const std::string& name, std::string value) {
    if (name == "src" && !has_src) {
      src = std::move(value);
      has_src = true;
    } else if (name == "href" && !has_href) {
      href = std::move(value);
      has_href = true;
    } else if (name == "rel" && !has_rel) {
      rel = std::move(value);
      has_rel = true;
    } else if (name == "as" && !has_as) {
      as = std::move(value);
      has_as = true;
    }
  }
};

// A single forward pass over the markup. Every loop moves |pos_| on, so the
// scan ends after at most one look at each byte (and the end-tag searches of
// raw text, which also only move forward).
class Scanner {
 public:
  Scanner(const std::string& html, const std::string& base, const std::atomic<bool>* cancel)
      : html_(html), n_(html.size()), base_(base), cancel_(cancel) {}

  // False when cancelled.
  bool Run(std::vector<Subresource>* out) {
    size_t next_check = kCancelCheckBytes;
    while (pos_ < n_) {
      if (pos_ >= next_check) {
        if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) return false;
        next_check = pos_ + kCancelCheckBytes;
      }
      const size_t open = html_.find('<', pos_);
      if (open == std::string::npos || open + 1 >= n_) break;
      pos_ = open + 1;
      const char c = html_[pos_];
      if (c == '!') {
        SkipMarkupDeclaration();
      } else if (c == '?') {
        SkipPast('>');
      } else if (c == '/') {
        if (pos_ + 1 < n_ && IsAlpha(html_[pos_ + 1])) SkipTag();
      } else if (IsAlpha(c)) {
        StartTag(out);
      }
      // Anything else: a "<" in text.
    }
    return cancel_ == nullptr || !cancel_->load(std::memory_order_relaxed);
  }

 private:
  void SkipPast(char c) {
    const size_t at = html_.find(c, pos_);
    pos_ = at == std::string::npos ? n_ : at + 1;
  }

  // "<!--" comment "-->", or "<!DOCTYPE ...>" and other declarations.
  void SkipMarkupDeclaration() {
    if (html_.compare(pos_, 3, "!--") == 0) {
      const size_t end = html_.find("-->", pos_ + 3);
      pos_ = end == std::string::npos ? n_ : end + 3;
    } else {
      SkipPast('>');
    }
  }

  std::string Name() {
    const size_t start = pos_;
    while (pos_ < n_ && !IsSpace(html_[pos_]) && html_[pos_] != '/' && html_[pos_] != '>') ++pos_;
    return Lower(html_.substr(start, pos_ - start));
  }

  // Reads the attributes up to the tag's ">". Only script and link keep
  // theirs. False when the document ends inside the tag.
  bool Attributes(bool keep, Tag* tag) {
    for (;;) {
      while (pos_ < n_ && (IsSpace(html_[pos_]) || html_[pos_] == '/')) ++pos_;
      if (pos_ >= n_) return false;
      if (html_[pos_] == '>') {
        ++pos_;
        return true;
      }
      const size_t name_start = pos_;
      ++pos_;  // a name may start with "="
      while (pos_ < n_ && !IsSpace(html_[pos_]) && html_[pos_] != '/' && html_[pos_] != '>' &&
             html_[pos_] != '=')
        ++pos_;
      const size_t name_end = pos_;
      while (pos_ < n_ && IsSpace(html_[pos_])) ++pos_;
      size_t value_start = pos_, value_end = pos_;
      if (pos_ < n_ && html_[pos_] == '=') {
        ++pos_;
        while (pos_ < n_ && IsSpace(html_[pos_])) ++pos_;
        if (pos_ >= n_) return false;
        const char quote = html_[pos_];
        if (quote == '"' || quote == '\'') {
          const size_t close = html_.find(quote, pos_ + 1);
          if (close == std::string::npos) return false;
          value_start = pos_ + 1;
          value_end = close;
          pos_ = close + 1;
        } else {
          value_start = pos_;
          while (pos_ < n_ && !IsSpace(html_[pos_]) && html_[pos_] != '>') ++pos_;
          value_end = pos_;
        }
      }
      if (keep) {
        tag->Set(Lower(html_.substr(name_start, name_end - name_start)),
                 DecodeReferences(html_.substr(value_start, value_end - value_start)));
      }
    }
  }

  // An end tag, or a start tag of no interest: its attributes still go by
  // one by one, since a quoted value may hold a ">".
  void SkipTag() {
    Name();
    Tag unused;
    Attributes(false, &unused);
  }

  void StartTag(std::vector<Subresource>* out) {
    const std::string name = Name();
    const bool keep = name == "script" || name == "link";
    Tag tag;
    if (!Attributes(keep, &tag)) {
      pos_ = n_;  // the document ends inside the tag: the tag is not there
      return;
    }
    if (name == "script" && !tag.src.empty()) {
      out->push_back({ResolveUrl(base_, tag.src), Subresource::kScript});
    } else if (name == "link" && !tag.href.empty()) {
      const std::string rel = Lower(tag.rel);
      std::string url = ResolveUrl(base_, tag.href);
      if ((rel == "preload" && Lower(tag.as) == "font") || IsFontFile(url)) {
        out->push_back({std::move(url), Subresource::kFont});
      } else if (rel == "stylesheet") {
        out->push_back({std::move(url), Subresource::kStylesheet});
      }
    }
    if (IsRawText(name)) SkipRawText(name);
  }

  // Up to "</name" followed by a space, "/" or ">", in any case.
  void SkipRawText(const std::string& name) {
    if (name == "plaintext") {
      pos_ = n_;
      return;
    }
    for (;;) {
      const size_t at = html_.find("</", pos_);
      if (at == std::string::npos) {
        pos_ = n_;
        return;
      }
      pos_ = at + 2;
      size_t i = 0;
      while (i < name.size() && pos_ + i < n_ && LowerChar(html_[pos_ + i]) == name[i]) ++i;
      const size_t after = pos_ + i;
      if (i == name.size() &&
          (after >= n_ || IsSpace(html_[after]) || html_[after] == '/' || html_[after] == '>')) {
        pos_ = after;
        Tag unused;
        Attributes(false, &unused);
        return;
      }
    }
  }

  const std::string& html_;
  const size_t n_;
  const std::string& base_;
  const std::atomic<bool>* cancel_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<Subresource> FindSubresources(const std::string& html, const std::string& base_url,
                                          const std::atomic<bool>* cancel) {
  std::vector<Subresource> found;
  if (!Scanner(html, base_url, cancel).Run(&found) || found.empty()) return std::vector<Subresource>();
  // The renderer refuses a page nested this deep: it needs nothing loaded.
  // Counted after the scan, which a cancel ends early, and only when there
  // is something to load.
  if (cancel != nullptr && cancel->load()) return std::vector<Subresource>();
  if (page::EstimateParseDepth(html) > page::kMaxParseDepth) return std::vector<Subresource>();
  std::vector<Subresource> unique;
  std::set<std::string> seen;
  for (Subresource& item : found) {
    if (seen.insert(item.url).second) unique.push_back(std::move(item));
  }
  return unique;
}

}  // namespace engine
