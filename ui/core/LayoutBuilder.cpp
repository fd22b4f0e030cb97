/*
 * Turns XML layouts into control trees. Create loads the document from a resource, literal text or
 * a file; Build then hands the DPI, resources and window attributes to the manager before
 * ParseControls creates the controls, because these look up their defaults there. An Include
 * element runs a nested builder for its source. Nested builders find their depth and their budget
 * of text and elements through a chain of include levels kept per thread, so that all includes
 * below one outermost layout draw on the same budget.
 */
#include "ui/core/LayoutBuilder.h"

#include <cwchar>

#include "base/debug_print.h"
#include "base/string_w.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DispatchScope.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ResourceCatalog.h"
#include "ui/core/ShadowUI.h"

namespace Dovra {

namespace {

using ppx::base::StringW;

bool Is(const wchar_t* name, const wchar_t* wanted) { return _wcsicmp(name, wanted) == 0; }

// The elements that ApplyResources handles and ParseControls passes over. A name added here needs
// a branch in ApplyResources too, or the element is dropped without a word.
bool IsResourceElement(const wchar_t* name) {
  return Is(name, L"Image") || Is(name, L"Font") || Is(name, L"Default") || Is(name, L"Style") ||
         Is(name, L"Import");
}

// A decimal integer with an optional sign, read up to the first non-digit.
int ReadInt(const wchar_t* value) { return static_cast<int>(wcstol(value, nullptr, 10)); }

SIZE ReadPair(const wchar_t* value) {
  int numbers[2] = {0, 0};
  ParseIntList(value, numbers, 2);
  return SIZE{numbers[0], numbers[1]};
}

RECT ReadQuad(const wchar_t* value) {
  int numbers[4] = {0, 0, 0, 0};
  ParseIntList(value, numbers, 4);
  return RECT{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Limited before the cast, so 300 gives 255 and -5 gives 0 instead of wrapping.
BYTE ReadAlpha(const wchar_t* value) {
  const int alpha = ReadInt(value);
  return static_cast<BYTE>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
}

// Applies the element's attributes to control, stopping when a listener of
// the notifications they send takes it away; false when it was taken out of
// the tree. Apart from ParseControls, so that its guard takes no room in the
// frame that nested layouts repeat on the stack.
__attribute__((noinline)) bool ApplyAttributes(CControlUI* control, CXmlNode& node) {
  // Checked before each attribute, since the one before may have set off a listener that removed
  // the control.
  ControlLifeGuard alive(control);
  for (int i = 0; i < node.GetAttributeCount() && alive.IsAlive(); ++i) {
    control->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
  }
  // Asked after the loop, because the last attribute can lead to a removal as well.
  return !CDispatchScope::IsDeletionPending(control);
}

// The innermost include level of this thread; null outside any.
thread_local CLayoutBuilder::IncludeLevel* g_include_level = nullptr;

}  // namespace

// Goes one deeper than the innermost level of the thread and shares its budget: inside depth 2
// this is 3, outside any level it is 1 with a budget of its own. The level is entered even when it
// is too deep, so the caller has to ask IsAllowed before building.
CLayoutBuilder::IncludeLevel::IncludeLevel(const wchar_t* what, const wchar_t* source)
    : IncludeLevel(g_include_level != nullptr ? g_include_level->depth_ + 1 : 1,
                   g_include_level != nullptr ? g_include_level->budget_ : nullptr) {
  if (!IsAllowed()) {
    ppx::base::DebugPrintW(L"Dovra: Warning: \"%s\" of \"%s\" nested too deeply, skipped.\n", what,
                           source != nullptr ? source : L"");
  }
}

// Keeps the outer level before taking its place. Without a budget from outside, the level points
// to its own, so it must outlive the builders that work inside it.
CLayoutBuilder::IncludeLevel::IncludeLevel(int depth, IncludeBudget* budget)
    : outer_(g_include_level), depth_(depth), budget_(budget != nullptr ? budget : &ownBudget_) {
  g_include_level = this;
}

// Levels must end in the reverse order of their creation and on the same thread, or the chain
// would point to a level that is gone.
CLayoutBuilder::IncludeLevel::~IncludeLevel() { g_include_level = outer_; }

// Depth and budget are read once, here. A builder made before a level begins does not count below
// that level.
CLayoutBuilder::CLayoutBuilder() {
  if (g_include_level != nullptr) {
    include_depth_ = g_include_level->depth_;
    include_budget_ = g_include_level->budget_;
  }
}

// Gives back the first control built, or null when the source cannot be found, loaded or parsed.
// With a parent the controls are added to it; without one the caller owns the result.
CControlUI* CLayoutBuilder::Create(const wchar_t* source, const wchar_t* type,
                                   IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
  if (source == nullptr) return nullptr;
  // Must come before source[0] is read: a resource id is a small number in the form of a pointer,
  // not an address.
  if (IS_INTRESOURCE(source)) {
    if (type == nullptr) return nullptr;
    HINSTANCE module = CPaintManagerUI::GetResourceModule();
    HRSRC found = FindResourceW(module, source, type);
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return nullptr;
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
    const DWORD size = SizeofResource(module, found);
    if (bytes == nullptr || !document_.LoadFromMemory(bytes, size, XmlEncodingUtf8)) return nullptr;
    // Kept for BuildInclude, which then reads the sources of Include elements as ids of resources
    // of this same type.
    resource_type_ = type;
    callback_ = callback;
  } else if (source[0] == L'<') {
    if (!document_.Load(source)) return nullptr;
  } else {
    // A name registered in the catalog stands for its path; any other source is taken as the path
    // itself.
    const wchar_t* alias = CResourceCatalog::GetInstance()->GetLayoutPath(source);
    if (!document_.LoadFromFile(alias != nullptr ? alias : source, XmlEncodingUtf8)) return nullptr;
  }
  return Build(callback, manager, parent);
}

CControlUI* CLayoutBuilder::Build(IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                  CControlUI* parent) {
  callback_ = callback;
  CXmlNode root = document_.GetRoot();
  if (!root.IsValid()) return nullptr;
  // The outermost layout has no include budget and is not charged.
  if (include_budget_ != nullptr) {
    // Every build of an included layout reads its whole text again.
    const size_t length = document_.GetTextLength();
    // Compared before subtracting, so the budget cannot go below zero. With 1000 characters left,
    // a text of 400 leaves 600, while one of 1200 is refused and sets the budget to 0, which also
    // ends the loop in BuildInclude.
    if (length > include_budget_->text) {
      ppx::base::DebugPrintW(L"Dovra: Warning: includes read more than %u characters, the rest is skipped.\n",
                             static_cast<unsigned>(kMaxIncludedText));
      include_budget_->text = 0;
      return nullptr;
    }
    include_budget_->text -= length;
  }
  if (manager != nullptr) {
    // With another root element, or a manager without a window, the resources still apply but the
    // DPI and the window attributes do not.
    const bool window_root = Is(root.GetName(), L"Window") && manager->GetHostWindow() != nullptr;
    // The DPI first, so that fonts are made at the layout's scale.
    if (window_root) {
      for (int i = 0; i < root.GetAttributeCount(); ++i) {
        if (!Is(root.GetAttributeName(i), L"dpi")) continue;
        const wchar_t* value = root.GetAttributeValue(i);
        const int dpi = Is(value, L"system") ? CDpiScaler::GetDpiAtPoint(POINT{1, 1}) : ReadInt(value);
        // Text without a leading number reads as 0 and leaves the scale as it was.
        if (dpi > 0) manager->GetDpiScaler()->SetDpi(dpi);
        break;  // only the first counts
      }
    }
    // Has to run before ParseControls, which fetches the default attribute lists from the manager
    // for each control.
    ApplyResources(root, manager);
    if (window_root) ApplyWindowAttributes(root, manager);
  }
  return ParseControls(&root, parent, manager);
}

void CLayoutBuilder::ApplyResources(CXmlNode& root, CPaintManagerUI* manager) {
  // Only direct children of the root are looked at; a resource element written deeper in the
  // layout is passed over by ParseControls and has no effect.
  for (CXmlNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    const wchar_t* element = node.GetName();
    // An included root's resources apply again with every build: they are
    // work that the include adds, as its controls are.
    if (IsResourceElement(element) && !TakeIncludedElement()) return;
    const int count = node.GetAttributeCount();
    if (Is(element, L"Image")) {
      const wchar_t* name = nullptr;
      const wchar_t* type = nullptr;
      DWORD mask = 0;
      bool shared = false;
      // Attributes can come in any order, so they are gathered first and the manager is called
      // once after the loop.
      for (int i = 0; i < count; ++i) {
        const wchar_t* attribute = node.GetAttributeName(i);
        const wchar_t* value = node.GetAttributeValue(i);
        if (Is(attribute, L"name")) {
          name = value;
        } else if (Is(attribute, L"restype")) {
          type = value;
        } else if (Is(attribute, L"mask")) {
          mask = ParseColorValue(value);
        } else if (Is(attribute, L"shared")) {
          shared = ParseBoolValue(value);
        }
      }
      if (name != nullptr) {
        // An empty "restype" counts as none.
        manager->AddImage(name, (type != nullptr && type[0] != L'\0') ? type : nullptr, mask, false, shared);
      }
    } else if (Is(element, L"Font")) {
      int id = -1;
      StringW face;
      int size = 12;
      bool bold = false, underline = false, italic = false, is_default = false, shared = false;
      for (int i = 0; i < count; ++i) {
        const wchar_t* attribute = node.GetAttributeName(i);
        const wchar_t* value = node.GetAttributeValue(i);
        if (Is(attribute, L"id")) {
          id = ReadInt(value);
        } else if (Is(attribute, L"name")) {
          face = value;
        } else if (Is(attribute, L"size")) {
          size = ReadInt(value);
        } else if (Is(attribute, L"bold")) {
          bold = ParseBoolValue(value);
        } else if (Is(attribute, L"underline")) {
          underline = ParseBoolValue(value);
        } else if (Is(attribute, L"italic")) {
          italic = ParseBoolValue(value);
        } else if (Is(attribute, L"default")) {
          is_default = ParseBoolValue(value);
        } else if (Is(attribute, L"shared")) {
          shared = ParseBoolValue(value);
        }
      }
      // A font without an id, or with a negative one, is dropped, even when it is marked as
      // default.
      if (id >= 0) {
        manager->AddFont(id, face, size, bold, underline, italic, shared);
        if (is_default) manager->SetDefaultFont(face, size, bold, underline, italic, shared);
      }
    } else if (Is(element, L"Default") || Is(element, L"Style")) {
      const bool is_style = Is(element, L"Style");
      const wchar_t* name = nullptr;
      StringW value;
      bool shared = false;
      for (int i = 0; i < count; ++i) {
        const wchar_t* attribute = node.GetAttributeName(i);
        if (Is(attribute, L"name")) {
          name = node.GetAttributeValue(i);
        } else if (Is(attribute, L"value")) {
          value = node.GetAttributeValue(i);
        } else if (Is(attribute, L"shared")) {
          shared = ParseBoolValue(node.GetAttributeValue(i));
        }
      }
      // Without a name there is nothing to file the value under. Only a Default is logged; a Style
      // is skipped silently.
      if (name == nullptr) {
        if (!is_style) ppx::base::DebugPrintW(L"Dovra: Warning: \"Default\" miss \"name\" attribute.");
        continue;
      }
      if (is_style) {
        manager->AddStyle(name, value, shared);
      } else {
        manager->AddDefaultAttributeList(name, value, shared);
      }
    } else if (Is(element, L"Import")) {
      const wchar_t* font_file = nullptr;
      for (int i = 0; i < count; ++i) {
        if (Is(node.GetAttributeName(i), L"fontfile")) font_file = node.GetAttributeValue(i);
      }
      if (font_file != nullptr) manager->ImportFontFile(font_file);
    }
  }
}

void CLayoutBuilder::ApplyWindowAttributes(CXmlNode& root, CPaintManagerUI* manager) {
  for (int i = 0; i < root.GetAttributeCount(); ++i) {
    const wchar_t* name = root.GetAttributeName(i);
    const wchar_t* value = root.GetAttributeValue(i);
    if (Is(name, L"size")) {
      if (Is(value, L"max")) {
        RECT work = {};
        // The work area of the primary monitor, without the taskbar. It need not start at 0, hence
        // the subtraction: on a screen 1920 wide with a bar of 60 at the left, the width is 1920 -
        // 60 = 1860.
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        manager->SetInitSize(work.right - work.left, work.bottom - work.top, false);
      } else {
        const SIZE size = ReadPair(value);
        manager->SetInitSize(size.cx, size.cy, true);
      }
    } else if (Is(name, L"sizebox")) {
      manager->SetSizeBox(ReadQuad(value));
    } else if (Is(name, L"caption")) {
      manager->SetCaptionRect(ReadQuad(value));
    } else if (Is(name, L"roundcorner")) {
      const SIZE size = ReadPair(value);
      manager->SetRoundCorner(size.cx, size.cy);
    } else if (Is(name, L"mininfo")) {
      const SIZE size = ReadPair(value);
      manager->SetMinInfo(size.cx, size.cy);
    } else if (Is(name, L"maxinfo")) {
      const SIZE size = ReadPair(value);
      manager->SetMaxInfo(size.cx, size.cy);
    } else if (Is(name, L"showdirty")) {
      manager->SetShowDirty(ParseBoolValue(value));
    } else if (Is(name, L"opacity") || Is(name, L"alpha")) {
      manager->SetOpacity(ReadAlpha(value));
    } else if (wcscmp(name, L"layeredopacity") == 0) {
      // This name and those of the next three branches are matched in their exact case, unlike the
      // rest: "Layered" matches nothing and is ignored.
      manager->SetLayeredOpacity(ReadAlpha(value));
    } else if (wcscmp(name, L"layered") == 0 || wcscmp(name, L"bktrans") == 0) {
      manager->SetLayered(ParseBoolValue(value));
    } else if (wcscmp(name, L"layeredimage") == 0) {
      // The image switches layering on by itself. Attributes apply in the order written, so a
      // "layered" after this one has the last word.
      manager->SetLayered(true);
      manager->SetLayeredImage(value);
    } else if (wcscmp(name, L"noactivate") == 0) {
      manager->SetNoActivate(ParseBoolValue(value));
    } else if (Is(name, L"disabledfontcolor")) {
      manager->SetDefaultDisabledColor(ParseColorValue(value));
    } else if (Is(name, L"defaultfontcolor")) {
      manager->SetDefaultTextColor(ParseColorValue(value));
    } else if (Is(name, L"linkfontcolor")) {
      manager->SetDefaultLinkColor(ParseColorValue(value));
    } else if (Is(name, L"linkhoverfontcolor")) {
      manager->SetDefaultLinkHoverColor(ParseColorValue(value));
    } else if (Is(name, L"selectedcolor")) {
      manager->SetDefaultSelectedBkColor(ParseColorValue(value));
    } else if (Is(name, L"gdiplustext")) {
      manager->SetGdiplusText(ParseBoolValue(value));
    } else if (Is(name, L"textrenderinghint")) {
      manager->SetTextRenderingHint(ReadInt(value));
    } else if (Is(name, L"tooltiphovertime")) {
      manager->SetHoverTime(ReadInt(value));
    } else {
      // Whatever is no window attribute is tried as a shadow attribute; without a shadow, or with
      // an unknown name, it is passed over.
      CShadowUI* shadow = manager->GetShadow();
      if (shadow == nullptr) continue;
      if (Is(name, L"shadowsize")) {
        shadow->SetSize(ReadInt(value));
      } else if (Is(name, L"shadowsharpness")) {
        shadow->SetSharpness(ReadInt(value));
      } else if (Is(name, L"shadowdarkness")) {
        shadow->SetDarkness(ReadInt(value));
      } else if (Is(name, L"shadowposition")) {
        const SIZE offset = ReadPair(value);
        shadow->SetPosition(offset.cx, offset.cy);
      } else if (Is(name, L"shadowcolor")) {
        shadow->SetColor(ParseColorValue(value));
      } else if (Is(name, L"shadowcorner")) {
        shadow->SetShadowCorner(ReadQuad(value));
      } else if (Is(name, L"shadowimage")) {
        shadow->SetImage(value);
      } else if (Is(name, L"showshadow")) {
        shadow->EnableShadow(ParseBoolValue(value));
      }
    }
  }
}

// Builds the source "count" times into parent, each time with a new builder that loads it afresh.
void CLayoutBuilder::BuildInclude(CXmlNode& node, CControlUI* parent, CPaintManagerUI* manager) {
  if (!node.HasAttributes()) return;
  int count = 1;
  wchar_t source[500] = {};
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    const wchar_t* name = node.GetAttributeName(i);
    if (Is(name, L"count")) {
      count = ReadInt(node.GetAttributeValue(i));
    } else if (Is(name, L"source")) {
      // The buffer is zeroed and its last element is never written, so a source cut at 499
      // characters still ends in a terminator.
      wcsncpy(source, node.GetAttributeValue(i), 499);
    }
  }
  if (source[0] == L'\0') return;
  // A layout that includes itself, directly or through others, stops here.
  if (include_depth_ >= kMaxIncludeDepth) {
    ppx::base::DebugPrintW(L"Dovra: Warning: \"Include\" of \"%s\" nested too deeply, skipped.\n", source);
    return;
  }
  // Only the upper end needs a limit: a count of 0, below 0 or without digits builds nothing,
  // because the loop does not start.
  if (count > kMaxIncludeCount) {
    ppx::base::DebugPrintW(L"Dovra: Warning: \"Include\" of \"%s\" %d times, cut to %d.\n", source, count,
                           kMaxIncludeCount);
    count = kMaxIncludeCount;
  }
  // The outermost builder lends its own budget, and nested ones pass on what they were given.
  // Includes inside includes therefore cannot multiply past the limits, and several Include
  // elements in one layout share them.
  IncludeBudget* budget = include_budget_ != nullptr ? include_budget_ : &own_include_budget_;
  // The budget is looked at again in each round, since the nested build draws on it.
  for (int i = 0; i < count && budget->elements > 0 && budget->text > 0; ++i) {
    // Child layouts initialised while the include is built count below it.
    IncludeLevel level(include_depth_ + 1, budget);
    // Must be created after the level, from which its constructor takes depth and budget.
    CLayoutBuilder builder;
    CControlUI* built = nullptr;
    if (resource_type_ != nullptr) {
      // A source that is no number gives id 0, which becomes a null pointer; Create returns null
      // for it and the loop ends.
      const WORD id = static_cast<WORD>(wcstoul(source, nullptr, 10));
      built = builder.Create(MAKEINTRESOURCEW(id), resource_type_, callback_, manager, parent);
    } else {
      built = builder.Create(source, nullptr, callback_, manager, parent);
    }
    // Without a parent the included controls belong to nobody.
    if (parent == nullptr) delete built;
    // A source that gives nothing (missing, unreadable, empty) gives nothing
    // the next time either.
    if (built == nullptr) break;
  }
}

// Charges one resource element or control to the include budget; false means the caller must stop.
// With 1 left, the first call succeeds and leaves 0, the next one logs and sets -1, and later ones
// fail silently. Without a budget, in the outermost layout, nothing is limited.
bool CLayoutBuilder::TakeIncludedElement() {
  if (include_budget_ == nullptr) return true;
  if (include_budget_->elements == 0) {
    ppx::base::DebugPrintW(L"Dovra: Warning: includes add more than %d elements, the rest is skipped.\n",
                           kMaxIncludedControls);
    include_budget_->elements = -1;  // logged once
  }
  if (include_budget_->elements < 0) return false;
  --include_budget_->elements;
  return true;
}

// Builds the controls for the children of node, calling itself for each subtree, and returns the
// first one. With a parent they belong to it and the result is only a reference; without one the
// caller owns it.
CControlUI* CLayoutBuilder::ParseControls(CXmlNode* node, CControlUI* parent, CPaintManagerUI* manager) {
  if (node == nullptr) return nullptr;
  // Attributes may send notifications (a rich edit's text), whose listeners
  // may take controls out or close the window: nothing built goes before
  // the build is done.
  CDispatchScope scope;
  IContainerUI* container = nullptr;
  CControlUI* first = nullptr;
  for (CXmlNode child = node->GetChild(); child.IsValid(); child = child.GetSibling()) {
    // A listener closed the window: there is nothing left to build into.
    if (manager != nullptr && manager->IsWindowDestroyed()) break;
    const wchar_t* element = child.GetName();
    if (IsResourceElement(element)) continue;
    if (Is(element, L"Include")) {
      BuildInclude(child, parent, manager);
      continue;
    }

    // Include elements are not charged themselves; the nested builder charges what they bring.
    // Running out ends only this level: the control above, already created, is still added and
    // configured.
    if (!TakeIncludedElement()) break;

    StringW class_name;
    // The element Button asks the factory for CButtonUI. The callback is tried only when the
    // factory has no such class, and it gets the plain element name.
    class_name.Format(L"C%sUI", element);
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(class_name);
    if (control == nullptr && callback_ != nullptr) control = callback_->CreateControl(element);
    if (control == nullptr) {
      // The children of an unknown element are dropped with it, as they are parsed only once their
      // control exists.
      ppx::base::DebugPrintW(L"Dovra: Warning: Unknown Control: %s.\n", element);
      continue;
    }

    // The whole subtree is built and configured before the control itself.
    if (child.HasChildren()) ParseControls(&child, control, manager);

    if (parent != nullptr) {
      if (container == nullptr) {
        // Looked up for the first control and kept for its siblings.
        container = static_cast<IContainerUI*>(parent->GetInterfaceByName(L"IContainer"));
        if (container == nullptr) {
          // A parent that takes no children ends the level.
          delete control;
          return nullptr;
        }
      }
      // The controls written inside a tree node (other than its child
      // nodes) belong in the node's row.
      IContainerUI* target = container;
      // A tree node goes to the parent's container as usual; any other control goes to the row if
      // the parent offers one.
      if (control->GetInterfaceByName(L"TreeNode") == nullptr) {
        if (auto* row = static_cast<IContainerUI*>(parent->GetInterfaceByName(L"TreeNodeRow"))) target = row;
      }
      // A refused control was not taken over, so it is deleted here and its attributes are never
      // applied.
      if (!target->Add(control)) {
        delete control;
        continue;
      }
    }

    // A parent already living in a window has attached the control for
    // good; keep that once the attributes are applied.
    CPaintManagerUI* attached_manager = control->GetManager();
    CControlUI* attached_parent = control->GetParent();
    if (manager != nullptr) {
      // The control gets the manager for the time its attributes are applied. Afterwards the
      // manager it had after Add is put back, which matters when the parent is not in a window
      // yet.
      control->SetManager(manager, attached_parent, false);
      const StringW* defaults = manager->GetDefaultAttributeList(element);
      // The defaults go first, so that the element's own attributes override them.
      if (defaults != nullptr) control->ApplyAttributeList(*defaults);
    }
    // Taken out by a listener: its removal owns it now, and it must not be
    // put back.
    if (!ApplyAttributes(control, child)) continue;
    if (manager != nullptr) control->SetManager(attached_manager, attached_parent, false);

    if (first == nullptr) {
      first = control;
    } else if (parent == nullptr) {
      // Only the first control of a parentless level is handed back; the
      // others would belong to nobody.
      delete control;
    }
  }
  return first;
}

}  // namespace Dovra
