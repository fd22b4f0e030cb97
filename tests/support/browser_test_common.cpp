/*
 * Turns the page server's JSON journal into structs and keeps a mutex-guarded list of engine
 * events that tests query or wait on. Recording appends under the lock. The queries work on the
 * copy that Events() returns, so the lock is held only while copying, and a wait hands the same
 * query to PumpUntil.
 */
#include "tests/support/browser_test_common.h"

#include <windows.h>

#include <json/json.h>

#include <memory>

#include "include/cef_task.h"
#include "tests/support/loopback_fetch.h"

namespace test_support {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string ThreadName() {
  if (CefCurrentlyOn(TID_UI)) return "UI";
  if (CefCurrentlyOn(TID_IO)) return "IO";
  return "other";
}

}  // namespace

std::string ServedRequest::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (Lower(header.first) == Lower(name)) return header.second;
  }
  return std::string();
}

std::vector<ServedRequest> FetchServerJournal(const std::string& journal_url) {
  std::vector<ServedRequest> journal;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string text = LoopbackFetch(journal_url);
  // Text that does not parse and JSON that is not an array both give an empty journal, the same
  // result as a server that saw no requests.
  if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr) || !root.isArray())
    return journal;
  for (const Json::Value& entry : root) {
    ServedRequest request;
    request.path = entry["path"].asString();
    request.query = entry["query"].asString();
    for (const Json::Value& header : entry["headers"]) {
      request.headers.emplace_back(header[0].asString(), header[1].asString());
    }
    journal.push_back(request);
  }
  return journal;
}

void EventRecord::Record(const std::string& name, const std::string& detail, int browser_id) {
  std::lock_guard<std::mutex> hold(lock_);
  events_.push_back(Event{name, detail, ThreadName(), browser_id});
}

std::vector<Event> EventRecord::Events() {
  std::lock_guard<std::mutex> hold(lock_);
  return events_;
}

std::vector<std::string> EventRecord::Names() {
  std::vector<std::string> names;
  // The loop keeps the returned copy alive until it ends, so an event recorded meanwhile on
  // another thread cannot invalidate the iteration.
  for (const Event& event : Events()) names.push_back(event.name);
  return names;
}

bool EventRecord::Has(const std::string& name, const std::string& detail) {
  for (const Event& event : Events()) {
    // An empty detail matches any event of that name.
    if (event.name == name && (detail.empty() || event.detail == detail)) return true;
  }
  return false;
}

int EventRecord::Count(const std::string& name) {
  int count = 0;
  for (const Event& event : Events()) count += event.name == name ? 1 : 0;
  return count;
}

bool EventRecord::WaitForEvent(const std::string& name, const std::string& detail, int timeout_ms) {
  // The lock is taken anew for each check and is free in between, so other threads can record
  // during the wait. An event recorded earlier also satisfies it; call Clear() first to wait for a
  // new one.
  return PumpUntil([&] { return Has(name, detail); }, timeout_ms);
}

void EventRecord::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  events_.clear();
}

}  // namespace test_support
