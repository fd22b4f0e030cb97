// Parsing of image strings into ImageSpec, and the look-up of the artwork
// variant made for the window's DPI scale.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "base/encoding.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/PaintManagerInternal.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ZipReader.h"

namespace Dovra {

namespace {

// The terminator is not blank, so the skipping loops in ParsePairs stop at the end of the text.
inline bool IsBlank(wchar_t ch) { return ch > 0 && ch <= L' '; }

// Pairs are applied in the order read, so a repeated key overwrites the earlier value. An unknown
// key is ignored and does not end the list.
void ApplyPair(ImageSpec* spec, const StringW& key, const StringW& value) {
  const wchar_t* text = value.GetData();
  if (key == L"file" || key == L"res") {
    spec->name = value;
  } else if (key == L"restype") {
    spec->resType = value;
  } else if (key == L"dest") {
    spec->dest = ParseRectValue(text);
  } else if (key == L"source") {
    spec->source = ParseRectValue(text);
  } else if (key == L"corner") {
    spec->corner = ParseRectValue(text);
  } else if (key == L"mask") {
    spec->mask = ParseColorValue(text, false);
  } else if (key == L"fade") {
    int fade = ParseIntValue(text);
    // Limited before the cast, which would otherwise wrap: 300 gives 255 and not 44.
    spec->fade = static_cast<BYTE>(fade < 0 ? 0 : (fade > 255 ? 255 : fade));
  } else if (key == L"hole") {
    spec->hole = ParseBoolValue(value);
  } else if (key == L"xtiled") {
    spec->xTiled = ParseBoolValue(value);
  } else if (key == L"ytiled") {
    spec->yTiled = ParseBoolValue(value);
  } else if (key == L"hsl") {
    spec->hsl = ParseBoolValue(value);
  } else if (key == L"adaptdpiscale") {
    spec->adaptDpi = ParseBoolValue(value);
  }
}

// key='value' pairs separated by single spaces. A malformed pair ends the
// list; the pairs before it stay applied.
void ParsePairs(ImageSpec* spec, const StringW& text) {
  const wchar_t* p = text.GetData();
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == L'\0') return;
    const wchar_t* keyStart = p;
    while (*p != L'\0' && *p != L'=' && !IsBlank(*p)) ++p;
    StringW key(keyStart, static_cast<int>(p - keyStart));
    while (IsBlank(*p)) ++p;
    // A bare name such as bk.png ends here, as a key without '=', before any field is touched; the
    // name set by Parse stays.
    if (*p != L'=') return;
    ++p;
    while (IsBlank(*p)) ++p;
    if (*p != L'\'') return;
    ++p;
    const wchar_t* valueStart = p;
    while (*p != L'\0' && *p != L'\'') ++p;
    if (*p != L'\'') return;
    StringW value(valueStart, static_cast<int>(p - valueStart));
    ++p;
    // An empty value is skipped, so file='' keeps the name found so far.
    if (!value.IsEmpty()) ApplyPair(spec, key, value);
    if (*p != L' ') return;
    ++p;
  }
}

// A directory or an empty file counts as missing, so that Parse keeps the plain image name.
bool FileHasBytes(const StringW& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExW(path.GetData(), GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  return data.nFileSizeLow != 0 || data.nFileSizeHigh != 0;
}

bool ZipHasBytes(const StringW& entryName) {
  SharedState& shared = Shared();
  ZipHandle* zip = shared.zip;
  bool opened = false;
  // An archive that is already open is used and left open. Otherwise it is opened for this one
  // look-up and closed again below.
  if (zip == nullptr) {
    ppx::base::StringA password = ppx::base::WideToMultiByte(shared.zipPassword, CP_ACP);
    zip = ZipOpenFile((shared.resourcePath + shared.zipName).GetData(),
                      password.IsEmpty() ? nullptr : password.GetData());
    if (zip == nullptr) return false;
    opened = true;
  }
  StringW name = entryName;
  // Entry names in a zip use forward slashes: img\a.png is looked up as img/a.png.
  name.Replace(L"\\", L"/");
  int index = -1;
  ZipEntry entry = {};
  bool found = ZipFindItem(zip, name.GetData(), &index, &entry) == kZipOk && entry.uncompressed_size > 0;
  if (opened) ZipClose(zip);
  return found;
}

bool ResourceHasBytes(const StringW& name, const StringW& type) {
  HINSTANCE module = CPaintManagerUI::GetResourceModule();
  HRSRC resource = ::FindResourceW(module, name.GetData(), type.GetData());
  if (resource == nullptr) return false;
  return ::LoadResource(module, resource) != nullptr && ::SizeofResource(module, resource) > 0;
}

}  // namespace

void ImageSpec::Clear() {
  imageString.Clear();
  modifier.Clear();
  name.Clear();
  dest = RECT{0, 0, 0, 0};
  source = RECT{0, 0, 0, 0};
  corner = RECT{0, 0, 0, 0};
  mask = 0;
  fade = 255;
  hole = false;
  xTiled = false;
  yTiled = false;
  hsl = false;
  noScaledVariant = false;
  adaptDpi = true;
}

// The modifier is parsed last, so its pairs win: file='a.png' modified by file='b.png' gives
// b.png. Apart from the name and the two stored strings, a field that neither string sets keeps
// its former value.
void ImageSpec::Parse(CPaintManagerUI* manager, const StringW& image, const StringW& modify) {
  imageString = image;
  modifier = modify;
  // A bare file name is the whole string.
  name = image;
  ParsePairs(this, image);
  ParsePairs(this, modify);

  // Without a manager there is no scale to look up, so the name stays as written.
  if (!adaptDpi || manager == nullptr) return;
  const int scale = manager->GetDpiScaler()->GetScale();
  if (scale == 100) return;
  StringW variant;
  bool found = false;
  if (InsertScaleSuffix(name, scale, &variant)) {
    // The variant is sought in one place only: the module's resources when a resource type is
    // given, else the resource folder, or the zip when one is set.
    if (!resType.IsEmpty()) {
      found = ResourceHasBytes(variant, resType);
    } else if (CPaintManagerUI::GetResourceZip().IsEmpty()) {
      found = FileHasBytes(CPaintManagerUI::GetResourcePath() + variant);
    } else {
      found = ZipHasBytes(variant);
    }
  }
  // The name is replaced only by a variant that exists and has content. A name that takes no
  // suffix ends in the other branch too.
  if (found) {
    name = variant;
  } else {
    noScaledVariant = true;
  }
}

}  // namespace Dovra
