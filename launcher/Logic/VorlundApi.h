// The game-core library Vorlund.dll as the launcher uses it: five stdcall
// exports, the callback it calls with its messages, and the numbers of the
// messages and events. 64-bit arguments carry 32-bit values widened with
// their sign.
#pragma once

#include <windows.h>

#include <cstdint>

// Called on the game core's own threads with a JSON text of length bytes (not
// necessarily terminated) and the context given to VL_Start.
typedef void(__stdcall* VorlundMessageCallback)(int type, const char* data, int length, int64_t context);

typedef void(__stdcall* VL_StartFn)(VorlundMessageCallback callback, int64_t context);
typedef void(__stdcall* VL_StopFn)();
typedef void(__stdcall* VL_SendMsgFn)(int type, const char* json, int length);
typedef void(__stdcall* VL_PostEventFn)(int event, int64_t value);
typedef void(__stdcall* VL_SetBaseInfoFn)(const char* channel, int channel_length, const char* version,
                                          int version_length, int64_t quit_event, bool checking);

enum VorlundMessageType {
  kVorlundMsgPageToCore = 1001,   // VL_SendMsg.
  kVorlundMsgCoreToPage = 1002,   // Callback; an IpcMessage for the page.
  kVorlundMsgCoreToPage2 = 1003,  // Callback; handled like 1002.
};

// First argument of VL_PostEvent. Event 3 is never posted.
enum VorlundEvent {
  kVorlundEventLoadStart = 0,
  kVorlundEventLoadEnd = 1,
  kVorlundEventLoadError = 2,
  kVorlundEventFirstLoadEnd = 4,
  kVorlundEventWindowReady = 5,  // Value: the main window handle.
  kVorlundEventExit = 6,
};
