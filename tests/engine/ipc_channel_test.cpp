/*
 * Tests the engine's message channel over real named pipes. Two channels are joined by name, or a
 * raw pipe client takes one side to send a bad header or leave data unread. The channel's
 * callbacks store frames in an Inbox and set its events, and the test thread waits on those events
 * before it looks at the result. Tests that join two ends listen first and connect second.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/src/ipc_channel.h"
#include "tests/support/process_test_support.h"

namespace {

// Collects what one end receives.
struct Inbox {
  // Guards the appends in OnFrame. The tests read frames without it, after waiting for all_in or
  // closed.
  std::mutex lock;
  std::vector<std::string> frames;
  // Set this before frames can arrive: only the append that makes the count equal signals all_in.
  // Left at 0 it does not signal, as the count is at least 1 after an append.
  size_t expected = 0;
  // Manual reset, so a wait that begins after the signal, or a second wait, still succeeds.
  HANDLE all_in = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Inbox() {
    CloseHandle(all_in);
    CloseHandle(closed);
  }
  engine::IpcChannel::FrameHandler OnFrame() {
    // The handler keeps a bare pointer to this Inbox, which therefore has to outlive the channel.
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
  // Declared before the channels and so destroyed after them; the callbacks need the lock and the
  // events until the channels are gone.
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

// Gives count + 2 frames: Numbered("down", 500) returns down0 to down499, then the two of special
// size, 502 in all.
std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> frames;
  for (int i = 0; i < count; ++i) frames.push_back(prefix + std::to_string(i));
  // One frame larger than the pipe's buffer, and an empty one.
  frames.push_back(std::string(200 * 1024, 'x'));
  // Being last, the empty frame has to be delivered too before the expected count is reached.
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
  // Destroys the client without calling Close first; that alone has to reach the server.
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
  // Listen succeeds with no peer and reports the timeout through the closed handler, whereas
  // Connect answers with null.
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
  // Read as a little-endian length this is 4294967295. No body follows, so the channel has to
  // decide on the header alone.
  const unsigned char header[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(raw, header, 4, &written, nullptr));
  EXPECT_EQ(WaitForSingleObject(at_server.closed, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(at_server.frames.empty());
  CloseHandle(raw);
}

// A raw client of a listening channel that reads only when told to.
class IdlePeer {
 public:
  explicit IdlePeer(const std::wstring& name) {
    ppx_test::WaitUntil(
        [&] {
          // Overlapped, so that Read can give up at its timeout; a plain read would block while
          // the other end sends nothing.
          pipe_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
          return pipe_ != INVALID_HANDLE_VALUE;
        },
        10000);
  }
  ~IdlePeer() {
    if (ok()) CloseHandle(pipe_);
    CloseHandle(event_);
  }
  bool ok() const { return pipe_ != INVALID_HANDLE_VALUE; }

  // Reads until the pipe breaks (true) or |timeout_ms| passes (false).
  bool ReadToEnd(std::string* bytes, DWORD timeout_ms) { return Read(bytes, SIZE_MAX, timeout_ms); }
  // Reads until |bytes| holds |want| bytes or the pipe breaks (true), or
  // |timeout_ms| passes (false).
  bool Read(std::string* bytes, size_t want, DWORD timeout_ms) {
    // One deadline for the whole call, not for each chunk. Bytes from earlier calls count towards
    // want, and the result may exceed it because each read asks for a full chunk.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    std::vector<char> chunk(64 * 1024);
    while (bytes->size() < want) {
      OVERLAPPED overlapped = {};
      overlapped.hEvent = event_;
      ResetEvent(event_);
      DWORD got = 0;
      if (!ReadFile(pipe_, chunk.data(), static_cast<DWORD>(chunk.size()), &got, &overlapped)) {
        // An error other than pending is taken as the broken pipe, which counts as success here.
        if (GetLastError() != ERROR_IO_PENDING) return true;
        const ULONGLONG now = GetTickCount64();
        if (WaitForSingleObject(event_, now < deadline ? static_cast<DWORD>(deadline - now) : 0) !=
            WAIT_OBJECT_0) {
          CancelIo(pipe_);
          // CancelIo only requests the end of the read. Until it has finished, the system may
          // still write to chunk and overlapped, so wait before they go out of scope.
          GetOverlappedResult(pipe_, &overlapped, &got, TRUE);
          return false;
        }
        if (!GetOverlappedResult(pipe_, &overlapped, &got, FALSE)) return true;
      }
      bytes->append(chunk.data(), got);
    }
    return true;
  }

 private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// The frames in |bytes|, as the channel puts them on the pipe.
std::vector<std::string> Unframe(const std::string& bytes) {
  std::vector<std::string> frames;
  size_t pos = 0;
  // pos moves only past frames that fit, so it stays within the size and the subtraction cannot
  // wrap.
  while (bytes.size() - pos >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
    // Little-endian: 04 00 00 00 gives 4, so "last" takes 8 bytes on the pipe. The top byte is
    // widened first because shifting it as an int could reach the sign bit.
    const size_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<size_t>(p[3]) << 24);
    if (bytes.size() - pos - 4 < n) break;
    frames.push_back(bytes.substr(pos + 4, n));
    pos += 4 + n;
  }
  return frames;
}

TEST(IpcChannelTest, SendsNeverWaitForAPeerThatReadsNothingAndLoseNothing) {
  Inbox at_server;
  const std::wstring name = engine::IpcChannel::NewName();
  auto server = engine::IpcChannel::Listen(name, 10000, at_server.OnFrame(), at_server.OnClosed());
  ASSERT_TRUE(server);
  IdlePeer peer(name);
  ASSERT_TRUE(peer.ok());
  // Far more than the pipe holds, while the peer reads none of it.
  std::vector<std::string> sent;
  for (char c : {'a', 'b', 'c'}) sent.push_back(std::string(4 << 20, c));
  sent.push_back("last");
  // The same thread reads later, so a Send that waited for the peer would hang here.
  for (const std::string& frame : sent) ASSERT_TRUE(server->Send(frame));

  // Once the peer reads, everything arrives, in order.
  size_t total = 0;
  // Three frames of 4194304 bytes, "last" with 4 and four headers of 4 make 12582932.
  for (const std::string& frame : sent) total += 4 + frame.size();
  std::string bytes;
  EXPECT_TRUE(peer.Read(&bytes, total, 30000));
  // Only after everything was read, since Close does not wait for the peer to take what is left.
  server->Close();
  EXPECT_TRUE(peer.ReadToEnd(&bytes, 20000)) << "the peer was told of the end";
  EXPECT_TRUE(Unframe(bytes) == sent) << bytes.size() << " bytes read";
}

TEST(IpcChannelTest, CloseEndsAWriteThePeerNeverTakes) {
  Inbox at_server;
  const std::wstring name = engine::IpcChannel::NewName();
  auto server = engine::IpcChannel::Listen(name, 10000, at_server.OnFrame(), at_server.OnClosed());
  ASSERT_TRUE(server);
  IdlePeer peer(name);
  ASSERT_TRUE(peer.ok());
  ASSERT_TRUE(server->Send(std::string(4 << 20, 'x')));
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Runs on its own thread so that the wait below can time out and report a Close that hangs.
  std::thread closer([&] {
    server->Close();
    SetEvent(closed);
  });
  // Well below the half minute a stuck write once held its channel.
  EXPECT_EQ(WaitForSingleObject(closed, 20000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "Close waited on the peer";
  // The thread uses closed and server by reference, so it has to end before either goes away.
  closer.join();
  CloseHandle(closed);
  // A wait of 0 only looks: the closed handler must have run before Close returned.
  EXPECT_EQ(WaitForSingleObject(at_server.closed, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_FALSE(server->Send("after the end"));
  std::string bytes;
  EXPECT_TRUE(peer.ReadToEnd(&bytes, 20000)) << "the peer was told of the end";
}

TEST(IpcChannelTest, ABacklogPastItsBoundClosesTheChannel) {
  Inbox at_server;
  const std::wstring name = engine::IpcChannel::NewName();
  auto server = engine::IpcChannel::Listen(name, 10000, at_server.OnFrame(), at_server.OnClosed());
  ASSERT_TRUE(server);
  IdlePeer peer(name);
  ASSERT_TRUE(peer.ok());
  const std::string frame(4 << 20, 'x');
  // Stops at about twice the bound, so the loop ends even if Send refuses nothing.
  size_t accepted = 0;
  while (accepted < 2 * engine::IpcChannel::kMaxQueuedBytes / frame.size() && server->Send(frame)) ++accepted;
  EXPECT_GE(accepted, engine::IpcChannel::kMaxQueuedBytes / frame.size()) << "refused below the bound";
  EXPECT_LE(accepted, engine::IpcChannel::kMaxQueuedBytes / frame.size() + 3) << "never refused";
  // Nobody called Close; the refused frame itself has to end the channel.
  EXPECT_EQ(WaitForSingleObject(at_server.closed, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_FALSE(server->Send("after the end"));
}

}  // namespace
