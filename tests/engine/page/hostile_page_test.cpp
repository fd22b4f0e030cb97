// Pages whose scripts booby-trap what the page library reads and writes from
// outside them (getters on handler properties, frozen objects, thrown values
// with throwing fields): the error is reported and the page goes on.
#include <gmock/gmock.h>

#include <functional>

#include "page_fixture.h"

namespace page {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

using HostilePageTest = PageTest;

constexpr char kButton[] =
    "<button id='b' style='position: absolute; left: 0px; top: 0px; width: 80px; height: 30px'>b</button>";

TEST_F(HostilePageTest, TrapsOutsideScriptsAreReportedAndThePageGoesOn) {
  struct Case {
    const char* name;
    const char* script;  // run with kButton in the page
    bool click;          // then click the button
    const char* reported;
  };
  const Case cases[] = {
      {"window.onload getter throws",
       "Object.defineProperty(window, 'onload', {get: function () { throw new Error('trap'); }});", false,
       "Error: trap"},
      {"element onclick getter throws",
       "Object.defineProperty(document.getElementById('b'), 'onclick',"
       " {get: function () { throw new Error('trap'); }});",
       true, "Error: trap"},
      {"listener table lookup reaches a prototype getter",
       "document.getElementById('b').addEventListener('keyup', function () {});"
       "Object.defineProperty(Object.prototype, 'click', {get: function () { throw new Error('trap'); },"
       " configurable: true});",
       true, "Error: trap"},
      {"event frozen by a listener",
       "document.getElementById('b').addEventListener('click', function (e) { Object.freeze(e); });"
       "document.onclick = function () { return false; };",
       true, ""},
      {"thrown value whose fields throw",
       "throw {toString: function () { return 'trap'; },"
       " get fileName() { throw new Error('fileName'); }, get lineNumber() { throw 1; }};",
       false, "Uncaught trap"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    console_.clear();
    Open(std::string(kButton) + "<script>" + row.script + "</script>");
    if (row.click) {
      page_->Layout(200, 100);
      EXPECT_TRUE(page_->Click(10, 10));
    }
    if (*row.reported) {
      EXPECT_THAT(console_, Contains(HasSubstr(row.reported)));
    }
    EXPECT_TRUE(page_->Execute("var after = 1;", kUrl));
    EXPECT_EQ(Eval("after"), "1");
    EXPECT_TRUE(page_->Execute("delete Object.prototype.click;", kUrl));
  }
}

TEST_F(HostilePageTest, AFrozenWindowStillLetsGoOfItsPage) {
  Open("<div id='old'></div><script>var kept = document; Object.freeze(window);</script>");
  page_->Load("<div id='new'></div>", kUrl);
  // The old page's objects no longer reach the page, old or new.
  EXPECT_THAT(Eval("kept.getElementById('new')"), HasSubstr("error: TypeError"));
}

}  // namespace
}  // namespace page
