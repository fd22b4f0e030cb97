// Plain values of the engine's API: integer types, enumerations with their
// published numbers, geometry and event records, and the settings structs
// (CefSettings, CefBrowserSettings, CefRequestContextSettings, CefWindowInfo,
// CefPopupFeatures, CefCookie).
#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_H_

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "include/internal/cef_string.h"

typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef HWND CefWindowHandle;
typedef HCURSOR CefCursorHandle;
typedef MSG* CefEventHandle;

// 32-bit ARGB colour.
typedef uint32 cef_color_t;
#define CefColorGetA(color) (((color) >> 24) & 0xFF)
#define CefColorGetR(color) (((color) >> 16) & 0xFF)
#define CefColorGetG(color) (((color) >> 8) & 0xFF)
#define CefColorGetB(color) (((color) >> 0) & 0xFF)
#define CefColorSetARGB(a, r, g, b)                                                         \
  static_cast<cef_color_t>((unsigned(a) << 24) | (unsigned(r) << 16) | (unsigned(g) << 8) | \
                           (unsigned(b) << 0))

typedef enum {
  LOGSEVERITY_DEFAULT = 0,  // the engine's choice: INFO
  LOGSEVERITY_VERBOSE = 1,
  LOGSEVERITY_INFO = 2,
  LOGSEVERITY_WARNING = 3,
  LOGSEVERITY_ERROR = 4,
  LOGSEVERITY_FATAL = 5,  // written, then the process ends
  LOGSEVERITY_DISABLE = 99,
} cef_log_severity_t;

// The engine's threads in the browser process, and the renderer's main thread.
typedef enum {
  TID_UI,  // owns the browser windows; runs a Win32 message loop
  TID_DB,
  TID_FILE,  // blocking file work
  TID_FILE_USER_BLOCKING,
  TID_PROCESS_LAUNCHER,
  TID_CACHE,
  TID_IO,        // network, request hooks, the renderer channel
  TID_RENDERER,  // the renderer process's main thread: DOM and scripts
} cef_thread_id_t;
typedef cef_thread_id_t CefThreadId;

typedef enum {
  PID_BROWSER,
  PID_RENDERER,
} cef_process_id_t;
typedef cef_process_id_t CefProcessId;

typedef enum {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
} cef_value_type_t;
typedef cef_value_type_t CefValueType;

typedef enum {
  STATE_DEFAULT = 0,
  STATE_ENABLED,
  STATE_DISABLED,
} cef_state_t;

typedef enum {
  TS_ABNORMAL_TERMINATION,  // non-zero exit
  TS_PROCESS_WAS_KILLED,    // terminated from outside
  TS_PROCESS_CRASHED,       // ended by an exception
} cef_termination_status_t;

// Network error codes, as the load handler reports them.
typedef enum {
  ERR_NONE = 0,
  ERR_FAILED = -2,
  ERR_ABORTED = -3,  // superseded or cancelled
  ERR_INVALID_ARGUMENT = -4,
  ERR_INVALID_HANDLE = -5,
  ERR_FILE_NOT_FOUND = -6,
  ERR_TIMED_OUT = -7,
  ERR_FILE_TOO_BIG = -8,
  ERR_UNEXPECTED = -9,
  ERR_ACCESS_DENIED = -10,
  ERR_NOT_IMPLEMENTED = -11,
  ERR_CONNECTION_CLOSED = -100,
  ERR_CONNECTION_RESET = -101,
  ERR_CONNECTION_REFUSED = -102,
  ERR_CONNECTION_ABORTED = -103,
  ERR_CONNECTION_FAILED = -104,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_INTERNET_DISCONNECTED = -106,
  ERR_SSL_PROTOCOL_ERROR = -107,
  ERR_ADDRESS_INVALID = -108,
  ERR_ADDRESS_UNREACHABLE = -109,
  ERR_TUNNEL_CONNECTION_FAILED = -111,
  ERR_CERT_COMMON_NAME_INVALID = -200,
  ERR_CERT_DATE_INVALID = -201,
  ERR_CERT_AUTHORITY_INVALID = -202,
  ERR_CERT_CONTAINS_ERRORS = -203,
  ERR_CERT_REVOKED = -206,
  ERR_CERT_INVALID = -207,
  ERR_INVALID_URL = -300,
  ERR_DISALLOWED_URL_SCHEME = -301,
  ERR_UNKNOWN_URL_SCHEME = -302,
  ERR_TOO_MANY_REDIRECTS = -310,
  ERR_UNSAFE_REDIRECT = -311,
  ERR_UNSAFE_PORT = -312,
  ERR_INVALID_RESPONSE = -320,
  ERR_INVALID_CHUNKED_ENCODING = -321,
  ERR_METHOD_NOT_SUPPORTED = -322,
  ERR_EMPTY_RESPONSE = -324,
  ERR_RESPONSE_HEADERS_TOO_BIG = -325,
  ERR_CACHE_MISS = -400,
  ERR_INSECURE_RESPONSE = -501,
} cef_errorcode_t;

// Answer of OnBeforeResourceLoad.
typedef enum {
  RV_CANCEL = 0,
  RV_CONTINUE,
  RV_CONTINUE_ASYNC,  // the callback says later
} cef_return_value_t;

typedef enum {
  UR_UNKNOWN = 0,
  UR_SUCCESS,
  UR_IO_PENDING,
  UR_CANCELED,
  UR_FAILED,
} cef_urlrequest_status_t;

typedef enum {
  RT_MAIN_FRAME = 0,
  RT_SUB_FRAME,
  RT_STYLESHEET,
  RT_SCRIPT,
  RT_IMAGE,
  RT_FONT_RESOURCE,  // 5
  RT_SUB_RESOURCE,
  RT_OBJECT,
  RT_MEDIA,
  RT_WORKER,
  RT_SHARED_WORKER,
  RT_PREFETCH,
  RT_FAVICON,
  RT_XHR,
  RT_PING,
  RT_SERVICE_WORKER,
} cef_resource_type_t;

typedef enum {
  TT_LINK = 0,
  TT_EXPLICIT = 1,
  TT_AUTO_SUBFRAME = 3,
  TT_MANUAL_SUBFRAME = 4,
  TT_FORM_SUBMIT = 7,
  TT_RELOAD = 8,
} cef_transition_type_t;

typedef enum {
  NAVIGATION_LINK_CLICKED = 0,
  NAVIGATION_FORM_SUBMITTED,
  NAVIGATION_BACK_FORWARD,
  NAVIGATION_RELOAD,
  NAVIGATION_FORM_RESUBMITTED,
  NAVIGATION_OTHER,
} cef_navigation_type_t;

typedef enum {
  WOD_UNKNOWN = 0,
  WOD_SUPPRESS_OPEN,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
  WOD_NEW_WINDOW,
  WOD_SAVE_TO_DISK,
  WOD_OFF_THE_RECORD,
  WOD_IGNORE_ACTION,
} cef_window_open_disposition_t;

typedef enum {
  DRAG_OPERATION_NONE = 0,
  DRAG_OPERATION_COPY = 1,
  DRAG_OPERATION_LINK = 2,
  DRAG_OPERATION_GENERIC = 4,
  DRAG_OPERATION_PRIVATE = 8,
  DRAG_OPERATION_MOVE = 16,
  DRAG_OPERATION_DELETE = 32,
  DRAG_OPERATION_EVERY = 0x7FFFFFFF,
} cef_drag_operations_mask_t;

typedef enum {
  FOCUS_SOURCE_NAVIGATION = 0,
  FOCUS_SOURCE_SYSTEM,
} cef_focus_source_t;

typedef enum {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR,
} cef_key_event_type_t;

typedef enum {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
  EVENTFLAG_SHIFT_DOWN = 1 << 1,
  EVENTFLAG_CONTROL_DOWN = 1 << 2,
  EVENTFLAG_ALT_DOWN = 1 << 3,
  EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
  EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
  EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
  EVENTFLAG_COMMAND_DOWN = 1 << 7,
  EVENTFLAG_NUM_LOCK_ON = 1 << 8,
  EVENTFLAG_IS_KEY_PAD = 1 << 9,
  EVENTFLAG_IS_LEFT = 1 << 10,
  EVENTFLAG_IS_RIGHT = 1 << 11,
} cef_event_flags_t;

typedef enum {
  MBT_LEFT = 0,
  MBT_MIDDLE,
  MBT_RIGHT,
} cef_mouse_button_type_t;

typedef enum {
  PET_VIEW = 0,
  PET_POPUP,
} cef_paint_element_type_t;

typedef enum {
  CT_POINTER = 0,
  CT_CROSS,
  CT_HAND,
  CT_IBEAM,
  CT_WAIT,
  CT_HELP,
} cef_cursor_type_t;

typedef enum {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
} cef_v8_propertyattribute_t;

typedef enum {
  V8_ACCESS_CONTROL_DEFAULT = 0,
  V8_ACCESS_CONTROL_ALL_CAN_READ = 1,
  V8_ACCESS_CONTROL_ALL_CAN_WRITE = 1 << 1,
  V8_ACCESS_CONTROL_PROHIBITS_OVERWRITING = 1 << 2,
} cef_v8_accesscontrol_t;

typedef enum {
  JSON_PARSER_RFC = 0,
  JSON_PARSER_ALLOW_TRAILING_COMMAS = 1 << 0,
} cef_json_parser_options_t;

typedef enum {
  JSON_NO_ERROR = 0,
  JSON_INVALID_ESCAPE,
  JSON_SYNTAX_ERROR,
  JSON_UNEXPECTED_TOKEN,
  JSON_TRAILING_COMMA,
  JSON_TOO_MUCH_NESTING,
  JSON_UNEXPECTED_DATA_AFTER_ROOT,
  JSON_UNSUPPORTED_ENCODING,
  JSON_UNQUOTED_DICTIONARY_KEY,
  JSON_PARSE_ERROR_COUNT
} cef_json_parser_error_t;

typedef enum {
  JSON_WRITER_DEFAULT = 0,
  JSON_WRITER_OMIT_BINARY_VALUES = 1 << 0,
  JSON_WRITER_OMIT_DOUBLE_TYPE_PRESERVATION = 1 << 1,
  JSON_WRITER_PRETTY_PRINT = 1 << 2,
} cef_json_writer_options_t;

typedef enum {
  PLUGIN_POLICY_ALLOW = 0,
  PLUGIN_POLICY_DETECT_IMPORTANT,
  PLUGIN_POLICY_BLOCK,
  PLUGIN_POLICY_DISABLE,
} cef_plugin_policy_t;

typedef enum {
  FILE_DIALOG_OPEN = 0,
  FILE_DIALOG_OPEN_MULTIPLE,
  FILE_DIALOG_OPEN_FOLDER,
  FILE_DIALOG_SAVE,
} cef_file_dialog_mode_t;

typedef enum {
  JSDIALOGTYPE_ALERT = 0,
  JSDIALOGTYPE_CONFIRM,
  JSDIALOGTYPE_PROMPT,
} cef_jsdialog_type_t;

struct CefRect {
  int x = 0, y = 0, width = 0, height = 0;
  CefRect() {}
  CefRect(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
  void Set(int nx, int ny, int w, int h) { x = nx, y = ny, width = w, height = h; }
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  bool operator==(const CefRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const CefRect& o) const { return !(*this == o); }
};
typedef CefRect cef_rect_t;

struct CefPoint {
  int x = 0, y = 0;
  CefPoint() {}
  CefPoint(int x, int y) : x(x), y(y) {}
  void Set(int nx, int ny) { x = nx, y = ny; }
  bool operator==(const CefPoint& o) const { return x == o.x && y == o.y; }
};

struct CefSize {
  int width = 0, height = 0;
  CefSize() {}
  CefSize(int width, int height) : width(width), height(height) {}
  void Set(int w, int h) { width = w, height = h; }
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const CefSize& o) const { return width == o.width && height == o.height; }
};

struct CefRange {
  int from = 0, to = 0;
};

// One area of the page that says -webkit-app-region: drag (draggable 1) or
// no-drag (draggable 0), in view coordinates.
struct CefDraggableRegion {
  CefRect bounds;
  int draggable = 0;
  CefDraggableRegion() {}
  CefDraggableRegion(const CefRect& bounds, bool draggable) : bounds(bounds), draggable(draggable) {}
};

struct CefScreenInfo {
  float device_scale_factor = 1.0f;
  int depth = 24;
  int depth_per_component = 8;
  int is_monochrome = 0;
  CefRect rect;            // screen rectangle in view coordinates
  CefRect available_rect;  // the part not covered by task bars
};

struct CefCursorInfo {
  CefPoint hotspot;
  float image_scale_factor = 1.0f;
  void* buffer = nullptr;
  CefSize size;
};

// Mouse position in view coordinates with EVENTFLAG_* modifiers.
struct CefMouseEvent {
  int x = 0;
  int y = 0;
  uint32 modifiers = 0;
};

struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32 modifiers = 0;      // EVENTFLAG_*
  int windows_key_code = 0;  // virtual key
  int native_key_code = 0;   // as the window message gave it
  int is_system_key = 0;     // WM_SYSKEYDOWN and friends
  char16 character = 0;
  char16 unmodified_character = 0;
  int focus_on_editable_field = 0;
};

struct cef_time_t {
  int year;
  int month;  // 1 to 12
  int day_of_week;
  int day_of_month;
  int hour;
  int minute;
  int second;
  int millisecond;
};

struct CefTime : cef_time_t {
  CefTime() { std::memset(static_cast<cef_time_t*>(this), 0, sizeof(cef_time_t)); }
};

namespace cef_internal {

// Deep copy and release of the cef_string_t fields of a settings struct;
// |Fields| lists them as pointers to members.
template <class T, cef_string_t T::*... Fields>
struct StringFields {
  static void Clear(T* s) { (cef_internal::ClearStruct(&(s->*Fields)), ...); }
  static void Copy(const T& from, T* to) {
    (cef_internal::SetStruct((from.*Fields).str, (from.*Fields).length, &(to->*Fields)), ...);
  }
  static void Zero(T* s) { (((s->*Fields) = cef_string_t{nullptr, 0, nullptr}), ...); }
};

// Value struct whose string fields are owned: zero-initialised, deep-copied.
template <class Raw, class Strings>
class StructBase : public Raw {
 public:
  StructBase() {
    std::memset(static_cast<Raw*>(this), 0, sizeof(Raw));
    this->size = sizeof(Raw);
  }
  StructBase(const StructBase& o) : StructBase() { *this = o; }
  StructBase& operator=(const StructBase& o) {
    if (this == &o) return *this;
    Strings::Clear(this);
    std::memcpy(static_cast<Raw*>(this), static_cast<const Raw*>(&o), sizeof(Raw));
    Strings::Zero(this);
    Strings::Copy(o, this);
    return *this;
  }
  ~StructBase() { Strings::Clear(this); }
};

}  // namespace cef_internal

// Process-wide settings handed to CefInitialize. Zero means the engine's
// default throughout.
struct cef_settings_t {
  size_t size;
  int no_sandbox;                        // kept for callers; the engine has no sandbox
  cef_string_t browser_subprocess_path;  // empty: this executable serves every role
  int multi_threaded_message_loop;       // 1: the engine runs its own UI thread
  int windowless_rendering_enabled;      // off-screen browsers allowed
  int command_line_args_disabled;        // 1: the process's switches do not change settings
  cef_string_t cache_path;               // empty: cookies in memory only
  cef_string_t user_data_path;
  int persist_session_cookies;  // session cookies survive in the cache path
  int persist_user_preferences;
  cef_string_t user_agent;  // empty: the engine's own
  cef_string_t product_version;
  cef_string_t locale;
  cef_string_t log_file;            // empty: "debug.log" beside the executable
  cef_log_severity_t log_severity;  // lines below it are not written
  cef_string_t javascript_flags;
  cef_string_t resources_dir_path;
  cef_string_t locales_dir_path;
  int pack_loading_disabled;
  int remote_debugging_port;
  int uncaught_exception_stack_size;
  int context_safety_implementation;
  int ignore_certificate_errors;      // 1: TLS certificate errors do not fail loads
  cef_color_t background_color;       // default page background (ARGB)
  cef_string_t accept_language_list;  // Accept-Language header
  int single_process;
};

typedef cef_internal::StructBase<
    cef_settings_t, cef_internal::StringFields<
                        cef_settings_t, &cef_settings_t::browser_subprocess_path, &cef_settings_t::cache_path,
                        &cef_settings_t::user_data_path, &cef_settings_t::user_agent,
                        &cef_settings_t::product_version, &cef_settings_t::locale, &cef_settings_t::log_file,
                        &cef_settings_t::javascript_flags, &cef_settings_t::resources_dir_path,
                        &cef_settings_t::locales_dir_path, &cef_settings_t::accept_language_list>>
    CefSettings;

// Per-browser settings. STATE_DEFAULT leaves a feature as the engine has it.
struct cef_browser_settings_t {
  size_t size;
  int windowless_frame_rate;  // off-screen paints per second at most; 0: 30
  cef_string_t standard_font_family;
  cef_string_t fixed_font_family;
  cef_string_t serif_font_family;
  cef_string_t sans_serif_font_family;
  cef_string_t cursive_font_family;
  cef_string_t fantasy_font_family;
  int default_font_size;
  int default_fixed_font_size;
  int minimum_font_size;
  int minimum_logical_font_size;
  cef_string_t default_encoding;
  cef_state_t remote_fonts;
  cef_state_t javascript;
  cef_state_t javascript_open_windows;
  cef_state_t javascript_close_windows;
  cef_state_t javascript_access_clipboard;
  cef_state_t javascript_dom_paste;
  cef_state_t caret_browsing;
  cef_state_t plugins;
  cef_state_t universal_access_from_file_urls;
  cef_state_t file_access_from_file_urls;
  cef_state_t web_security;
  cef_state_t image_loading;
  cef_state_t image_shrink_standalone_to_fit;
  cef_state_t text_area_resize;
  cef_state_t tab_to_links;
  cef_state_t local_storage;
  cef_state_t databases;
  cef_state_t application_cache;
  cef_state_t webgl;
  cef_color_t background_color;  // page background (ARGB); 0: the process default
  cef_string_t accept_language_list;
};

typedef cef_internal::StructBase<
    cef_browser_settings_t,
    cef_internal::StringFields<
        cef_browser_settings_t, &cef_browser_settings_t::standard_font_family,
        &cef_browser_settings_t::fixed_font_family, &cef_browser_settings_t::serif_font_family,
        &cef_browser_settings_t::sans_serif_font_family, &cef_browser_settings_t::cursive_font_family,
        &cef_browser_settings_t::fantasy_font_family, &cef_browser_settings_t::default_encoding,
        &cef_browser_settings_t::accept_language_list>>
    CefBrowserSettings;

struct cef_request_context_settings_t {
  size_t size;
  cef_string_t cache_path;  // empty: in memory
  int persist_session_cookies;
  int persist_user_preferences;
  int ignore_certificate_errors;
  cef_string_t accept_language_list;
};

typedef cef_internal::StructBase<
    cef_request_context_settings_t,
    cef_internal::StringFields<cef_request_context_settings_t, &cef_request_context_settings_t::cache_path,
                               &cef_request_context_settings_t::accept_language_list>>
    CefRequestContextSettings;

// Where a new browser goes: a child window of |parent_window| (SetAsChild), a
// top-level popup (SetAsPopup) or no window at all, painted through the
// render handler (SetAsWindowless). |window| is filled by the engine.
struct cef_window_info_t {
  size_t size;
  DWORD ex_style;
  cef_string_t window_name;
  DWORD style;
  int x;
  int y;
  int width;
  int height;
  HWND parent_window;
  HMENU menu;
  int windowless_rendering_enabled;
  int transparent_painting_enabled;
  HWND window;
};

class CefWindowInfo
    : public cef_internal::StructBase<
          cef_window_info_t, cef_internal::StringFields<cef_window_info_t, &cef_window_info_t::window_name>> {
 public:
  void SetAsChild(HWND parent, RECT rect) {
    style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    parent_window = parent;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  void SetAsPopup(HWND parent, const CefString& name) {
    style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    parent_window = parent;
    x = y = width = height = CW_USEDEFAULT;
    CefString(&this->window_name) = name;
  }
  void SetAsWindowless(HWND parent, bool transparent) {
    windowless_rendering_enabled = 1;
    parent_window = parent;
    transparent_painting_enabled = transparent ? 1 : 0;
  }
};

// What window.open asked for; a field counts only when its *Set flag is 1.
struct CefPopupFeatures {
  int x = 0, xSet = 0;
  int y = 0, ySet = 0;
  int width = 0, widthSet = 0;
  int height = 0, heightSet = 0;
  int menuBarVisible = 1;
  int statusBarVisible = 1;
  int toolBarVisible = 1;
  int locationBarVisible = 1;
  int scrollbarsVisible = 1;
  int resizable = 1;
  int fullscreen = 0;
  int dialog = 0;
};

struct cef_cookie_t {
  size_t size;  // unused; keeps the settings pattern
  cef_string_t name;
  cef_string_t value;
  cef_string_t domain;  // a leading "." covers sub-domains
  cef_string_t path;
  int secure;
  int httponly;
  cef_time_t creation;
  cef_time_t last_access;
  int has_expires;  // 0: a session cookie
  cef_time_t expires;
};

typedef cef_internal::StructBase<
    cef_cookie_t, cef_internal::StringFields<cef_cookie_t, &cef_cookie_t::name, &cef_cookie_t::value,
                                             &cef_cookie_t::domain, &cef_cookie_t::path>>
    CefCookie;

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_H_
