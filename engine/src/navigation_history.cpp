/*
 * Keeps |current_| a valid index, or -1 while there is no entry. Push drops the forward entries
 * before it checks the length, so an address too long to keep also ends the way forward.
 */
#include "engine/src/navigation_history.h"

#include "include/base/cef_logging.h"

namespace engine {

void NavigationHistory::Push(const std::string& url) {
  entries_.resize(static_cast<size_t>(current_ + 1));
  if (url.size() > kMaxUrlLength) {
    LOG(WARNING) << "An address of " << url.size() << " bytes gets no history entry (at most "
                 << kMaxUrlLength << ")";
    showing_unkept_ = true;
    return;
  }
  entries_.push_back(url);
  // The 51st entry pushes out the first, so every index moves down by one.
  if (entries_.size() > kMaxEntries) entries_.erase(entries_.begin());
  current_ = static_cast<int>(entries_.size()) - 1;
  showing_unkept_ = false;
}

void NavigationHistory::Revisit(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  current_ = index;
  showing_unkept_ = false;
}

// With |current_| at 2, back leads to 1, but to 2 itself from a document without an entry.
int NavigationHistory::BackIndex() const { return showing_unkept_ ? current_ : current_ - 1; }

int NavigationHistory::ForwardIndex() const {
  return current_ + 1 < static_cast<int>(entries_.size()) ? current_ + 1 : -1;
}

std::string NavigationHistory::UrlAt(int index) const {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return std::string();
  return entries_[static_cast<size_t>(index)];
}

}  // namespace engine
