/*
 * Checks how the control factory turns class names into controls and how the resource catalog
 * turns ids into texts and paths. Both are reached through a static GetInstance, so the tests work
 * on shared state: a name registered in the factory remains for later tests. The catalog test goes
 * from no provider, to a provider answering, and back, and finishes by releasing the catalog.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/core/ControlFactory.h"
#include "ui/core/ControlUI.h"
#include "ui/core/ResourceCatalog.h"

namespace {

using namespace Dovra;

TEST(ControlFactory, MatchesClassNamesWithoutRegardToCase) {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const wchar_t* name : {L"CVerticalLayoutUI", L"cverticallayoutui", L"CVERTICALLAYOUTUI"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(name).c_str());
    // CreateControl returns a raw pointer to a new object, so the test takes ownership to have it
    // deleted.
    std::unique_ptr<CControlUI> control(factory->CreateControl(name));
    ASSERT_NE(nullptr, control);
    EXPECT_EQ(L"VerticalLayout", control->GetClassName().ToStdWString());
  }
  for (const wchar_t* name : {L"CControlUI", L"CContainerUI", L"CHorizontalLayoutUI", L"CScrollBarUI",
                              L"CTileLayoutUI", L"CTabLayoutUI", L"CChildLayoutUI"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(name).c_str());
    std::unique_ptr<CControlUI> control(factory->CreateControl(name));
    EXPECT_NE(nullptr, control);
  }
  // Unknown and empty names give null, not a default control, so a caller has to check the result.
  EXPECT_EQ(nullptr, factory->CreateControl(L"CNeverRegisteredUI"));
  EXPECT_EQ(nullptr, factory->CreateControl(L""));
}

// Differs from SecondControl only in its class name, which is how the next test tells which
// creator ran.
class FirstControl : public CControlUI {
 public:
  StringW GetClassName() const override { return L"First"; }
};
class SecondControl : public CControlUI {
 public:
  StringW GetClassName() const override { return L"Second"; }
};
CControlUI* MakeFirst() { return new FirstControl; }
CControlUI* MakeSecond() { return new SecondControl; }

TEST(ControlFactory, KeepsTheFirstRegistrationOfAName) {
  CControlFactory* factory = CControlFactory::GetInstance();
  factory->RegisterControl(L"CTwiceRegisteredUI", &MakeFirst);
  // The same name in other letter case counts as a duplicate, so this call must leave MakeFirst in
  // place.
  factory->RegisterControl(L"ctwiceregisteredui", &MakeSecond);
  std::unique_ptr<CControlUI> control(factory->CreateControl(L"CTwiceRegisteredUI"));
  ASSERT_NE(nullptr, control);
  EXPECT_EQ(L"First", control->GetClassName().ToStdWString());

  factory->RegisterControl(L"CControlUI", &MakeSecond);
  std::unique_ptr<CControlUI> base(factory->CreateControl(L"CControlUI"));
  EXPECT_EQ(L"Control", base->GetClassName().ToStdWString()) << "a built-in class is not replaced";
}

// Translates one id and answers null for others, which makes the catalog fall back to the id
// itself.
class CountingProvider : public IQueryControlText {
 public:
  const wchar_t* QueryControlText(const wchar_t* id, int type) override {
    ++calls;
    last_type = type;
    return wcscmp(id, L"known") == 0 ? L"translated" : nullptr;
  }
  int calls = 0;
  int last_type = -1;
};

TEST(ResourceCatalog, TextsReadAsTheirIdsUntilAProviderAnswers) {
  CResourceCatalog* catalog = CResourceCatalog::GetInstance();
  EXPECT_EQ(L"", catalog->GetText(nullptr).ToStdWString());
  // This fallback must not be kept as an answer, or the provider set later would never be asked
  // for "known".
  EXPECT_EQ(L"known", catalog->GetText(L"known").ToStdWString());
  EXPECT_EQ(nullptr, catalog->GetImagePath(L"logo"));
  EXPECT_EQ(nullptr, catalog->GetLayoutPath(L"main.xml"));

  // A control with the resource-text flag shows its id while no provider is set.
  CControlUI control;
  control.SetResourceText(true);
  control.SetText(L"known");
  EXPECT_EQ(L"known", control.GetText().ToStdWString());

  CountingProvider provider;
  catalog->SetTextProvider(&provider);
  EXPECT_EQ(L"translated", catalog->GetText(L"known", 3).ToStdWString());
  EXPECT_EQ(3, provider.last_type);
  // The text was set before the provider existed, so the control must look its id up on reading.
  // The kept answer serves this read, leaving the count at 1.
  EXPECT_EQ(L"translated", control.GetText().ToStdWString());
  EXPECT_EQ(1, provider.calls) << "an answer is kept: the provider is asked once per id";
  EXPECT_EQ(L"unknown", catalog->GetText(L"unknown").ToStdWString());
  // The provider lives on the stack, so it is unset before it goes. Releasing the catalog then
  // drops the kept "translated", and a fresh instance reads the id again.
  catalog->SetTextProvider(nullptr);
  CResourceCatalog::Release();
  EXPECT_EQ(L"known", CResourceCatalog::GetInstance()->GetText(L"known").ToStdWString());
}

}  // namespace
