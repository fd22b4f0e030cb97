// Scripts and the DOM they see: order of scripts, elements, styles, events,
// timers, location, window.open, console.
#include <gmock/gmock.h>

#include "engine/page/document.h"
#include "engine/page/html_parser.h"
#include "engine/page/text_metrics.h"
#include "page_fixture.h"

namespace page {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using ScriptsTest = PageTest;

TEST_F(ScriptsTest, RunInDocumentOrderInlineAndExternal) {
  // Files are keyed by full address: js/two.js is resolved against the page's address, which lies
  // under /app/.
  files_["http://127.0.0.1:8080/app/js/two.js"] = "order.push('two');";
  Open(
      "<html><head><script>var order = ['one'];</script>"
      "<script src='js/two.js'></script></head>"
      "<body><script>order.push('three');</script>"
      "<script type='text/template'>order.push('never');</script></body></html>");
  // The external script runs in its place between the inline ones, and the text/template block is
  // not run, since its type is not a script type.
  EXPECT_EQ(Eval("order.join()"), "one,two,three");
  EXPECT_THAT(fetched_, ElementsAre("http://127.0.0.1:8080/app/js/two.js"));
}

TEST_F(ScriptsTest, FailuresAreReportedAndLaterScriptsStillRun) {
  Open(
      "<script>var ran = [];</script>"
      "<script src='missing.js'></script>"
      "<script>ran.push(1); undefinedFunction();</script>"
      "<script>this is not javascript</script>"
      "<script>ran.push(2);</script>");
  EXPECT_EQ(Eval("ran.join()"), "1,2");
  // One line for the file that cannot be loaded, one for the exception and one for the syntax
  // error. A failure ends its own script, but 1 was already pushed before the exception and 2
  // comes from the script after the broken one.
  ASSERT_EQ(console_.size(), 3u);
  EXPECT_EQ(console_[0], "error: Failed to load script http://127.0.0.1:8080/app/missing.js");
  EXPECT_THAT(console_[1], HasSubstr("error: Uncaught ReferenceError"));
  // An error in an inline script names the page's address as its source.
  EXPECT_THAT(console_[1], HasSubstr(kUrl));
  EXPECT_THAT(console_[2], HasSubstr("error: Uncaught SyntaxError"));
}

TEST_F(ScriptsTest, ScriptTextKeepsMarkupCharacters) {
  // Script content is raw text. If the "<" or the "</p>" were taken as markup, the script would be
  // cut and s would not be set.
  Open("<script>var s = 1 < 2 && 'a&amp;b' != '</p>';</script>");
  EXPECT_EQ(Eval("s"), "true");
}

TEST_F(ScriptsTest, LoadingFromAHookStopsTheOldDocument) {
  // Replaces the page while the old one's scripts are still being worked through. The same context
  // is attached again, so the global log survives and can be read afterwards.
  on_navigate_ = [this](const std::string& url) {
    page_->Load("<div id='next'></div>", url);
    page_->Attach(ctx_);
  };
  Open(
      "<script>var log = []; window.onload = function () { log.push('old onload'); };"
      "location.href = 'next.html'; log.push('rest of the script');</script>"
      "<script>log.push('second script');</script>");
  // The script that navigated runs to its end, but the old page's second script and its onload
  // handler are given up. The page object must therefore notice after a script that its document
  // has changed.
  EXPECT_EQ(Eval("log.join()"), "rest of the script");
  EXPECT_EQ(page_->url(), "http://127.0.0.1:8080/app/next.html");
  EXPECT_EQ(Eval("document.getElementById('next') !== null"), "true");
}

TEST_F(ScriptsTest, LoadEventsAfterScripts) {
  Open(
      "<body onload=\"log.push('body onload')\"><script>var log = [];"
      "document.addEventListener('DOMContentLoaded', function () { log.push('ready'); });"
      "window.addEventListener('load', function () { log.push('load'); });"
      "log.push('script');</script></body>");
  // The onload attribute of the body acts as the window's load handler. It is in place before the
  // script adds its listener, so it runs first of the two, and both come after DOMContentLoaded.
  EXPECT_EQ(Eval("log.join()"), "script,ready,body onload,load");
}

using DomTest = PageTest;

TEST_F(DomTest, ElementsByIdTagAndClass) {
  Open(
      "<div id='a' class='banner__x big'><span>one</span><span>two</span></div>"
      "<div id='b' class='bigger'></div><div id='a'>second a</div>");
  EXPECT_EQ(Eval("document.getElementById('a').className"), "banner__x big");
  EXPECT_EQ(Eval("document.getElementById('nothing')"), "null");
  EXPECT_EQ(Eval("document.getElementsByTagName('span').length"), "2");
  EXPECT_EQ(Eval("document.getElementById('a').getElementsByTagName('SPAN')[1].textContent"), "two");
  // "bigger" is another class, not a match for "big".
  EXPECT_EQ(Eval("document.getElementsByClassName('big').length"), "1");
  // Two elements share the id a; the first in document order wins. The comparison with === also
  // shows that two lookups give the same script object for one element.
  EXPECT_EQ(Eval("document.getElementById('a') === document.getElementsByTagName('div')[0]"), "true");
  EXPECT_EQ(Eval("document.getElementById('a').tagName"), "DIV");
  EXPECT_EQ(Eval("document.body.parentNode === document.documentElement"), "true");
}

TEST_F(DomTest, CreateAppendAndText) {
  Open("<body><p id='p'>old <b>bold</b></p></body>");
  EXPECT_EQ(Eval("document.getElementById('p').textContent"), "old bold");
  // d becomes a global of the page's context, so the later Eval calls can go on using it.
  Eval(
      "var d = document.createElement('DIV'); d.id = 'new'; d.textContent = 'hello';"
      "document.body.appendChild(d);");
  EXPECT_EQ(Eval("document.getElementById('new').textContent"), "hello");
  EXPECT_EQ(Eval("document.body.children.length"), "2");
  Eval("document.getElementById('p').textContent = 'plain';");
  // Setting the text replaces the old text node and the b element by a single text node.
  EXPECT_EQ(Eval("document.getElementById('p').childNodes.length"), "1");
  // A node cannot go under itself.
  EXPECT_THAT(Eval("d.appendChild(document.body)"), HasSubstr("error: TypeError"));
  // An argument that is not a node is refused with the same error, which Eval returns as text
  // starting with "error: ".
  EXPECT_THAT(Eval("d.appendChild({})"), HasSubstr("error: TypeError"));
}

TEST_F(DomTest, InnerHtmlParsesAndSerialises) {
  Open("<div id='box'></div>");
  Eval(
      "document.getElementById('box').innerHTML = "
      "'<a id=\"min_btn\" class=\"notDrag\" href=\"#\">-</a><i>x &amp; y</i>';");
  EXPECT_EQ(Eval("document.getElementById('min_btn').className"), "notDrag");
  // The ampersand is decoded on the way in and escaped again on the way out, so simple markup
  // comes back as it went in.
  EXPECT_EQ(Eval("document.getElementById('box').innerHTML"),
            "<a id=\"min_btn\" class=\"notDrag\" href=\"#\">-</a><i>x &amp; y</i>");
}

TEST_F(DomTest, StyleReadsAndWritesDeclarations) {
  Open("<div id='d' style='color: red; DISPLAY:block'></div>");
  // Property names are stored in lower case, so DISPLAY is found as display.
  EXPECT_EQ(Eval("var s = document.getElementById('d').style; s.display"), "block");
  // Tries three ways to set a property: a camel-case name, a hyphenated key and setProperty. An
  // empty value removes the declaration, so color is gone from the text below and the new ones
  // follow display in the order they were set.
  Eval(
      "s.backgroundColor = '#00ff00'; s['-webkit-app-region'] = 'drag';"
      "s.setProperty('border-radius', '0px'); s.color = '';");
  const std::string expected =
      "display: block; background-color: #00ff00; -webkit-app-region: drag; border-radius: 0px;";
  EXPECT_EQ(Eval("s.cssText"), expected);
  EXPECT_EQ(Eval("document.getElementById('d').getAttribute('style')"), expected);
  // The camel-case name gains its leading hyphen as well: webkitAppRegion reads
  // -webkit-app-region.
  EXPECT_EQ(Eval("s.webkitAppRegion"), "drag");
  // A string assigned to style replaces the declarations as a whole. s was taken earlier and sees
  // the change, so it refers to the element's style and is not a snapshot of it.
  Eval("document.getElementById('d').style = 'left: 5px';");
  EXPECT_EQ(Eval("s.left + '|' + s.display"), "5px|");
}

TEST_F(DomTest, ObjectsOfAnEarlierPageThrow) {
  Open("<div id='d'></div>");
  Eval("var old = document.getElementById('d'); var oldStyle = old.style;");
  // The same heap reused for the next page, as a reload might.
  page_->Load("<div id='d'></div>", kUrl);
  page_->Attach(ctx_);
  // The new page has an element with the same id, but the old object must not be led to it: it
  // belongs to a document that is gone.
  EXPECT_THAT(Eval("old.id"), HasSubstr("error: TypeError"));
  EXPECT_THAT(Eval("oldStyle.display = 'none'; 'set'"), "set");  // ignored, nothing to reach
  EXPECT_EQ(Eval("document.getElementById('d') === old"), "false");
  // Once detached, the page is out of reach for scripts even though the context lives on and still
  // runs code.
  page_->Detach();
  EXPECT_THAT(Eval("document.getElementById('d')"), HasSubstr("error: TypeError"));
}

TEST_F(DomTest, TreesStayWithinTheDepthLimit) {
  Open("<div id='top'></div>");
  // Appends one level at a time until the tree refuses. The failing call throws before the
  // assignment, so node stays on the deepest element that was accepted and levels counts the
  // successes.
  const std::string depth = Eval(
      "var node = document.getElementById('top'), levels = 0;"
      "try { for (;;) { node = node.appendChild(document.createElement('div')); ++levels; } }"
      "catch (e) { levels + ' ' + e.name }");
  // #top lies at depth 2, under <body> and <html>.
  EXPECT_EQ(depth, std::to_string(Document::kMaxDepth - 2) + " TypeError");
  // Layout and a bubbling click are run on the deepest tree scripts can build, since both have to
  // cope with its full depth.
  page_->Layout(200, 100);
  Eval("node.textContent = 'deep'; node.click();");
  EXPECT_FALSE(page_->Layout(200, 100).items.empty());

  std::string html;
  // Counts up to and including kMaxParseDepth, one level more than the parser accepts.
  for (int i = 0; i <= kMaxParseDepth; ++i) html += "<b>";
  console_.clear();
  page_->Load(html, kUrl);
  // A refused page is reported once on the console with its address, so the failure is not a
  // silent blank page.
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_THAT(console_[0], HasSubstr("error: Page " + std::string(kUrl) + " not shown"));
}

TEST_F(DomTest, TitleAndChangeNotices) {
  Open("<head><title>\n  Launcher   page </title></head>");
  // Line breaks and runs of spaces in a title become single spaces, and those at the ends are
  // dropped, before the title is passed on.
  EXPECT_THAT(titles_, ElementsAre("Launcher page"));
  EXPECT_EQ(Eval("document.title"), "Launcher page");
  Eval("document.title = 'Next';");
  EXPECT_THAT(titles_, ElementsAre("Launcher page", "Next"));
  EXPECT_EQ(page_->title(), "Next");

  // One notice per batch of changes, until the page is laid out again.
  page_->Layout(100, 100);
  EXPECT_FALSE(page_->NeedsLayout());
  // Taken after the layout, so notices from opening the page and changing its title do not count.
  const int before = invalidations_;
  Eval("document.body.textContent = 'a'; document.body.className = 'b';");
  // Two changes but one notice: the first marks the page as needing layout, and further ones stay
  // quiet until Layout clears the mark.
  EXPECT_EQ(invalidations_, before + 1);
  EXPECT_TRUE(page_->NeedsLayout());
  page_->Layout(100, 100);
  Eval("document.body.id = 'c';");
  EXPECT_EQ(invalidations_, before + 2);
}

using EventsTest = PageTest;

TEST_F(EventsTest, ClickBubblesThroughHandlersInOrder) {
  Open(
      "<div id='outer' onclick=\"log.push('outer attribute ' + event.target.id)\">"
      "<button id='inner'>Go</button></div>"
      "<script>var log = [];"
      "var inner = document.getElementById('inner');"
      "inner.onclick = function (e) { log.push('inner property ' + (this === inner)); };"
      "inner.addEventListener('click', function (e) { log.push('inner listener ' + e.currentTarget.id); });"
      "document.addEventListener('click', function () { log.push('document'); });"
      "window.addEventListener('click', function () { log.push('window'); });"
      "</script>");
  // Clicks are matched against laid-out boxes, so a layout has to come before the first click.
  page_->Layout(300, 200);
  // The button is the first thing on the page, top left.
  EXPECT_TRUE(page_->Click(5, 5));
  // On the button the property handler runs before the listener added after it; then the event
  // climbs to outer, the document and the window. The outer handler still sees inner as the
  // target, while currentTarget names the element being served.
  EXPECT_EQ(Eval("log.join('|')"),
            "inner property true|inner listener inner|outer attribute inner|document|window");
}

TEST_F(EventsTest, StopPropagationAndRemovedListeners) {
  Open(
      "<div id='outer'><button id='b'>B</button></div><script>var log = [];"
      "function twice() { log.push('listener'); }"
      "var b = document.getElementById('b');"
      "b.addEventListener('click', twice); b.addEventListener('click', twice);"
      "b.addEventListener('click', function (e) { e.stopPropagation(); });"
      "document.getElementById('outer').onclick = function () { log.push('outer'); };"
      "</script>");
  Eval("b.click();");
  // Adding the same function twice registers it once. The third handler's stopPropagation keeps
  // the event from outer, whose handler would otherwise add its word.
  EXPECT_EQ(Eval("log.join()"), "listener");
  Eval("b.removeEventListener('click', twice); log = []; b.click();");
  // One removal is enough, because the double registration left a single entry.
  EXPECT_EQ(Eval("log.join()"), "");
}

TEST_F(EventsTest, LinksNavigateUnlessCancelled) {
  Open(
      "<a id='go' href='next.html?x=1'>next</a><br>"
      "<a id='stay' href='other.html' onclick='return false'>stay</a><br>"
      "<a id='prevent' href='other.html'>prevent</a><br>"
      "<a id='frag' href='#top'>frag</a><br>"
      "<a id='js' href='javascript:window.hit = 1'>js</a>"
      "<script>document.getElementById('prevent').addEventListener('click',"
      " function (e) { e.preventDefault(); });</script>");
  page_->Layout(300, 200);
  // Each link has a line of its own; the clicks at y 10, 30, 50, 70 and 90 go down them one by
  // one, near the left edge where the text begins.
  for (int line = 0; line < 5; ++line) page_->Click(3, line * 20 + 10);
  // Just the first link navigates. The next two cancel the click, by returning false and by
  // preventDefault, the fragment stays on the page, and the javascript: address runs its code
  // instead.
  EXPECT_THAT(navigations_, ElementsAre("http://127.0.0.1:8080/app/next.html?x=1"));
  EXPECT_EQ(Eval("window.hit"), "1");
  // Outside the view nothing is hit.
  EXPECT_FALSE(page_->Click(300, 10));
  EXPECT_FALSE(page_->Click(-1, 10));
}

// The shape of the script the customer-service window puts into its page:
// a draggable banner and two icon links in an absolutely placed box.
TEST_F(EventsTest, IconLinksInAnAbsoluteBoxTakeClicks) {
  Open("<div id='container'><div class='x banner__a'>banner</div></div>");
  // The links hold an svg and no text, so the icon itself has to take up room and pass its click
  // to the link around it. Handlers are attached to elements made through innerHTML, once as a
  // property and once as a listener.
  Eval(
      "var banner = document.getElementById('container').getElementsByTagName('div')[0];"
      "banner.style['-webkit-app-region'] = 'drag';"
      "var box = document.createElement('div');"
      "box.style.position = 'absolute'; box.style.right = '0px'; box.style.top = '10px';"
      "box.style.width = '60px'; box.style.height = '50px';"
      "box.innerHTML = '<a id=\"min_btn\" class=\"notDrag\" style=\"margin-right: 12px\">"
      "<svg viewBox=\"0 0 1024 1024\" width=\"1em\" height=\"1em\"><path d=\"M128 512h768\"></path></svg></a>"
      "<a id=\"close_btn\" class=\"notDrag\"><svg width=\"16\" height=\"16\"></svg></a>';"
      "document.body.appendChild(box);"
      "var clicks = [];"
      "document.getElementById('min_btn').onclick = function () { clicks.push('min'); };"
      "document.getElementById('close_btn').addEventListener('click', function () { clicks.push('close'); "
      "});");
  const DisplayList list = page_->Layout(400, 300);
  ASSERT_EQ(list.regions.size(), 1u);
  // A region comes from a style set by script just as from markup. The banner is a block, so it
  // spans the full 400 and is one line high.
  EXPECT_EQ(list.regions[0], (DraggableRegion{Rect{0, 0, 400, LineHeight(16)}, true}));
  // The box ends at the right edge: its icons sit from x 340 on, 10 down.
  page_->Click(345, 15);
  page_->Click(360 + 5, 15);
  EXPECT_EQ(Eval("clicks.join()"), "min,close");
}

TEST_F(EventsTest, HandlerErrorsAreReported) {
  Open("<button id='b' onclick='nope()'>B</button>");
  Eval("document.getElementById('b').click();");
  // The exception ends in the console and does not leave click(), so the script that called it
  // would go on.
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_THAT(console_[0], HasSubstr("error: Uncaught ReferenceError"));
}

TEST_F(EventsTest, HandlerClickingItselfEnds) {
  Open("<button id='b' onclick='++window.n; this.click()'>B</button><script>var n = 0;</script>");
  page_->Layout(100, 100);
  EXPECT_TRUE(page_->Click(2, 2));
  // The handler's click() starts a new dispatch inside the running one. 32 levels are allowed; the
  // next is refused and reported once, and then the handlers return one after another. Without the
  // limit the native stack would run out.
  EXPECT_EQ(Eval("n"), "32");
  EXPECT_THAT(console_, ElementsAre("error: Event click not dispatched: handlers nested too deep"));
}

using TimersTest = PageTest;

TEST_F(TimersTest, TimeoutRunsOnceWithItsArguments) {
  Open("<script>var got = []; var id = setTimeout(function (a, b) { got.push(a + b); }, 50, 2, 3);</script>");
  ASSERT_EQ(timers_.size(), 1u);
  // The host keys its timers by the id that setTimeout returned to the script, so RunTimer can be
  // given either.
  const int id = timers_.begin()->first;
  EXPECT_EQ(Eval("id"), std::to_string(id));
  EXPECT_EQ(timers_[id].delay_ms, 50);
  EXPECT_FALSE(timers_[id].repeat);
  page_->RunTimer(id);
  page_->RunTimer(id);  // a one-shot timer is done after its run
  page_->RunTimer(12345);
  // The arguments 2 and 3 reach the callback and add up to 5, once: the second run and the unknown
  // id do nothing.
  EXPECT_EQ(Eval("got.join()"), "5");
}

TEST_F(TimersTest, TimeoutWithManyArgumentsRunsWithAllOfThem) {
  const int kCounts[] = {63, 150, 10000};
  for (int count : kCounts) {
    SCOPED_TRACE(count);
    // Drops the record of the previous round, so begin() below is this round's timer.
    timers_.clear();
    Open(
        "<script>var args = [function () { window.got = arguments.length + ':' +"
        " arguments[arguments.length - 1]; }, 0]; for (var i = 0; i < " +
        std::to_string(count) + "; ++i) args.push(i); setTimeout.apply(window, args);</script>");
    ASSERT_EQ(timers_.size(), 1u);
    page_->RunTimer(timers_.begin()->first);
    // The callback reports how many arguments it got and the last one. They count up from 0, so 63
    // of them give "63:62"; the larger counts check that none are cut off.
    EXPECT_EQ(Eval("got"), std::to_string(count) + ":" + std::to_string(count - 1));
  }
}

TEST_F(TimersTest, IntervalRepeatsUntilCleared) {
  // The interval clears itself from inside its own callback, so the timer's state must outlast the
  // call that removes it.
  Open(
      "<script>var n = 0; var id = setInterval(function () { if (++n == 3) clearInterval(id); }, 50);"
      "var late = setTimeout('n = 100', -5);</script>");
  const int id = std::stoi(Eval("id"));
  EXPECT_TRUE(timers_[id].repeat);
  // Five runs are asked for but the third clears the timer, so the last two find nothing to run
  // and n stays at 3.
  for (int i = 0; i < 5; ++i) page_->RunTimer(id);
  EXPECT_EQ(Eval("n"), "3");
  EXPECT_THAT(cleared_, ElementsAre(id));
  // A string callback runs as code; a negative delay is no delay.
  const int late = std::stoi(Eval("late"));
  EXPECT_EQ(timers_[late].delay_ms, 0);
  page_->RunTimer(late);
  EXPECT_EQ(Eval("n"), "100");
}

TEST_F(TimersTest, PendingTimersAreClearedWhenThePageGoes) {
  Open("<script>setTimeout(function () {}, 1000); setInterval(function () {}, 1000);</script>");
  ASSERT_EQ(timers_.size(), 2u);
  // Loading alone is enough: the host is told to clear the one-shot timer and the interval, so
  // neither can fire into the next page.
  page_->Load("<p>next</p>", kUrl);
  EXPECT_TRUE(timers_.empty());
  EXPECT_EQ(cleared_.size(), 2u);
}

using WindowTest = PageTest;

TEST_F(WindowTest, LocationPartsAndNavigation) {
  Open("<p></p>");
  EXPECT_EQ(Eval("location.href"), kUrl);
  // The address has no fragment, so hash is empty and leaves two spaces in a row. The port is part
  // of host and origin but not of hostname.
  EXPECT_EQ(Eval("[location.protocol, location.host, location.hostname, location.port, location.pathname,"
                 " location.search, location.hash, location.origin].join(' ')"),
            "http: 127.0.0.1:8080 127.0.0.1 8080 /app/index.html ?ver=3  http://127.0.0.1:8080");
  EXPECT_EQ(Eval("window.location === document.location && window === self"), "true");
  // The hook just records these requests, so the page's own address does not change: '/root'
  // resolves against the same host, and reload asks for the address the page was opened with.
  Eval("location.href = 'page2.html'; location = '/root'; location.reload();");
  EXPECT_THAT(navigations_,
              ElementsAre("http://127.0.0.1:8080/app/page2.html", "http://127.0.0.1:8080/root", kUrl));
}

TEST_F(WindowTest, OpenAndConsole) {
  Open("<p></p>");
  // The script gets null and no window object, so it cannot reach the new page; the host receives
  // the resolved address.
  EXPECT_EQ(Eval("window.open('popup.html', '_blank')"), "null");
  EXPECT_THAT(opened_, ElementsAre("http://127.0.0.1:8080/app/popup.html"));
  // The arguments are turned into text and joined with single spaces, and the method called
  // decides the word in front: log, warning or error.
  Eval("console.log('a', 1, null, undefined, {}); console.warn('w'); console.error('e');");
  EXPECT_THAT(console_, ElementsAre("log: a 1 null undefined [object Object]", "warning: w", "error: e"));
}

}  // namespace
}  // namespace page
