// The update check that runs before any window exists, and the hand-over to
// the outside updater <program folder>bin\Update.exe when a newer launcher
// build exists for the channel. Operations are static over process-wide
// records; the check is meant to run once per process.
#pragma once

#include <string>

#include "base/string_w.h"

class CUpdate {
 public:
  // What the updater arguments carry, parsed back from their text.
  struct Arguments {
    ppx::base::StringW exename;
    ppx::base::StringW channel;
    ppx::base::StringW url;
    ppx::base::StringW prod;
    ppx::base::StringW ver;
    int quitmsgid = 0;
  };
  // What the update service answered (stored only when it named a download).
  struct Reply {
    std::string md5;
    std::string url;      // ANSI code page.
    std::string version;  // The newest version, as sent.
  };

  // Builds the updater arguments, parses them back and runs the check.
  static bool IsUpdateAvailable();
  // "-channel:... -ver:... -exename:... -quitmsgid:2135 -url:... -prod:...":
  // channel, current version, exe file name, quit message, product site,
  // product name. A value with white space is quoted and double quotes are
  // dropped from values, so no value can start another switch.
  static ppx::base::StringW BuildUpdaterArguments();
  // Fills the argument record when every key occurs in text; false when the
  // product name is then empty.
  static bool ParseArguments(const ppx::base::StringW& text);
  // Asks the update service; true when a newer version exists and the answer
  // named a download (url and md5). Every other answer, including none, is
  // false and logged.
  static bool CheckIDCUpdate();
  // Starts bin\Update.exe with "-hwnd:0" and the arguments; does not wait.
  static void StartUpdater();

  // The request URL built from the argument record.
  static std::string BuildCheckUrl();
  // Update.ini [Update] "test" beside the executable: default 2, a
  // non-number gives 0.
  static int ReadRequestType();

  static Arguments GetArguments();
  static Reply GetReply();
  // Empties both records (tests).
  static void ResetForTesting();
};
