/*
 * Looks texts and paths up by name in the maps of one catalog object, created when first asked
 * for. GetText falls back from the stored text to the provider and then to the id itself; the path
 * lookups fall back to null.
 */
#include "ui/core/ResourceCatalog.h"

namespace Dovra {

namespace {
CResourceCatalog* g_catalog = nullptr;
}  // namespace

CResourceCatalog::CResourceCatalog() = default;
CResourceCatalog::~CResourceCatalog() = default;

CResourceCatalog* CResourceCatalog::GetInstance() {
  if (g_catalog == nullptr) g_catalog = new CResourceCatalog;
  return g_catalog;
}

void CResourceCatalog::Release() {
  delete g_catalog;
  g_catalog = nullptr;
}

ppx::base::StringW CResourceCatalog::GetText(const wchar_t* id, int type) {
  if (id == nullptr) return ppx::base::StringW();
  const ppx::base::StringW key = id;
  const auto found = texts_.find(key);
  // The type is not part of the key: an id once answered for one type gives that text for every
  // type.
  if (found != texts_.end()) return found->second;
  if (text_provider_ == nullptr) return key;
  const wchar_t* answer = text_provider_->QueryControlText(id, type);
  // A null answer is not stored, so the provider is asked again next time.
  if (answer == nullptr) return key;
  // Asked once per id: the answer is kept.
  return texts_.emplace(key, ppx::base::StringW(answer)).first->second;
}

void CResourceCatalog::SetTextProvider(IQueryControlText* provider) { text_provider_ = provider; }

const wchar_t* CResourceCatalog::GetImagePath(const wchar_t* name) const {
  if (name == nullptr) return nullptr;
  const auto found = image_paths_.find(ppx::base::StringW(name));
  return found == image_paths_.end() ? nullptr : found->second.GetData();
}

const wchar_t* CResourceCatalog::GetLayoutPath(const wchar_t* name) const {
  if (name == nullptr) return nullptr;
  const auto found = layout_paths_.find(ppx::base::StringW(name));
  return found == layout_paths_.end() ? nullptr : found->second.GetData();
}

}  // namespace Dovra
