// The process-wide copy of the channel's "checking mode" flag from the
// maker's configuration service: fetched lazily, once successfully, under a
// lock so that concurrent callers share one request.
#pragma once

#include <string>

namespace ppx {

// Supplies the channel and the current version (ANSI code page) for the
// request, which sends their bytes percent-encoded; the
// launcher's settings register theirs in InitSettings. Without a source both
// are empty.
using ChannelConfigSource = std::string (*)();
void SetChannelConfigSource(ChannelConfigSource channel, ChannelConfigSource version);

// True while the channel is in checking mode. Until a fetch has succeeded
// the flag reads true and every call fetches again; callers that arrive
// during a fetch wait for it (bounded by the request's own time-outs) and
// use its result.
bool IsChannelChecking();

// One request for channel and version; on a valid answer ("status_code"
// 1000 and a "data" object) stores its "is_checking" (0 when missing or not
// an int) and returns true. Otherwise leaves the flag unchanged and returns
// false.
bool FetchChannelConfig(const std::string& channel, const std::string& version);

// Back to the start state: unfetched, flag 1 (tests).
void ResetChannelConfigForTesting();

}  // namespace ppx
