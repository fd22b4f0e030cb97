#include "ui/core/DrawEngine.h"

namespace Dovra {

void CDrawEngine::DrawMarkupText(HDC, CPaintManagerUI*, RECT&, const StringW&, DWORD, RECT*, StringW*,
                                 int& linkCount, int, UINT) {
  linkCount = 0;
}

}  // namespace Dovra
