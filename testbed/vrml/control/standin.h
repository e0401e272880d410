// Inside the VRML control stand-in: the process-wide test state (log, violations,
// results, failures), the world one control shows, and the EAI object factory.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>
#include <ocidl.h>
#include <olectl.h>

#include <owners/com.h>
#include <vrml_standin/control.h>
#include <vrml_standin/eai.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vrml_scene.h"

namespace vrmlstandin {

std::wstring widen(const std::string& utf8);
std::string narrow(const wchar_t* text, std::size_t length);
inline std::string narrow(BSTR b) { return b ? narrow(b, SysStringLen(b)) : std::string(); }
HINSTANCE moduleHandle();

// One observer advised on an event-out.
struct Advise {
    IDispatch* eventOut;  // not owned: the event-out removes its advises when it goes
    owners::ComPtr<IUnknown> observer;
    owners::ComPtr<IDispatch> userData;
    vrmlscene::NodePtr node;
    std::string storage;
};

// The world of one control; shared by the control and the EAI objects it handed out.
struct World {
    int number = 0;
    DWORD homeThread = 0;
    std::recursive_mutex mu;  // the scene, the url, the advises
    vrmlscene::Scene scene;
    std::string url;
    std::vector<Advise> advises;
    std::map<DISPID, owners::Variant> properties;  // what was put, by DISPID
    std::atomic<HWND> window{nullptr};
    double timeStamp = 0;

    // A call on one of the control's interfaces: logs it, and records a violation when it
    // comes from another thread (unless the call is one made from any thread).
    void call(const std::wstring& what, const std::wstring& args, bool anyThread = false);
    // Stores a new value and tells the advised observers (on this thread), repaints.
    void setValue(const vrmlscene::NodePtr& node, const std::string& storage, vrmlscene::Value value);
    void load(const std::string& url);
    void repaint();
};

// Process-wide test state.
struct State {
    std::mutex mu;
    std::wstring log, violations;
    std::map<int, owners::Variant> results;
    std::map<int, HRESULT> failures;
    int failCreations = 0;
    HRESULT creationFailure = S_OK;
    std::string initialWorld;
    std::map<std::string, int> typeOverrides;  // "node.field" -> type
    std::vector<std::weak_ptr<World>> worlds;    // by number - 1
    std::vector<int> alive;                      // 1 while the control object lives
    std::atomic<bool> strict{false};  // no call is allowed off the home thread
    std::atomic<int> eaiObjects{0};
    std::atomic<long> objects{0};  // for DllCanUnloadNow
    std::atomic<long> locks{0};
};
State& state();

void logLine(int control, const std::wstring& what, const std::wstring& args);
void violation(const std::wstring& text);

// EAI objects.
IDispatch* newNodeObject(const std::shared_ptr<World>& world, const vrmlscene::NodePtr& node);
// The node behind a node object of this stand-in, or null.
vrmlscene::NodePtr nodeOf(IUnknown* object);

// The control object (IDispatch and the containment interfaces).
HRESULT createControl(REFIID iid, void** out);

// Runs fn on the control's home thread through its window (directly when already there);
// false when that thread did not answer within a few seconds.
bool runOnControlThread(HWND window, DWORD homeThread, void (*fn)(void*), void* context);

// Text of a value for the log.
std::wstring describe(const VARIANT& v);

}  // namespace vrmlstandin
