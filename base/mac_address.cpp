#include "base/mac_address.h"

// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <vector>

namespace ppx {
namespace base {

namespace {
constexpr UINT kTypeEthernet = 6;    // MIB_IF_TYPE_ETHERNET
constexpr UINT kTypeIeee80211 = 71;  // IF_TYPE_IEEE80211
}  // namespace

std::string GetMacAddress() {
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return std::string();
  // The list may grow between the two calls; a few tries settle it.
  std::vector<unsigned char> buffer;
  DWORD result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.assign(size, 0);
    result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (result != ERROR_SUCCESS) return std::string();

  for (const IP_ADAPTER_INFO* adapter = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    if (adapter->Type != kTypeEthernet && adapter->Type != kTypeIeee80211) continue;
    if (adapter->AddressLength < 6) continue;  // Nothing to print six bytes from.
    for (const IP_ADDR_STRING* ip = &adapter->IpAddressList; ip != nullptr; ip = ip->Next) {
      const char* text = ip->IpAddress.String;
      if (text[0] == '\0' || strcmp(text, "0.0.0.0") == 0) continue;
      const BYTE* a = adapter->Address;
      char mac[18];
      snprintf(mac, sizeof(mac), "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
      return mac;
    }
  }
  return std::string();
}

}  // namespace base
}  // namespace ppx
