// The renderer's script engine: contexts, values, native handlers and
// extensions.
//
// Script runs on the renderer's main thread only; every call here must be
// made there. Numbers are doubles inside: IsInt means integral, within the
// int32 range and not -0; IsUInt likewise for uint32; IsDouble is true for
// every number.
#ifndef CEF_INCLUDE_CEF_V8_H_
#define CEF_INCLUDE_CEF_V8_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_task.h"

class CefBrowser;
class CefFrame;
class CefV8Exception;
class CefV8StackTrace;
class CefV8Value;

typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// One global scope: a frame's document, with its window object.
class CefV8Context : public virtual CefBase {
 public:
  // The context whose script is running now (the innermost entered one);
  // null outside script.
  CEF_EXPORT static CefRefPtr<CefV8Context> GetCurrentContext();
  // The outermost context entered on this thread.
  CEF_EXPORT static CefRefPtr<CefV8Context> GetEnteredContext();
  CEF_EXPORT static bool InContext();

  virtual CefRefPtr<CefTaskRunner> GetTaskRunner() = 0;
  // False once the context was released.
  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  // Enter and Exit pair up; calls into values of this context need it
  // entered unless script of it is already running.
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Runs |code|; its value in |retval|, or false with |exception| set.
  virtual bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
                    CefRefPtr<CefV8Exception>& exception) = 0;
};

// Native code behind script functions.
class CefV8Handler : public virtual CefBase {
 public:
  // True when handled: |retval| is the function's value (undefined when left
  // null), or a non-empty |exception| is thrown as an Error.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

// Native getters and setters of an object created with an accessor.
class CefV8Accessor : public virtual CefBase {
 public:
  virtual bool Get(const CefString& name, const CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
                   CefString& exception) = 0;
  virtual bool Set(const CefString& name, const CefRefPtr<CefV8Value> object,
                   const CefRefPtr<CefV8Value> value, CefString& exception) = 0;
};

class CefV8Exception : public virtual CefBase {
 public:
  virtual CefString GetMessage() = 0;
  virtual CefString GetSourceLine() = 0;
  virtual CefString GetScriptResourceName() = 0;
  virtual int GetLineNumber() = 0;
  virtual int GetStartPosition() = 0;
  virtual int GetEndPosition() = 0;
  virtual int GetStartColumn() = 0;
  virtual int GetEndColumn() = 0;
};

class CefV8StackFrame : public virtual CefBase {
 public:
  virtual bool IsValid() = 0;
  virtual CefString GetScriptName() = 0;
  virtual CefString GetFunctionName() = 0;
  virtual int GetLineNumber() = 0;
  virtual int GetColumn() = 0;
};

class CefV8StackTrace : public virtual CefBase {
 public:
  CEF_EXPORT static CefRefPtr<CefV8StackTrace> GetCurrent(int frame_limit);
  virtual bool IsValid() = 0;
  virtual int GetFrameCount() = 0;
  virtual CefRefPtr<CefV8StackFrame> GetFrame(int index) = 0;
};

// A script value. Values made by the Create* functions belong to the
// current context; objects, arrays and functions need one (null without).
class CefV8Value : public virtual CefBase {
 public:
  typedef cef_v8_accesscontrol_t AccessControl;
  typedef cef_v8_propertyattribute_t PropertyAttribute;

  CEF_EXPORT static CefRefPtr<CefV8Value> CreateUndefined();
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateNull();
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateBool(bool value);
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateInt(int32 value);
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateUInt(uint32 value);
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateDouble(double value);
  // Milliseconds since 1970 UTC.
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateDate(double time_ms);
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor);
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateArray(int length);
  // Calls |handler| with |name| when script calls it.
  CEF_EXPORT static CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                                         CefRefPtr<CefV8Handler> handler);

  // False once its context was released.
  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  virtual bool IsInt() = 0;
  virtual bool IsUInt() = 0;
  virtual bool IsDouble() = 0;
  virtual bool IsDate() = 0;
  virtual bool IsString() = 0;
  // Arrays and functions are objects too.
  virtual bool IsObject() = 0;
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;
  // The same script value (strict equality).
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

  virtual bool GetBoolValue() = 0;
  virtual int32 GetIntValue() = 0;
  virtual uint32 GetUIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual double GetDateValue() = 0;
  virtual CefString GetStringValue() = 0;

  virtual bool IsUserCreated() = 0;
  virtual bool HasException() = 0;
  virtual CefRefPtr<CefV8Exception> GetException() = 0;
  virtual bool ClearException() = 0;
  virtual bool WillRethrowExceptions() = 0;
  virtual bool SetRethrowExceptions(bool rethrow) = 0;

  // Objects: own properties by name, arrays by index.
  virtual bool HasValue(const CefString& key) = 0;
  virtual bool HasValue(int index) = 0;
  virtual bool DeleteValue(const CefString& key) = 0;
  virtual bool DeleteValue(int index) = 0;
  // Undefined for a missing property; null when this is not an object.
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
  virtual bool SetValue(const CefString& key, AccessControl settings, PropertyAttribute attribute) = 0;
  // Own enumerable property names.
  virtual bool GetKeys(std::vector<CefString>& keys) = 0;
  virtual bool SetUserData(CefRefPtr<CefBase> user_data) = 0;
  virtual CefRefPtr<CefBase> GetUserData() = 0;
  virtual int GetExternallyAllocatedMemory() = 0;
  virtual int AdjustExternallyAllocatedMemory(int change_in_bytes) = 0;

  virtual int GetArrayLength() = 0;

  virtual CefString GetFunctionName() = 0;
  virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;
  // Calls the function with |object| as this (the global object when null)
  // in the current context. Null when it threw; HasException then tells.
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                const CefV8ValueList& arguments) = 0;
  // The same in |context|, entering it for the call.
  virtual CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                           CefRefPtr<CefV8Value> object,
                                                           const CefV8ValueList& arguments) = 0;
};

#pragma GCC diagnostic pop

// Registers script that runs in every new context before OnContextCreated
// and before the page's scripts. Inside |javascript_code| a declaration
// "native function NAME();" makes NAME a function that calls |handler| with
// the name NAME. Call it in OnWebKitInitialized; false for an empty name or
// code, or a name registered already.
CEF_EXPORT bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                                     CefRefPtr<CefV8Handler> handler);

#endif  // CEF_INCLUDE_CEF_V8_H_
