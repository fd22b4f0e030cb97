#include "Common/Utils/ChannelConfig.h"

#include <atomic>
#include <mutex>

#include "Common/Utils/HttpRequestUtils.h"
#include "Common/Utils/Logger.h"
#include "Common/Utils/SafeJson.h"
#include "Common/Utils/ServiceConfig.h"
#include "base/url_encode.h"

namespace ppx {
namespace {

constexpr int kStatusOk = 1000;

std::atomic<ChannelConfigSource> g_channel_source{nullptr};
std::atomic<ChannelConfigSource> g_version_source{nullptr};

// Held across the one fetch so that a second caller waits for the first
// request instead of starting its own; the fetch is bounded by the
// request's time-outs and retries.
std::mutex g_lock;
int g_is_checking = 1;   // Guarded by g_lock.
bool g_fetched = false;  // Guarded by g_lock.

std::string FromSource(const std::atomic<ChannelConfigSource>& source) {
  const ChannelConfigSource f = source.load();
  return f != nullptr ? f() : std::string();
}

// The request and the reading of its answer; *is_checking is set only for a
// valid answer.
bool RequestFlag(const std::string& channel, const std::string& version, int* is_checking) {
  const std::string url = "https://" + GetServiceAddresses().config_host +
                          "/api/getChannelConfig?channel=" + base::UrlEncode(channel) +
                          "&ver=" + base::UrlEncode(version);
  const std::string body = CHttpRequestUtils::RequestGet(url, false);
  PPX_LOG(INFO) << "Channel Config: " << body;
  Json::Value root;
  if (!ParseJson(body, &root)) return false;
  const Json::Value* status = FindJsonMember(root, "status_code");
  int code = 0;
  if (status == nullptr || !GetJsonExactInt(*status, &code) || code != kStatusOk) return false;
  const Json::Value* data = FindJsonMember(root, "data");
  if (data == nullptr || !data->isObject()) return false;
  int flag = 0;
  const Json::Value* member = FindJsonMember(*data, "is_checking");
  if (member == nullptr || !GetJsonExactInt(*member, &flag)) flag = 0;
  *is_checking = flag;
  PPX_LOG(INFO) << (flag == 1 ? "Game Mode 2" : "Game Mode 1");
  return true;
}

}  // namespace

void SetChannelConfigSource(ChannelConfigSource channel, ChannelConfigSource version) {
  g_channel_source.store(channel);
  g_version_source.store(version);
}

bool IsChannelChecking() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_fetched && RequestFlag(FromSource(g_channel_source), FromSource(g_version_source), &g_is_checking)) {
    g_fetched = true;
  }
  return g_is_checking == 1;
}

bool FetchChannelConfig(const std::string& channel, const std::string& version) {
  int flag = 0;
  if (!RequestFlag(channel, version, &flag)) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  g_is_checking = flag;
  return true;
}

void ResetChannelConfigForTesting() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_is_checking = 1;
  g_fetched = false;
}

}  // namespace ppx
