// A soft drop shadow behind a frameless framework window, drawn into a
// separate layered, click-through popup that follows its parent. Every
// CPaintManagerUI embeds one; the layout's window attributes configure it
// ("showshadow", "shadowsize", "shadowsharpness", "shadowdarkness",
// "shadowposition", "shadowcolor", "shadowcorner", "shadowimage").
//
// The shadow is either computed from the parent's window region (colour,
// darkness, sharpness, size, offset) or stretched from an image with
// nine-slice corners. The parent window is subclassed so that the shadow
// moves, shows, hides and restacks with it; at most one shadow exists per
// parent window. A colour shadow needs a size: with size 0 (the default)
// nothing is drawn, and a parent without a window region gives no spans.
//
// UI thread only.
#pragma once

#include <windows.h>

#include <map>

#include "base/string_w.h"

namespace Dovra {

class CPaintManagerUI;

class CShadowUI {
 public:
  // Status bits.
  enum : BYTE {
    ShadowAttached = 1,
    ShadowVisible = 2,
    ShadowParentVisible = 4,
  };

  CShadowUI() = default;
  CShadowUI(const CShadowUI&) = delete;
  CShadowUI& operator=(const CShadowUI&) = delete;
  // The shadow window normally goes with its parent (WM_DESTROY); an object
  // destroyed before that unhooks the parent and destroys its window.
  virtual ~CShadowUI();

  // Registers the "DovraShadowWnd" class once per process; later calls, a
  // missing instance (null or -1) and a failed registration answer false.
  static bool Initialize(HINSTANCE instance);

  // Attaches the shadow to the manager's window: creates the shadow window,
  // subclasses the parent and draws when the parent is visible. Nothing
  // unless enabled, the framework has a module instance and the manager has
  // a window; a second shadow for one window is refused with a debug line.
  void Create(CPaintManagerUI* manager);

  // The setters answer false and change nothing for values out of range;
  // otherwise they store the value and redraw a visible shadow at once.
  bool SetSize(int size);            // -35..35
  bool SetSharpness(int sharpness);  // 0..35
  bool SetDarkness(int darkness);    // 0..255
  bool SetPosition(int x, int y);    // -35..35 each
  bool SetColor(DWORD color);        // 0x00RRGGBB; the top byte plays no part
  // Switches to image mode for good; false for a null name.
  bool SetImage(const wchar_t* image);
  // Nine-slice corners of the image; false when any is negative.
  bool SetShadowCorner(const RECT& corner);

  // The enabled flag only ("showshadow"); nothing is redrawn.
  void EnableShadow(bool enable);
  bool IsShowShadow() const { return enabled_; }

  // Copies the settings through other's setters (image mode: image, corner,
  // size; colour mode: size, sharpness, darkness, colour, offsets), then the
  // enabled flag.
  bool CopyTo(CShadowUI* other) const;

  HWND GetShadowWindow() const { return shadow_; }
  BYTE GetStatus() const { return status_; }

  // Redraws the shadow for parent's current rectangle; nothing unless
  // enabled and visible, or with nothing to draw.
  void Update(HWND parent);

  // Colour mode: draws the shadow of parent (its window region, at
  // parentRect's size) into pixels, a zeroed bottom-up premultiplied BGRA
  // bitmap of width x height. Every write stays inside the bitmap, whatever
  // its size.
  void MakeShadow(UINT32* pixels, int width, int height, HWND parent, const RECT& parentRect) const;

  // Parent window -> its shadow (entries not owned).
  static std::map<HWND, CShadowUI*>& GetShadowMap();

 private:
  static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void HandleParentMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
  POINT ShadowOrigin(const RECT& parentRect) const;
  void Restack(HWND parent, UINT flags);
  void Detach(HWND parent);
  bool IsVisibleShadow() const { return shadow_ != nullptr && (status_ & ShadowVisible) != 0; }

  CPaintManagerUI* manager_ = nullptr;  // The owner's manager; loads the image.
  HWND shadow_ = nullptr;               // Destroyed with the parent.
  WNDPROC savedProc_ = nullptr;         // The parent's procedure before us.
  HWND parent_ = nullptr;               // Subclassed by us while attached.
  BYTE status_ = 0;
  bool imageMode_ = false;
  bool enabled_ = false;
  BYTE darkness_ = 150;
  BYTE sharpness_ = 5;
  signed char size_ = 0;
  signed char xOffset_ = 0;
  signed char yOffset_ = 0;
  WORD lastParentWidth_ = 0;
  WORD lastParentHeight_ = 0;
  bool updatePending_ = false;
  DWORD color_ = 0;
  ppx::base::StringW image_;
  RECT corner_ = {0, 0, 0, 0};
};

}  // namespace Dovra
