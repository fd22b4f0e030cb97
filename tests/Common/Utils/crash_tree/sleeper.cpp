// A child that only waits (at most two minutes), copied under the names the
// crash handler spares or ends.
#include <windows.h>

int main() {
  Sleep(120000);
  return 0;
}
