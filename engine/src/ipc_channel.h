// One end of the named pipe between the browser process and a renderer.
//
// Frames (a 32-bit length and that many bytes) arrive in the order the
// other end sent them. The reader thread hands each frame to |on_frame| and
// calls |on_closed| once, when the pipe breaks, the peer sends a malformed
// frame or Close is called. Send may be called from any thread and never
// waits on the pipe: frames are queued and a writer thread of the channel's
// own puts them out in order, once the peer has connected. A peer that
// reads nothing therefore holds up only its own channel, and Close ends it
// at once whatever the writer is doing.
#ifndef ENGINE_SRC_IPC_CHANNEL_H_
#define ENGINE_SRC_IPC_CHANNEL_H_

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/page/scoped_win.h"

namespace engine {

class IpcChannel {
 public:
  typedef std::function<void(std::string frame)> FrameHandler;
  typedef std::function<void()> ClosedHandler;

  // Frames above this size end the channel.
  static const uint32_t kMaxFrame = 256u * 1024 * 1024;

  // A new unique pipe name for this process.
  static std::wstring NewName();

  // Creates the pipe and waits (on the reader thread, at most
  // |connect_timeout_ms|) for the peer. Null when the pipe cannot be created.
  static std::unique_ptr<IpcChannel> Listen(const std::wstring& name, DWORD connect_timeout_ms,
                                            FrameHandler on_frame, ClosedHandler on_closed);
  // Connects to a listening pipe, trying for at most |timeout_ms|.
  static std::unique_ptr<IpcChannel> Connect(const std::wstring& name, DWORD timeout_ms,
                                             FrameHandler on_frame, ClosedHandler on_closed);

  ~IpcChannel();

  // Queues |payload|; false once the channel is closed, for a payload above
  // kMaxFrame, and when more than kMaxQueuedBytes already wait for a peer
  // that reads nothing (the channel then closes). Never waits on the pipe.
  bool Send(const std::string& payload);
  // Ends the reader and the writer; |on_closed| runs (on the reader thread)
  // unless it ran already. Frames still queued are dropped. Not from within
  // a handler.
  void Close();
  bool connected() const;

  // What may wait in the queue before a new frame is refused.
  static const size_t kMaxQueuedBytes = 64u * 1024 * 1024;

 private:
  // A write that makes no progress for this long closes the channel: a
  // backstop only, the owner of a silent peer normally ends it first.
  static const DWORD kWriteStallMs = 120000;

  IpcChannel(HANDLE pipe, FrameHandler on_frame, ClosedHandler on_closed);
  void Start(bool wait_for_peer, DWORD connect_timeout_ms);
  void ReaderLoop(bool wait_for_peer, DWORD connect_timeout_ms);
  bool WaitForPeer(DWORD timeout_ms);
  void WriterLoop();
  // Writes one frame; false when the pipe broke, the write stalled or the
  // channel is stopping.
  bool WriteFrame(const std::string& frame, HANDLE write_event);
  void MarkClosed();

  page::ScopedHandle pipe_;
  page::ScopedHandle stop_event_;       // set once: everything ends
  page::ScopedHandle connected_event_;  // set once the peer is there
  page::ScopedHandle queued_event_;     // auto-reset: the queue grew
  FrameHandler on_frame_;
  ClosedHandler on_closed_;
  std::thread reader_;
  std::thread writer_;

  mutable std::mutex queue_lock_;  // guards the fields below, never held over I/O
  bool connected_ = false;
  bool closed_ = false;
  std::deque<std::string> queue_;  // framed, oldest first
  size_t queued_bytes_ = 0;
};

}  // namespace engine

#endif  // ENGINE_SRC_IPC_CHANNEL_H_
