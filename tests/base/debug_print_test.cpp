/*
 * Reads back what the debug print functions sent to the debugger and compares it with the expected
 * text. A vectored exception handler copies each text into a vector that belongs to the running
 * fixture, and the tests look at its last entry or search it. The handler and the sink callback
 * get no context argument, so both reach their vectors through globals that must be set before
 * anything prints. The last test adds the sink as a second channel and checks which lines arrive
 * there.
 */
#include "base/debug_print.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// OutputDebugString raises an exception that a vectored handler sees before
// the system handles it; that shows what reached the debugger output.
std::vector<std::wstring>* g_captured = nullptr;

LONG CALLBACK CaptureDebugOutput(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  // The handler sees other exceptions of the process too; those with fewer than two parameters
  // cannot carry a length and a text pointer.
  if (g_captured == nullptr || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  const ULONG_PTR length = record->ExceptionInformation[0];
  if (record->ExceptionCode == 0x4001000A /* DBG_PRINTEXCEPTION_WIDE_C */) {
    const wchar_t* text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
    // The length counts the terminator, so "probe" arrives as 6 and gives five characters. The
    // check for zero keeps length - 1 from wrapping to a huge size.
    g_captured->emplace_back(text, length > 0 ? length - 1 : 0);
  } else if (record->ExceptionCode == DBG_PRINTEXCEPTION_C) {
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    g_captured->emplace_back(text, text + (length > 0 ? length - 1 : 0));
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

class DebugPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_captured = &captured_;
    handler_ = AddVectoredExceptionHandler(1, CaptureDebugOutput);
    // Shows whether the handler gets debug output at all; the clear below then lets each test
    // start with an empty vector.
    OutputDebugStringW(L"probe");
    if (captured_.empty()) GTEST_SKIP() << "this system does not raise debug output as an exception";
    captured_.clear();
  }
  void TearDown() override {
    if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
    // captured_ dies with the fixture, so the global must not keep pointing at it.
    g_captured = nullptr;
  }
  // The last text sent, whether the system passed it on wide or narrow.
  std::wstring Last() const { return captured_.empty() ? L"<none>" : captured_.back(); }

  std::vector<std::wstring> captured_;
  void* handler_ = nullptr;
};

TEST_F(DebugPrintTest, FormatsAndSends) {
  ppx::base::DebugPrintW(L"AX: %ls %d\n", L"CActiveXCtrl::Invoke", 7);
  EXPECT_EQ(Last(), L"AX: CActiveXCtrl::Invoke 7\n");
  ppx::base::DebugPrintA("%s=%u", "size", 12u);
  EXPECT_EQ(Last(), L"size=12");
}

TEST_F(DebugPrintTest, LongTextIsSentWhole) {
  const std::wstring wide(3000, L'w');
  ppx::base::DebugPrintW(L"%ls", wide.c_str());
  EXPECT_EQ(Last(), wide);
  const std::string narrow(5000, 'n');
  ppx::base::DebugPrintA("%s", narrow.c_str());
  EXPECT_EQ(Last(), std::wstring(5000, L'n'));
}

TEST_F(DebugPrintTest, NullFormatSendsNothing) {
  const size_t before = captured_.size();
  ppx::base::DebugPrintW(nullptr);
  ppx::base::DebugPrintA(nullptr);
  EXPECT_EQ(captured_.size(), before);
}

std::vector<std::string>* g_sunk = nullptr;

void Sink(const char* line) {
  g_sunk->push_back(line);
  // A sink that prints (a logger writing to the debugger) is not fed again.
  ppx::base::DebugPrintA("from the sink\n");
}

TEST_F(DebugPrintTest, PrintsReachTheSinkInUtf8AndTracesDoNot) {
  std::vector<std::string> sunk;
  g_sunk = &sunk;
  ppx::base::SetDebugPrintSink(&Sink);
  ppx::base::DebugPrintW(L"Dovra: \"%ls\" is not an IPv4 address\n", L"\x4E2D\x6587");
  ppx::base::DebugPrintA("XML Error: %s", "Expected start tag");
  ppx::base::DebugTraceW(L"AX: CActiveXCtrl::%ls\n", L"Invoke");
  ppx::base::DebugTraceA("Buffer Queue(%s): clear all data\n", "get");
  // Unset while g_sunk is still valid, because Sink dereferences it on the next print.
  ppx::base::SetDebugPrintSink(nullptr);
  ppx::base::DebugPrintA("after the sink\n");
  g_sunk = nullptr;
  // Comparing the whole list shows three absences at once: the two traces, the line Sink itself
  // prints and the line printed after the sink was unset. U+4E2D and U+6587 arrive as three UTF-8
  // bytes each.
  EXPECT_EQ(sunk, (std::vector<std::string>{"Dovra: \"\xE4\xB8\xAD\xE6\x96\x87\" is not an IPv4 address\n",
                                            "XML Error: Expected start tag"}));
  EXPECT_EQ(Last(), L"after the sink\n") << "the debugger still gets every line";
  EXPECT_NE(std::find(captured_.begin(), captured_.end(), L"Buffer Queue(get): clear all data\n"),
            captured_.end());
}

}  // namespace
