// The cookie visitor and completion callback, alone and through the engine's
// cookie manager.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "browser/src/cef_cookies.h"
#include "tests/browser/browser_test_support.h"

namespace browser_test {
namespace {

using ppx::easy_cef::CCefCookierCompelet;
using ppx::easy_cef::CCefCookieVisitor;
using testing::Contains;
using testing::ElementsAre;
using testing::IsSupersetOf;
using testing::Key;
using testing::Not;
using testing::Pair;

CefCookie MakeCookie(const std::string& name, const std::string& value) {
  CefCookie cookie;
  CefString(&cookie.name) = name;
  CefString(&cookie.value) = value;
  CefString(&cookie.path) = "/";
  return cookie;
}

TEST(CookieVisitor, CollectsByNameSkipsEmptyValuesAndKeepsCookies) {
  CefRefPtr<CCefCookieVisitor> visitor = new CCefCookieVisitor();
  struct Step {
    const char* name;
    const char* value;
    int count, total;
    bool delete_in;  // what the engine set
    bool more;
  } steps[] = {
      {"a", "1", 0, 4, false, true},  {"empty", "", 1, 4, false, true}, {"b", "2", 2, 4, true, true},
      {"a", "3", 3, 4, false, true},   // a later cookie of a name replaces the value
      {"c", "4", 4, 4, false, false},  // index == total: stop, nothing taken
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    bool remove = step.delete_in;
    EXPECT_EQ(step.more, visitor->Visit(MakeCookie(step.name, step.value), step.count, step.total, remove));
    EXPECT_EQ(step.delete_in, remove) << "the delete flag is left as the engine set it";
  }
  EXPECT_THAT(visitor->cookies(), ElementsAre(Pair(L"a", L"3"), Pair(L"b", L"2")));
}

TEST(CookieCompletion, SignalsOncePerCompletionAndWaitsAreBounded) {
  CefRefPtr<CCefCookierCompelet> done = new CCefCookierCompelet();
  ClearLog();
  EXPECT_FALSE(done->Wait(50)) << "no completion yet";
  done->OnComplete();
  EXPECT_TRUE(LogHas("ppx::easy_cef::CCefCookierCompelet::OnComplete"));
  EXPECT_TRUE(done->Wait(0));
  EXPECT_FALSE(done->Wait(0)) << "auto-reset: one completion, one wait";
}

TEST(Cookies, SetVisitDeleteAndFlushThroughTheEnginesCookieManager) {
  // The process-wide objects are there from the start of the process role.
  ASSERT_TRUE(ppx::easy_cef::g_cookie_visitor.get() != nullptr);
  ASSERT_TRUE(ppx::easy_cef::g_cookie_complete.get() != nullptr);
  CefRefPtr<CCefCookierCompelet> done = ppx::easy_cef::g_cookie_complete;
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  ASSERT_TRUE(manager.get() != nullptr);
  const std::string url = ServerUrl("/cookies/");

  ASSERT_TRUE(manager->SetCookie(url, MakeCookie("library_one", "1"), nullptr));
  ASSERT_TRUE(manager->SetCookie(url, MakeCookie("library_two", "2"), nullptr));
  ASSERT_TRUE(manager->SetCookie(url, MakeCookie("library_blank", ""), nullptr));
  // The store works in order: the flush completes after the cookies are set.
  ASSERT_TRUE(manager->FlushStore(done.get()));
  ASSERT_TRUE(done->Wait(30000)) << "flush never completed";

  // A visit is followed by a flush, whose completion says the visit is over.
  CefRefPtr<CCefCookieVisitor> visitor = new CCefCookieVisitor();
  ASSERT_TRUE(manager->VisitUrlCookies(url, true, visitor.get()));
  ASSERT_TRUE(manager->FlushStore(done.get()));
  ASSERT_TRUE(done->Wait(30000));
  // Cookies of other tests may be there too.
  EXPECT_THAT(visitor->cookies(), IsSupersetOf({Pair(L"library_one", L"1"), Pair(L"library_two", L"2")}));
  EXPECT_THAT(visitor->cookies(), Not(Contains(Key(L"library_blank"))));

  // Visiting kept the cookies; a second visit sees them again.
  CefRefPtr<CCefCookieVisitor> again = new CCefCookieVisitor();
  ASSERT_TRUE(manager->VisitUrlCookies(url, true, again.get()));
  ASSERT_TRUE(manager->FlushStore(done.get()));
  ASSERT_TRUE(done->Wait(30000));
  EXPECT_EQ(visitor->cookies(), again->cookies());

  // Deleted: a later visit finds nothing of them.
  for (const char* name : {"library_one", "library_two", "library_blank"}) {
    ASSERT_TRUE(manager->DeleteCookies(url, name, nullptr));
  }
  CefRefPtr<CCefCookieVisitor> after = new CCefCookieVisitor();
  ASSERT_TRUE(manager->VisitUrlCookies(url, true, after.get()));
  ASSERT_TRUE(manager->FlushStore(done.get()));
  ASSERT_TRUE(done->Wait(30000));
  for (const auto& cookie : after->cookies()) EXPECT_NE(0u, cookie.first.find(L"library_"));
}

TEST(Cookies, ARefusedOperationNeverCompletesAndTheWaitEnds) {
  CefRefPtr<CCefCookierCompelet> done = new CCefCookierCompelet();
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  // The engine keeps one jar: moving it is refused, and nothing completes.
  EXPECT_FALSE(manager->SetStoragePath("elsewhere", false, done.get()));
  EXPECT_FALSE(manager->SetCookie("no url", MakeCookie("x", "1"), nullptr));
  EXPECT_FALSE(manager->VisitUrlCookies("", true, new CCefCookieVisitor()));
  EXPECT_FALSE(done->Wait(200));
}

}  // namespace
}  // namespace browser_test
