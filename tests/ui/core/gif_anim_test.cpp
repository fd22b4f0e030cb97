// The GIF animation control on a real window: frames and delays of GIFs
// made here, playing on the manager's timer, stopping, hiding, sizing, and
// images that have one frame or cannot be decoded.
#include <windows.h>

#include <gtest/gtest.h>
#include <psapi.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/GifAnimUI.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {
namespace {

using test::DibSurface;
using test::HostWindow;
using test::PumpUntil;

// Palette of the GIFs below, by index.
constexpr DWORD kPalette[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
constexpr DWORD kWhite = 0xFFFFFFFF;

struct Frame {
  int colour;  // Palette index filling the frame.
  int delay;   // Hundredths of a second.
};

// Least significant bit first, as GIF's LZW codes are packed.
class BitWriter {
 public:
  void Put(int code, int width) {
    for (int i = 0; i < width; ++i) {
      if (bit_ == 0) bytes.push_back(0);
      if (code & (1 << i)) bytes.back() |= static_cast<BYTE>(1 << bit_);
      bit_ = (bit_ + 1) % 8;
    }
  }
  std::vector<BYTE> bytes;

 private:
  int bit_ = 0;
};

void Put16(std::vector<BYTE>* out, int value) {
  out->push_back(static_cast<BYTE>(value));
  out->push_back(static_cast<BYTE>(value >> 8));
}

// A GIF89a of solid frames. The image data is LZW without compression: a
// clear code before every two pixels keeps the codes 3 bits wide.
std::vector<BYTE> MakeGif(int width, int height, const std::vector<Frame>& frames) {
  std::vector<BYTE> gif = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(&gif, width);
  Put16(&gif, height);
  gif.insert(gif.end(), {0x91, 0, 0});  // A global table of 4 colours.
  for (DWORD colour : kPalette) {
    gif.insert(gif.end(),
               {static_cast<BYTE>(colour >> 16), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour)});
  }
  for (const Frame& frame : frames) {
    gif.insert(gif.end(), {0x21, 0xF9, 4, 0x04});  // Graphic control: keep the frame.
    Put16(&gif, frame.delay);
    gif.insert(gif.end(), {0, 0});
    gif.push_back(0x2C);
    Put16(&gif, 0);
    Put16(&gif, 0);
    Put16(&gif, width);
    Put16(&gif, height);
    gif.push_back(0);
    gif.push_back(2);  // Minimum code size: clear is 4, end 5.
    BitWriter codes;
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
      if (i % 2 == 0) codes.Put(4, 3);
      codes.Put(frame.colour, 3);
    }
    codes.Put(5, 3);
    for (size_t at = 0; at < codes.bytes.size(); at += 255) {
      const size_t length = std::min<size_t>(255, codes.bytes.size() - at);
      gif.push_back(static_cast<BYTE>(length));
      gif.insert(gif.end(), codes.bytes.begin() + at, codes.bytes.begin() + at + length);
    }
    gif.push_back(0);
  }
  gif.push_back(0x3B);
  return gif;
}

std::wstring GifFile(const wchar_t* name, int width, int height, const std::vector<Frame>& frames) {
  return test::WriteTempFile(name, MakeGif(width, height, frames));
}

// The shown window's root: records the events its children pass up.
using EventCountingLayout = test::EventRecorder<CVerticalLayoutUI>;

class GifHost {
 public:
  GifHost() : root_(new EventCountingLayout) { EXPECT_TRUE(window_.Open(200, 200)); }
  ~GifHost() {
    if (!shown_) delete root_;
  }
  CGifAnimUI* Add(const std::wstring& image, int height = 50) {
    auto* gif = new CGifAnimUI;
    if (!image.empty()) gif->SetImage(image.c_str());
    gif->SetFixedHeight(height);
    root_->Add(gif);
    return gif;
  }
  void Show() {
    window_.manager.SetRootControl(root_);
    shown_ = true;
    root_->SetPos(RECT{0, 0, 200, 200});
  }
  // The colour at the control's centre when painted alone.
  DWORD Colour(CControlUI* control) {
    DibSurface surface(200, 200, kWhite);
    control->Paint(surface.dc(), RECT{0, 0, 200, 200}, nullptr);
    const RECT& rc = control->GetPos();
    return surface.Rgb((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  }
  CPaintManagerUI& manager() { return window_.manager; }
  HWND hwnd() const { return window_.GetHWND(); }
  EventCountingLayout* root() { return root_; }

 private:
  HostWindow window_;
  EventCountingLayout* root_;
  bool shown_ = false;
};

class ElapseProbe : public CGifAnimUI {
 public:
  using CGifAnimUI::FrameElapse;
};

TEST(GifAnim, DecodesFramesAndTheirDelays) {
  const std::wstring image = GifFile(L"dovra_three.gif", 20, 10, {{0, 0}, {1, 7}, {2, 20}});
  GifHost host;
  auto* gif = new ElapseProbe;
  gif->SetAttribute(L"autoplay", L"false");
  gif->SetAttribute(L"Image", image.c_str());
  host.root()->Add(gif);
  host.Show();
  ASSERT_EQ(gif->GetFrameCount(), 3u);
  const UINT delays[] = {gif->GetFrameDelay(0), gif->GetFrameDelay(1), gif->GetFrameDelay(2)};
  EXPECT_EQ(std::vector<UINT>(delays, delays + 3), std::vector<UINT>({0, 7, 20}));
  EXPECT_EQ(gif->GetFrameDelay(3), 0u) << "no delay beyond the frames";
  // Delays are hundredths of a second; none plays at 100 ms.
  EXPECT_EQ(gif->FrameElapse(0), 100u);
  EXPECT_EQ(gif->FrameElapse(1), 70u);
  EXPECT_EQ(gif->FrameElapse(2), 200u);
  EXPECT_FALSE(gif->IsPlaying()) << "autoplay is off";
}

TEST(GifAnim, PlaysEachFrameInTurnAndStops) {
  const std::wstring image = GifFile(L"dovra_rgb.gif", 20, 10, {{0, 5}, {1, 5}, {2, 5}});
  GifHost host;
  CGifAnimUI* gif = host.Add(image);
  host.Show();
  ASSERT_TRUE(gif->IsPlaying()) << "autoplay";
  EXPECT_EQ(host.Colour(gif), kPalette[0]);
  // Each frame is painted while it is the current one, around the loop.
  for (UINT frame : {1u, 2u, 0u, 1u}) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(PumpUntil([&] { return gif->GetCurrentFrame() == frame; }));
    EXPECT_EQ(host.Colour(gif), kPalette[frame]);
  }

  gif->Stop();
  EXPECT_FALSE(gif->IsPlaying());
  EXPECT_EQ(gif->GetCurrentFrame(), 0u);
  test::PumpMessages(150);
  EXPECT_EQ(gif->GetCurrentFrame(), 0u) << "the timer stopped";
  EXPECT_EQ(host.Colour(gif), kPalette[0]);

  gif->Play();
  ASSERT_TRUE(PumpUntil([&] { return gif->GetCurrentFrame() == 2; }));
  // Hiding rewinds and stops; showing plays again.
  gif->SetVisible(false);
  EXPECT_FALSE(gif->IsPlaying());
  EXPECT_EQ(gif->GetCurrentFrame(), 0u);
  gif->SetVisible(true);
  EXPECT_TRUE(gif->IsPlaying());
  ASSERT_TRUE(PumpUntil([&] { return gif->GetCurrentFrame() == 1; }));
}

TEST(GifAnim, ANewImageStartsOverAtTheNextPaint) {
  const std::wstring first = GifFile(L"dovra_first.gif", 20, 10, {{0, 5}, {1, 5}});
  const std::wstring second = GifFile(L"dovra_second.gif", 20, 10, {{2, 5}, {3, 5}, {0, 5}});
  GifHost host;
  CGifAnimUI* gif = host.Add(first);
  host.Show();
  ASSERT_TRUE(PumpUntil([&] { return gif->GetCurrentFrame() == 1; }));
  gif->SetImage(first.c_str());  // The same name: nothing changes.
  EXPECT_TRUE(gif->IsPlaying());
  EXPECT_EQ(gif->GetFrameCount(), 2u);

  gif->SetImage(second.c_str());
  EXPECT_FALSE(gif->IsPlaying());
  EXPECT_EQ(gif->GetFrameCount(), 0u) << "loaded at the next paint";
  EXPECT_EQ(gif->GetImage(), StringW(second.c_str()));
  EXPECT_EQ(host.Colour(gif), kPalette[2]);
  EXPECT_EQ(gif->GetFrameCount(), 3u);
  EXPECT_TRUE(gif->IsPlaying());
  EXPECT_EQ(gif->GetCurrentFrame(), 0u);
  gif->SetImage(nullptr);
  EXPECT_EQ(gif->GetImage(), StringW(second.c_str()));
}

TEST(GifAnim, AutoSizeTakesTheImageSize) {
  const std::wstring image = GifFile(L"dovra_sized.gif", 30, 20, {{1, 5}, {2, 5}});
  GifHost host;
  auto* gif = new CGifAnimUI;
  gif->SetAttribute(L"autosize", L"TRUE");
  gif->SetImage(image.c_str());
  host.root()->Add(gif);
  host.Show();
  EXPECT_EQ(gif->GetFixedWidth(), 30);
  EXPECT_EQ(gif->GetFixedHeight(), 20);
  EXPECT_EQ(gif->GetPos(), CUiRect(0, 0, 30, 20));
}

TEST(GifAnim, OneFrameIsDrawnButNeverPlays) {
  const std::wstring image = GifFile(L"dovra_still.gif", 20, 10, {{1, 5}});
  GifHost host;
  CGifAnimUI* gif = host.Add(image);
  host.Show();
  EXPECT_EQ(gif->GetFrameCount(), 1u);
  gif->Play();
  EXPECT_FALSE(gif->IsPlaying());
  EXPECT_EQ(host.Colour(gif), kPalette[1]);
  EXPECT_FALSE(host.manager().StopTimer(gif, CGifAnimUI::kFrameTimerId));
}

TEST(GifAnim, AnImageThatCannotBeDecodedDrawsNothing) {
  std::vector<BYTE> garbage = MakeGif(20, 10, {{0, 5}, {1, 5}});
  garbage.resize(13);  // Header only: no colour table, no frames.
  garbage.insert(garbage.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x2C, 0xFF});
  const std::wstring damaged = test::WriteTempFile(L"dovra_damaged.gif", garbage);
  const std::wstring notGif = test::WriteTempFile(L"dovra_text.gif", {'h', 'e', 'l', 'l', 'o'});
  // A few bytes that claim a picture of 65535 x 65535 pixels.
  std::vector<BYTE> huge = MakeGif(1, 1, {{0, 5}, {1, 5}});
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
  const std::wstring claim = test::WriteTempFile(L"dovra_huge.gif", huge);
  for (const std::wstring& image : {damaged, notGif, claim, std::wstring(L"dovra_missing.gif")}) {
    SCOPED_TRACE(test::Narrow(image.c_str()));
    GifHost host;
    CGifAnimUI* gif = host.Add(image);
    gif->SetBkColor(0xFF00FF00);  // Not painted by this control either way.
    host.Show();
    EXPECT_EQ(gif->GetFrameCount(), 0u);
    EXPECT_FALSE(gif->IsPlaying());
    gif->Play();
    EXPECT_FALSE(gif->IsPlaying());
    DibSurface surface(200, 200, kWhite);
    gif->Paint(surface.dc(), RECT{0, 0, 200, 200}, nullptr);
    EXPECT_EQ(surface.CountNot(RECT{0, 0, 200, 200}, kWhite), 0);
  }
}

TEST(GifAnim, TakesNoInputAndPassesNoneOn) {
  const std::wstring image = GifFile(L"dovra_input.gif", 20, 10, {{0, 5}, {1, 5}});
  GifHost host;
  CGifAnimUI* gif = host.Add(image);
  host.Show();
  host.root()->types.clear();
  const RECT& rc = gif->GetPos();
  const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}) {
    SendMessageW(host.hwnd(), message, 0, at);
  }
  for (int kind : host.root()->types) EXPECT_FALSE(IsMouseEvent(kind)) << kind;
}

TEST(GifAnim, TheTimerGoesWithTheControl) {
  const std::wstring image = GifFile(L"dovra_gone.gif", 20, 10, {{0, 2}, {1, 2}});
  GifHost host;
  CGifAnimUI* gif = host.Add(image);
  host.Show();
  ASSERT_TRUE(PumpUntil([&] { return gif->GetCurrentFrame() == 1; }));
  const CControlUI* gone = gif;
  ASSERT_TRUE(host.root()->Remove(gif));
  test::PumpMessages(100);  // A timer that outlived the control would fire now.
  EXPECT_FALSE(host.manager().StopTimer(const_cast<CControlUI*>(gone), CGifAnimUI::kFrameTimerId));

  // One that never had a manager goes quietly too.
  auto* loose = new CGifAnimUI;
  loose->SetImage(image.c_str());
  loose->Play();
  EXPECT_FALSE(loose->IsPlaying());
  delete loose;
}

// Every image loaded and dropped must leave nothing behind: alternate two
// names so that each paint loads afresh.
TEST(GifAnim, LoadingAgainAndAgainDoesNotGrowMemory) {
  const std::wstring a = GifFile(L"dovra_mem_a.gif", 160, 160, {{0, 5}, {1, 5}});
  const std::wstring b = GifFile(L"dovra_mem_b.gif", 160, 160, {{2, 5}, {3, 5}});
  GifHost host;
  CGifAnimUI* gif = host.Add(a, 160);
  host.Show();
  DibSurface surface(200, 200, kWhite);
  auto loadMany = [&](int count) {
    for (int i = 0; i < count; ++i) {
      gif->SetImage((i % 2 == 0 ? b : a).c_str());
      gif->Paint(surface.dc(), RECT{0, 0, 200, 200}, nullptr);
      ASSERT_EQ(gif->GetFrameCount(), 2u);
    }
  };
  loadMany(20);  // Let caches and heaps settle.
  PROCESS_MEMORY_COUNTERS before = {};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before)));
  loadMany(150);
  PROCESS_MEMORY_COUNTERS after = {};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after)));
  // Each file is about 29 KB: a copy kept per load would add some 4 MB.
  EXPECT_LT(static_cast<long long>(after.PagefileUsage) - static_cast<long long>(before.PagefileUsage),
            2ll << 20);
}

TEST(GifAnim, LayoutElementCreatesIt) {
  CControlUI* control = CControlFactory::GetInstance()->CreateControl(L"CGifAnimUI");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetClassName(), StringW(L"GifAnim"));
  EXPECT_EQ(control->GetInterfaceByName(L"gifanim"), static_cast<void*>(control));
  delete control;
}

}  // namespace
}  // namespace Dovra
