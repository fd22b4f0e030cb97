// The framework's own scroll bar: a horizontal or vertical bar with two
// optional arrow buttons, a thumb with a grip image ("rail") and a
// background, all drawn from image strings. Containers create one per
// direction and own it; the bar then scrolls its owner, or only moves its
// own position when it has no owner.
//
// Pressing a button, the thumb or the track starts a 50 ms repeat timer;
// every effective step sends "scroll" (wParam and lParam 0). A dragged thumb
// moves the content on the timer's ticks, not on every mouse move.
//
// UI thread only.
#pragma once

#include "ui/core/ControlUI.h"
#include "ui/core/StateImages.h"

namespace Dovra {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  // State bits of the buttons and the thumb.
  enum : UINT {
    kStateDisabled = 0x04,
    kStateHot = 0x08,
    kStatePushed = 0x10,
    kStateDragging = 0x40,  // Thumb only.
  };
  // Id of the repeat timer and its interval.
  static constexpr UINT kRepeatTimerId = 10;
  static constexpr UINT kRepeatElapse = 50;

  // A vertical bar, 16 wide.
  CScrollBarUI();
  ~CScrollBarUI() override;

  StringW GetClassName() const override;  // "ScrollBar"
  void* GetInterfaceByName(const StringW& name) override;

  // The container being scrolled; null for a free-standing bar.
  CContainerUI* GetOwner() const { return owner_; }
  void SetOwner(CContainerUI* owner) { owner_ = owner; }

  bool IsHorizontal() const { return horizontal_; }
  // Swaps the thickness axis (16 unless a fixed size was set) and asks the
  // owner (or the parent) for a layout.
  void SetHorizontal(bool horizontal = true);
  // Positions run 0..range. A negative range is 0; the position is cut to it.
  int GetScrollRange() const { return range_; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return position_; }
  void SetScrollPos(int position);  // Clamped to 0..range.
  // The arrow step without an owner.
  int GetLineSize() const { return lineSize_; }
  void SetLineSize(int size);
  bool GetShowButton1() const { return showButton1_; }
  void SetShowButton1(bool show);
  bool GetShowButton2() const { return showButton2_; }
  void SetShowButton2(bool show);

  // Part rectangles in client coordinates, as of the last SetPos. The thumb
  // is empty when the bar is too short for one.
  const CUiRect& GetButton1Rect() const { return button1_; }
  const CUiRect& GetButton2Rect() const { return button2_; }
  const CUiRect& GetThumbRect() const { return thumb_; }
  UINT GetButton1State() const { return button1State_; }
  UINT GetButton2State() const { return button2State_; }
  UINT GetThumbState() const { return thumbState_; }

  // Disabling clears all three states.
  void SetEnabled(bool enable = true) override;
  // Only the flag (and the focus); the owner decides the layout.
  void SetVisible(bool visible = true) override;
  // The owner takes the focus when there is one.
  void SetFocus() override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void HandleEvent(ControlEvent& event) override;
  // The image attributes ("button1normalimage" ... "bkdisabledimage"),
  // "hor", "linesize", "range", "value", "showbutton1", "showbutton2".
  void SetAttribute(const StringW& name, const StringW& value) override;
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;

 private:
  enum Part { kButton1, kButton2, kThumb, kPartCount };

  // One step back (-1) or forward (+1): the owner's line scroll, else the
  // line size.
  void LineStep(int direction);
  // One page toward the point: the owner's page scroll, else the bar's length.
  void PageToward(POINT point);
  void ApplyDragPosition();
  void SendScroll();
  void PaintBk(HDC dc);
  void PaintPart(HDC dc, Part part);
  void PaintRail(HDC dc);
  // Draws the state image of a part (disabled, pushed, hot, else normal) with
  // a dest modifier for rect; answers whether anything was drawn.
  bool DrawStateImage(HDC dc, const StateImages& images, UINT state, const RECT& rect);

  bool horizontal_ = false;
  int range_ = 100;
  int position_ = 0;
  int lineSize_ = 8;
  CContainerUI* owner_ = nullptr;  // Owns this bar.
  POINT dragStart_ = {0, 0};
  int dragStartPosition_ = 0;
  int dragOffset_ = 0;
  int repeatCount_ = 0;

  // Normal, hot, pushed, disabled images of each part (none focused).
  static constexpr unsigned kPartImages =
      StateImages::kNormal | StateImages::kHot | StateImages::kPushed | StateImages::kDisabled;
  StateImages bkImages_;
  bool showButton1_ = true;
  CUiRect button1_;
  UINT button1State_ = 0;
  StateImages button1Images_;
  bool showButton2_ = true;
  CUiRect button2_;
  UINT button2State_ = 0;
  StateImages button2Images_;
  CUiRect thumb_;
  UINT thumbState_ = 0;
  StateImages thumbImages_;
  StateImages railImages_;
  StringW modifier_;  // The "dest" text built while painting.
};

}  // namespace Dovra
