#include "crashreport/TaskbarButton.h"

#include <shobjidl.h>

#include "base/com_ptr.h"
#include "base/critical_section.h"

namespace {

// Guards the cached taskbar list. Only the UI thread calls in today; the
// lock keeps the cache sound if that changes.
ppx::base::CriticalSection g_taskbar_lock;
ITaskbarList* g_taskbar_list = nullptr;  // Kept for the life of the process.

}  // namespace

bool HideTaskbarButton(HWND window) {
  ppx::base::ScopedLock lock(&g_taskbar_lock);
  if (g_taskbar_list == nullptr) {
    CoInitialize(nullptr);
    ppx::base::ComPtr<ITaskbarList> list;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                reinterpret_cast<void**>(list.GetAddressOf())))) {
      return false;
    }
    if (FAILED(list->HrInit())) return false;
    g_taskbar_list = list.Detach();
  }
  return SUCCEEDED(g_taskbar_list->DeleteTab(window));
}
