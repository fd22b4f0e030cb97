/*
 * A rich edit control without a window of its own: it runs the text services of Msftedit.dll
 * inside a framework control. CRichEditUI holds the settings, and OnInitialize creates the
 * CTxtWinHost through which the services read them and report carets, timers, scrolling and
 * changes. Window messages enter through MessageHandler, framework events through HandleEvent, and
 * both reach the services by TxSendMessage. SetPos gives the services their rectangle and brings
 * the bars in line with them; PaintContent lets them draw. Until the host exists the setters only
 * store their values, which Init hands over later.
 */
#include "ui/core/RichEditUI.h"

#include <imm.h>

#include <algorithm>
#include <string>

#include "base/com_ptr.h"
#include "base/debug_print.h"
#include "base/scoped_gdi.h"
#include "base/scoped_resource.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerInternal.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/TextServices.h"

namespace Dovra {
namespace {

// The control's own blink timer. The services' timers arrive as the same kind of event, so
// HandleEvent tells them apart by this id.
constexpr UINT kCaretTimerId = 20;
// Stands in wherever the limit is zero or negative.
constexpr LONG kDefaultLimit = 32767;
// The scroll-bar bits the text services read from the style.
constexpr LONG kScrollBarStyles = 0x3020C0;

// Context-menu command ids.
enum : UINT {
  // A chosen item comes back as WM_COMMAND with one of these ids, and RunMenuCommand carries it
  // out.
  kMenuUndo = 101,
  kMenuCut = 102,
  kMenuCopy = 103,
  kMenuPaste = 104,
  kMenuClear = 105,
  kMenuSelectAll = 106,
  kMenuRedo = 107,
};

// Ignores case, while SetAttribute compares other names with ==, so the choice between the two
// decides which spellings of an attribute are accepted.
bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }
// Finds the word anywhere in the value, so a value may name several words.
bool Has(const StringW& value, const wchar_t* word) { return value.Find(StringW(word)) >= 0; }
// Only the word "true" counts; "1" or "yes" reads as false.
bool IsTrue(const StringW& value) { return value == StringW(L"true"); }

// Swaps the byte order and drops alpha: 0xFF336699 gives RGB(0x33, 0x66, 0x99).
COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }
bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }
// The IME messages lie in two separate number ranges, and both have to be tested.
bool IsImeMessage(UINT message) {
  return (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_KEYLAST) ||
         (message >= WM_IME_SETCONTEXT && message <= WM_IME_KEYUP);
}

// The library stays loaded for the process: text services may outlive a
// control by a few calls during their own release.
CreateTextServicesFunction TextServicesFactory() {
  // The lambda runs once per process and its answer is kept, a null one included: after a failed
  // load no later control tries again.
  static CreateTextServicesFunction create = [] {
    HMODULE module = ::LoadLibraryW(L"Msftedit.dll");
    if (module == nullptr) {
      ppx::base::DebugPrintW(L"Dovra: Msftedit.dll cannot be loaded, GLE=%lu.\n", ::GetLastError());
      return static_cast<CreateTextServicesFunction>(nullptr);
    }
    auto function = reinterpret_cast<CreateTextServicesFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "CreateTextServices")));
    if (function == nullptr) ppx::base::DebugPrintW(L"Dovra: Msftedit.dll has no CreateTextServices.\n");
    return function;
  }();
  return create;
}

}  // namespace

// The text host the text services call back into: it answers from the
// control's settings and maps carets, timers, capture, scroll bars and
// invalidation onto the framework.
class CTxtWinHost : public ITextHost {
 public:
  // The owner is not owned. It becomes null in Shutdown, and since the services may keep this
  // object longer than the control lives, callbacks have to test it.
  explicit CTxtWinHost(CRichEditUI* owner) : owner_(owner) {}

  // Creates the text services; false (and nothing kept) when they cannot
  // be had.
  bool Init(const StringW& text);
  // The control is going away: the services are released and no callback
  // reaches it any more.
  void Shutdown();

  ITextServices* services() const { return services_.Get(); }
  const RECT& client() const { return client_; }
  void SetClientRect(const RECT& rc);
  void SetCharFormat(const CHARFORMAT2W& format);
  void SetParaAlignment(WORD alignment);
  void SetWordWrap(bool wrap);
  void SetReadOnly(bool readOnly);
  void SetRich(bool rich);
  void SetTransparent(bool transparent);
  void SetMaxLength(LONG length);
  bool HasCapture() const { return captured_; }
  POINT caretPos() const { return caretPos_; }
  SIZE caretSize() const { return caretSize_; }
  // The container's bars follow the services' scroll state.
  void SyncScrollBar(int bar);

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  // Plain arithmetic, not interlocked: references must be taken and dropped on one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;

  // ---- ITextHost ----
  HDC TxGetDC() override;
  INT TxReleaseDC(HDC dc) override;
  BOOL TxShowScrollBar(INT bar, BOOL show) override;
  BOOL TxEnableScrollBar(INT bars, INT arrows) override;
  BOOL TxSetScrollRange(INT bar, LONG min, INT max, BOOL redraw) override;
  BOOL TxSetScrollPos(INT bar, INT pos, BOOL redraw) override;
  void TxInvalidateRect(LPCRECT rect, BOOL mode) override;
  void TxViewChange(BOOL update) override;
  BOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
  BOOL TxShowCaret(BOOL show) override;
  BOOL TxSetCaretPos(INT x, INT y) override;
  BOOL TxSetTimer(UINT id, UINT timeout) override;
  void TxKillTimer(UINT id) override;
  void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN update, LPRECT updateRect,
                        UINT flags) override;
  void TxSetCapture(BOOL capture) override;
  void TxSetFocus() override;
  void TxSetCursor(HCURSOR cursor, BOOL text) override;
  BOOL TxScreenToClient(LPPOINT point) override;
  BOOL TxClientToScreen(LPPOINT point) override;
  HRESULT TxActivate(LONG* oldState) override;
  HRESULT TxDeactivate(LONG newState) override;
  HRESULT TxGetClientRect(LPRECT rect) override;
  HRESULT TxGetViewInset(LPRECT rect) override;
  HRESULT TxGetCharFormat(const CHARFORMATW** format) override;
  HRESULT TxGetParaFormat(const PARAFORMAT** format) override;
  COLORREF TxGetSysColor(int index) override;
  HRESULT TxGetBackStyle(TextBackStyle* style) override;
  HRESULT TxGetMaxLength(DWORD* length) override;
  HRESULT TxGetScrollBars(DWORD* scrollBars) override;
  HRESULT TxGetPasswordChar(WCHAR* ch) override;
  HRESULT TxGetAcceleratorPos(LONG* cp) override;
  HRESULT TxGetExtent(LPSIZEL extent) override;
  HRESULT OnTxCharFormatChange(const CHARFORMATW* format) override;
  HRESULT OnTxParaFormatChange(const PARAFORMAT* format) override;
  HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override;
  HRESULT TxNotify(DWORD code, void* data) override;
  HIMC TxImmGetContext() override;
  void TxImmReleaseContext(HIMC context) override;
  HRESULT TxGetSelectionBarWidth(LONG* width) override;

 private:
  // Private, so that the object can end only through Release() and cannot be deleted while the
  // services still hold a reference.
  virtual ~CTxtWinHost() = default;

  HWND HostWindow() const;
  void InvalidateCaret();
  void ChangeBits(DWORD changeBit, DWORD bit, bool on);

  ULONG refs_ = 1;
  CRichEditUI* owner_;
  ppx::base::ComPtr<ITextServices> services_;
  // The current kTextBit flags, which TxGetPropertyBits answers under the services' mask.
  DWORD bits_ = 0;
  CHARFORMAT2W charFormat_ = {};
  PARAFORMAT2 paraFormat_ = {};
  RECT client_ = {0, 0, 0, 0};
  // The size of client_ in hundredths of a millimetre, the unit in which TxGetExtent answers.
  SIZEL extent_ = {0, 0};
  LONG maxLength_ = kDefaultLimit;
  SIZE caretSize_ = {0, 0};
  POINT caretPos_ = {0, 0};
  LONG acceleratorPos_ = -1;
  WCHAR passwordChar_ = L'*';
  bool transparent_ = true;
  bool captured_ = false;
  // Index 0 is the horizontal bar, index 1 the vertical one.
  LONG scrollMin_[2] = {0, 0};
  LONG scrollMax_[2] = {0, 0};
};

// ---- CTxtWinHost ----

bool CTxtWinHost::Init(const StringW& text) {
  const LONG style = owner_->style_;
  paraFormat_.cbSize = sizeof(paraFormat_);
  paraFormat_.dwMask = PFM_ALL;
  paraFormat_.wAlignment = PFA_LEFT;
  paraFormat_.cTabCount = 1;
  // Tab stops are in twips, 1440 to the inch, so 720 is half an inch.
  paraFormat_.rgxTabs[0] = 720;
  if (style & ES_CENTER) {
    paraFormat_.wAlignment = PFA_CENTER;
  } else if (style & ES_RIGHT) {
    paraFormat_.wAlignment = PFA_RIGHT;
  }
  bits_ = 0;
  if (owner_->rich_) bits_ |= kTextBitRichText;
  if (style & ES_MULTILINE) bits_ |= kTextBitMultiLine;
  if (style & ES_READONLY) bits_ |= kTextBitReadOnly;
  if (style & ES_PASSWORD) bits_ |= kTextBitUsePassword;
  // A control that may scroll sideways keeps its long lines; without either style the text wraps
  // at the edge.
  if (!(style & (ES_AUTOHSCROLL | WS_HSCROLL))) bits_ |= kTextBitWordWrap;
  transparent_ = owner_->transparent_;
  maxLength_ = owner_->limitText_ > 0 ? owner_->limitText_ : kDefaultLimit;
  // This needs the owner's host_ to point here already, as ApplyCharFormat returns at once without
  // it and the format would stay zeroed. The services do not exist yet, so SetCharFormat only
  // stores the format for them to fetch.
  owner_->ApplyCharFormat();

  CreateTextServicesFunction create = TextServicesFactory();
  if (create == nullptr) return false;
  ppx::base::ComPtr<IUnknown> unknown;
  HRESULT hr = create(nullptr, this, unknown.GetAddressOf());
  if (FAILED(hr) || !unknown) {
    ppx::base::DebugPrintW(L"Dovra: CreateTextServices failed, hr=0x%08lX.\n",
                           static_cast<unsigned long>(hr));
    return false;
  }
  // services_ takes a reference of its own; the one in unknown goes when this function returns.
  hr = unknown->QueryInterface(kIidTextServices, reinterpret_cast<void**>(services_.GetAddressOf()));
  if (FAILED(hr) || !services_) {
    ppx::base::DebugPrintW(L"Dovra: the text services have no ITextServices, hr=0x%08lX.\n",
                           static_cast<unsigned long>(hr));
    services_.Detach();  // A failed call answers no reference.
    return false;
  }
  services_->TxSetText(text.GetData());
  return true;
}

// Runs in two situations: from the control's destructor with working services, and after a failed
// Init with none. In both, owner_ must end up null and a capture still held must be given back.
void CTxtWinHost::Shutdown() {
  if (services_) {
    // Comes while owner_ is still set, so that what the services undo here, such as killing
    // timers, still reaches the manager.
    services_->OnTxInPlaceDeactivate();
    // Cleared before the release, so that nothing re-entered sees it.
    ppx::base::ComPtr<ITextServices> services = std::move(services_);
    owner_ = nullptr;
    services.Reset();
  }
  owner_ = nullptr;
  // A capture left in place would keep sending the mouse to this window after the control is gone.
  if (captured_) {
    ::ReleaseCapture();
    captured_ = false;
  }
}

HRESULT CTxtWinHost::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIidTextHost)) {
    *object = static_cast<ITextHost*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CTxtWinHost::Release() {
  // The count is copied because the member no longer exists after the delete.
  const ULONG refs = --refs_;
  if (refs == 0) delete this;
  return refs;
}

// Null without a manager and after Shutdown. Callers pass it straight on, and GetDC then answers
// the DC of the screen.
HWND CTxtWinHost::HostWindow() const {
  return owner_ != nullptr && owner_->GetManager() != nullptr ? owner_->GetManager()->GetHostWindow()
                                                              : nullptr;
}

void CTxtWinHost::SetClientRect(const RECT& rc) {
  // Layout calls this again and again with the same rectangle; stopping here spares the services a
  // new formatting pass.
  if (::EqualRect(&rc, &client_)) return;
  client_ = rc;
  const ppx::base::ScopedGetDC dc(HostWindow());
  const int dpiX = ::GetDeviceCaps(dc.Get(), LOGPIXELSX);
  const int dpiY = ::GetDeviceCaps(dc.Get(), LOGPIXELSY);
  // 2540 hundredths of a millimetre make an inch: 192 pixels at 96 dpi give 192 * 2540 / 96 =
  // 5080, which is two inches.
  extent_.cx = dpiX > 0 ? ::MulDiv(rc.right - rc.left, 2540, dpiX) : 0;
  extent_.cy = dpiY > 0 ? ::MulDiv(rc.bottom - rc.top, 2540, dpiY) : 0;
  if (services_) {
    // This only says what changed. The services then fetch the values through TxGetClientRect and
    // TxGetExtent, so both members must be set before the call.
    services_->OnTxPropertyBitsChange(kTextBitClientRectChange | kTextBitExtentChange,
                                      kTextBitClientRectChange | kTextBitExtentChange);
  }
}

void CTxtWinHost::SetCharFormat(const CHARFORMAT2W& format) {
  // Stored before the notification, since the services answer it by reading the format back
  // through TxGetCharFormat.
  charFormat_ = format;
  if (!services_) return;
  services_->OnTxPropertyBitsChange(kTextBitCharFormatChange, kTextBitCharFormatChange);
  // Some text services read the host's format only when they start.
  LRESULT ignored = 0;
  services_->TxSendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&charFormat_), &ignored);
}

void CTxtWinHost::SetParaAlignment(WORD alignment) {
  paraFormat_.wAlignment = alignment;
  if (services_) services_->OnTxPropertyBitsChange(kTextBitParaFormatChange, kTextBitParaFormatChange);
}

// The stored bits change first, because the services may ask for them during the call. The second
// argument carries the new values: the bit itself for on, 0 for off.
void CTxtWinHost::ChangeBits(DWORD changeBit, DWORD bit, bool on) {
  bits_ = on ? (bits_ | bit) : (bits_ & ~bit);
  if (services_) services_->OnTxPropertyBitsChange(changeBit | bit, on ? bit : 0);
}

void CTxtWinHost::SetWordWrap(bool wrap) { ChangeBits(0, kTextBitWordWrap, wrap); }
void CTxtWinHost::SetReadOnly(bool readOnly) { ChangeBits(0, kTextBitReadOnly, readOnly); }
void CTxtWinHost::SetRich(bool rich) { ChangeBits(0, kTextBitRichText, rich); }

void CTxtWinHost::SetTransparent(bool transparent) {
  transparent_ = transparent;
  // The back style is no flag in bits_; the services read the new value through TxGetBackStyle.
  if (services_) services_->OnTxPropertyBitsChange(kTextBitBackStyleChange, 0);
}

void CTxtWinHost::SetMaxLength(LONG length) {
  maxLength_ = length > 0 ? length : kDefaultLimit;
  if (services_) services_->OnTxPropertyBitsChange(kTextBitMaxLengthChange, kTextBitMaxLengthChange);
}

// Asks the services for their scroll state and sets the bar from it, so the bar never has to be
// right beforehand. It does nothing without an owner, services or that bar.
void CTxtWinHost::SyncScrollBar(int bar) {
  if (owner_ == nullptr || !services_) return;
  CScrollBarUI* scrollBar =
      bar == SB_VERT ? owner_->GetVerticalScrollBar() : owner_->GetHorizontalScrollBar();
  if (scrollBar == nullptr) return;
  LONG min = 0;
  LONG max = 0;
  LONG pos = 0;
  LONG page = 0;
  BOOL enabled = FALSE;
  const HRESULT hr = bar == SB_VERT ? services_->TxGetVScroll(&min, &max, &pos, &page, &enabled)
                                    : services_->TxGetHScroll(&min, &max, &pos, &page, &enabled);
  if (FAILED(hr)) return;
  // The services count the whole text; the bar counts the positions of the
  // view's top edge.
  const int range = std::max<LONG>(pos - min, std::max<LONG>(0, max - min - page));
  // With min 0, max 1000 and page 200 the range is 800, the last position at which the view is
  // still full. Should the services stand at 850, the range becomes 850, so that the position
  // still fits.
  scrollBar->SetScrollRange(range);
  scrollBar->SetScrollPos(pos - min);
  // ES_DISABLENOSCROLL keeps a bar on show, disabled, when there is nothing to scroll.
  const bool keep = (owner_->style_ & ES_DISABLENOSCROLL) != 0;
  const bool show = range > 0 || keep;
  scrollBar->SetEnabled(range > 0);
  // Only a real change asks for a layout. SetPos calls this method itself, so asking each time
  // would start layout after layout without end.
  if (scrollBar->IsVisible() != show) {
    scrollBar->SetVisible(show);
    // The text area changes width: lay the control out again.
    owner_->RequestLayout();
    if (owner_->GetManager() != nullptr) owner_->GetManager()->SetLayoutNeeded();
  }
  owner_->Invalidate();
}

HDC CTxtWinHost::TxGetDC() { return ::GetDC(HostWindow()); }

INT CTxtWinHost::TxReleaseDC(HDC dc) { return ::ReleaseDC(HostWindow(), dc); }

// The wish to show or hide is ignored: SyncScrollBar decides that from the range and the style.
BOOL CTxtWinHost::TxShowScrollBar(INT bar, BOOL /*show*/) {
  if (bar == SB_VERT || bar == SB_BOTH) SyncScrollBar(SB_VERT);
  if (bar == SB_HORZ || bar == SB_BOTH) SyncScrollBar(SB_HORZ);
  return TRUE;
}

BOOL CTxtWinHost::TxEnableScrollBar(INT bars, INT arrows) {
  if (owner_ == nullptr) return FALSE;
  // The bar has one enabled state for both arrows, so disabling a single arrow still counts as
  // enabled. The next SyncScrollBar sets the state again from the range.
  const bool enabled = arrows != ESB_DISABLE_BOTH;
  CScrollBarUI* vertical = owner_->GetVerticalScrollBar();
  CScrollBarUI* horizontal = owner_->GetHorizontalScrollBar();
  if (vertical != nullptr && (bars == SB_VERT || bars == SB_BOTH)) vertical->SetEnabled(enabled);
  if (horizontal != nullptr && (bars == SB_HORZ || bars == SB_BOTH)) horizontal->SetEnabled(enabled);
  return TRUE;
}

BOOL CTxtWinHost::TxSetScrollRange(INT bar, LONG min, INT max, BOOL /*redraw*/) {
  if (bar != SB_VERT && bar != SB_HORZ) return FALSE;
  // The comparison serves as the index: 1 for SB_VERT, 0 for SB_HORZ.
  scrollMin_[bar == SB_VERT] = min;
  scrollMax_[bar == SB_VERT] = max;
  SyncScrollBar(bar);
  return TRUE;
}

// The given position is not used; SyncScrollBar asks the services for position, range and page
// together, so that they match.
BOOL CTxtWinHost::TxSetScrollPos(INT bar, INT /*pos*/, BOOL /*redraw*/) {
  if (bar != SB_VERT && bar != SB_HORZ) return FALSE;
  SyncScrollBar(bar);
  return TRUE;
}

// Redraws the whole control, whatever part the services name.
void CTxtWinHost::TxInvalidateRect(LPCRECT /*rect*/, BOOL /*mode*/) {
  if (owner_ != nullptr) owner_->Invalidate();
}

void CTxtWinHost::TxViewChange(BOOL /*update*/) {
  if (owner_ != nullptr && owner_->OnTxViewChanged()) owner_->Invalidate();
}

// Needed only in a layered window, where PaintContent draws the caret itself; elsewhere the system
// caret looks after its own pixels. The width is at least 1, because an empty rectangle would
// redraw nothing.
void CTxtWinHost::InvalidateCaret() {
  if (owner_ == nullptr || owner_->GetManager() == nullptr || !owner_->GetManager()->IsLayered()) return;
  RECT caret = {caretPos_.x, caretPos_.y, caretPos_.x + std::max<LONG>(caretSize_.cx, 1),
                caretPos_.y + caretSize_.cy};
  owner_->GetManager()->InvalidateArea(caret);
}

BOOL CTxtWinHost::TxCreateCaret(HBITMAP bitmap, INT width, INT height) {
  // Kept for the caret that PaintContent draws and for the areas that have to be redrawn around
  // it.
  caretSize_ = SIZE{width, height};
  return ::CreateCaret(HostWindow(), bitmap, width, height);
}

BOOL CTxtWinHost::TxShowCaret(BOOL show) {
  InvalidateCaret();
  return show ? ::ShowCaret(HostWindow()) : ::HideCaret(HostWindow());
}

BOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) {
  // This call covers the place the caret leaves and the one below the place it reaches; without
  // the first, the old caret would stay visible in a layered window.
  InvalidateCaret();
  caretPos_ = POINT{x, y};
  InvalidateCaret();
  return ::SetCaretPos(x, y);
}

BOOL CTxtWinHost::TxSetTimer(UINT id, UINT timeout) {
  if (owner_ == nullptr || owner_->GetManager() == nullptr) return FALSE;
  // The timer belongs to the control, so its ticks arrive as kEventTimer in HandleEvent, which
  // passes them back to the services as WM_TIMER.
  return owner_->GetManager()->StartTimer(owner_, id, timeout) ? TRUE : FALSE;
}

void CTxtWinHost::TxKillTimer(UINT id) {
  if (owner_ != nullptr && owner_->GetManager() != nullptr) owner_->GetManager()->StopTimer(owner_, id);
}

// No pixels are moved: the text shares its surface with the other controls, so the control is
// simply drawn again.
void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {
  if (owner_ != nullptr) owner_->Invalidate();
}

void CTxtWinHost::TxSetCapture(BOOL capture) {
  // The window's capture, not the manager's: the manager's capture belongs
  // to controls that track a press and keeps the filter out of the way.
  HWND window = HostWindow();
  // captured_ records that the capture was taken for the services. Only then is it given back, so
  // a capture taken by someone else is left alone.
  if (capture && window != nullptr) {
    ::SetCapture(window);
    captured_ = true;
  } else if (!capture && captured_) {
    // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
    captured_ = false;
    ::ReleaseCapture();
  }
}

void CTxtWinHost::TxSetFocus() {
  if (owner_ != nullptr) owner_->SetFocus();
}

void CTxtWinHost::TxSetCursor(HCURSOR cursor, BOOL /*text*/) { ::SetCursor(cursor); }

BOOL CTxtWinHost::TxScreenToClient(LPPOINT point) { return ::ScreenToClient(HostWindow(), point); }

BOOL CTxtWinHost::TxClientToScreen(LPPOINT point) { return ::ClientToScreen(HostWindow(), point); }

HRESULT CTxtWinHost::TxActivate(LONG* oldState) {
  if (oldState != nullptr) *oldState = 0;
  return S_OK;
}

HRESULT CTxtWinHost::TxDeactivate(LONG /*newState*/) { return S_OK; }

// In coordinates of the host window, since the control has no window of its own to count from.
HRESULT CTxtWinHost::TxGetClientRect(LPRECT rect) {
  *rect = client_;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetViewInset(LPRECT rect) {
  *rect = RECT{0, 0, 0, 0};
  return S_OK;
}

// The services get a pointer to the member itself. CHARFORMAT2W starts with the fields of
// CHARFORMATW, and cbSize tells which of the two it is.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMATW** format) {
  *format = reinterpret_cast<const CHARFORMATW*>(&charFormat_);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT** format) {
  *format = reinterpret_cast<const PARAFORMAT*>(&paraFormat_);
  return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int index) { return ::GetSysColor(index); }

HRESULT CTxtWinHost::TxGetBackStyle(TextBackStyle* style) {
  *style = transparent_ ? kTextBackTransparent : kTextBackOpaque;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetMaxLength(DWORD* length) {
  *length = static_cast<DWORD>(maxLength_);
  return S_OK;
}

// The style is read at each call, so a scroll-bar attribute set later shows up here without
// passing through bits_.
HRESULT CTxtWinHost::TxGetScrollBars(DWORD* scrollBars) {
  *scrollBars = owner_ != nullptr ? static_cast<DWORD>(owner_->style_ & kScrollBarStyles) : 0;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetPasswordChar(WCHAR* ch) {
  *ch = passwordChar_;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* cp) {
  *cp = acceleratorPos_;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetExtent(LPSIZEL extent) {
  *extent = extent_;
  return S_OK;
}

HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMATW* /*format*/) { return S_OK; }

HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT* /*format*/) { return S_OK; }

// Only the bits asked for are answered; the others read as 0.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD mask, DWORD* bits) {
  *bits = bits_ & mask;
  return S_OK;
}

HRESULT CTxtWinHost::TxNotify(DWORD code, void* data) {
  // Of the requested rectangle only the size is taken: the top left corner stays where layout put
  // it. Every other code goes to the control.
  if (code == EN_REQUESTRESIZE && data != nullptr) {
    const REQRESIZE* request = static_cast<const REQRESIZE*>(data);
    client_.right = client_.left + (request->rc.right - request->rc.left);
    client_.bottom = client_.top + (request->rc.bottom - request->rc.top);
    return S_OK;
  }
  if (owner_ != nullptr) owner_->OnTxNotify(code, data);
  return S_OK;
}

HIMC CTxtWinHost::TxImmGetContext() { return ::ImmGetContext(HostWindow()); }

void CTxtWinHost::TxImmReleaseContext(HIMC context) { ::ImmReleaseContext(HostWindow(), context); }

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* width) {
  *width = 0;
  return S_OK;
}

// ---- CRichEditUI ----

bool RichEditWantsTab(CControlUI* control) {
  // A control that only calls itself a rich edit keeps the default: it
  // wants them.
  auto* richEdit = static_cast<CRichEditUI*>(control->GetInterfaceByName(L"RichEdit"));
  return richEdit == nullptr || richEdit->IsWantTab();
}

CRichEditUI::CRichEditUI() = default;

// The filter goes first, so that no window message reaches a control half taken down. Shutdown has
// to come before Reset: dropping the reference does not end the host while the services still hold
// theirs, and they would call into a dead control.
CRichEditUI::~CRichEditUI() {
  if (manager_ != nullptr) {
    if (filterAdded_) manager_->RemoveMessageFilter(this);
    manager_->StopTimer(this, kCaretTimerId);
  }
  if (host_) {
    host_->Shutdown();
    host_.Reset();
  }
}

StringW CRichEditUI::GetClassName() const { return L"RichEdit"; }

void* CRichEditUI::GetInterfaceByName(const StringW& name) {
  if (name == StringW(L"RichEdit")) return this;
  return CContainerUI::GetInterfaceByName(name);
}

// The one way to the services for messages. Without them it answers S_FALSE and leaves *result
// alone, so callers set their result beforehand and need no test for host_.
HRESULT CRichEditUI::TxSendMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const {
  if (!host_ || host_->services() == nullptr) return S_FALSE;
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    // Return reaches the text only when wantReturn_ is set and, with Ctrl held, wantCtrlReturn_ as
    // well. With wantReturn_ off, Ctrl+Return is a "return" notification too, whatever
    // wantCtrlReturn_ says.
    if (!wantReturn_ || (ctrl && !wantCtrlReturn_)) {
      if (manager_ != nullptr) manager_->SendNotification(const_cast<CRichEditUI*>(this), L"return");
      if (result != nullptr) *result = 0;
      return S_OK;
    }
  }
  LRESULT ignored = 0;
  return host_->services()->TxSendMessage(message, wParam, lParam, result != nullptr ? result : &ignored);
}

bool CRichEditUI::OnTxViewChanged() { return true; }

void CRichEditUI::OnTxNotify(DWORD code, void* data) {
  switch (code) {
    // EN_CHANGE comes only because OnInitialize puts ENM_CHANGE in the event mask.
    case EN_CHANGE:
      if (manager_ != nullptr) manager_->SendNotification(this, L"textchanged");
      break;
    case EN_MSGFILTER:
    case EN_SELCHANGE:
    case EN_DROPFILES:
    case EN_PROTECTED:
    case EN_STOPNOUNDO:
    case EN_SAVECLIPBOARD:
    case EN_OLEOPFAILED:
    case EN_OBJECTPOSITIONS:
    case EN_LINK:
    case EN_DRAGDROPDONE: {
      if (data == nullptr || manager_ == nullptr || manager_->GetHostWindow() == nullptr) break;
      HWND window = manager_->GetHostWindow();
      // The structures of these codes all begin with an NMHDR. The control fills it in so that the
      // host window can treat the message like one from a real rich edit window. SendMessage
      // waits, so data stays valid for the receiver.
      NMHDR* header = static_cast<NMHDR*>(data);
      header->hwndFrom = window;
      header->idFrom = static_cast<UINT_PTR>(::GetWindowLongPtrW(window, GWLP_ID));
      header->code = code;
      ::SendMessageW(window, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
      break;
    }
    default:
      break;
  }
}

StringW CRichEditUI::GetText() const {
  // Before the host exists text_ is the text. Afterwards the services own it, and text_ holds only
  // what SetText was last given, not what the user typed.
  if (!host_) return text_;
  const long length = GetTextLength();
  if (length <= 0) return StringW();
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  GETTEXTEX get = {};
  // The size is in bytes and includes the terminator: 5 characters need (5 + 1) * 2 = 12.
  get.cb = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
  get.flags = GT_DEFAULT;
  // 1200 is the code page number of UTF-16. GetTextLength uses the same one, so that both calls
  // count alike.
  get.codepage = 1200;
  LRESULT copied = 0;
  TxSendMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(&buffer[0]), &copied);
  if (copied < 0) copied = 0;
  // Cuts off the terminator and whatever was not filled. The smaller of the two lengths holds, so
  // the string never exceeds the length asked for.
  buffer.resize(std::min<size_t>(static_cast<size_t>(copied), static_cast<size_t>(length)));
  return StringW(buffer);
}

void CRichEditUI::SetText(const StringW& text) {
  text_ = text;
  if (!host_) {
    Invalidate();
    return;
  }
  // The whole text is selected and then replaced, and the false below keeps the replacement out of
  // the undo list.
  SetSelAll();
  ReplaceSel(text, false);
}

long CRichEditUI::GetTextLength() const {
  GETTEXTLENGTHEX length = {};
  length.flags = GTL_DEFAULT;
  length.codepage = 1200;
  LRESULT result = 0;
  // Without services the length is 0, whatever text_ holds; callers that care have to test host_.
  if (TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0, &result) != S_OK) return 0;
  return static_cast<long>(result);
}

bool CRichEditUI::CanUndo() const {
  LRESULT result = 0;
  return TxSendMessage(EM_CANUNDO, 0, 0, &result) == S_OK && result == 1;
}

bool CRichEditUI::CanRedo() const {
  LRESULT result = 0;
  return TxSendMessage(EM_CANREDO, 0, 0, &result) == S_OK && result == 1;
}

bool CRichEditUI::Undo() {
  LRESULT result = 0;
  return TxSendMessage(EM_UNDO, 0, 0, &result) == S_OK && result != 0;
}

bool CRichEditUI::Redo() {
  LRESULT result = 0;
  return TxSendMessage(EM_REDO, 0, 0, &result) == S_OK && result != 0;
}

void CRichEditUI::Cut() { TxSendMessage(WM_CUT, 0, 0, nullptr); }
void CRichEditUI::Copy() { TxSendMessage(WM_COPY, 0, 0, nullptr); }
void CRichEditUI::Paste() { TxSendMessage(WM_PASTE, 0, 0, nullptr); }
void CRichEditUI::Clear() { TxSendMessage(WM_CLEAR, 0, 0, nullptr); }
// From 0 to -1 is the rich edit convention for the whole text.
void CRichEditUI::SetSelAll() { SetSel(0, -1); }

void CRichEditUI::SetSel(long start, long end) {
  CHARRANGE range = {start, end};
  TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), nullptr);
}

CHARRANGE CRichEditUI::GetSel() const {
  CHARRANGE range = {0, 0};
  // Without services the range stays 0 to 0, which reads as no selection.
  TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range), nullptr);
  return range;
}

void CRichEditUI::ReplaceSel(const StringW& text, bool canUndo) {
  TxSendMessage(EM_REPLACESEL, canUndo ? TRUE : FALSE, reinterpret_cast<LPARAM>(text.GetData()), nullptr);
}

WORD CRichEditUI::GetSelectionType() const {
  LRESULT result = 0;
  TxSendMessage(EM_SELECTIONTYPE, 0, 0, &result);
  return static_cast<WORD>(result);
}

void CRichEditUI::SetTransparent(bool transparent) {
  transparent_ = transparent;
  if (host_) host_->SetTransparent(transparent);
}

void CRichEditUI::SetRich(bool rich) {
  rich_ = rich;
  if (host_) host_->SetRich(rich);
}

void CRichEditUI::SetReadOnly(bool readOnly) {
  // The state is kept twice and must stay in step: Init reads the style bit, the context menu
  // reads readOnly_.
  readOnly_ = readOnly;
  if (readOnly) {
    style_ |= ES_READONLY;
  } else {
    style_ &= ~LONG{ES_READONLY};
  }
  if (host_) host_->SetReadOnly(readOnly);
}

void CRichEditUI::SetFont(int font) {
  font_ = font;
  if (host_) ApplyCharFormat();
}

void CRichEditUI::SetTextColor(DWORD color) {
  textColor_ = color;
  if (host_) ApplyCharFormat();
}

void CRichEditUI::SetLimitText(int count) {
  limitText_ = count;
  if (!host_) return;
  host_->SetMaxLength(count);
  // Some text services read the host's length only once: tell them too.
  TxSendMessage(EM_EXLIMITTEXT, 0, count > 0 ? count : kDefaultLimit, nullptr);
}

void CRichEditUI::SetTextPadding(const RECT& padding) {
  // Kept unscaled; GetTextRect scales it whenever it is used.
  textPadding_ = padding;
  RequestLayout();
}

void CRichEditUI::SetTipValue(const StringW& tip) {
  tipValue_ = tip;
  Invalidate();
}

void CRichEditUI::SetTipValueColor(DWORD color) {
  tipValueColor_ = color;
  Invalidate();
}

void CRichEditUI::ApplyCharFormat() {
  // The font comes from the manager, so a font or colour set earlier is only stored. Init calls
  // this again once both the host and the manager are there.
  if (!host_ || manager_ == nullptr) return;
  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  format.dwMask =
      CFM_SIZE | CFM_OFFSET | CFM_FACE | CFM_CHARSET | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  LOGFONTW font = {};
  ::GetObjectW(manager_->GetFontById(font_), sizeof(font), &font);
  const ppx::base::ScopedGetDC dc(manager_->GetHostWindow());
  const int dpiY = ::GetDeviceCaps(dc.Get(), LOGPIXELSY);
  // Turns pixels into twips: a height of -16 at 96 dpi gives 16 * 1440 / 96 = 240, which is 12
  // points. lfHeight is negative when it means the character height, hence the abs.
  format.yHeight = dpiY > 0 ? std::abs(font.lfHeight) * 1440 / dpiY : 0;
  // Weights below 700 show as normal, since the format only knows bold or not.
  if (font.lfWeight >= FW_BOLD) format.dwEffects |= CFE_BOLD;
  if (font.lfItalic) format.dwEffects |= CFE_ITALIC;
  if (font.lfUnderline) format.dwEffects |= CFE_UNDERLINE;
  format.bCharSet = font.lfCharSet;
  format.bPitchAndFamily = font.lfPitchAndFamily;
  ::lstrcpynW(format.szFaceName, font.lfFaceName, LF_FACESIZE);
  COLORREF color = ToColorRef(textColor_);
  // Black would be the layered window's transparent colour.
  if (manager_->IsLayered() && color == 0) color = RGB(0, 0, 1);
  format.crTextColor = color;
  host_->SetCharFormat(format);
}

void CRichEditUI::OnInitialize() {
  if (initialised_) return;
  initialised_ = true;
  if (manager_ == nullptr) return;
  // 0 stands for a colour that was never set, so the manager's default takes its place before Init
  // builds the format.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  host_.Attach(new CTxtWinHost(this));  // Born with the one reference.
  // Without services the control lives on without a host: it keeps text_, paints its background
  // and tip, and its message calls answer S_FALSE.
  if (!host_->Init(text_)) {
    host_->Shutdown();
    host_.Reset();
    return;
  }
  host_->SetTransparent(transparent_);
  // Turns off all language options, among them the automatic change of font by script, so the
  // control's own font stays in use.
  TxSendMessage(EM_SETLANGOPTIONS, 0, 0, nullptr);
  TxSendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_DROPFILES | ENM_LINK, nullptr);
  TxSendMessage(EM_EXLIMITTEXT, 0, limitText_ > 0 ? limitText_ : kDefaultLimit, nullptr);
  const RECT text = GetTextRect();
  // Mouse and keyboard input works only once the services are active in place. Shutdown makes the
  // matching call.
  host_->services()->OnTxInPlaceActivate(&text);
  // From here on window messages reach MessageHandler. The result is kept so that the destructor
  // removes only a filter that was really added.
  filterAdded_ = manager_->AddMessageFilter(this);
  // The system caret does not show in a layered window, so the control blinks its own at the
  // system's rate.
  if (manager_->IsLayered()) manager_->StartTimer(this, kCaretTimerId, ::GetCaretBlinkTime());
}

RECT CRichEditUI::GetTextRect() const {
  CUiRect rc = ChildArea();
  rc.left += Scale(textPadding_.left);
  rc.top += Scale(textPadding_.top);
  rc.right -= Scale(textPadding_.right);
  rc.bottom -= Scale(textPadding_.bottom);
  // Padding wider than the area gives an empty rectangle instead of a reversed one: from 0 to 10
  // with 8 on both sides, left is 8, right would be 2 and becomes 8.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

// The bars lie just outside ChildArea, the vertical one from its right edge and the horizontal one
// from its bottom edge. Hidden bars keep their old place.
void CRichEditUI::PlaceScrollBars() {
  const CUiRect area = ChildArea();
  if (verticalScrollBar_ != nullptr && verticalScrollBar_->IsVisible()) {
    verticalScrollBar_->SetPos(
        CUiRect(area.right, area.top, area.right + verticalScrollBar_->GetFixedWidth(), area.bottom), false);
  }
  if (horizontalScrollBar_ != nullptr && horizontalScrollBar_->IsVisible()) {
    horizontalScrollBar_->SetPos(
        CUiRect(area.left, area.bottom, area.right, area.bottom + horizontalScrollBar_->GetFixedHeight()),
        false);
  }
}

void CRichEditUI::SetPos(const RECT& rc, bool invalidate) {
  // Calls the base of the container on purpose: the steps below take the place of the container's
  // own layout.
  CControlUI::SetPos(rc, invalidate);
  // Counts nested calls, since setting the rectangle can make the services call back and lead here
  // again.
  ++layoutDepth_;
  if (host_) {
    // Noted before the services get the new rectangle, because that alone can show or hide a bar
    // through the callbacks.
    const bool vertical = verticalScrollBar_ != nullptr && verticalScrollBar_->IsVisible();
    const bool horizontal = horizontalScrollBar_ != nullptr && horizontalScrollBar_->IsVisible();
    host_->SetClientRect(GetTextRect());
    host_->SyncScrollBar(SB_VERT);
    host_->SyncScrollBar(SB_HORZ);
    // A bar that came or went changes the text area: once more.
    const bool changed = vertical != (verticalScrollBar_ != nullptr && verticalScrollBar_->IsVisible()) ||
                         horizontal != (horizontalScrollBar_ != nullptr && horizontalScrollBar_->IsVisible());
    // The depth limit ends the case in which a bar makes the text wrap differently, which removes
    // the bar, which brings it back.
    if (changed && layoutDepth_ < 3) host_->SetClientRect(GetTextRect());
  }
  // Comes after the synchronising, when it is settled which bars are visible.
  PlaceScrollBars();
  const CUiRect area = ChildArea();
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
    } else {
      // Children are not stacked: each one that does not float gets the whole area, over the text.
      child->SetPos(area, false);
    }
  }
  --layoutDepth_;
  updateNeeded_ = false;
}

void CRichEditUI::Move(int dx, int dy, bool invalidate) {
  CContainerUI::Move(dx, dy, invalidate);
  // The services hold their rectangle in window coordinates, so a mere shift has to be told to
  // them as well.
  if (host_) host_->SetClientRect(GetTextRect());
}

CUiSize CRichEditUI::MeasureSize(SIZE available) { return CContainerUI::MeasureSize(available); }

void CRichEditUI::SetScrollPos(int cx, int cy, bool notify) {
  if (!host_) {
    CContainerUI::SetScrollPos(cx, cy, notify);
    return;
  }
  if (verticalScrollBar_ != nullptr && verticalScrollBar_->IsVisible()) {
    const int old = verticalScrollBar_->GetScrollPos();
    verticalScrollBar_->SetScrollPos(cy);
    // Read back instead of using cy, as the bar has the last word on its position. The services
    // hear of it only if the bar really moved.
    const int now = verticalScrollBar_->GetScrollPos();
    if (now != old) TxSendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, now), 0, nullptr);
  }
  if (horizontalScrollBar_ != nullptr && horizontalScrollBar_->IsVisible()) {
    const int old = horizontalScrollBar_->GetScrollPos();
    horizontalScrollBar_->SetScrollPos(cx);
    const int now = horizontalScrollBar_->GetScrollPos();
    if (now != old) TxSendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, now), 0, nullptr);
  }
}

// These send the scroll command straight to the services; the bars follow when the services report
// their new state to the host.
void CRichEditUI::LineUp() { TxSendMessage(WM_VSCROLL, SB_LINEUP, 0, nullptr); }
void CRichEditUI::LineDown() { TxSendMessage(WM_VSCROLL, SB_LINEDOWN, 0, nullptr); }
void CRichEditUI::PageUp() { TxSendMessage(WM_VSCROLL, SB_PAGEUP, 0, nullptr); }
void CRichEditUI::PageDown() { TxSendMessage(WM_VSCROLL, SB_PAGEDOWN, 0, nullptr); }
void CRichEditUI::HomeUp() { TxSendMessage(WM_VSCROLL, SB_TOP, 0, nullptr); }
void CRichEditUI::EndDown() { TxSendMessage(WM_VSCROLL, SB_BOTTOM, 0, nullptr); }
// The horizontal codes have the same values as the vertical ones (SB_LINEUP and SB_LINELEFT are
// both 0), so the vertical names serve here too.
void CRichEditUI::LineLeft() { TxSendMessage(WM_HSCROLL, SB_LINEUP, 0, nullptr); }
void CRichEditUI::LineRight() { TxSendMessage(WM_HSCROLL, SB_LINEDOWN, 0, nullptr); }
void CRichEditUI::PageLeft() { TxSendMessage(WM_HSCROLL, SB_PAGEUP, 0, nullptr); }
void CRichEditUI::PageRight() { TxSendMessage(WM_HSCROLL, SB_PAGEDOWN, 0, nullptr); }
void CRichEditUI::HomeLeft() { TxSendMessage(WM_HSCROLL, SB_TOP, 0, nullptr); }
void CRichEditUI::EndRight() { TxSendMessage(WM_HSCROLL, SB_BOTTOM, 0, nullptr); }

void CRichEditUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CContainerUI::HandleEvent(event); })) return;
  switch (event.type) {
    case kEventSetCursor:
      if (host_ && manager_ != nullptr) {
        // The services choose the cursor from what lies under the mouse and set it through
        // TxSetCursor.
        const RECT text = GetTextRect();
        host_->services()->OnTxSetCursor(DVASPECT_CONTENT, 0, nullptr, nullptr, manager_->GetDrawDC(),
                                         nullptr, &text, event.mouse.x, event.mouse.y);
      }
      return;
    case kEventWindowSize:
      if (host_) host_->SetClientRect(GetTextRect());
      return;
    case kEventSetFocus:
      // The services have no window that could receive the focus, so they are told here. They
      // answer by creating and showing the caret.
      TxSendMessage(WM_SETFOCUS, 0, 0, nullptr);
      focused_ = true;
      // buttonState_ gathers the states that pick the picture: 1 while focused, 8 while the mouse
      // is over the control, and 4, which PaintStatusImage adds, while disabled.
      buttonState_ |= 1;
      Invalidate();
      return;
    case kEventKillFocus:
      TxSendMessage(WM_KILLFOCUS, 0, 0, nullptr);
      focused_ = false;
      buttonState_ &= ~1u;
      Invalidate();
      return;
    case kEventTimer:
      // Any other id was started by the services through TxSetTimer.
      if (event.wParam != kCaretTimerId) {
        TxSendMessage(WM_TIMER, event.wParam, event.lParam, nullptr);
        return;
      }
      // Blinks only while both the control and its window have the focus. In a window that is not
      // layered the system caret does the blinking.
      if (host_ && manager_ != nullptr && manager_->IsLayered() && IsFocused() &&
          ::GetFocus() == manager_->GetHostWindow()) {
        caretShown_ = !caretShown_;
        const POINT at = host_->caretPos();
        const SIZE size = host_->caretSize();
        RECT caret = {at.x, at.y, at.x + std::max<LONG>(size.cx, 1), at.y + size.cy};
        // Cuts the caret down to what this control and each parent show, so a caret scrolled out
        // of sight redraws nothing. IntersectRect leaves an empty rectangle when there is no
        // overlap.
        for (CControlUI* c = this; c != nullptr; c = c->GetParent()) {
          const RECT bounds = c->GetPos();
          if (!::IntersectRect(&caret, &caret, &bounds)) break;
        }
        manager_->InvalidateArea(caret);
      }
      return;
    case kEventMouseEnter:
      if (IsEnabled()) {
        buttonState_ |= 8;
        Invalidate();
      }
      // Unlike the focus cases this goes on to the container, which gets to see enter and leave as
      // well.
      break;
    case kEventMouseLeave:
      if (IsEnabled()) {
        buttonState_ &= ~8u;
        Invalidate();
      }
      break;
    default:
      break;
  }
  // Keys, and the buttons and moves below, come to the services as window messages through
  // MessageHandler. The container must not act on them a second time.
  if (IsKeyboardEvent(event.type)) return;
  if (event.type == kEventButtonDown || event.type == kEventButtonUp || event.type == kEventDblClick ||
      event.type == kEventRButtonDown || event.type == kEventRButtonUp || event.type == kEventMouseMove) {
    return;
  }
  // The wheel is shared out: with Ctrl it belongs to the services, without it to the container,
  // whose scrolling ends in SetScrollPos. MessageHandler makes the opposite cut.
  if (event.type == kEventScrollWheel && (::GetKeyState(VK_CONTROL) < 0)) return;
  CContainerUI::HandleEvent(event);
}

bool CRichEditUI::RunMenuCommand(UINT id) {
  switch (id) {
    case kMenuUndo:
      Undo();
      return true;
    case kMenuCut:
      Cut();
      return true;
    case kMenuCopy:
      Copy();
      return true;
    case kMenuPaste:
      Paste();
      return true;
    case kMenuClear:
      Clear();
      return true;
    case kMenuSelectAll:
      SetSelAll();
      return true;
    case kMenuRedo:
      Redo();
      return true;
    default:
      return false;
  }
}

// The menu only opens here. The choice is posted to the host window as WM_COMMAND and arrives in
// MessageHandler after this method has returned and the menu is destroyed, so nothing may depend
// on the menu by then.
void CRichEditUI::ShowContextMenu(POINT screen) {
  const ppx::base::ScopedMenu owner(::CreatePopupMenu());
  if (!owner) return;
  HMENU menu = owner.Get();
  const CHARRANGE selection = GetSel();
  // Equal ends are just a caret position; cut, copy and clear then have nothing to work on and are
  // greyed.
  const bool selected = selection.cpMax != selection.cpMin;
  auto add = [menu](UINT id, const wchar_t* text, bool enabled) {
    ::AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, text);
  };
  add(kMenuUndo, L"撤销(&U)", CanUndo());
  add(kMenuRedo, L"重做(&R)", CanRedo());
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(kMenuCut, L"剪切(&X)", !readOnly_ && selected);
  add(kMenuCopy, L"复制(&C)", selected);
  add(kMenuPaste, L"粘帖(&V)", !readOnly_);
  add(kMenuClear, L"清空(&L)", !readOnly_ && selected);
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(kMenuSelectAll, L"全选(&A)", true);
  ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, manager_->GetHostWindow(), nullptr);
}

// Sees the messages of the host window before the controls do. Leaving handled untouched and
// returning 0 lets a message go its normal way, so every early return below means that it is not
// for this control.
LRESULT CRichEditUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (!IsVisible() || !IsEnabled() || manager_ == nullptr || !host_) return 0;
  const bool mouse = IsMouseMessage(message);
  if (mouse && !IsMouseEnabled()) return 0;
  HWND window = manager_->GetHostWindow();

  // The plain wheel is left to the framework, which brings it to HandleEvent as a scroll event.
  if (message == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) == 0) return 0;
  if (message == WM_IME_COMPOSITION) {
    // The composition window follows the caret; the message itself goes on.
    HIMC context = ::ImmGetContext(window);
    if (context != nullptr) {
      COMPOSITIONFORM form = {};
      form.dwStyle = CFS_POINT;
      form.ptCurrentPos = host_->caretPos();
      ::ImmSetCompositionWindow(context, &form);
      ::ImmReleaseContext(window, context);
    }
  }
  if (message == WM_CONTEXTMENU) {
    // The halves are signed: on a monitor left of the main one 0xFFF6 means -10, not 65526.
    POINT screen = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    POINT client = screen;
    ::ScreenToClient(window, &client);
    if (!::PtInRect(&itemRect_, client) || !IsMouseEnabled()) return 0;
    ShowContextMenu(screen);
    handled = true;
    return 0;
  }

  if (mouse || message == WM_SETCURSOR) {
    POINT point = {0, 0};
    // WM_SETCURSOR carries no position and WM_MOUSEWHEEL carries one in screen coordinates, so
    // both take the cursor's present place instead.
    if (message == WM_SETCURSOR || message == WM_MOUSEWHEEL) {
      ::GetCursorPos(&point);
      ::ScreenToClient(window, &point);
    } else {
      point = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    }
    const bool button = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK ||
                        message == WM_RBUTTONDOWN || message == WM_RBUTTONUP;
    // A click belongs to the control on top at that point, which may be a child of this one or
    // something lying over it.
    if (button && manager_->FindControlAt(point) != this) return 0;
    const RECT text = GetTextRect();
    // While the services hold the capture the mouse may leave the text, as when a selection is
    // dragged past the edge.
    if (!host_->HasCapture() && !::PtInRect(&text, point)) return 0;
    // Another control is tracking a press, and its drag must not select text here.
    if (manager_->IsCaptured()) return 0;
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN) {
      // The window needs the system focus before the control's focus brings any keys. A window
      // marked as not activating must not take it.
      if (!manager_->IsNoActivate()) ::SetFocus(window);
      SetFocus();
    }
  } else if (IsKeyboardMessage(message)) {
    // Every rich edit in the window may see the same key, and only the focused one may use it.
    if (!IsFocused()) return 0;
  } else if (message == WM_COMMAND) {
    if (!IsFocused()) return 0;
    RunMenuCommand(LOWORD(wParam));
  } else if (!IsImeMessage(message) && message != WM_HELP) {
    return 0;
  }

  LRESULT result = 0;
  const HRESULT hr = TxSendMessage(message, wParam, lParam, &result);
  // The answer is returned without claiming the message, so the window still deals with it as
  // usual.
  if (message == WM_SETCURSOR || message == WM_HELP) return result;
  // Keys count as handled whatever the services answer, since the focused control owns the
  // keyboard. Mouse messages count when the services took them or, in the branch below, hold the
  // capture; the rest only on S_OK.
  if (hr == S_OK || IsKeyboardMessage(message) || message == WM_CHAR || message == WM_IME_CHAR) {
    handled = !mouse || hr == S_OK || host_->HasCapture();
  } else if (mouse && host_->HasCapture()) {
    handled = true;
  }
  return result;
}

// Attributes that only change style_, such as multiline, password and align, are read by Init and
// so have to be set before OnInitialize. Those that go through a setter also work later.
void CRichEditUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name == StringW(L"vscrollbar")) {
    if (IsTrue(value)) {
      style_ |= WS_VSCROLL | ES_DISABLENOSCROLL;
      // Passes on whether the other bar exists, so that turning one on does not take the other
      // away.
      EnableScrollBar(true, GetHorizontalScrollBar() != nullptr);
      // Starts hidden; SyncScrollBar shows it once the services can be asked, and
      // ES_DISABLENOSCROLL then keeps it on show.
      verticalScrollBar_->SetVisible(false);
    }
  } else if (name == StringW(L"autovscroll")) {
    if (IsTrue(value)) style_ |= ES_AUTOVSCROLL;
  } else if (name == StringW(L"hscrollbar")) {
    if (IsTrue(value)) {
      style_ |= WS_HSCROLL | ES_DISABLENOSCROLL;
      EnableScrollBar(GetVerticalScrollBar() != nullptr, true);
      horizontalScrollBar_->SetVisible(false);
    }
  } else if (name == StringW(L"autohscroll")) {
    if (IsTrue(value)) style_ |= ES_AUTOHSCROLL;
  } else if (Is(name, L"multiline")) {
    if (IsTrue(value)) {
      style_ |= ES_MULTILINE;
    } else {
      style_ &= ~LONG{ES_MULTILINE};
    }
  } else if (name == StringW(L"wanttab")) {
    SetWantTab(IsTrue(value));
  } else if (name == StringW(L"wantreturn")) {
    SetWantReturn(IsTrue(value));
  } else if (name == StringW(L"wantctrlreturn")) {
    SetWantCtrlReturn(IsTrue(value));
  } else if (name == StringW(L"transparent")) {
    SetTransparent(IsTrue(value));
  } else if (name == StringW(L"rich")) {
    SetRich(IsTrue(value));
  } else if (name == StringW(L"readonly")) {
    // Only "true" has an effect: "false" does not make a read-only control writable again.
    if (IsTrue(value)) SetReadOnly(true);
  } else if (name == StringW(L"password")) {
    if (IsTrue(value)) style_ |= ES_PASSWORD;
  } else if (name == StringW(L"align")) {
    // ES_LEFT is 0, so this line works by clearing the other two bits. The three tests run in
    // turn, and a value with several words ends up with the last match: "left right" gives right.
    if (Has(value, L"left")) style_ = (style_ & ~LONG{ES_CENTER | ES_RIGHT}) | ES_LEFT;
    if (Has(value, L"center")) style_ = (style_ & ~LONG{ES_LEFT | ES_RIGHT}) | ES_CENTER;
    if (Has(value, L"right")) style_ = (style_ & ~LONG{ES_LEFT | ES_CENTER}) | ES_RIGHT;
  } else if (name == StringW(L"font")) {
    SetFont(ParseIntValue(value.GetData()));
  } else if (name == StringW(L"textcolor")) {
    SetTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"maxchar")) {
    SetLimitText(ParseIntValue(value.GetData()));
  } else if (StringW* image = images_.Find(name, kRichEditImages)) {
    *image = value;
    Invalidate();
  } else if (Is(name, L"textpadding")) {
    SetTextPadding(ParseRectValue(value.GetData()));
  } else if (Is(name, L"tipvalue")) {
    SetTipValue(value);
  } else if (Is(name, L"tipvaluecolor")) {
    SetTipValueColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"tipvaluealign")) {
    // Each word replaces the whole style. Vertical centring is not part of it; PaintContent adds
    // that for single-line controls.
    if (Has(value, L"left")) tipValueStyle_ = DT_SINGLELINE | DT_LEFT;
    if (Has(value, L"center")) tipValueStyle_ = DT_SINGLELINE | DT_CENTER;
    if (Has(value, L"right")) tipValueStyle_ = DT_SINGLELINE | DT_RIGHT;
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

// Draws from back to front: the control itself, the text, children, bars, caret and tip. False
// means that stop was reached and painting has to end there; an area outside the control is no
// such case and gives true.
bool CRichEditUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stop) {
  RECT area = {0, 0, 0, 0};
  if (!::IntersectRect(&area, &paint, &itemRect_)) return true;
  // Skips the container's version, which would paint the children before the text.
  CControlUI::PaintContent(dc, paint, stop);
  const RECT text = GetTextRect();
  if (host_) {
    RECT update = {0, 0, 0, 0};
    if (::IntersectRect(&update, &area, &text)) {
      ClipRegion clip;
      CDrawEngine::ClipRect(dc, update, clip);
      // The services get the whole text rectangle to lay the text out in; update only limits what
      // is drawn. Passing the smaller one as bounds would shift the text.
      const RECTL bounds = {text.left, text.top, text.right, text.bottom};
      host_->services()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, &update,
                                nullptr, 0, kTextViewActive);
    }
  }
  // Children and the bars, as in the container.
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (child == stop) return false;
    if (!child->IsVisible()) continue;
    if (!child->Paint(dc, paint, stop)) return false;
  }
  for (CScrollBarUI* bar : {verticalScrollBar_, horizontalScrollBar_}) {
    if (bar == nullptr || !bar->IsVisible()) continue;
    if (bar == stop) return false;
    if (!bar->Paint(dc, paint, stop)) return false;
  }
  // caretShown_ is switched by the blink timer, so every second tick paints no caret.
  if (host_ && manager_ != nullptr && manager_->IsLayered() && IsFocused() && caretShown_) {
    const POINT at = host_->caretPos();
    const SIZE size = host_->caretSize();
    RECT caret = {at.x, at.y, at.x + std::max<LONG>(size.cx, 1), at.y + size.cy};
    // A vertical line as wide as the caret stands in for the filled rectangle.
    CDrawEngine::DrawLine(dc, RECT{caret.left, caret.top, caret.left, caret.bottom}, caret.right - caret.left,
                          textColor_);
  }
  // Without a host GetTextLength answers 0 even when text_ holds something, hence the extra test:
  // the tip then shows only if text_ is empty too.
  if (!tipValue_.IsEmpty() && !IsFocused() && GetTextLength() == 0 && (host_ || text_.IsEmpty()) &&
      manager_ != nullptr) {
    RECT rc = text;
    UINT style = tipValueStyle_;
    // Centred in height for single-line controls only; in a multi-line one the tip stands at the
    // top, where typing starts.
    if (!(style_ & ES_MULTILINE)) style |= DT_VCENTER;
    CDrawEngine::DrawText(dc, manager_, rc, tipValue_, tipValueColor_, font_, style);
  }
  return true;
}

void CRichEditUI::PaintStatusImage(HDC dc) {
  // The disabled bit is worked out at each paint, so no event has to keep it up to date.
  if (!IsEnabled()) {
    buttonState_ |= 4;
  } else {
    buttonState_ &= ~4u;
  }
  // Focus as the control has it now, not as the focus events last said.
  const UINT state =
      (buttonState_ & ~UINT{StateImages::kFocusedBit}) | (IsFocused() ? UINT{StateImages::kFocusedBit} : 0u);
  images_.Paint(*this, dc, images_.Pick(state, StateImages::Order::kFocusedFirst));
}

}  // namespace Dovra
