/*
 * Checks how service addresses read from an ini file are laid over the built-in defaults, one
 * value at a time. The first test looks at the defaults alone, the second loads a file the driver
 * prepared, and the third writes and removes its own. Both files sit in bin\config beside the
 * running module, and that folder must exist beforehand because nothing here creates it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "Common/Utils/ServiceConfig.h"
#include "base/module_path.h"
#include "tests/support/fake_services_client.h"

namespace {

TEST(ServiceConfig, DefaultsArePlaceholders) {
  const ppx::ServiceAddresses a = ppx::DefaultServiceAddresses();
  const std::string invalid = ".invalid";
  for (const std::string* host :
       {&a.update_host, &a.config_host, &a.product_host, &a.domains[0], &a.test_domains[4]}) {
    SCOPED_TRACE(*host);
    // Only the tail is compared: the eight characters of ".invalid" must begin at size() - 8.
    EXPECT_EQ(host->compare(host->size() - invalid.size(), invalid.size(), invalid), 0);
  }
  EXPECT_EQ(a.httpdns[1].rfind("192.0.2.", 0), 0u);
}

TEST(ServiceConfig, ProgramFolderFileOverridesTheDefaults) {
  const testing_fake::FakeServices& fake = testing_fake::FakeServices::Get();
  ASSERT_TRUE(fake.Available()) << "run through tools/run_with_fake_services.py";
  // The driver wrote this file for the fake services.
  const std::wstring path = ppx::base::GetModuleDirW().ToStdWString() + L"bin\\config\\services.ini";
  const ppx::ServiceAddresses a = ppx::LoadServiceAddresses(path);
  EXPECT_EQ(a.update_host, fake.Address("update", true));
  EXPECT_EQ(a.config_host, fake.Address("config", true));
  EXPECT_EQ(a.httpdns[1], fake.Address("dns"));
  EXPECT_EQ(a.domains[4], fake.Address("health", true));
  EXPECT_EQ(a.test_domains[0], fake.Address("health"));
}

TEST(ServiceConfig, InvalidValuesKeepTheDefaults) {
  const std::wstring path = ppx::base::GetModuleDirW().ToStdWString() + L"bin\\config\\services_bad.ini";
  {
    // The inner scope closes the stream, so the text is on disk before the load below.
    std::ofstream file(path.c_str());
    // Keys count from one but the arrays from zero: httpdns3 is read back as httpdns[2] and
    // domain1 as domains[0].
    file << "[services]\n"
            "update_host=evil.invalid/path?\n"
            "config_host=good.example:8443\n"
            "product_host=a b\n"
            "httpdns2=dns.example.com\n"
            "httpdns3=192.0.2.99:53\n"
            "httpdns_account=12ab\n"
            "domain1=x.example:0\n";
  }
  const ppx::ServiceAddresses a = ppx::LoadServiceAddresses(path);
  const ppx::ServiceAddresses d = ppx::DefaultServiceAddresses();
  EXPECT_EQ(a.update_host, d.update_host);
  EXPECT_EQ(a.config_host, "good.example:8443");
  EXPECT_EQ(a.product_host, d.product_host);
  EXPECT_EQ(a.httpdns[1], d.httpdns[1]);
  EXPECT_EQ(a.httpdns[2], "192.0.2.99:53");
  EXPECT_EQ(a.httpdns_account, d.httpdns_account);
  EXPECT_EQ(a.domains[0], d.domains[0]);
  DeleteFileW(path.c_str());
}

}  // namespace
