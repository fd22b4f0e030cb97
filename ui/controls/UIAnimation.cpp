/*
 * Runs frame counters off control timers, with one heap record for each running id. StartAnimation
 * pairs a timer with a record, OnAnimationElapse moves the record on with each tick, and
 * StopAnimation or the last frame of a non-looping run takes both away. The hooks are called in
 * the middle of a tick and may change the records, so a tick trusts no record pointer across a
 * hook call and compares serials instead.
 */
#include "ui/controls/UIAnimation.h"

#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

CUIAnimation::CUIAnimation(CControlUI* owner) : owner_(owner) {}

CUIAnimation::~CUIAnimation() = default;

bool CUIAnimation::StartAnimation(int elapse, int totalFrames, int animationId, bool loop) {
  // Ids must stay unique, because Find and Remove stop at the first match. A repeated start is
  // refused before the timer is touched, so the running animation keeps its pace.
  if (Find(animationId) != nullptr || elapse <= 0 || totalFrames <= 0 || owner_ == nullptr) return false;
  CPaintManagerUI* manager = owner_->GetManager();
  // The timer comes first, so a failed start leaves no record behind that would report itself as
  // running.
  if (manager == nullptr ||
      !manager->StartTimer(owner_, static_cast<UINT>(animationId), static_cast<UINT>(elapse))) {
    return false;
  }
  auto record = std::make_unique<Record>();
  record->id = animationId;
  record->elapse = elapse;
  record->totalFrames = totalFrames;
  record->loop = loop;
  record->serial = ++nextSerial_;
  records_.push_back(std::move(record));
  return true;
}

void CUIAnimation::StopAnimation(int animationId) {
  if (owner_ == nullptr) return;
  CPaintManagerUI* manager = owner_->GetManager();
  // Id 0 means all, so an animation started under the default id 0 can't be stopped alone from
  // here.
  if (animationId != 0) {
    if (Find(animationId) == nullptr) return;
    if (manager != nullptr) manager->StopTimer(owner_, static_cast<UINT>(animationId));
    Remove(animationId);
    return;
  }
  if (manager != nullptr) {
    for (const auto& record : records_) manager->StopTimer(owner_, static_cast<UINT>(record->id));
  }
  records_.clear();
}

bool CUIAnimation::IsAnimationRunning(int animationId) { return Find(animationId) != nullptr; }

int CUIAnimation::GetCurrentFrame(int animationId) {
  const Record* record = Find(animationId);
  return record != nullptr ? record->currentFrame : -1;
}

bool CUIAnimation::SetCurrentFrame(int frame, int animationId) {
  Record* record = Find(animationId);
  if (record == nullptr || frame < 0 || frame > record->totalFrames) return false;
  record->currentFrame = frame;
  return true;
}

void CUIAnimation::OnAnimationStep(int, int, int) {}
void CUIAnimation::OnAnimationStart(int, bool) {}
void CUIAnimation::OnAnimationStop(int) {}

void CUIAnimation::OnAnimationElapse(int animationId) {
  if (owner_ == nullptr) return;
  Record* record = Find(animationId);
  if (record == nullptr) return;
  // Every hook may end this animation or replace it: the record is looked up
  // again after each one, and a replacement is left to its own ticks.
  const unsigned serial = record->serial;
  // The frame is copied before the hooks run. A SetCurrentFrame inside a hook therefore doesn't
  // change which frame this tick reports or whether it ends the round.
  const int current = record->currentFrame;
  if (current == 0) {
    const bool first = record->firstLoop;
    record->firstLoop = false;
    OnAnimationStart(animationId, first);
    if ((record = FindSame(animationId, serial)) == nullptr) return;
  }
  OnAnimationStep(record->totalFrames, current, animationId);
  if ((record = FindSame(animationId, serial)) == nullptr) return;
  if (current >= record->totalFrames) {
    OnAnimationStop(animationId);
    if ((record = FindSame(animationId, serial)) == nullptr) return;
    if (record->loop) {
      record->currentFrame = 0;
    } else {
      CPaintManagerUI* manager = owner_->GetManager();
      if (manager != nullptr) manager->StopTimer(owner_, static_cast<UINT>(animationId));
      // Removed directly, since StopAnimation with id 0 would end the other animations too.
      Remove(animationId);
      return;
    }
  }
  // Counts on from whatever the hooks left: if the step hook sets frame 5, the next tick reports
  // 6.
  ++record->currentFrame;
}

CUIAnimation::Record* CUIAnimation::Find(int animationId) const {
  for (const auto& record : records_) {
    if (record->id == animationId) return record.get();
  }
  return nullptr;
}

// If a hook stops id 3 and starts it again, Find returns the new record, but its serial differs
// and the caller gets null.
CUIAnimation::Record* CUIAnimation::FindSame(int animationId, unsigned serial) const {
  Record* record = Find(animationId);
  return record != nullptr && record->serial == serial ? record : nullptr;
}

void CUIAnimation::Remove(int animationId) {
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if ((*it)->id == animationId) {
      records_.erase(it);
      return;
    }
  }
}

}  // namespace Dovra
