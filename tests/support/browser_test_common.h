// What the browser library's tests and the engine's browser tests share: the
// loopback page server's journal and a record of the events a test double
// saw, with the engine thread each came on. Their waits keep the test
// thread's messages flowing (the engine's UI thread sends messages to windows
// of the test thread): PumpUntil of message_pump.h.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/message_pump.h"

namespace test_support {

// One request the page server saw: path, raw query and headers.
struct ServedRequest {
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string Header(const std::string& name) const;  // first of that name, any case; empty when missing
};

// The journal the page server answers at journal_url; empty when it did not
// answer or the answer was not a JSON array.
std::vector<ServedRequest> FetchServerJournal(const std::string& journal_url);

struct Event {
  std::string name;    // "OnLoadEnd"
  std::string detail;  // event-specific text
  std::string thread;  // "UI", "IO" or "other"
  int browser_id = 0;
};

// Events in the order they came; safe from any thread.
class EventRecord {
 public:
  // Stores the event with the engine thread it is called on.
  void Record(const std::string& name, const std::string& detail, int browser_id);
  std::vector<Event> Events();
  std::vector<std::string> Names();  // event names only, in order
  bool Has(const std::string& name, const std::string& detail = std::string());
  int Count(const std::string& name);
  bool WaitForEvent(const std::string& name, const std::string& detail = std::string(),
                    int timeout_ms = 15000);
  void Clear();

 private:
  std::mutex lock_;
  std::vector<Event> events_;
};

}  // namespace test_support
