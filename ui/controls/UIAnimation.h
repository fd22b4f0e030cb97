// Frame animations for controls. A control that wants to animate takes
// CUIAnimation as a second base (with itself as the owner) and hands every
// timer event to OnAnimationElapse. Each animation is named by an id that
// is also the id of a control timer of the owner's paint manager: every
// tick advances the animation by one frame and calls the step hook, with
// the start hook before frame 0 and the stop hook after the last frame.
//
// A non-looping animation of n frames reports frames 0 to n (n + 1 ticks)
// and then ends by itself. A looping one goes back to frame 0 after its last
// frame and is advanced at once, so later rounds begin at frame 1 without a
// start hook.
//
// UI thread only.
#pragma once

#include <memory>
#include <vector>

namespace Dovra {

class CControlUI;

class IUIAnimation {
 public:
  virtual ~IUIAnimation() = default;

  // False when the id already runs (the running one is left alone), when
  // elapse (milliseconds) or totalFrames is not above 0, without an owner
  // or when the manager cannot start the timer.
  virtual bool StartAnimation(int elapse, int totalFrames, int animationId = 0, bool loop = false) = 0;
  // Stops the animation's timer and forgets it; 0 stops every animation.
  virtual void StopAnimation(int animationId = 0) = 0;
  virtual bool IsAnimationRunning(int animationId) = 0;
  // -1 when the id does not run.
  virtual int GetCurrentFrame(int animationId = 0) = 0;
  // Only for a running id and 0 <= frame <= its total.
  virtual bool SetCurrentFrame(int frame, int animationId = 0) = 0;

  // Hooks. A hook may start or stop animations, this one included.
  virtual void OnAnimationStep(int totalFrames, int currentFrame, int animationId) = 0;
  virtual void OnAnimationStart(int animationId, bool firstLoop) = 0;
  virtual void OnAnimationStop(int animationId) = 0;
  // The owner's timer event for that id.
  virtual void OnAnimationElapse(int animationId) = 0;
};

class CUIAnimation : public IUIAnimation {
 public:
  // owner: the control whose manager runs the timers (borrowed).
  explicit CUIAnimation(CControlUI* owner);
  // Frees the records only: the owner's destruction removes its timers.
  ~CUIAnimation() override;
  CUIAnimation(const CUIAnimation&) = delete;
  CUIAnimation& operator=(const CUIAnimation&) = delete;

  bool StartAnimation(int elapse, int totalFrames, int animationId = 0, bool loop = false) override;
  void StopAnimation(int animationId = 0) override;
  bool IsAnimationRunning(int animationId) override;
  int GetCurrentFrame(int animationId = 0) override;
  bool SetCurrentFrame(int frame, int animationId = 0) override;

  // The hooks do nothing here.
  void OnAnimationStep(int totalFrames, int currentFrame, int animationId) override;
  void OnAnimationStart(int animationId, bool firstLoop) override;
  void OnAnimationStop(int animationId) override;
  void OnAnimationElapse(int animationId) override;

 private:
  struct Record {
    int id = 0;
    int elapse = 0;
    int totalFrames = 0;
    int currentFrame = 0;
    bool loop = false;
    bool firstLoop = true;
    // Tells a record apart from a later one of the same id (a hook may stop
    // an animation and start it again).
    unsigned serial = 0;
  };

  Record* Find(int animationId) const;
  // The record of that id only if it is still the one with that serial.
  Record* FindSame(int animationId, unsigned serial) const;
  void Remove(int animationId);

  CControlUI* owner_;
  std::vector<std::unique_ptr<Record>> records_;  // In start order.
  unsigned nextSerial_ = 0;
};

}  // namespace Dovra
