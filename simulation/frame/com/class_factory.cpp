/*
 * Looks a class identifier up in the class table and hands out a new COM factory for that entry,
 * which passes creation on to the control object. Each factory holds a module reference for as
 * long as it lives, and LockServer adds or drops one more.
 */
#include "class_factory.h"

#include <new>

#include "class_table.h"
#include "com_module.h"
#include "control_object.h"

namespace sim::com {
namespace {

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const ControlClass& cls) : cls_(cls) { ModuleAddRef(); }
    ~ClassFactory() { ModuleRelease(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because the member is gone after the delete.
        ULONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return ControlObject::Create(cls_, outer, iid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            ModuleAddRef();
        } else {
            ModuleRelease();
        }
        return S_OK;
    }

private:
    // Refers to an entry of the static class table, so the factory does not own it.
    const ControlClass& cls_;
    LONG refs_ = 1;
};

}  // namespace

HRESULT GetClassFactory(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const ControlClass* cls = FindControlClass(clsid);
    if (!cls) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ClassFactory(*cls);
    if (!factory) return E_OUTOFMEMORY;
    // The factory starts with one reference. Success raises it to 2 and the Release below leaves
    // the caller's; on failure that Release reaches 0 and deletes it.
    HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

}  // namespace sim::com
