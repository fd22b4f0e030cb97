/*
 * Carries length-prefixed messages over a named pipe between two processes, with one reader and
 * one writer thread per channel. Listen creates the pipe and Connect opens it; both then call
 * Start. Send only queues a frame under queue_lock_, WriterLoop writes it out, and ReaderLoop cuts
 * the incoming bytes back into payloads and hands them to on_frame_ on the reader thread. A failed
 * read or write sets stop_event_, which stays set and ends both loops. The reader calls on_closed_
 * as its last step.
 */
#include "engine/src/ipc_channel.h"

#include <bcrypt.h>

#include <cstring>
#include <utility>

#include "include/base/cef_logging.h"

namespace engine {
namespace {

const DWORD kPipeBuffer = 64 * 1024;

// Puts the payload's size in front as four bytes, lowest first, the layout ReaderLoop expects: 300
// bytes give 2C 01 00 00 and a frame of 304. An empty payload still makes a frame of 4 bytes, so
// WriterLoop can take an empty string to mean that nothing was queued.
std::string Framed(const std::string& payload) {
  std::string frame;
  frame.reserve(payload.size() + 4);
  uint32_t n = static_cast<uint32_t>(payload.size());
  char b[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
               static_cast<char>(n >> 24)};
  frame.append(b, 4);
  frame.append(payload);
  return frame;
}

}  // namespace

std::wstring IpcChannel::NewName() {
  // A random part, so that no other local program can guess the name and
  // take the pipe before the renderer does.
  static std::atomic<unsigned> counter{0};
  unsigned long long random = 0;
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&random), sizeof(random),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    random = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentThreadId()) << 32);
  }
  wchar_t name[128];
  // The process id and the counter, which starts at 1, keep names apart even if the random part
  // repeats.
  swprintf(name, 128, L"\\\\.\\pipe\\vellomo-engine.%lu.%u.%016llx",
           static_cast<unsigned long>(GetCurrentProcessId()), ++counter, random);
  return name;
}

// Takes ownership of the pipe. The stop and connected events are manual-reset, so they stay
// signalled for whichever thread looks later; queued_event_ is auto-reset and releases the writer
// once per signal.
IpcChannel::IpcChannel(HANDLE pipe, FrameHandler on_frame, ClosedHandler on_closed)
    : pipe_(pipe),
      stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      connected_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      queued_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      on_frame_(std::move(on_frame)),
      on_closed_(std::move(on_closed)) {}

IpcChannel::~IpcChannel() { Close(); }

std::unique_ptr<IpcChannel> IpcChannel::Listen(const std::wstring& name, DWORD connect_timeout_ms,
                                               FrameHandler on_frame, ClosedHandler on_closed) {
  // Overlapped mode lets a read and a write be under way at once and be waited for together with
  // stop_event_. The first-instance flag makes creation fail when the name is already taken.
  HANDLE pipe = CreateNamedPipeW(name.c_str(),
                                 PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 1, kPipeBuffer, kPipeBuffer, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    LOG(ERROR) << "CreateNamedPipeW failed: " << GetLastError();
    return nullptr;
  }
  std::unique_ptr<IpcChannel> channel(new IpcChannel(pipe, std::move(on_frame), std::move(on_closed)));
  // Returns without waiting for the peer; the reader thread does that, and a timeout there is
  // reported through on_closed_.
  channel->Start(true, connect_timeout_ms);
  return channel;
}

std::unique_ptr<IpcChannel> IpcChannel::Connect(const std::wstring& name, DWORD timeout_ms,
                                                FrameHandler on_frame, ClosedHandler on_closed) {
  ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      std::unique_ptr<IpcChannel> channel(new IpcChannel(pipe, std::move(on_frame), std::move(on_closed)));
      // Needs no lock, as no thread runs yet. The event lets WriterLoop pass its first wait.
      channel->connected_ = true;
      SetEvent(channel->connected_event_.get());
      channel->Start(false, 0);
      return channel;
    }
    DWORD error = GetLastError();
    // A busy or not yet existing pipe is tried again about every 20 ms until the deadline; other
    // errors end it at once. The test follows the attempt, so a timeout of 0 still tries once.
    if ((error != ERROR_PIPE_BUSY && error != ERROR_FILE_NOT_FOUND) || GetTickCount64() >= deadline) {
      LOG(ERROR) << "Cannot connect to the engine channel, error " << error;
      return nullptr;
    }
    Sleep(20);
  }
}

void IpcChannel::Start(bool wait_for_peer, DWORD connect_timeout_ms) {
  writer_ = std::thread([this] { WriterLoop(); });
  reader_ = std::thread(
      [this, wait_for_peer, connect_timeout_ms] { ReaderLoop(wait_for_peer, connect_timeout_ms); });
}

bool IpcChannel::connected() const {
  std::lock_guard<std::mutex> hold(queue_lock_);
  return connected_;
}

// True means queued, not delivered: before the peer connects, frames simply wait in the queue. May
// be called from any thread, including inside a frame handler.
bool IpcChannel::Send(const std::string& payload) {
  if (payload.size() > kMaxFrame) {
    LOG(ERROR) << "Engine channel: a message of " << payload.size() << " bytes is too large";
    return false;
  }
  std::string frame = Framed(payload);
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    if (closed_) return false;
    // Tested before the frame is added, so the queue may pass the limit by one frame: at exactly
    // kMaxQueuedBytes another is still taken, and the next Send closes the channel.
    if (queued_bytes_ <= kMaxQueuedBytes) {
      queued_bytes_ += frame.size();
      queue_.push_back(std::move(frame));
      SetEvent(queued_event_.get());
      return true;
    }
  }
  LOG(ERROR) << "Engine channel: the peer has read nothing of the last " << kMaxQueuedBytes
             << " bytes; closing";
  // Done after the lock is released, because MarkClosed takes queue_lock_ itself.
  SetEvent(stop_event_.get());
  MarkClosed();
  return false;
}

void IpcChannel::WriterLoop() {
  page::ScopedHandle write_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE until_connected[2] = {stop_event_.get(), connected_event_.get()};
  // If both events are set, the lower index is reported, so a stop wins over a connection.
  if (!write_event || WaitForMultipleObjects(2, until_connected, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
    return;
  HANDLE until_queued[2] = {stop_event_.get(), queued_event_.get()};
  for (;;) {
    std::string frame;
    {
      std::lock_guard<std::mutex> hold(queue_lock_);
      if (closed_) return;
      if (!queue_.empty()) {
        frame = std::move(queue_.front());
        queue_.pop_front();
        // Counts the four length bytes too, as Send did.
        queued_bytes_ -= frame.size();
      }
    }
    if (frame.empty()) {
      // Sleeps only after finding the queue empty. Three Sends in a row may leave one signal,
      // which is enough, since the loop then takes frames until none is left.
      if (WaitForMultipleObjects(2, until_queued, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      continue;
    }
    if (!WriteFrame(frame, write_event.get())) {
      // The reader ends too and reports the end.
      SetEvent(stop_event_.get());
      MarkClosed();
      return;
    }
  }
}

bool IpcChannel::WriteFrame(const std::string& frame, HANDLE write_event) {
  size_t done = 0;
  while (done < frame.size()) {
    OVERLAPPED overlapped = {};
    overlapped.hEvent = write_event;
    ResetEvent(write_event);
    // WriteFile takes a 32-bit size, so one call writes at most 1 GiB and the loop goes on from
    // done.
    DWORD chunk = static_cast<DWORD>(frame.size() - done > (1u << 30) ? (1u << 30) : frame.size() - done);
    DWORD written = 0;
    if (!WriteFile(pipe_.get(), frame.data() + done, chunk, &written, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;
      HANDLE waits[2] = {write_event, stop_event_.get()};
      // The time limit holds for each write call, not for the frame as a whole.
      DWORD which = WaitForMultipleObjects(2, waits, FALSE, kWriteStallMs);
      if (which != WAIT_OBJECT_0) {
        if (which == WAIT_TIMEOUT) LOG(ERROR) << "Engine channel: the peer reads nothing; closing";
        // Only this thread's own write is cancelled; the read goes on.
        CancelIo(pipe_.get());
        // Waits for the cancelled write to finish: until then the system may still use overlapped
        // and the frame's bytes, which go away when the caller returns.
        GetOverlappedResult(pipe_.get(), &overlapped, &written, TRUE);
        return false;
      }
      if (!GetOverlappedResult(pipe_.get(), &overlapped, &written, FALSE)) return false;
    }
    done += written;
  }
  return true;
}

// Waits on the reader thread for the peer to open the pipe. False on a timeout, a stop or an
// error, and also when the channel was closed just as the peer arrived.
bool IpcChannel::WaitForPeer(DWORD timeout_ms) {
  page::ScopedHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED overlapped = {};
  overlapped.hEvent = connected.get();
  bool ok = false;
  if (ConnectNamedPipe(pipe_.get(), &overlapped)) {
    ok = true;
  } else {
    DWORD error = GetLastError();
    // The peer came between CreateNamedPipeW and this call; that is reported as an error but is a
    // connection.
    if (error == ERROR_PIPE_CONNECTED) {
      ok = true;
    } else if (error == ERROR_IO_PENDING) {
      HANDLE waits[2] = {overlapped.hEvent, stop_event_.get()};
      DWORD which = WaitForMultipleObjects(2, waits, FALSE, timeout_ms);
      DWORD ignored = 0;
      if (which == WAIT_OBJECT_0) {
        ok = GetOverlappedResult(pipe_.get(), &overlapped, &ignored, FALSE) != FALSE;
      } else {
        if (which == WAIT_TIMEOUT)
          LOG(ERROR) << "Engine channel: no peer connected in " << timeout_ms << " ms";
        CancelIo(pipe_.get());
        // The cancelled connect must be over before overlapped and its event go out of scope.
        GetOverlappedResult(pipe_.get(), &overlapped, &ignored, TRUE);
      }
    } else {
      LOG(ERROR) << "ConnectNamedPipe failed: " << error;
    }
  }
  connected.reset();
  if (!ok) return false;

  std::lock_guard<std::mutex> hold(queue_lock_);
  connected_ = true;
  SetEvent(connected_event_.get());
  return !closed_;
}

void IpcChannel::ReaderLoop(bool wait_for_peer, DWORD connect_timeout_ms) {
  if (!wait_for_peer || WaitForPeer(connect_timeout_ms)) {
    page::ScopedHandle read_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::string buffer;
    std::vector<char> chunk(kPipeBuffer);
    bool running = true;
    while (running) {
      OVERLAPPED overlapped = {};
      overlapped.hEvent = read_event.get();
      ResetEvent(read_event.get());
      DWORD got = 0;
      if (!ReadFile(pipe_.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, &overlapped)) {
        DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) break;
        if (error == ERROR_IO_PENDING) {
          HANDLE waits[2] = {read_event.get(), stop_event_.get()};
          // No time limit here: a peer that stays silent is normal.
          DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
          if (which != WAIT_OBJECT_0) {
            CancelIo(pipe_.get());
            GetOverlappedResult(pipe_.get(), &overlapped, &got, TRUE);
            break;
          }
          if (!GetOverlappedResult(pipe_.get(), &overlapped, &got, FALSE) &&
              GetLastError() != ERROR_MORE_DATA)
            break;
        }
      }
      buffer.append(chunk.data(), got);
      // Hand over every whole frame.
      size_t pos = 0;
      // Reads do not follow frame borders. Payloads of 5 and 10 bytes travel as 9 + 14 = 23 bytes;
      // if 12 arrive first, the first payload is handed over, pos becomes 9, and the 3 bytes left
      // stay in buffer until the next read completes them.
      while (buffer.size() - pos >= 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(buffer.data() + pos);
        uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        // Checked before waiting for the body, so a wrong length cannot make buffer grow without
        // bound.
        if (n > kMaxFrame) {
          LOG(ERROR) << "Engine channel: a frame of " << n << " bytes; closing";
          running = false;
          break;
        }
        if (buffer.size() - pos - 4 < n) break;
        // Called without a lock, so the handler may call Send. Nothing more is read until it
        // returns.
        on_frame_(buffer.substr(pos + 4, n));
        pos += 4 + n;
      }
      buffer.erase(0, pos);
    }
  }
  SetEvent(stop_event_.get());  // the writer ends with the reader
  MarkClosed();
  // Runs after MarkClosed, so a Send from this handler returns false. It also runs when no peer
  // ever connected.
  if (on_closed_) on_closed_();
}

// Drops frames not yet written and makes later Sends return false. Calling it again does no harm,
// as both threads and Close do.
void IpcChannel::MarkClosed() {
  std::lock_guard<std::mutex> hold(queue_lock_);
  closed_ = true;
  queue_.clear();
  queued_bytes_ = 0;
}

// Does not flush: frames still queued are lost. Can be called repeatedly, since the joinable tests
// skip threads that are already joined.
void IpcChannel::Close() {
  SetEvent(stop_event_.get());
  // The writer never runs a handler: it can always be waited for. Its write
  // in progress ends with the stop event.
  if (writer_.joinable()) writer_.join();
  // From the reader's own thread (a handler) the reader still uses the pipe:
  // it closes when the channel is destroyed.
  if (reader_.joinable() && reader_.get_id() == std::this_thread::get_id()) return;
  if (reader_.joinable()) reader_.join();
  // The peer learns of the end only when our handle goes: a renderer whose
  // host closed the channel would otherwise wait to be terminated.
  MarkClosed();
  // Last, because both threads use the handle until they are joined.
  pipe_.reset();
}

}  // namespace engine
