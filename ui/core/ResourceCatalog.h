// The process-wide alias tables for texts, images and layout files, with an
// optional text provider. Controls marked as resource text resolve their
// text and tooltip through GetText(); the layout builder resolves layout
// names through GetLayoutPath(). Nothing in this program fills the tables,
// so texts read as their ids and alias lookups return null. UI thread only.
#pragma once

#include <map>

#include "base/string_w.h"

namespace Dovra {

// Answers the text of a resource-text id, or null when it has none.
class IQueryControlText {
 public:
  virtual const wchar_t* QueryControlText(const wchar_t* id, int type) = 0;

 protected:
  ~IQueryControlText() = default;
};

class CResourceCatalog {
 public:
  virtual ~CResourceCatalog();

  // Created on the first call; lives until Release() or process exit.
  static CResourceCatalog* GetInstance();
  static void Release();

  // Empty for a null id; the stored text of the id; else, without a
  // provider, the id itself; else the provider's answer, asked once per id
  // and kept (the id itself when the provider has none).
  ppx::base::StringW GetText(const wchar_t* id, int type = 0);
  // The provider is borrowed; null removes it.
  void SetTextProvider(IQueryControlText* provider);

  // The alias text, or null when the name has none.
  const wchar_t* GetImagePath(const wchar_t* name) const;
  const wchar_t* GetLayoutPath(const wchar_t* name) const;

 private:
  CResourceCatalog();
  CResourceCatalog(const CResourceCatalog&) = delete;
  CResourceCatalog& operator=(const CResourceCatalog&) = delete;

  std::map<ppx::base::StringW, ppx::base::StringW> texts_;
  IQueryControlText* text_provider_ = nullptr;  // borrowed
  std::map<ppx::base::StringW, ppx::base::StringW> image_paths_;
  std::map<ppx::base::StringW, ppx::base::StringW> layout_paths_;
};

}  // namespace Dovra
