// A test-side stand-in in front of the spreadsheet application: registered in the test
// process as the in-process class object of "Excel.Application", it creates the real
// (out-of-process) application and hands out recording wrappers of every object, so
// tests can see each member call the library makes and make chosen calls fail.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace recorder {

struct Arg {
    VARTYPE vt = VT_EMPTY;
    std::wstring text;  // VT_BSTR
    double number = 0;  // VT_I2, VT_I4, VT_R8, VT_BOOL, VT_DATE
    SCODE scode = 0;    // VT_ERROR
    // VT_ARRAY | VT_VARIANT: extents (rows, then columns for two dimensions) and lower
    // bounds; cells row by row
    std::vector<long> extents, lowerBounds;
    std::vector<Arg> cells;
    bool isOmitted() const { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }
};

struct Call {
    DISPID member = 0;
    WORD kind = 0;          // DISPATCH_METHOD, _PROPERTYGET or _PROPERTYPUT
    std::vector<Arg> args;  // in the member's order (the put value last)
    HRESULT result = S_OK;
};

// The next call of `member` fails this way instead of reaching the application.
struct Failure {
    DISPID member = 0;
    HRESULT hr = DISP_E_EXCEPTION;
    WORD code = 0;     // EXCEPINFO wCode
    SCODE scode = 0;   // EXCEPINFO scode
    std::optional<std::wstring> description;
};

// The next call of `member` returns this value without reaching the application
// (the log keeps ownership; the caller gets a copy).
struct Override {
    DISPID member = 0;
    VARIANT value{};
};

class Log {
public:
    void resultNext(DISPID member, const VARIANT& value);  // copies value
    std::optional<VARIANT> takeOverride(DISPID member);     // caller owns the result
    void clear();
    std::vector<Call> calls() const;
    std::vector<Call> callsOf(DISPID member) const;
    void failNext(const Failure& failure);

    // used by the wrappers
    void add(Call call);
    std::optional<Failure> takeFailure(DISPID member);

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
    std::vector<Failure> failures_;
    std::vector<Override> overrides_;
};

Log& log();

// Registers the class object for the application's CLSID in this process (MTA).
// Returns the CLSID it stands in for.
CLSID install();
void uninstall();

// The object (a recording wrapper, referenced for the caller) that the last successful
// call of `member` returned, for tests that need to act on it directly.
IDispatch* lastObject(DISPID member);
// A direct call on such an object, outside the library (recorded like any other).
HRESULT invokeOn(IDispatch* object, DISPID member, WORD kind, std::vector<VARIANT> args, VARIANT* result = nullptr);

// Whether the wrapper-created applications (their processes) still answer.
// Keeps the last application created, to ask it after the library let it go.
bool lastApplicationAnswers();
void forgetLastApplication();

}  // namespace recorder
