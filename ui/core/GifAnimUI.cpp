/*
 * Shows a picture and, when it has several frames, plays them with a timer. LoadGif runs at
 * initialization or at the first paint that needs it, and fills the image, frame count and delays
 * that ReleaseGif clears again. Play starts the timer for the current frame; HandleEvent then
 * advances the frame and restarts the timer with the next delay. PaintContent draws whichever
 * frame is current.
 */
#include "ui/core/GifAnimUI.h"

#include <gdiplus.h>

#include <cstdlib>
#include <vector>

#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

// Used when a frame's delay is 0 or missing.
constexpr UINT kDefaultElapseMs = 100;

bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }

}  // namespace

CGifAnimUI::CGifAnimUI() = default;

CGifAnimUI::~CGifAnimUI() {
  // The timer is stopped directly, because Stop would also ask for a repaint of a control that is
  // going away.
  if (manager_ != nullptr) manager_->StopTimer(this, kFrameTimerId);
  ReleaseGif();
}

StringW CGifAnimUI::GetClassName() const { return L"GifAnim"; }

void* CGifAnimUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"GifAnim")) return static_cast<CGifAnimUI*>(this);
  return CControlUI::GetInterfaceByName(name);
}

void CGifAnimUI::SetVisible(bool visible) {
  // Hiding may take the focus, and "killfocus" handlers may delete this.
  ControlLifeGuard alive(this);
  CControlUI::SetVisible(visible);
  if (!alive.IsAlive()) return;
  // Showing calls Play whatever autoPlay_ says; Play does nothing while no image is loaded.
  if (visible) {
    Play();
  } else {
    Stop();
  }
}

void CGifAnimUI::OnInitialize() {
  if (image_ == nullptr) LoadGif();
}

void CGifAnimUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"image")) {
    SetImage(value.GetData());
  } else if (Is(name, L"autoplay")) {
    SetAutoPlay(ParseBoolValue(value));
  } else if (Is(name, L"autosize")) {
    SetAutoSize(ParseBoolValue(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CGifAnimUI::SetImage(const wchar_t* name) {
  // Setting the same name again keeps the loaded image and its playback undisturbed.
  if (name == nullptr || imageName_ == StringW(name)) return;
  imageName_ = name;
  // Playback ends before the frames are freed. The new image is not read here but by the next
  // paint that finds image_ null.
  Stop();
  ReleaseGif();
  Invalidate();
}

bool CGifAnimUI::LoadGif() {
  if (imageName_.IsEmpty()) return false;
  Gdiplus::Image* image = CDrawEngine::LoadGdiplusImage(imageName_);
  if (image == nullptr) return false;
  // A GIF has one frame dimension, time; an image without any has no frames
  // to show.
  const UINT dimensions = image->GetFrameDimensionsCount();
  UINT frames = 0;
  if (dimensions > 0) {
    std::vector<GUID> ids(dimensions);
    if (image->GetFrameDimensionsList(ids.data(), dimensions) == Gdiplus::Ok) {
      // Frames are counted in the first dimension listed.
      frames = image->GetFrameCount(&ids[0]);
    }
  }
  if (frames == 0) {
    delete image;
    return false;
  }
  image_ = image;
  frameCount_ = frames;
  currentFrame_ = 0;
  if (frameCount_ > 1) {
    // The size covers the PropertyItem header and the delay values behind it, which value points
    // to, so one malloc block holds both and one free releases them. If this fails, delays_ stays
    // null and the frames use the default delay.
    const UINT size = image_->GetPropertyItemSize(PropertyTagFrameDelay);
    if (size >= sizeof(Gdiplus::PropertyItem)) {
      delays_ = static_cast<Gdiplus::PropertyItem*>(std::malloc(size));
      if (delays_ != nullptr &&
          image_->GetPropertyItem(PropertyTagFrameDelay, size, delays_) != Gdiplus::Ok) {
        std::free(delays_);
        delays_ = nullptr;
      }
    }
  }
  if (autoSize_) {
    SetFixedWidth(static_cast<int>(image_->GetWidth()));
    SetFixedHeight(static_cast<int>(image_->GetHeight()));
  }
  // Play comes last because it checks image_ and frameCount_ and reads the first delay.
  if (autoPlay_) Play();
  return true;
}

void CGifAnimUI::ReleaseGif() {
  delete image_;
  image_ = nullptr;
  std::free(delays_);
  delays_ = nullptr;
  frameCount_ = 0;
  currentFrame_ = 0;
}

UINT CGifAnimUI::GetFrameDelay(UINT frame) const {
  // A damaged image may list fewer delays than frames.
  if (delays_ == nullptr || delays_->value == nullptr || frame >= delays_->length / sizeof(UINT32)) return 0;
  return static_cast<const UINT32*>(delays_->value)[frame];
}

UINT CGifAnimUI::FrameElapse(UINT frame) const {
  const UINT delay = GetFrameDelay(frame);
  // GDI+ gives delays in hundredths of a second and the timer takes milliseconds: 7 becomes 70,
  // while 0 becomes 100.
  return delay == 0 ? kDefaultElapseMs : delay * 10;
}

void CGifAnimUI::Play() {
  // A single frame needs no timer, and a second call while playing must not restart the current
  // delay.
  if (playing_ || image_ == nullptr || frameCount_ < 2 || manager_ == nullptr) return;
  manager_->StartTimer(this, kFrameTimerId, FrameElapse(currentFrame_));
  playing_ = true;
}

void CGifAnimUI::Stop() {
  if (!playing_) return;
  if (manager_ != nullptr) manager_->StopTimer(this, kFrameTimerId);
  // Back to the first frame, so a stopped image rests there and the next Play begins from the
  // start.
  currentFrame_ = 0;
  Invalidate();
  playing_ = false;
}

void CGifAnimUI::HandleEvent(ControlEvent& event) {
  if (event.type != kEventTimer || event.wParam != kFrameTimerId || manager_ == nullptr) return;
  // Frames may have different delays, so the timer is set anew for each one instead of running at
  // a fixed rate.
  manager_->StopTimer(this, kFrameTimerId);
  if (frameCount_ == 0) return;
  Invalidate();
  // The remainder wraps the last frame to the first: with three frames, 2 is followed by 0.
  currentFrame_ = (currentFrame_ + 1) % frameCount_;
  manager_->StartTimer(this, kFrameTimerId, FrameElapse(currentFrame_));
}

bool CGifAnimUI::PaintContent(HDC dc, const RECT& paint, CControlUI*) {
  RECT overlap;
  if (!::IntersectRect(&overlap, &paint, &itemRect_)) return true;
  // This catches an image named after initialization. A failed load leaves image_ null, so nothing
  // is drawn and the next paint tries again.
  if (image_ == nullptr) LoadGif();
  if (image_ == nullptr) return true;
  // The frame shown is the current one, so that each frame stays for its
  // own delay.
  const GUID time = Gdiplus::FrameDimensionTime;
  image_->SelectActiveFrame(&time, currentFrame_);
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(
      image_, Gdiplus::Rect(itemRect_.left, itemRect_.top, itemRect_.GetWidth(), itemRect_.GetHeight()));
  return true;
}

}  // namespace Dovra
