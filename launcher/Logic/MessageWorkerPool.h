// A pool of three worker threads that hand queued texts, one at a time each,
// to OnMessage. Producers never wait for the consumer: Post copies the text
// into the queue and posts one packet to an I/O completion port, on which
// the workers sleep while there is nothing to do.
//
// Order is not guaranteed: up to three texts are in delivery at once, so two
// texts taken in queue order may reach OnMessage in the other order.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class MessageWorkerPool {
 public:
  // Starts the workers.
  MessageWorkerPool();
  MessageWorkerPool(const MessageWorkerPool&) = delete;
  MessageWorkerPool& operator=(const MessageWorkerPool&) = delete;
  // Stops the pool (see Stop). A derived class must call Stop from its own
  // destructor first: a worker must never call OnMessage on a half-destroyed
  // object (checked in debug builds).
  virtual ~MessageWorkerPool();

  // Queues text for one worker. False, and the text dropped, once the pool
  // has begun to stop or when the packet cannot be posted. Any thread.
  bool Post(std::string text);

  static const int kWorkerCount = 3;

 protected:
  // Runs on a worker thread, possibly on three at once.
  virtual void OnMessage(const std::string& text) = 0;

  // Stops taking texts, stops delivering queued ones (they are dropped) and
  // ends the workers: each gets a key-0 packet, and the wait is repeated in
  // steps of at most 1000 ms, with one more packet per step, for at most
  // timeout_ms in all. Returns true when every worker ended; false when one
  // is still inside OnMessage after that bound, in which case it is left to
  // end on its own (the pool's shared state outlives it) and the caller
  // must keep alive whatever that call uses. Idempotent.
  bool Stop(DWORD timeout_ms = kStopSteps * 1000);

  static const int kStopSteps = 10;

  // What OnMessage touches besides the object itself: each delivery holds a
  // reference from before it begins until it has returned, so a call that
  // outlives a bounded Stop (and the object) still finds it. Set once, from
  // the derived constructor, before anything is posted.
  void SetDeliveryState(std::shared_ptr<void> state);

 private:
  struct Shared;

  static void Push(Shared* shared, std::string text);
  static bool Pop(Shared* shared, std::string& out);
  static unsigned __stdcall WorkerThreadProc(void* param);
  static void ProcessOne(Shared* shared);

  // Port, stop event, queue and its lock; shared with the workers so that a
  // worker that outlives a bounded stop still finds them.
  std::shared_ptr<Shared> shared_;
  std::vector<HANDLE> threads_;  // Owned handles of the running workers.
  bool stopped_ = false;
  bool workers_ended_ = true;
};
