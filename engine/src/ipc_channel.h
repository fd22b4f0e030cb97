// One end of the named pipe between the browser process and a renderer.
//
// Frames (a 32-bit length and that many bytes) arrive in the order the
// other end sent them. The reader thread hands each frame to |on_frame| and
// calls |on_closed| once, when the pipe breaks, the peer sends a malformed
// frame or Close is called. Send may be called from any thread; frames sent
// before the peer connected are kept and go out, in order, once it has.
#ifndef ENGINE_SRC_IPC_CHANNEL_H_
#define ENGINE_SRC_IPC_CHANNEL_H_

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

  // False once the channel is closed. Waits while the pipe is full, at most
  // kWriteTimeoutMs; then the channel closes.
  bool Send(const std::string& payload);
  // Ends the reader thread; |on_closed| runs (on the reader thread) unless it
  // ran already. Not from within a handler.
  void Close();
  bool connected() const { return connected_; }

 private:
  static const DWORD kWriteTimeoutMs = 30000;

  IpcChannel(HANDLE pipe, FrameHandler on_frame, ClosedHandler on_closed);
  void Start(bool wait_for_peer, DWORD connect_timeout_ms);
  void ReaderLoop(bool wait_for_peer, DWORD connect_timeout_ms);
  bool WaitForPeer(DWORD timeout_ms);
  bool WriteLocked(const std::string& frame);
  void MarkClosed();

  page::ScopedHandle pipe_;
  page::ScopedHandle stop_event_;
  FrameHandler on_frame_;
  ClosedHandler on_closed_;
  std::thread reader_;

  std::mutex write_lock_;  // guards the fields below and the pipe's writes
  bool connected_ = false;
  bool closed_ = false;
  std::vector<std::string> pending_;  // frames waiting for the peer
  page::ScopedHandle write_event_;
};

}  // namespace engine

#endif  // ENGINE_SRC_IPC_CHANNEL_H_
