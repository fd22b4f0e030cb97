// The paint manager's resource side: notifications and delayed deletion,
// fonts, images, image descriptors, styles, default attribute lists, option
// groups, default colours, the process-wide resource location and the
// rebuild after a DPI change.
#include <windows.h>

#include <cwctype>
#include <memory>

#include "base/debug_print.h"
#include "base/encoding.h"
#include "base/scoped_gdi.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DispatchScope.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerInternal.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/PointerArray.h"
#include "ui/core/ResourceCatalog.h"
#include "ui/core/ResourceFile.h"
#include "ui/core/RichEditUI.h"
#include "ui/core/ZipReader.h"

namespace Dovra {

namespace {

// Doubles as a marker: while the shared zip name equals this text, UseZipFromMemory ignores
// further calls, and Shutdown closes the zip handle only under this name.
constexpr wchar_t kMemoryZipName[] = L"membuffer";

// Picks the one table set a change goes to. Lookups do not use it: they try the manager's own
// tables first and then the shared ones.
ResourceTables& TablesFor(ResourceTables& own, bool shared) { return shared ? Shared().tables : own; }

// The font maps are keyed by text, so id 12 is stored and found as "12". AddFont and
// GetFontEntryById must both build their keys here.
StringW FontKey(int id) {
  StringW key;
  key.Format(L"%d", id);
  return key;
}

// The map holds plain pointers, so the entries are deleted first and the map emptied afterwards.
// An entry owns its font, so an HFONT or FontEntry pointer handed out earlier is no longer valid
// after this.
void FreeFonts(CNamedPtrMap& fonts) {
  for (const auto& item : fonts) {
    FontEntry* entry = static_cast<FontEntry*>(item.second);
    delete entry;
  }
  fonts.RemoveAll();
}

void FreeImages(CNamedPtrMap& images) {
  for (const auto& item : images) CDrawEngine::FreeImage(static_cast<ImageData*>(item.second));
  images.RemoveAll();
}

void FreeStrings(CNamedPtrMap& strings) {
  for (const auto& item : strings) delete static_cast<StringW*>(item.second);
  strings.RemoveAll();
}

// The ANSI form of a zip password, null for none.
const char* AnsiPassword(const StringW& password, ppx::base::StringA* storage) {
  // The result points into *storage, so the caller must keep that string alive and unchanged for
  // as long as it uses the password.
  if (password.IsEmpty()) return nullptr;
  *storage = ppx::base::WideToMultiByte(password, CP_ACP);
  return storage->GetData();
}

// FindControl callback for ScheduleDelete. It returns null for every control, meaning "not the one
// sought", so that the walk goes on through the whole subtree instead of ending at the first
// control.
CControlUI* ForgetWaitingControl(CControlUI* control, void* manager) {
  static_cast<CPaintManagerUI*>(manager)->ForgetControl(control);
  return nullptr;
}

}  // namespace

// ---- Notifications ----

void CPaintManagerUI::SendNotification(CControlUI* sender, const StringW& type, WPARAM wParam, LPARAM lParam,
                                       bool async) {
  // Building the message on the stack is enough even for async delivery, because
  // DispatchNotification queues a heap copy of it.
  Notification msg;
  msg.type = type;
  msg.sender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  DispatchNotification(msg, async);
}

// Fills in the pointer position, time and virtual window before choosing the route, so a queued
// notification carries the values from when it was sent, not from when it is delivered.
void CPaintManagerUI::DispatchNotification(Notification& msg, bool async) {
  DOVRA_DCHECK_UI_THREAD(window_);
  // Marks a dispatch as running until this function returns. HandleAsyncNotify passes its
  // deletions through the same class, because a modal loop opened by a handler can reach it while
  // this call still uses the controls.
  CDispatchScope scope;
  msg.mousePoint = lastMousePos_;
  msg.timestamp = ::GetTickCount();
  if (virtualWindowsUsed_) msg.virtualWnd = msg.sender != nullptr ? msg.sender->GetVirtualWnd() : StringW();
  if (async) {
    // The queue owns this copy. HandleAsyncNotify takes it out and deletes it after delivery.
    lists_->asyncNotifications.Add(new Notification(msg));
    PostAsyncNotify();
    return;
  }
  DeliverNotification(msg);
}

// Tells the sender's own OnNotify delegates first, then the listeners in list order. False means
// the manager was destroyed on the way, and the caller must return without touching a member, as
// HandleAsyncNotify does.
bool CPaintManagerUI::DeliverNotification(Notification& msg) {
  // Any handler may close a window whose object deletes itself, and the
  // manager with its lists goes with it: nothing of it is touched then.
  // A sender deleted on the way reaches the later listeners as null, as a
  // queued one does.
  ManagerLifeGuard guard(this);
  ControlLifeGuard senderGuard(msg.sender);
  if (msg.sender != nullptr && msg.sender->OnNotify.HasDelegates()) {
    msg.sender->OnNotify.Invoke(&msg);
    if (!guard.IsAlive()) return false;
    if (!senderGuard.IsAlive()) msg.sender = nullptr;
  }
  // By index: a listener may add or remove listeners while being told.
  for (int i = 0; i < lists_->listeners.GetSize(); ++i) {
    static_cast<INotifyUI*>(lists_->listeners[i])->Notify(msg);
    // This check has to come before the loop condition is evaluated again, since lists_ is gone
    // together with the manager.
    if (!guard.IsAlive()) return false;
    if (!senderGuard.IsAlive()) msg.sender = nullptr;
  }
  return true;
}

// One posted message serves everything that is waiting: three async notifications in a row post
// WM_ASYNC_NOTIFY once. The flag is set only when posting succeeds, so after a failure the next
// call tries again. Without a window the items simply stay queued.
void CPaintManagerUI::PostAsyncNotify() {
  if (asyncPosted_ || window_ == nullptr) return;
  if (::PostMessageW(window_, WM_ASYNC_NOTIFY, 0, 0)) asyncPosted_ = true;
}

void CPaintManagerUI::HandleAsyncNotify() {
  // Works on a copy of the list, because deleting a control may schedule others. Those land in the
  // emptied member list and wait for the next message.
  CPointerArray doomed(lists_->delayedDelete);
  lists_->delayedDelete.Clear();
  // Cleared before anything is deleted or delivered, so that work scheduled from there can post a
  // new message. If this pass has already drained the queue by then, that message finds nothing
  // left to deliver.
  asyncPosted_ = false;
  // A modal loop may run this under a dispatch that still uses them.
  for (int i = 0; i < doomed.GetSize(); ++i)
    CDispatchScope::DeleteControl(static_cast<CControlUI*>(doomed[i]));
  // Notifications queued while delivering are delivered in the same pass.
  CPointerArray& queue = lists_->asyncNotifications;
  while (!queue.IsEmpty()) {
    // Taken from the queue first: it is ours to delete whatever happens.
    std::unique_ptr<Notification> msg(static_cast<Notification*>(queue[0]));
    // Removed before delivery: a handler that runs a modal loop can enter this function again, and
    // the nested pass would otherwise deliver and delete the same notification.
    queue.RemoveAt(0);
    // The queue reference points into the manager's lists, so once the manager is gone even the
    // loop condition must not be evaluated.
    if (!DeliverNotification(*msg)) return;
  }
}

// Listeners are borrowed. One must be removed before it is destroyed, because DeliverNotification
// calls through the stored pointer.
bool CPaintManagerUI::AddNotifyListener(INotifyUI* listener) { return lists_->listeners.Add(listener); }

bool CPaintManagerUI::RemoveNotifyListener(INotifyUI* listener) {
  int index = lists_->listeners.IndexOf(listener);
  if (index < 0) return false;
  return lists_->listeners.RemoveAt(index);
}

// Puts the deletion off until HandleAsyncNotify runs, so a handler can have its own sender removed
// and still return through it. The control belongs to the manager from here on. Schedule it once
// only: the list is not checked for duplicates, and each entry in it is deleted.
void CPaintManagerUI::ScheduleDelete(CControlUI* control) {
  if (control == nullptr) return;
  // Out of the tree from now on: no input, focus or timer may reach it or
  // its children while they wait, for what they point to (a list item's
  // owner) may go before they do.
  control->FindControl(&ForgetWaitingControl, this, kFindMeFirst);
  control->SetManager(this, nullptr, false);
  lists_->delayedDelete.Add(control);
  PostAsyncNotify();
}

// Clears the manager's plain pointers to this one control and leaves its children alone;
// ScheduleDelete walks the subtree to cover those. Any new member or list that stores a control
// pointer needs an entry here, or it may be left pointing to a deleted control.
void CPaintManagerUI::ForgetControl(CControlUI* control) {
  if (control == nullptr) return;
  if (keyTarget_ == control) keyTarget_ = nullptr;
  if (hover_ == control) hover_ = nullptr;
  if (click_ == control) click_ = nullptr;
  if (focus_ == control) focus_ = nullptr;
  StopAllTimers(control);
  StringW name = control->GetName();
  // The name is released only if it still leads to this control. If a second control has since
  // been registered as "ok", forgetting the first one leaves the second one's entry in place.
  if (!name.IsEmpty() && lists_->names.Find(name) == control) lists_->names.Remove(name);
  // A control that paints after the tree must not be painted once gone.
  int index = lists_->afterPaint.IndexOf(control);
  if (index >= 0) lists_->afterPaint.RemoveAt(index);
  // Queued notifications are kept and lose only their sender, so listeners still receive them,
  // with a null sender.
  for (int i = 0; i < lists_->asyncNotifications.GetSize(); ++i) {
    Notification* msg = static_cast<Notification*>(lists_->asyncNotifications[i]);
    if (msg->sender == control) msg->sender = nullptr;
  }
}

// ---- Fonts ----

HFONT CPaintManagerUI::CreateScaledFont(const StringW& face, int size, bool bold, bool underline, bool italic,
                                        bool clearType, StringW* usedFace) {
  // Starts from the stock GUI font, so whatever is not set below keeps that font's value. An empty
  // face name therefore means the stock face, and a false style flag leaves the stock setting
  // rather than switching it off.
  LOGFONTW lf = {};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  if (!face.IsEmpty()) {
    // LOGFONT holds 31 characters and the terminator.
    ::lstrcpynW(lf.lfFaceName, face.GetData(), LF_FACESIZE);
  }
  lf.lfCharSet = DEFAULT_CHARSET;
  // A negative height asks GDI for the character height, a positive one for the cell height
  // including internal leading. If the scaler turns 12 into 18, the value here is -18.
  lf.lfHeight = -GetDpiScaler()->Scale(size);
  if (bold) lf.lfWeight = FW_BOLD;
  if (underline) lf.lfUnderline = TRUE;
  if (italic) lf.lfItalic = TRUE;
  if (clearType) lf.lfQuality = CLEARTYPE_QUALITY;
  HFONT font = ::CreateFontIndirectW(&lf);
  // Reports the name that was requested from GDI, after truncation or with the stock face filled
  // in. GDI may still substitute another face when it draws. Nothing is written on failure.
  if (font != nullptr && usedFace != nullptr) *usedFace = lf.lfFaceName;
  return font;
}

// Without a device context or a font the metrics stay as they were. A tmHeight of 0 stands for
// "not measured yet", and the entry getters call this again when they see it.
void CPaintManagerUI::MeasureFont(FontEntry* entry) {
  HDC dc = GetDrawDC();
  if (dc == nullptr || !entry->font) return;
  ppx::base::ScopedSelectObject select(dc, entry->font.Get());
  ::GetTextMetricsW(dc, &entry->metrics);
}

// Makes the font again from its unscaled size at the current DPI. The entry keeps its address, so
// FontEntry pointers stay valid, but the old HFONT does not. If creation fails, the old font is
// kept.
void CPaintManagerUI::RebuildFont(FontEntry* entry) {
  if (!entry->font) return;
  StringW face;
  HFONT font = CreateScaledFont(entry->faceName, entry->size, entry->bold, entry->underline, entry->italic,
                                true, &face);
  if (font == nullptr) return;
  entry->font.Reset(font);
  // Zeroed first, so that if measuring fails the getters see a height of 0 and try again instead
  // of using the old font's metrics.
  entry->metrics = TEXTMETRICW{};
  MeasureFont(entry);
}

HFONT CPaintManagerUI::AddFont(int id, const StringW& face, int size, bool bold, bool underline, bool italic,
                               bool shared) {
  StringW usedFace;
  HFONT font = CreateScaledFont(face, size, bold, underline, italic, false, &usedFace);
  if (font == nullptr) return nullptr;
  FontEntry* entry = new FontEntry();
  entry->font.Reset(font);
  // The size is stored as given, before scaling. RebuildFont scales it afresh, so repeated DPI
  // changes do not accumulate rounding.
  entry->size = size;
  entry->bold = bold;
  entry->underline = underline;
  entry->italic = italic;
  // Storing the name actually requested gives an entry added with an empty face the stock face
  // name. FindFont compares against this name, not the one the caller passed.
  entry->faceName = usedFace;
  MeasureFont(entry);
  CNamedPtrMap& fonts = TablesFor(lists_->tables, shared).fonts;
  // An id already in use gets the new entry, and the old one is deleted with its font. Anyone who
  // kept that HFONT must fetch it again.
  FontEntry* old = static_cast<FontEntry*>(fonts.Replace(FontKey(id), entry));
  delete old;
  return font;
}

void CPaintManagerUI::SetDefaultFont(const StringW& face, int size, bool bold, bool underline, bool italic,
                                     bool shared) {
  StringW usedFace;
  HFONT font = CreateScaledFont(face, size, bold, underline, italic, false, &usedFace);
  if (font == nullptr) return;
  // The default entry is held by value and is changed in place. Its face name also tells
  // GetDefaultFontEntry that a default has been set, so it is filled in only once a font exists.
  FontEntry& entry = TablesFor(lists_->tables, shared).defaultFont;
  entry.font.Reset(font);
  entry.size = size;
  entry.bold = bold;
  entry.underline = underline;
  entry.italic = italic;
  entry.faceName = usedFace;
  entry.metrics = TEXTMETRICW{};
  MeasureFont(&entry);
}

FontEntry* CPaintManagerUI::GetDefaultFontEntry() {
  // A manager without a default of its own uses the shared one. The result is never null, though
  // its font is empty if no shared default was set either.
  FontEntry* entry = lists_->tables.defaultFont.faceName.IsEmpty() ? &Shared().tables.defaultFont
                                                                   : &lists_->tables.defaultFont;
  if (entry->metrics.tmHeight == 0) MeasureFont(entry);
  return entry;
}

// Looks in the manager's own fonts, then the shared ones. A negative or unknown id gives the
// default entry, so the result is never null and GetFontById can use it unchecked.
FontEntry* CPaintManagerUI::GetFontEntryById(int id) {
  if (id >= 0) {
    StringW key = FontKey(id);
    FontEntry* entry = static_cast<FontEntry*>(lists_->tables.fonts.Find(key));
    if (entry == nullptr) entry = static_cast<FontEntry*>(Shared().tables.fonts.Find(key));
    if (entry != nullptr) {
      if (entry->metrics.tmHeight == 0) MeasureFont(entry);
      return entry;
    }
  }
  return GetDefaultFontEntry();
}

HFONT CPaintManagerUI::GetFontById(int id) { return GetFontEntryById(id)->font.Get(); }

// A handle that is in neither table, such as one kept from before a rebuild, gives the default
// entry and not null.
FontEntry* CPaintManagerUI::GetFontEntryByHandle(HFONT font) {
  if (font != nullptr) {
    for (CNamedPtrMap* fonts : {&lists_->tables.fonts, &Shared().tables.fonts}) {
      for (const auto& item : *fonts) {
        FontEntry* entry = static_cast<FontEntry*>(item.second);
        if (entry->font.Get() == font) {
          if (entry->metrics.tmHeight == 0) MeasureFont(entry);
          return entry;
        }
      }
    }
  }
  return GetDefaultFontEntry();
}

// All five properties must match, and the size is the unscaled one. The default fonts are not
// searched, and null means no match.
HFONT CPaintManagerUI::FindFont(const StringW& face, int size, bool bold, bool underline, bool italic) const {
  for (const CNamedPtrMap* fonts : {&lists_->tables.fonts, &Shared().tables.fonts}) {
    for (const auto& item : *fonts) {
      const FontEntry* entry = static_cast<const FontEntry*>(item.second);
      if (entry->faceName == face && entry->size == size && entry->bold == bold &&
          entry->underline == underline && entry->italic == italic) {
        return entry->font.Get();
      }
    }
  }
  return nullptr;
}

bool CPaintManagerUI::ImportFontFile(const StringW& fileName) {
  std::vector<BYTE> bytes;
  if (fileName.IsEmpty() || !ReadResourceBytes(fileName, &bytes)) {
    ppx::base::DebugPrintW(L"Dovra: font file \"%s\" not found.\n", fileName.GetData());
    return false;
  }
  DWORD count = 0;
  // Windows copies the font data, so the buffer may go when this function returns. The handle is
  // kept because it is what removes the font again.
  HANDLE handle = ::AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count);
  if (handle == nullptr) {
    ppx::base::DebugPrintW(L"Dovra: AddFontMemResourceEx failed for \"%s\".\n", fileName.GetData());
    return false;
  }
  lists_->fontResources.push_back(handle);
  return true;
}

void CPaintManagerUI::RemoveAllFonts(bool shared) { FreeFonts(TablesFor(lists_->tables, shared).fonts); }

// ---- Images ----

ImageData* CPaintManagerUI::AddImage(const StringW& name, const wchar_t* type, DWORD mask, bool useHsl,
                                     bool shared, HINSTANCE module) {
  if (name.IsEmpty()) return nullptr;
  ImageData* image = nullptr;
  // Without a type the name is used for loading as it stands. With a type it is a numeric resource
  // id: "101" loads resource 101, and a name that does not start with a digit is refused.
  if (type == nullptr || *type == L'\0') {
    image = CDrawEngine::LoadImageByName(name, nullptr, mask, module);
  } else {
    if (!std::iswdigit(name.GetAt(0))) return nullptr;
    image = CDrawEngine::LoadImageById(static_cast<WORD>(_wtoi(name.GetData())), type, mask, module);
  }
  if (image == nullptr) return nullptr;
  image->useHsl = useHsl;
  image->resType = type != nullptr ? StringW(type) : StringW();
  image->mask = mask;
  if (useHsl && image->bits != nullptr) {
    // Four bytes a pixel: a 16 by 16 image takes 1024. Widening before the multiplication keeps
    // large images from overflowing an int.
    const size_t size = static_cast<size_t>(image->width) * image->height * 4;
    image->srcBits.assign(image->bits, image->bits + size);
  }
  CNamedPtrMap& images = TablesFor(lists_->tables, shared).images;
  // Reached only after a successful load, so a failed one leaves the earlier image of that name in
  // use. On success the earlier image is freed, and pointers to it become invalid.
  ImageData* old = static_cast<ImageData*>(images.Replace(name, image));
  if (old != nullptr && old != image) CDrawEngine::FreeImage(old);
  return image;
}

ImageData* CPaintManagerUI::GetImage(const StringW& name) const {
  ImageData* image = static_cast<ImageData*>(lists_->tables.images.Find(name));
  if (image == nullptr) image = static_cast<ImageData*>(Shared().tables.images.Find(name));
  return image;
}

ImageData* CPaintManagerUI::GetOrLoadImage(const StringW& name, const wchar_t* type, DWORD mask, bool useHsl,
                                           HINSTANCE module) {
  // An image already known by this name is returned as it is. The type, mask and HSL arguments
  // count only when it has to be loaded, and it then goes into the manager's own table.
  ImageData* image = GetImage(name);
  if (image == nullptr) image = AddImage(name, type, mask, useHsl, false, module);
  return image;
}

void CPaintManagerUI::RemoveImage(const StringW& name, bool shared) {
  CNamedPtrMap& images = TablesFor(lists_->tables, shared).images;
  ImageData* image = static_cast<ImageData*>(images.Find(name));
  // Only the chosen table is searched. After an own image is removed, GetImage may still find a
  // shared one of the same name.
  if (image == nullptr) return;
  images.Remove(name);
  CDrawEngine::FreeImage(image);
}

void CPaintManagerUI::RemoveAllImages(bool shared) { FreeImages(TablesFor(lists_->tables, shared).images); }

// Parses an image string once and caches the result under the joined text. The manager owns the
// spec, and callers may use the pointer only until RemoveAllImageSpecs, which also runs on a DPI
// change.
ImageSpec* CPaintManagerUI::GetImageSpec(const StringW& image, const StringW& modifier) {
  StringW key = image + modifier;
  if (key.IsEmpty()) return nullptr;
  ImageSpec* spec = static_cast<ImageSpec*>(lists_->tables.imageSpecs.Find(key));
  if (spec != nullptr) return spec;
  spec = new ImageSpec();
  spec->Parse(this, image, modifier);
  lists_->tables.imageSpecs.Set(key, spec);
  return spec;
}

void CPaintManagerUI::RemoveAllImageSpecs() {
  for (const auto& item : lists_->tables.imageSpecs) delete static_cast<ImageSpec*>(item.second);
  lists_->tables.imageSpecs.RemoveAll();
}

// ---- Styles, default attribute lists, custom attributes ----

void CPaintManagerUI::AddDefaultAttributeList(const StringW& elementName, const StringW& list, bool shared) {
  CNamedPtrMap& lists = TablesFor(lists_->tables, shared).defaultAttributes;
  // Stores a copy of the text and deletes the one it replaces, so a pointer obtained from
  // GetDefaultAttributeList lasts only until the same element is set again.
  delete static_cast<StringW*>(lists.Replace(elementName, new StringW(list)));
}

// The manager's own list hides the shared one completely; the two are not merged.
const StringW* CPaintManagerUI::GetDefaultAttributeList(const StringW& elementName) const {
  const StringW* list = static_cast<const StringW*>(lists_->tables.defaultAttributes.Find(elementName));
  if (list == nullptr)
    list = static_cast<const StringW*>(Shared().tables.defaultAttributes.Find(elementName));
  return list;
}

void CPaintManagerUI::RemoveAllDefaultAttributeLists(bool shared) {
  FreeStrings(TablesFor(lists_->tables, shared).defaultAttributes);
}

void CPaintManagerUI::AddStyle(const StringW& name, const StringW& list, bool shared) {
  CNamedPtrMap& styles = TablesFor(lists_->tables, shared).styles;
  delete static_cast<StringW*>(styles.Replace(name, new StringW(list)));
}

const StringW* CPaintManagerUI::GetStyle(const StringW& name) const {
  const StringW* style = static_cast<const StringW*>(lists_->tables.styles.Find(name));
  if (style == nullptr) style = static_cast<const StringW*>(Shared().tables.styles.Find(name));
  return style;
}

void CPaintManagerUI::RemoveAllStyles(bool shared) { FreeStrings(TablesFor(lists_->tables, shared).styles); }

void CPaintManagerUI::RemoveAllWindowCustomAttributes() { FreeStrings(lists_->customAttributes); }

// ---- Option groups ----

bool CPaintManagerUI::AddOptionToGroup(const StringW& group, CControlUI* option) {
  // Groups come into being with their first option. Adding an option a second time returns false
  // and changes nothing, so one removal is enough to take it out. The options themselves are
  // borrowed.
  CPointerArray* options = static_cast<CPointerArray*>(lists_->optionGroups.Find(group));
  if (options != nullptr) {
    if (options->IndexOf(option) >= 0) return false;
    return options->Add(option);
  }
  options = new CPointerArray(6);
  options->Add(option);
  lists_->optionGroups.Set(group, options);
  return true;
}

CPointerArray* CPaintManagerUI::GetOptionGroup(const StringW& group) const {
  return static_cast<CPointerArray*>(lists_->optionGroups.Find(group));
}

void CPaintManagerUI::RemoveOptionFromGroup(const StringW& group, CControlUI* option) {
  CPointerArray* options = static_cast<CPointerArray*>(lists_->optionGroups.Find(group));
  if (options == nullptr) return;
  int index = options->IndexOf(option);
  if (index >= 0) options->RemoveAt(index);
  // An empty group is deleted at once, so GetOptionGroup returns null for it. An array pointer
  // obtained before the last option left is no longer valid.
  if (options->IsEmpty()) {
    delete options;
    lists_->optionGroups.Remove(group);
  }
}

void CPaintManagerUI::RemoveAllOptionGroups() {
  for (const auto& item : lists_->optionGroups) delete static_cast<CPointerArray*>(item.second);
  lists_->optionGroups.RemoveAll();
}

// ---- Default colours ----

namespace {

void SetColor(ResourceTables& own, int index, DWORD color, bool shared) {
  if (!shared) {
    own.colors[index] = color;
    return;
  }
  DWORD& sharedColor = Shared().tables.colors[index];
  // Other managers keep the copies they took; this one follows the shared
  // value unless it set its own.
  if (own.colors[index] == sharedColor) own.colors[index] = color;
  // Must follow the comparison, which needs the old shared value. With shared and own both black,
  // setting shared red turns both red; if the own colour was blue, it stays blue and only the
  // shared one turns red.
  sharedColor = color;
}

}  // namespace

void CPaintManagerUI::SetDefaultDisabledColor(DWORD color, bool shared) {
  SetColor(lists_->tables, kColorDisabledText, color, shared);
}
void CPaintManagerUI::SetDefaultTextColor(DWORD color, bool shared) {
  SetColor(lists_->tables, kColorText, color, shared);
}
void CPaintManagerUI::SetDefaultLinkColor(DWORD color, bool shared) {
  SetColor(lists_->tables, kColorLink, color, shared);
}
void CPaintManagerUI::SetDefaultLinkHoverColor(DWORD color, bool shared) {
  SetColor(lists_->tables, kColorLinkHover, color, shared);
}
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD color, bool shared) {
  SetColor(lists_->tables, kColorSelectedBk, color, shared);
}
// The colour getters read the manager's own table alone. Unlike fonts, images and styles, there is
// no fallback to the shared tables at lookup.
DWORD CPaintManagerUI::GetDisabledTextColor() const { return lists_->tables.colors[kColorDisabledText]; }
DWORD CPaintManagerUI::GetDefaultTextColor() const { return lists_->tables.colors[kColorText]; }
DWORD CPaintManagerUI::GetDefaultLinkColor() const { return lists_->tables.colors[kColorLink]; }
DWORD CPaintManagerUI::GetDefaultLinkHoverColor() const { return lists_->tables.colors[kColorLinkHover]; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return lists_->tables.colors[kColorSelectedBk]; }

// ---- Process-wide resource location ----

void CPaintManagerUI::SetModuleInstance(HINSTANCE instance) { Shared().instance = instance; }
HINSTANCE CPaintManagerUI::GetModuleInstance() { return Shared().instance; }
HINSTANCE CPaintManagerUI::GetResourceModule() {
  return Shared().resourceModule != nullptr ? Shared().resourceModule : Shared().instance;
}
void CPaintManagerUI::SetResourcePath(const StringW& path) {
  StringW folder = path;
  const int length = folder.GetLength();
  // The stored path ends in a separator unless it is empty, so file names can be appended
  // directly: C:\skin becomes C:\skin\, while a path already ending in either slash is left alone.
  if (length > 0 && folder.GetAt(length - 1) != L'\\' && folder.GetAt(length - 1) != L'/') folder += L"\\";
  Shared().resourcePath = folder;
}
StringW CPaintManagerUI::GetResourcePath() { return Shared().resourcePath; }
StringW CPaintManagerUI::GetResourceZip() { return Shared().zipName; }
StringW CPaintManagerUI::GetResourceZipPassword() { return Shared().zipPassword; }
ZipHandle* CPaintManagerUI::GetResourceZipHandle() { return Shared().zip; }
void CPaintManagerUI::SetResourceKind(int kind) { Shared().resourceKind = kind; }

void CPaintManagerUI::LoadResourceZip(UINT resourceId, const wchar_t* resourceType, const wchar_t* password) {
  HINSTANCE module = GetResourceModule();
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), resourceType);
  if (resource == nullptr) return;
  HGLOBAL loaded = ::LoadResource(module, resource);
  DWORD size = ::SizeofResource(module, resource);
  if (loaded == nullptr || size == 0) return;
  // The locked resource is part of the loaded module and needs no freeing, but it stays readable
  // only while that module is loaded.
  UseZipFromMemory(::LockResource(loaded), size, password);
}

void CPaintManagerUI::UseZipFromMemory(const void* bytes, DWORD length, const wchar_t* password) {
  SharedState& shared = Shared();
  if (shared.zipName == kMemoryZipName) return;
  StringW passwordText = password != nullptr ? StringW(password) : StringW();
  ppx::base::StringA ansi;
  // The new zip is opened before the old one is closed, so a wrong password or damaged data leaves
  // the current one working. The ANSI password lives in a local string that outlasts this call.
  ZipHandle* zip = ZipOpenMemory(bytes, length, AnsiPassword(passwordText, &ansi));
  if (zip == nullptr) {
    // Keep the resource location as it was: later lookups fail quietly.
    ppx::base::DebugPrintW(L"Dovra: the resource zip of %lu bytes cannot be opened.\n", length);
    return;
  }
  if (shared.zip != nullptr) ZipClose(shared.zip);
  shared.zip = zip;
  shared.zipName = kMemoryZipName;
  shared.zipPassword = passwordText;
}

// Each output may be null if the caller does not want it. The return value tells whether the
// adjustment is switched on, and the values are filled in either way.
bool CPaintManagerUI::GetHsl(short* hue, short* saturation, short* lightness) {
  const SharedState& shared = Shared();
  if (hue != nullptr) *hue = shared.hue;
  if (saturation != nullptr) *saturation = shared.saturation;
  if (lightness != nullptr) *lightness = shared.lightness;
  return shared.useHsl;
}

// Frees what the process shares and is meant for the very end: managers fall back to these tables
// for fonts, images and styles, and pointers they obtained from there become invalid.
void CPaintManagerUI::Shutdown() {
  CResourceCatalog::Release();
  CControlFactory::Release();
  SharedState& shared = Shared();
  FreeImages(shared.tables.images);
  FreeFonts(shared.tables.fonts);
  shared.tables.defaultFont.font.Reset();
  FreeStrings(shared.tables.styles);
  FreeStrings(shared.tables.defaultAttributes);
  if (shared.zipName == kMemoryZipName && shared.zip != nullptr) {
    ZipClose(shared.zip);
    shared.zip = nullptr;
  }
}

// ---- DPI ----

CDpiScaler* CPaintManagerUI::GetDpiScaler() const {
  // Created on first use, so callers never get null. The manager owns the scaler.
  if (!dpi_) dpi_.reset(new CDpiScaler());
  return dpi_.get();
}

void CPaintManagerUI::ChangeDpi(int dpi) {
  // Has to be read before SetDpi, since the window is resized by the ratio of the two scales.
  const int oldScale = GetDpiScaler()->GetScale();
  GetDpiScaler()->SetDpi(dpi);
  const int newScale = GetDpiScaler()->GetScale();
  // Comes before the resize because SetWindowPos sends its size messages at once, and their
  // handlers should already find the new fonts.
  RebuildAfterDpiChange();
  if (window_ != nullptr) {
    RECT rc = {0, 0, 0, 0};
    ::GetWindowRect(window_, &rc);
    int width = rc.right - rc.left;
    int height = rc.bottom - rc.top;
    if (!::IsZoomed(window_) && oldScale > 0) {
      // If the scale goes from 100 to 150, a width of 800 becomes 800 * 150 / 100 = 1200.
      // Multiplying first keeps the fraction, and the wide type keeps the product from
      // overflowing. A maximized window keeps its size, and so does one whose old scale is not
      // positive.
      width = static_cast<int>(static_cast<long long>(width) * newScale / oldScale);
      height = static_cast<int>(static_cast<long long>(height) * newScale / oldScale);
    }
    ::SetWindowPos(window_, nullptr, rc.left, rc.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (root_ != nullptr) root_->RequestLayout();
  SetLayoutNeeded();
  // Posted rather than sent, so it is handled only after this change is complete.
  if (window_ != nullptr) ::PostMessageW(window_, WM_DPI_RESCALED, 0, 0);
}

void CPaintManagerUI::RebuildAfterDpiChange() {
  // Specs and own images are only dropped here. GetImageSpec and GetOrLoadImage make them again
  // when next asked, so ImageSpec and ImageData pointers must not be kept across a DPI change.
  // Shared images stay.
  RemoveAllImageSpecs();
  RemoveAllImages(false);
  for (const auto& item : lists_->tables.fonts) RebuildFont(static_cast<FontEntry*>(item.second));
  RebuildFont(&lists_->tables.defaultFont);
  // A shared entry has a single font for the whole process, so this manager's scale applies to it
  // for the others as well.
  for (const auto& item : Shared().tables.fonts) RebuildFont(static_cast<FontEntry*>(item.second));
  RebuildFont(&Shared().tables.defaultFont);
  // The text services keep a character format made from the old font.
  if (root_ == nullptr) return;
  CPointerArray* richEdits = FindControlsByClass(nullptr, L"RichEdit");
  for (int i = 0; i < richEdits->GetSize(); ++i) {
    // The array stores untyped pointers, so each is first turned back into the CControlUI it was
    // stored as before being asked for its rich edit interface.
    auto* richEdit = static_cast<CRichEditUI*>(
        static_cast<CControlUI*>(richEdits->ItemAt(i))->GetInterfaceByName(L"RichEdit"));
    // Setting the same font again looks redundant, but it makes the control build its character
    // format from the rebuilt font.
    if (richEdit != nullptr) richEdit->SetFont(richEdit->GetFont());
  }
}

}  // namespace Dovra
