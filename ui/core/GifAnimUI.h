// Shows an animated GIF frame by frame, each frame for its own delay
// ("GifAnim"). The image (a file or an entry of the resource zip) is
// decoded by GDI+ when the control is initialised or first painted; with
// "autoplay" (the default) it then plays on control timer 100, looping.
// Hiding or stopping the control rewinds it to the first frame. A
// single-frame image is drawn but never animates; an image that cannot be
// decoded leaves the control empty.
//
// The control takes no input: every event but its timer is dropped, also
// for its parent. UI thread only.
#pragma once

#include "ui/core/ControlUI.h"

namespace Gdiplus {
class Image;
struct PropertyItem;
}  // namespace Gdiplus

namespace Dovra {

class CGifAnimUI : public CControlUI {
 public:
  static constexpr UINT kFrameTimerId = 100;

  CGifAnimUI();
  // Stops the timer (when there is a manager) and releases the image.
  ~CGifAnimUI() override;

  StringW GetClassName() const override;  // "GifAnim"
  void* GetInterfaceByName(const StringW& name) override;
  // Plays when shown, stops when hidden.
  void SetVisible(bool visible = true) override;
  // Loads the image.
  void OnInitialize() override;
  void HandleEvent(ControlEvent& event) override;
  // "image", "autoplay", "autosize"; the rest goes to the control base.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The current frame stretched over the control; no colours, images or
  // border.
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;

  // A new name stops the animation and drops the image; it is loaded at the
  // next paint. Null and the current name are ignored.
  void SetImage(const wchar_t* name);
  StringW GetImage() const { return imageName_; }
  void SetAutoPlay(bool autoPlay = true) { autoPlay_ = autoPlay; }
  bool IsAutoPlay() const { return autoPlay_; }
  // Gives the control the image's pixel size as fixed size when loaded.
  void SetAutoSize(bool autoSize = true) { autoSize_ = autoSize; }
  bool IsAutoSize() const { return autoSize_; }

  // Nothing while playing, without an image or with one frame.
  void Play();
  // Only while playing: rewinds to the first frame.
  void Stop();
  bool IsPlaying() const { return playing_; }

  // 0 until an image is loaded.
  UINT GetFrameCount() const { return frameCount_; }
  UINT GetCurrentFrame() const { return currentFrame_; }
  // Hundredths of a second as stored in the image; 0 when it has none for
  // that frame.
  UINT GetFrameDelay(UINT frame) const;

 protected:
  // Loads the named image with its frame count and delays; false when it
  // cannot be decoded.
  bool LoadGif();
  void ReleaseGif();
  // How long a frame stays, in milliseconds (100 for a delay of 0).
  UINT FrameElapse(UINT frame) const;

  Gdiplus::Image* image_ = nullptr;  // Owned.
  UINT frameCount_ = 0;
  UINT currentFrame_ = 0;
  Gdiplus::PropertyItem* delays_ = nullptr;  // Owned (malloc); null below 2 frames.
  StringW imageName_;
  bool autoPlay_ = true;
  bool autoSize_ = false;
  bool playing_ = false;
};

}  // namespace Dovra
