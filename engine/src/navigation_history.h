// A browser's back/forward list: the addresses of the documents its main
// frame showed, oldest first, and which one shows now. Bounded in the number
// of entries and in the length of an address it keeps, so that a page that
// keeps navigating itself (with ever longer addresses) cannot grow it
// without end. Used on the engine's UI thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

class NavigationHistory {
 public:
  // Entries kept; past it the oldest goes (browsers keep about as many).
  static constexpr size_t kMaxEntries = 50;
  // The longest address an entry keeps. A document with a longer one is
  // shown but gets no entry: going back from it leads to the entry before
  // it, and nothing leads forward to it.
  static constexpr size_t kMaxUrlLength = 64 * 1024;

  // A new document shows: the entries ahead of the current one go, and
  // |url| becomes the current entry.
  void Push(const std::string& url);
  // The document of entry |index| shows again (back, forward).
  void Revisit(int index);

  // The entry going back or forward leads to, -1 for none.
  int BackIndex() const;
  int ForwardIndex() const;
  bool CanGoBack() const { return BackIndex() >= 0; }
  bool CanGoForward() const { return ForwardIndex() >= 0; }

  // The address of entry |index|; empty when there is no such entry.
  std::string UrlAt(int index) const;
  size_t size() const { return entries_.size(); }

 private:
  std::vector<std::string> entries_;
  int current_ = -1;
  // The document showing has no entry (its address was too long); it stands
  // right after entry |current_|.
  bool showing_unkept_ = false;
};

}  // namespace engine
