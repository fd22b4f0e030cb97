// Turns a layout XML document into a tree of controls for one window.
//
// Order at the root: the "dpi" window attribute, then the resource elements
// ("Image", "Font", "Default", "Style", "Import"), then the other window
// attributes, then the controls. Each control element "X" is created through
// the control factory as class "CXUI" (else through the callback with the
// bare name), its children are built and attached first, then it gets the
// window's default attributes for its element name and its own attributes in
// document order. "Include" builds another layout into the same parent.
//
// A builder is a short-lived stack object: make one, call Create() once.
// UI thread only.
#pragma once

#include <windows.h>

#include <cstddef>

#include "ui/core/XmlDocument.h"

namespace Dovra {

class CControlUI;
class CPaintManagerUI;

// Creates controls for element names that the control factory does not know.
class IDialogBuilderCallback {
 public:
  // A new control for the bare element name, or null.
  virtual CControlUI* CreateControl(const wchar_t* class_name) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

class CLayoutBuilder {
 public:
  // Includes nested deeper than this (a layout including itself) are skipped.
  static constexpr int kMaxIncludeDepth = 16;
  // An include's "count" above this is cut to it (logged).
  static constexpr int kMaxIncludeCount = 100;
  // All includes of one layout, nested ones too, add at most this many
  // elements (controls and the resource elements of their roots); the rest
  // are skipped (logged).
  static constexpr int kMaxIncludedControls = 10000;
  // ... and read at most this many characters of layout text; once past
  // it, no further include is built (logged).
  static constexpr size_t kMaxIncludedText = 8 * 1024 * 1024;

  // What the includes of one layout may still add, shared by every nested
  // builder.
  struct IncludeBudget {
    int elements = kMaxIncludedControls;
    size_t text = kMaxIncludedText;
  };

  // One level of layouts built inside another on this thread: an "Include"
  // or a control that builds a layout file of its own (a child layout),
  // counted against the same depth and budget. It lasts as long as the
  // object, so that layouts built while the inner one is attached (its own
  // child layouts being initialised) count as nested too. The outermost
  // level holds the budget; every builder made while a level lasts goes on
  // from its depth and spends its budget.
  class IncludeLevel {
   public:
    // A level below the current one (the first one when there is none);
    // not allowed, and logged, when that would nest deeper than
    // kMaxIncludeDepth. `what` and `source` name it in the log line.
    IncludeLevel(const wchar_t* what, const wchar_t* source);
    ~IncludeLevel();
    IncludeLevel(const IncludeLevel&) = delete;
    IncludeLevel& operator=(const IncludeLevel&) = delete;

    bool IsAllowed() const { return depth_ <= kMaxIncludeDepth; }

   private:
    friend class CLayoutBuilder;
    IncludeLevel(int depth, IncludeBudget* budget);

    IncludeLevel* outer_;
    int depth_;
    IncludeBudget ownBudget_;
    IncludeBudget* budget_;
  };

  // Inside an IncludeLevel, the builder is an included one of that level.
  CLayoutBuilder();
  CLayoutBuilder(const CLayoutBuilder&) = delete;
  CLayoutBuilder& operator=(const CLayoutBuilder&) = delete;

  // `source` is a resource id (MAKEINTRESOURCE, of type `type` in the
  // framework's resource module), XML text starting with '<', or a layout
  // name (alias, file in the resource folder or entry of the resource zip).
  // Returns the first control at the root's level, or null when the layout
  // cannot be read or parsed. `manager` and `parent` may be null.
  CControlUI* Create(const wchar_t* source, const wchar_t* type = nullptr,
                     IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);
  // Builds from the document already loaded; null when it has no root.
  CControlUI* Build(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                    CControlUI* parent = nullptr);
  // Builds the children of `node` into `parent`; returns the first control
  // made at that level (null when the parent takes no children).
  CControlUI* ParseControls(CXmlNode* node, CControlUI* parent = nullptr, CPaintManagerUI* manager = nullptr);

 private:
  void ApplyResources(CXmlNode& root, CPaintManagerUI* manager);
  void ApplyWindowAttributes(CXmlNode& root, CPaintManagerUI* manager);
  void BuildInclude(CXmlNode& node, CControlUI* parent, CPaintManagerUI* manager);

  // Takes one element from the budget of an included layout; false (logged
  // once) when it is spent. Always true outside includes.
  bool TakeIncludedElement();

  CXmlDocument document_;
  IDialogBuilderCallback* callback_ = nullptr;  // borrowed
  const wchar_t* resource_type_ = nullptr;      // borrowed; set for layouts from module resources
  int include_depth_ = 0;
  // The outermost builder's own_include_budget_, shared by every nested
  // builder; null outside includes.
  IncludeBudget* include_budget_ = nullptr;
  IncludeBudget own_include_budget_;
};

}  // namespace Dovra
