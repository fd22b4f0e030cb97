#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/src/ipc_channel.h"
#include "tests/support/process_test_support.h"

namespace {

// Collects what one end receives.
struct Inbox {
  std::mutex lock;
  std::vector<std::string> frames;
  size_t expected = 0;
  HANDLE all_in = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Inbox() {
    CloseHandle(all_in);
    CloseHandle(closed);
  }
  engine::IpcChannel::FrameHandler OnFrame() {
    return [this](std::string frame) {
      std::lock_guard<std::mutex> hold(lock);
      frames.push_back(std::move(frame));
      if (frames.size() == expected) SetEvent(all_in);
    };
  }
  engine::IpcChannel::ClosedHandler OnClosed() {
    return [this] { SetEvent(closed); };
  }
};

// A listening end and a client connected to it, each with its inbox.
struct ChannelPair {
  Inbox at_server, at_client;
  std::unique_ptr<engine::IpcChannel> server, client;
  // Listens, then connects; false when either end could not be made.
  bool Open() {
    const std::wstring name = engine::IpcChannel::NewName();
    server = engine::IpcChannel::Listen(name, 10000, at_server.OnFrame(), at_server.OnClosed());
    if (server) client = engine::IpcChannel::Connect(name, 10000, at_client.OnFrame(), at_client.OnClosed());
    return server && client;
  }
};

std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> frames;
  for (int i = 0; i < count; ++i) frames.push_back(prefix + std::to_string(i));
  // One frame larger than the pipe's buffer, and an empty one.
  frames.push_back(std::string(200 * 1024, 'x'));
  frames.push_back("");
  return frames;
}

TEST(IpcChannelTest, FramesCrossBothWaysInSendOrder) {
  Inbox at_server, at_client;
  std::vector<std::string> down = Numbered("down", 500), up = Numbered("up", 500);
  at_client.expected = down.size();
  at_server.expected = up.size();
  std::wstring name = engine::IpcChannel::NewName();
  auto server = engine::IpcChannel::Listen(name, 10000, at_server.OnFrame(), at_server.OnClosed());
  ASSERT_TRUE(server);
  // Sent before the peer exists: kept and delivered first.
  for (size_t i = 0; i < 10; ++i) ASSERT_TRUE(server->Send(down[i]));
  auto client = engine::IpcChannel::Connect(name, 10000, at_client.OnFrame(), at_client.OnClosed());
  ASSERT_TRUE(client);
  for (size_t i = 10; i < down.size(); ++i) ASSERT_TRUE(server->Send(down[i]));
  for (const std::string& frame : up) ASSERT_TRUE(client->Send(frame));

  ASSERT_EQ(WaitForSingleObject(at_client.all_in, 20000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(at_server.all_in, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(at_client.frames, down);
  EXPECT_EQ(at_server.frames, up);
}

TEST(IpcChannelTest, PeerGoingAwayClosesTheOtherEnd) {
  ChannelPair pair;
  ASSERT_TRUE(pair.Open());
  pair.client.reset();
  ASSERT_EQ(WaitForSingleObject(pair.at_server.closed, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(pair.server->Send("after the end"));
}

TEST(IpcChannelTest, ClosingOneEndTellsThePeer) {
  // Both ways: the host ends a renderer's channel, a renderer ends its own.
  for (bool close_server : {true, false}) {
    SCOPED_TRACE(close_server ? "server closes" : "client closes");
    ChannelPair pair;
    ASSERT_TRUE(pair.Open());
    engine::IpcChannel& closing = close_server ? *pair.server : *pair.client;
    Inbox& peer = close_server ? pair.at_client : pair.at_server;
    closing.Close();  // Not destroyed: the object stays, the pipe must go.
    EXPECT_FALSE(closing.Send("after the end"));
    EXPECT_EQ(WaitForSingleObject(peer.closed, 10000), WAIT_OBJECT_0) << "the peer was not told";
  }
}

TEST(IpcChannelTest, NoPeerWithinTheTimeoutCloses) {
  Inbox at_server;
  auto server = engine::IpcChannel::Listen(engine::IpcChannel::NewName(), 200, at_server.OnFrame(),
                                           at_server.OnClosed());
  ASSERT_TRUE(server);
  EXPECT_EQ(WaitForSingleObject(at_server.closed, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(engine::IpcChannel::Connect(L"\\\\.\\pipe\\vellomo-engine.nobody", 100, nullptr, nullptr));
}

TEST(IpcChannelTest, OversizedFrameHeaderClosesTheChannel) {
  Inbox at_server;
  std::wstring name = engine::IpcChannel::NewName();
  auto server = engine::IpcChannel::Listen(name, 10000, at_server.OnFrame(), at_server.OnClosed());
  ASSERT_TRUE(server);
  // A raw client that writes a length beyond the limit.
  HANDLE raw = INVALID_HANDLE_VALUE;
  ppx_test::WaitUntil(
      [&] {
        raw = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return raw != INVALID_HANDLE_VALUE;
      },
      2000);
  ASSERT_NE(raw, INVALID_HANDLE_VALUE);
  const unsigned char header[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(raw, header, 4, &written, nullptr));
  EXPECT_EQ(WaitForSingleObject(at_server.closed, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(at_server.frames.empty());
  CloseHandle(raw);
}

}  // namespace
