// The per-window engine of the framework. Each framework window owns one
// CPaintManagerUI; its window procedure hands every message to
// HandleWindowMessage, which turns Win32 input into ControlEvents for the
// control tree, lays the tree out lazily and paints it double-buffered
// (optionally as a per-pixel-alpha layered window), keeps keyboard focus and
// Tab order among controls, shows tooltips and runs control timers.
//
// The manager also carries notifications from controls to the window's
// listeners (synchronously or through the message queue), owns the resources
// that controls draw with (fonts by id, images by name, parsed image strings,
// styles, default attribute lists, option groups) either in its own tables or
// in the process-wide shared ones, and keeps the process-wide resource
// location (module, resource folder, in-memory resource zip).
//
// Everything here belongs to the UI thread: no operation takes a lock, and no
// other thread may call into a manager (other threads post UI tasks,
// ui/core/UiTask.h). Debug builds check it: a manager is used on the thread
// of the window it is bound to.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <objidl.h>

#include <memory>
#include <optional>

#include "base/com_ptr.h"
#include "base/scoped_gdi.h"
#include "base/string_w.h"
#include "ui/core/MemorySurface.h"
#include "ui/core/WindowMessages.h"

namespace Dovra {

using ppx::base::StringW;

class CControlUI;
class CDpiScaler;
class CPaintManagerUI;
class CPointerArray;
class CShadowUI;
struct ImageData;
struct ZipHandle;

// A user action reported by a control: delivered to the sender's on-notify
// delegates and to every INotifyUI listener of the window.
struct Notification {
  // "click", "windowinit", "windowsize", "setfocus", "killfocus", "timer",
  // "menu" and the names each control adds.
  StringW type;
  // The sender's virtual-window name; filled only once some control of the
  // window has set one (CPaintManagerUI::UseVirtualWindows).
  StringW virtualWnd;
  // Null when the sender was destroyed while the notification was queued.
  CControlUI* sender = nullptr;
  DWORD timestamp = 0;        // GetTickCount at dispatch.
  POINT mousePoint = {0, 0};  // The manager's last mouse point at dispatch.
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Notification listener of a window.
class INotifyUI {
 public:
  virtual void Notify(Notification& msg) = 0;

 protected:
  virtual ~INotifyUI() = default;
};

// Window-message filter (CPaintManagerUI::AddMessageFilter) and keyboard
// pre-translate filter (CPaintManagerUI::AddPreTranslateFilter). Setting
// handled ends the processing with the returned value.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;

 protected:
  virtual ~IMessageFilterUI() = default;
};

// Accelerator hook: answering 0 (S_OK) means the message was consumed.
class ITranslateAccelerator {
 public:
  virtual LRESULT TranslateAccelerator(MSG* msg) = 0;

 protected:
  virtual ~ITranslateAccelerator() = default;
};

// One font of a font table.
struct FontEntry {
  ppx::base::ScopedFont font;
  int size = 0;  // Unscaled pixels, as given.
  bool bold = false;
  bool underline = false;
  bool italic = false;
  TEXTMETRICW metrics = {};  // Measured on first use (while tmHeight is 0).
  StringW faceName;          // The face actually used (at most 31 characters).
};

// A parsed image string: either a bare image name ("image\loading.gif") or
// key='value' pairs separated by single spaces:
//   file / res     image name
//   restype        resource type (the name is then a numeric resource id)
//   dest           l,t,r,b destination, relative to the control's rectangle
//   source         l,t,r,b part of the image
//   corner         l,t,r,b nine-grid border widths
//   mask           [#]AARRGGBB colour made transparent
//   fade           0-255 constant alpha
//   hole           "true" leaves out the nine-grid's middle
//   xtiled, ytiled tile the middle instead of stretching it
//   hsl            adjust by the global hue, saturation and lightness
//   adaptdpiscale  look for an "@<scale>" variant of the image (default true)
// Keys are matched with case; an unknown or malformed pair ends the list.
struct ImageSpec {
  StringW imageString;
  StringW modifier;
  StringW name;                // File, zip entry or resource name.
  StringW resType;             // Empty for files.
  RECT dest = {0, 0, 0, 0};    // Unscaled.
  RECT source = {0, 0, 0, 0};  // Unscaled.
  RECT corner = {0, 0, 0, 0};  // Unscaled.
  DWORD mask = 0;
  BYTE fade = 255;
  bool hole = false;
  bool xTiled = false;
  bool yTiled = false;
  bool hsl = false;
  // No "@<scale>" variant was found: the name is the unscaled image and the
  // render engine scales it itself.
  bool noScaledVariant = false;
  bool adaptDpi = true;

  // Empties the strings (not the resource type), zeroes the rectangles and
  // the mask, sets fade 255, clears the flags and sets adaptDpi.
  void Clear();
  // Parses image, then modifier (its pairs override) and, at a DPI scale
  // other than 100, looks for the scaled variant of the image.
  void Parse(CPaintManagerUI* manager, const StringW& image, const StringW& modifier);
};

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;
  ~CPaintManagerUI();

  // ---- Binding and the control tree ----

  // Empties the manager's own resources and timers, stores the name, takes
  // the window's DC, joins the list of live managers and registers the
  // window as an OLE drop target. False when the drop-target registration
  // fails (the manager is bound all the same).
  bool BindWindow(HWND window, const StringW& name = StringW());
  StringW GetName() const { return name_; }
  HWND GetHostWindow() const { return window_; }
  // The bound window was destroyed (the manager and its tree may still
  // wait for the end of a dispatch to go).
  bool IsWindowDestroyed() const { return window_ != nullptr && !::IsWindow(window_); }
  // The window's DC (owned by the manager).
  HDC GetDrawDC() const { return windowDc_ ? windowDc_->Get() : nullptr; }
  // Last mouse point, client coordinates; (-1, -1) before the first.
  POINT GetMousePos() const { return lastMousePos_; }

  // Installs the root of the control tree and takes ownership of it. The old
  // root is deleted on a later turn of the message loop. The next WM_PAINT
  // lays the tree out, sends "windowinit" and Tabs to the first tab stop.
  bool SetRootControl(CControlUI* root);
  CControlUI* GetRoot() const { return root_; }
  // Sets the manager of control's subtree (parent defaults to control's own
  // parent), initialises it, and registers its named controls (a later
  // control of the same name wins). False for null.
  bool AttachControl(CControlUI* control, CControlUI* parent = nullptr);
  // Case-sensitive; null when absent.
  CControlUI* FindControlByName(const StringW& name) const;
  // Topmost visible, mouse-enabled control containing the client point.
  CControlUI* FindControlAt(POINT point) const;
  // Every control under parent (the root when null) whose class name equals
  // className exactly, or every control for "*". The list is the manager's
  // and is refilled by the next search.
  CPointerArray* FindControlsByClass(CControlUI* parent, const StringW& className);
  CShadowUI* GetShadow() const { return shadow_.get(); }
  // The child window's rectangle in the host window's client coordinates.
  RECT GetChildWindowRect(HWND child) const;

  // ---- Invalidation and layout ----

  void InvalidateArea(const RECT& rect);
  void InvalidateAll();
  // The next WM_PAINT runs a layout pass.
  void SetLayoutNeeded();

  // ---- Focus ----

  void SetFocusControl(CControlUI* control);
  // Moves the focus onto control at the next paint, after a layout pass.
  void RequestFocus(CControlUI* control);
  // Focuses the next (or previous) tab stop, wrapping around. Always true.
  bool TabToNextControl(bool forward);
  CControlUI* GetFocusControl() const { return focus_; }

  // ---- Control timers ----

  // A running timer of the same control and id is left alone (false); a
  // stopped one is restarted with its old Windows timer id.
  bool StartTimer(CControlUI* control, UINT id, UINT elapse);
  // Stops the timer but keeps its entry for a restart; false when none runs.
  bool StopTimer(CControlUI* control, UINT id);
  void StopAllTimers(CControlUI* control);
  void RemoveAllTimers();

  // ---- Mouse capture ----

  void CaptureMouse();
  void ReleaseMouseCapture();
  bool IsCaptured() const { return mouseCaptured_; }

  // ---- Filters and lists (removes answer whether the entry was found) ----

  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);
  bool AddPreTranslateFilter(IMessageFilterUI* filter);
  bool RemovePreTranslateFilter(IMessageFilterUI* filter);
  bool AddAcceleratorTranslator(ITranslateAccelerator* translator);
  bool RemoveAcceleratorTranslator(ITranslateAccelerator* translator);
  // Controls painted again (PostPaint) after the tree, on every paint.
  bool AddAfterPaintControl(CControlUI* control);
  bool RemoveAfterPaintControl(CControlUI* control);
  // Native child windows printed into a layered window's image, with the
  // controls that own them.
  bool AddNativeWindow(CControlUI* control, HWND window);
  bool RemoveNativeWindow(HWND window);

  // ---- Window attributes (stored unscaled; read by the window base) ----

  // Resizes the window at once while there is no root yet (scaled by the DPI
  // scale when scale is true), without moving or activating it.
  void SetInitSize(int cx, int cy, bool scale = true);
  SIZE GetInitSize() const { return initSize_; }
  void SetMinInfo(int cx, int cy);
  void SetMaxInfo(int cx, int cy);
  SIZE GetMinInfo() const;  // DPI-scaled.
  SIZE GetMaxInfo() const;  // DPI-scaled.
  void SetSizeBox(const RECT& sizeBox);
  RECT GetSizeBox() const { return sizeBox_; }  // Unscaled border widths.
  void SetCaptionRect(const RECT& caption);
  RECT GetCaptionRect() const;  // DPI-scaled.
  // As written in the layout: a bottom of -1 means "to the client bottom".
  RECT GetCaptionRectUnscaled() const { return caption_; }
  void SetRoundCorner(int cx, int cy);
  SIZE GetRoundCorner() const { return roundCorner_; }  // Unscaled.
  void SetNoActivate(bool noActivate) { noActivate_ = noActivate; }
  bool IsNoActivate() const { return noActivate_; }
  // Outlines every repainted rectangle in red.
  void SetShowDirty(bool show) { showDirty_ = show; }
  // Hover delay before a tooltip, milliseconds (400 by default).
  void SetHoverTime(int milliseconds) { hoverTime_ = milliseconds; }
  int GetHoverTime() const { return hoverTime_; }
  void SetGdiplusText(bool on) { gdiplusText_ = on; }
  bool IsGdiplusText() const { return gdiplusText_; }
  void SetTextRenderingHint(int hint) { textRenderingHint_ = hint; }
  int GetTextRenderingHint() const { return textRenderingHint_; }

  // ---- Layered windows and opacity ----

  // Per-pixel-alpha painting through UpdateLayeredWindow. Ignored for child
  // windows and when the system lacks UpdateLayeredWindow.
  void SetLayered(bool layered);
  bool IsLayered() const { return layered_; }
  // The image a layered window takes its alpha from.
  void SetLayeredImage(const StringW& image);
  void SetLayeredOpacity(BYTE opacity);
  // Constant window alpha through SetLayeredWindowAttributes.
  void SetOpacity(BYTE opacity);
  BYTE GetOpacity() const { return opacity_; }

  // ---- Messages ----

  // True when the message was handled; the window procedure returns result.
  bool HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Keyboard pre-translation: Tab order, system keys and shortcuts.
  bool PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam);
  bool TranslateAccelerator(MSG* msg);
  // Offers a queued message to the managers of its window and ancestors.
  static bool PreDispatchMessage(MSG* msg);
  // The UI thread's message loop, until WM_QUIT; also runs UI tasks.
  static void RunMessageLoop();

  // ---- Notifications ----

  void SendNotification(CControlUI* sender, const StringW& type, WPARAM wParam = 0, LPARAM lParam = 0,
                        bool async = false);
  // Synchronous: the sender's on-notify delegates, then every listener in
  // order of registration. Asynchronous: queued and delivered after the
  // current message, in the order sent.
  void DispatchNotification(Notification& msg, bool async = false);
  bool AddNotifyListener(INotifyUI* listener);
  bool RemoveNotifyListener(INotifyUI* listener);
  void UseVirtualWindows(bool use) { virtualWindowsUsed_ = use; }
  // Detaches control and deletes it on a later turn of the message loop
  // (or in the manager's destructor). Null is ignored.
  void ScheduleDelete(CControlUI* control);
  // Drops every reference to a control that is being destroyed: focus,
  // hover, click and key targets, timers, its name entry and the sender of
  // its queued notifications.
  void ForgetControl(CControlUI* control);
  // Reads true while this manager exists and false from the start of its
  // destruction on. Held by ManagerLifeGuard (below).
  std::shared_ptr<const bool> GetLifeFlag() const { return alive_; }

  // ---- Fonts ----

  // Null when the font cannot be created. An existing font of that id is
  // replaced and deleted.
  HFONT AddFont(int id, const StringW& face, int size, bool bold, bool underline, bool italic,
                bool shared = false);
  // When creation fails the old default stays.
  void SetDefaultFont(const StringW& face, int size, bool bold, bool underline, bool italic,
                      bool shared = false);
  // id < 0 or unknown: the default font.
  HFONT GetFontById(int id);
  FontEntry* GetFontEntryById(int id);
  FontEntry* GetFontEntryByHandle(HFONT font);
  HFONT FindFont(const StringW& face, int size, bool bold, bool underline, bool italic) const;
  // The window's own default font, else the shared one.
  FontEntry* GetDefaultFontEntry();
  // Makes the fonts of a font file (resource folder, resource zip or a path)
  // available to the process for the manager's lifetime.
  bool ImportFontFile(const StringW& fileName);
  void RemoveAllFonts(bool shared = false);

  // ---- Images ----

  // Loads and stores an image under name (replacing an earlier one). With a
  // type, name must be a decimal resource id of that type. Null on failure.
  ImageData* AddImage(const StringW& name, const wchar_t* type = nullptr, DWORD mask = 0, bool useHsl = false,
                      bool shared = false, HINSTANCE module = nullptr);
  // Own table, then shared; null when absent.
  ImageData* GetImage(const StringW& name) const;
  ImageData* GetOrLoadImage(const StringW& name, const wchar_t* type = nullptr, DWORD mask = 0,
                            bool useHsl = false, HINSTANCE module = nullptr);
  void RemoveImage(const StringW& name, bool shared = false);
  void RemoveAllImages(bool shared = false);
  // The cached descriptor of image + modifier, parsed on first use; null for
  // an empty key.
  ImageSpec* GetImageSpec(const StringW& image, const StringW& modifier = StringW());
  void RemoveAllImageSpecs();

  // ---- Styles, default attribute lists, custom attributes, groups ----

  void AddDefaultAttributeList(const StringW& elementName, const StringW& list, bool shared = false);
  // Own table, then shared; null when absent. Valid until the entry changes.
  const StringW* GetDefaultAttributeList(const StringW& elementName) const;
  void RemoveAllDefaultAttributeLists(bool shared = false);
  void AddStyle(const StringW& name, const StringW& list, bool shared = false);
  const StringW* GetStyle(const StringW& name) const;
  void RemoveAllStyles(bool shared = false);
  void RemoveAllWindowCustomAttributes();

  // False when the option already is in the group.
  bool AddOptionToGroup(const StringW& group, CControlUI* option);
  CPointerArray* GetOptionGroup(const StringW& group) const;
  void RemoveOptionFromGroup(const StringW& group, CControlUI* option);
  void RemoveAllOptionGroups();

  // ---- Default colours (ARGB) ----
  // A shared set also updates this manager's value when it still equals the
  // previous shared value; the getters answer the manager's own values.

  void SetDefaultDisabledColor(DWORD color, bool shared = false);
  void SetDefaultTextColor(DWORD color, bool shared = false);
  void SetDefaultLinkColor(DWORD color, bool shared = false);
  void SetDefaultLinkHoverColor(DWORD color, bool shared = false);
  void SetDefaultSelectedBkColor(DWORD color, bool shared = false);
  DWORD GetDisabledTextColor() const;
  DWORD GetDefaultTextColor() const;
  DWORD GetDefaultLinkColor() const;
  DWORD GetDefaultLinkHoverColor() const;
  DWORD GetDefaultSelectedBkColor() const;

  // ---- Process-wide resource location ----

  static void SetModuleInstance(HINSTANCE instance);
  static HINSTANCE GetModuleInstance();
  // The resource module, else the module instance.
  static HINSTANCE GetResourceModule();
  // Folder that file resources are read from (empty: the current folder);
  // used while no resource zip is set.
  static void SetResourcePath(const StringW& path);
  static StringW GetResourcePath();
  // "membuffer" once a zip is used from memory, else empty.
  static StringW GetResourceZip();
  static StringW GetResourceZipPassword();
  static ZipHandle* GetResourceZipHandle();
  static void SetResourceKind(int kind);
  // Uses the module resource of that id and type as the resource zip.
  static void LoadResourceZip(UINT resourceId, const wchar_t* resourceType,
                              const wchar_t* password = nullptr);
  // The first in-memory zip stays for the life of the process; the bytes
  // must stay valid (a module resource).
  static void UseZipFromMemory(const void* bytes, DWORD length, const wchar_t* password = nullptr);
  // The global hue, saturation and lightness; answers whether they apply.
  static bool GetHsl(short* hue, short* saturation, short* lightness);
  // Releases the process-wide framework state at program end.
  static void Shutdown();

  // ---- DPI ----

  // The window's scaler, created on first use.
  CDpiScaler* GetDpiScaler() const;
  // Rebuilds fonts and images at the new DPI, resizes the window in
  // proportion (unless maximised) and posts WM_DPI_RESCALED.
  void ChangeDpi(int dpi);
  void RebuildAfterDpiChange();

  // ---- Drop target ----

  // A dropped CF_DIB, CF_BITMAP, CF_ENHMETAFILE or CF_HDROP becomes a bitmap
  // handed to the window with STM_SETIMAGE. False only when the medium's own
  // bitmap went to the window (the medium must then not be released).
  bool OnDrop(FORMATETC* format, STGMEDIUM& medium, DWORD* effect);

 private:
  struct Lists;
  struct TimerEntry;
  class DropTarget;

  // Message handling. The handlers answering bool say whether the message
  // was handled, with the window procedure's answer in result.
  // The first message filter that handles the message ends it.
  bool RunMessageFilters(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // A layered window draws no frame of its own.
  bool HandleLayeredNonClient(UINT message, WPARAM wParam, LRESULT& result);
  bool HandlePaint(LRESULT& result);
  void HandlePrintClient(HDC dc, LPARAM flags);
  void HandleSize(WPARAM wParam, LPARAM lParam);
  void HandleSetFocus(WPARAM wParam, LPARAM lParam);
  void HandleClose();
  bool HandleSetCursor(WPARAM wParam, LPARAM lParam, LRESULT& result);
  void HandleGetMinMaxInfo(MINMAXINFO* info) const;
  // Control notifications go back to the child window that sent them.
  bool ReflectNotify(WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void HandleKeyDown(WPARAM wParam, LPARAM lParam);
  void HandleKeyUp(WPARAM wParam, LPARAM lParam);
  void HandleChar(WPARAM wParam, LPARAM lParam);
  void HandleTimer(WPARAM windowsId, LPARAM lParam);
  // Lays out a control that alone asked for it: in place, or a floating
  // one through its parent.
  void PlaceAlone(CControlUI* control);

  // Mouse: HandleMouse hands each message to its own handler.
  void HandleMouse(UINT message, WPARAM wParam, LPARAM lParam);
  // Asks for WM_MOUSEHOVER and WM_MOUSELEAVE, once per stay in the window.
  void TrackMouse();
  // Moves the hover onto control (null: none), with leave and enter events.
  // False when a handler closed the window and the manager went with it.
  bool MoveHover(CControlUI* control, POINT pt, WPARAM wParam, LPARAM lParam);
  void HandleMouseMove(WPARAM wParam, LPARAM lParam);
  void HandleLeftButtonDown(WPARAM wParam, LPARAM lParam);
  void HandleLeftButtonUp(WPARAM wParam, LPARAM lParam);
  void HandleDoubleClick(WPARAM wParam, LPARAM lParam);
  // The right and the middle button; kind is the event to send.
  void HandleOtherButtonDown(int kind, WPARAM wParam, LPARAM lParam);
  void HandleOtherButtonUp(int kind, WPARAM wParam, LPARAM lParam);
  void HandleContextMenu(WPARAM wParam, LPARAM lParam);
  void HandleMouseWheel(WPARAM wParam, LPARAM lParam);
  void HandleMouseHover(WPARAM wParam, LPARAM lParam);
  void HandleMouseLeave();
  void HandleAsyncNotify();
  void StartControlDrag();
  // Sends one ControlEvent to control.
  void Send(CControlUI* control, int kind, POINT point, WORD keyState, WPARAM wParam = 0, LPARAM lParam = 0,
            wchar_t key = 0);
  CControlUI* ControlOfThisManagerAt(POINT point) const;
  // Whether the control, or a container it hangs from, was taken out of the
  // tree and waits for its delayed deletion.
  bool IsWaitingForDeletion(const CControlUI* control) const;
  CControlUI* SearchTabStop(CControlUI* focus, bool forward, CControlUI** lastSeen);

  // Painting: lay out, compose off screen, present.
  enum class PaintLayout {
    kUnchanged,       // Nothing was laid out.
    kLaidOut,         // A layout ran: "windowsize" is due after the paint.
    kRepaintPending,  // A layered window's image changed at its first layout:
                      // the whole window is invalidated and this paint ends.
    kManagerGone,     // A "windowinit" handler closed the window and the
                      // manager went with its object: nothing may touch it.
  };
  PaintLayout LayOutForPaint(const RECT& client);
  RECT LayeredClientRect(const RECT& client) const;
  void DeleteOffscreen();
  // Makes the off-screen surface match the client size (left empty when
  // GDI cannot make it).
  void EnsureOffscreen(const RECT& client);
  // The tree, then (layered only) the native child windows, then the
  // after-paint controls, into dc over paint.
  void ComposeTree(HDC dc, const RECT& paint, bool withNativeWindows);
  void PaintLayeredNativeWindows(const RECT& paint);
  void ApplyLayeredAlpha(const RECT& paint, const RECT& client);
  // Composes off screen and copies the paint rectangle to the window.
  void PresentWindowFrame(const RECT& paint, const RECT& client);
  // Composes the window's image with per-pixel alpha and hands it to
  // UpdateLayeredWindow.
  void PresentLayeredFrame(RECT paint, const RECT& client);

  // Notifications.
  // False when a handler closed the window and the manager went with it.
  bool DeliverNotification(Notification& msg);
  void PostAsyncNotify();

  // Drop target.
  bool RegisterDropTarget();
  void RevokeDropTarget();
  void ReleaseDropTarget();

  // Fonts.
  HFONT CreateScaledFont(const StringW& face, int size, bool bold, bool underline, bool italic,
                         bool clearType, StringW* usedFace);
  void MeasureFont(FontEntry* entry);
  void RebuildFont(FontEntry* entry);

  HWND window_ = nullptr;
  std::optional<ppx::base::ScopedGetDC> windowDc_;  // Taken from window_ while bound.
  StringW name_;

  // Off-screen painting: a 32-bit bottom-up DIB of the client size; the
  // background pair is used only for a layered window's image.
  CMemorySurface offscreen_;   // the client area, painted then copied to the window
  CMemorySurface background_;  // a layered window's image, for its alpha

  HWND tooltip_ = nullptr;  // Created on the first hover over a tooltip.
  TOOLINFOW toolInfo_ = {};
  int hoverTime_ = 400;

  bool noActivate_ = false;
  bool showDirty_ = false;
  bool firstLayout_ = false;
  bool updateNeeded_ = false;
  bool focusNeeded_ = false;
  bool mouseTracking_ = false;
  bool mouseCaptured_ = false;
  bool painting_ = false;
  bool layered_ = false;
  bool layeredChanged_ = false;
  bool virtualWindowsUsed_ = false;
  bool asyncPosted_ = false;
  bool gdiplusText_ = false;
  int textRenderingHint_ = 0;

  // Borrowed pointers into the tree (the root is owned).
  CControlUI* root_ = nullptr;
  CControlUI* focus_ = nullptr;
  CControlUI* hover_ = nullptr;
  CControlUI* click_ = nullptr;
  CControlUI* keyTarget_ = nullptr;
  POINT lastMousePos_ = {-1, -1};

  // Window geometry, unscaled.
  SIZE initSize_ = {0, 0};
  SIZE minInfo_ = {0, 0};
  SIZE maxInfo_ = {0, 0};
  RECT sizeBox_ = {0, 0, 0, 0};
  RECT caption_ = {0, 0, 0, 0};
  SIZE roundCorner_ = {0, 0};

  BYTE opacity_ = 255;
  RECT layeredInset_ = {0, 0, 0, 0};
  RECT layeredUpdate_ = {0, 0, 0, 0};
  ImageSpec layeredImage_;

  UINT timerCounter_ = 4096;

  // Drag of a control out of the window.
  bool dragArmed_ = false;
  ppx::base::ScopedBitmap dragBitmap_;  // Picture of the pressed control.

  std::unique_ptr<Lists> lists_;
  std::unique_ptr<CShadowUI> shadow_;
  mutable std::unique_ptr<CDpiScaler> dpi_;   // Created on first use.
  ppx::base::ComPtr<DropTarget> dropTarget_;  // The manager holds one reference.
  ULONG_PTR gdiplusToken_ = 0;
  // Cleared by the destructor; outlives the manager in the guards that hold it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Tells whether a manager still exists, with its window, after a call out of
// the caller's hands. A handler may close a window whose object deletes
// itself (OnWindowDestroyed deleting it is the usual pattern), and the
// manager, its controls and their lists go with the object, at once or when
// the dispatch under way ends (ui/core/DispatchScope.h):
//
//   ManagerLifeGuard guard(manager);
//   manager->SendNotification(this, L"click");
//   if (!guard.IsAlive()) return;  // neither manager nor control is there
//
// A null manager reads as gone. UI thread only; the guard lives on the stack.
class ManagerLifeGuard {
 public:
  explicit ManagerLifeGuard(const CPaintManagerUI* manager)
      : alive_(manager != nullptr ? manager->GetLifeFlag() : nullptr),
        window_(manager != nullptr ? manager->GetHostWindow() : nullptr) {}

  bool IsAlive() const { return alive_ != nullptr && *alive_ && (window_ == nullptr || ::IsWindow(window_)); }

 private:
  std::shared_ptr<const bool> alive_;
  HWND window_;  // The manager's window when the guard was made.
};

}  // namespace Dovra
