/*
 * Checks text conversion through CefString and the lifetime of objects bound into closures. The
 * string tests compare results with literal expected text, looping over a table where there are
 * several inputs. The binding tests share one reference-counted class that adds to a test's own
 * int when destroyed, which shows exactly when the last reference went.
 */
#include <gtest/gtest.h>

#include <string>

#include "include/base/cef_bind.h"
#include "include/cef_base.h"
#include "include/wrapper/cef_closure_task.h"

namespace {

TEST(CefStringTest, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    const char* name;
    std::string utf8;
    // Holds UTF-16 units, so a character above U+FFFF takes two: bytes F0 9F 98 80 are U+1F600,
    // written D83D DE00.
    std::wstring utf16;
  } cases[] = {
      {"ascii", "hello", L"hello"},
      {"chinese", "\xE5\x88\x9D\xE5\xA7\x8B\xE5\x8C\x96", L"\x521D\x59CB\x5316"},
      {"outside the basic plane", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefString from_utf8(c.utf8);
    EXPECT_EQ(from_utf8.ToWString(), c.utf16);
    EXPECT_EQ(CefString(c.utf16).ToString(), c.utf8);
  }
}

// A whole bad sequence yields one U+FFFD, not one per byte: ED A0 80 gives a single one. The first
// case splits its literals because a hex escape would swallow the following b as a digit.
TEST(CefStringTest, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring expected;
  } cases[] = {
      {"lone continuation byte",
       "a\x80"
       "b",
       L"a\xFFFD"
       L"b"},
      {"truncated sequence at the end", "a\xE5\x88", L"a\xFFFD"},
      {"overlong encoding", "\xC0\xAF", L"\xFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\xFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CefString(c.utf8).ToWString(), c.expected);
  }
  // An unpaired surrogate on the way out.
  EXPECT_EQ(CefString(std::wstring(L"x\xD800")).ToString(), "x\xEF\xBF\xBD");
}

TEST(CefStringTest, WritesThroughToAStructField) {
  CefSettings settings;
  // The temporary wraps the field itself, so assigning to it changes settings.
  CefString(&settings.log_file) = "debug.log";
  CefString(&settings.locale) = L"zh-CN";
  EXPECT_EQ(CefString(&settings.log_file).ToString(), "debug.log");

  // Copies of the settings own their text.
  CefSettings copy = settings;
  // Were the buffer shared, this write would show up in the copy.
  CefString(&settings.log_file) = "other.log";
  EXPECT_EQ(CefString(&copy.log_file).ToString(), "debug.log");
  EXPECT_EQ(CefString(&copy.locale).ToString(), "zh-CN");
  EXPECT_EQ(copy.size, sizeof(cef_settings_t));
}

TEST(CefStringTest, OrdersByCodeUnits) {
  EXPECT_LT(CefString("Accept"), CefString("Host"));
  EXPECT_LT(CefString("a"), CefString("ab"));
  EXPECT_EQ(CefString("x"), "x");
  EXPECT_NE(CefString("x"), "X");
}

class Counted : public CefBase {
 public:
  // The int must outlive the object, whose destructor writes to it.
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }
  void Touch(int value) { last_ = value; }
  int last() const { return last_; }

 private:
  int* deleted_;
  int last_ = 0;
  IMPLEMENT_REFCOUNTING(Counted);
};

TEST(BindTest, KeepsARefCountedReceiverAliveUntilTheClosureGoes) {
  int deleted = 0;
  Counted* object = new Counted(&deleted);
  CefRefPtr<Counted> holder = object;
  base::Closure closure = base::Bind(&Counted::Touch, object, 7);
  holder = nullptr;
  EXPECT_EQ(deleted, 0) << "the closure holds a reference";
  closure.Run();
  // The raw pointer is still valid only because running a closure keeps its bound reference; Reset
  // drops it.
  EXPECT_EQ(object->last(), 7);
  closure.Reset();
  EXPECT_EQ(deleted, 1);
}

TEST(BindTest, UnretainedBindsWithoutAReference) {
  int deleted = 0;
  CefRefPtr<Counted> holder = new Counted(&deleted);
  base::Closure closure = base::Bind(&Counted::Touch, base::Unretained(holder.get()), 3);
  // The count stays at one, so holder must outlive any run of the closure.
  EXPECT_TRUE(holder->HasOneRef());
  closure.Run();
  EXPECT_EQ(holder->last(), 3);
}

TEST(BindTest, ClosureTaskReleasesBoundValuesAfterRunning) {
  int deleted = 0;
  CefRefPtr<CefTask> task = CefCreateClosureTask(base::Bind(&Counted::Touch, new Counted(&deleted), 1));
  task->Execute();
  // The task is still held here, so the release came from Execute, not from destroying the task.
  EXPECT_EQ(deleted, 1);
}

}  // namespace
