#pragma once

// The admission hook of the device interfaces: every call of an interface
// base asks Admit first, and a failure it gives is the call's result, the
// call having no effect. Real devices admit every call; the simulated card
// records the calls that change it and refuses those a test names.

#include <QString>
#include <initializer_list>
#include <utility>

#include "platform/dshow/media_type.h"

namespace dshow {

struct TInterfaceCall {
  TInterfaceCall(const char* method_name, QString call_arguments = {})
      : method(method_name), arguments(std::move(call_arguments)) {}
  const char* method;  // "Route", "get_TVFormat", ...
  QString arguments;   // of a call that changes the device, "(1,3)"; empty for a query
};

// "(1,3)"
QString CallArguments(std::initializer_list<long> values);

class TAdmission {
 public:
  virtual ~TAdmission() = default;

 protected:
  virtual HRESULT Admit(const TInterfaceCall&) { return S_OK; }
};

}  // namespace dshow
