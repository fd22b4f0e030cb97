/*
 * Holds the single WebViewEngineTable, built on first call and shared by callers.
 */
#include "ui/controls/WebViewEngine.h"

namespace Dovra {

WebViewEngineTable& WebViewEngine() {
  static WebViewEngineTable table;
  return table;
}

}  // namespace Dovra
