// Symbol visibility of the engine's entry points.
//
// Applications load libcef.dll lazily (delay-load), so only functions may
// cross the DLL boundary: no exported data and no exported classes whose
// vtables the application would have to reference. Every interface the
// application implements is defined inline in these headers; every engine
// object the application receives is reached through virtual calls.
#ifndef CEF_INCLUDE_INTERNAL_CEF_EXPORT_H_
#define CEF_INCLUDE_INTERNAL_CEF_EXPORT_H_

#if defined(LIBCEF_BUILDING)
#define CEF_EXPORT __declspec(dllexport)
#elif defined(LIBCEF_STATIC)
#define CEF_EXPORT
#else
#define CEF_EXPORT __declspec(dllimport)
#endif

#endif  // CEF_INCLUDE_INTERNAL_CEF_EXPORT_H_
