// An IPv4 address box: a read-only edit that never opens a native window.
// It keeps four octets, edits the current one with digits, arrows, Delete,
// Backspace and the mouse wheel, and paints them itself with the current
// octet highlighted. Its text is the address "a.b.c.d". Layout element
// "IPAddress". UI thread only.
#pragma once

#include "ui/controls/EditUI.h"

namespace Dovra {

class CIPAddressUI : public CEditUI {
 public:
  // 0.0.0.0, no octet current.
  CIPAddressUI();
  ~CIPAddressUI() override;

  StringW GetClassName() const override;  // "IPAddress"
  // "IPAddress" matched with case, else the edit's answer.
  void* GetInterfaceByName(const StringW& name) override;
  // An address "a.b.c.d" (each 0 to 255) becomes the four octets; an empty
  // text clears the control (octets 0, none current, nothing shown); any
  // other text is refused and the address kept.
  void SetText(const StringW& text) override;
  void HandleEvent(ControlEvent& event) override;
  void PaintText(HDC dc) override;

  // Octets 1 to 4; 0 for any other index.
  int GetOctet(int index) const;
  // 0 when none is current, else 1 to 4.
  int GetCurrentOctet() const { return current_; }
  // The text becomes "a.b.c.d" of the octets.
  void UpdateText();

 private:
  // The octet (1 to 4) under a point of the host window.
  int SegmentAt(POINT point) const;
  void AddDigit(wchar_t digit);
  // The typing buffer's value (0 to 255) becomes the current octet.
  void Commit();
  void Step(int delta);
  void MoveTo(int octet);

  int octets_[4] = {0, 0, 0, 0};
  int current_ = 0;
  wchar_t lastDigit_ = 0;
  StringW buffer_;  // Digits typed into the current octet, at most 3.
};

}  // namespace Dovra
