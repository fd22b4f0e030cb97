// What the launcher tells the game core about itself, from its settings.
#include "Common/Utils/ChannelConfig.h"
#include "base/encoding.h"
#include "launcher/Logic/Settings.h"
#include "launcher/Logic/VorlundBridge.h"

VorlundBaseInfo MakeVorlundBaseInfo() {
  VorlundBaseInfo info;
  info.channel = GetChannel().ToStdString();
  info.version = ppx::base::WideToMultiByte(GetCurrentVersion(), CP_ACP).ToStdString();
  info.quit_event = GetQuitEvent();
  info.is_channel_checking = &ppx::IsChannelChecking;
  return info;
}
