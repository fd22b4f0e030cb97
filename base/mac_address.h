// The hardware address of the machine's first connected network adapter.
#pragma once

#include <string>

namespace ppx {
namespace base {

// "0A-1B-2C-3D-4E-5F" of the first Ethernet or Wi-Fi adapter, in the order
// the system lists them, that has an IPv4 address other than 0.0.0.0;
// empty when none qualifies.
std::string GetMacAddress();

}  // namespace base
}  // namespace ppx
