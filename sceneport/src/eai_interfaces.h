// The VRML control's External Authoring Interface objects as the bridge calls them: dual
// interfaces reached through their virtual method tables. Methods count from 0 over the
// whole table: 0-2 IUnknown, 3-6 IDispatch, 7 the first own method. Slots the bridge never
// calls are declared without arguments; they only keep the later slots in place.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "field_types.h"

namespace sceneport::eai {

// The control's identifiers end in -75D9-11D0-9315-0020AFE05CC8; the tables give the first group.
constexpr GUID iid(unsigned long first) {
    return {first, 0x75D9, 0x11D0, {0x93, 0x15, 0x00, 0x20, 0xAF, 0xE0, 0x5C, 0xC8}};
}

inline constexpr IID kNode = iid(0xBAC50393);
// The observer interface, under both of its identifiers.
inline constexpr IID kObserver = iid(0xBAC50406);
inline constexpr IID kObserverAlias = {0xB8B46AC1, 0x185B, 0x11D1, {0x94, 0x47, 0x00, 0x20, 0xAF, 0xE0, 0x5C, 0xC8}};
// The type library the observer's IDispatch is answered from (registered with the control).
inline constexpr GUID kObserverTypeLib = iid(0xBAC50391);
inline constexpr WORD kObserverTypeLibMajor = 1, kObserverTypeLibMinor = 0;

// The typed interface of a field type; IID_NULL when the type has none on that side.
inline IID eventInIid(int type) {
    const unsigned long first = fields::eventInIidFirst(type);
    return first ? iid(first) : IID_NULL;
}
inline IID eventOutIid(int type) {
    const unsigned long first = fields::eventOutIidFirst(type);
    return first ? iid(first) : IID_NULL;
}

// --- node ----------------------------------------------------------------------------------
struct INode : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE getType(BSTR* typeName) = 0;                      // 7
    virtual HRESULT STDMETHODCALLTYPE getEventIn(BSTR name, IDispatch** eventIn) = 0;   // 8
    virtual HRESULT STDMETHODCALLTYPE getEventOut(BSTR name, IDispatch** eventOut) = 0; // 9
};

// --- event-ins: 7 field type, 9 the whole value, 10 one element ----------------------------
struct IEventIn : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE getType(int* type) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE unused8() = 0;           // 8
};
struct IEventInSFBool : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(VARIANT_BOOL value) = 0;
};
struct IEventInSFImage : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int width, int height, int components, int count, BYTE* pixels) = 0;
};
struct IEventInSFTime : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(double value) = 0;
};
struct IEventInSFFloat : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(float value) = 0;
};
struct IEventInMFFloat : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, float* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, float value) = 0;
};
struct IEventInMFInt32 : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, int* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, int value) = 0;
};
// SFCOLOR, SFROTATION, SFVEC2F, SFVEC3F: one element of 3, 4, 2 or 3 floats.
struct IEventInSFVec : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(float* values) = 0;
};
// MFCOLOR, MFROTATION, MFVEC2F, MFVEC3F: `count` elements of 3, 4, 2 or 3 floats.
struct IEventInMFVec : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, float* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, float* element) = 0;
};
struct IEventInSFNode : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(IDispatch* node) = 0;
};
struct IEventInMFNode : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, IDispatch** nodes) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, IDispatch* node) = 0;
};
struct IEventInMFString : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, BSTR* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, BSTR value) = 0;
};

// --- event-outs: 7 field type, 8 advise, 9 unadvise, 11 on by type --------------------------
struct IEventOut : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE getType(int* type) = 0;                              // 7
    virtual HRESULT STDMETHODCALLTYPE advise(IUnknown* observer, IDispatch* userData) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE unAdvise(IUnknown* observer) = 0;                    // 9
    virtual HRESULT STDMETHODCALLTYPE unused10() = 0;                                      // 10
};
// A single value: 11 reads it (a string comes as a BSTR the caller frees; a vector type
// writes its 2, 3 or 4 floats).
template <typename T>
struct IEventOutSF : IEventOut {
    virtual HRESULT STDMETHODCALLTYPE getValue(T* value) = 0;  // 11
};
// Several values: 11 the element count, 12 the whole value, 13 one element. The vector
// types write 2, 3 or 4 floats per element.
template <typename T>
struct IEventOutMF : IEventOut {
    virtual HRESULT STDMETHODCALLTYPE getSize(int* size) = 0;              // 11
    virtual HRESULT STDMETHODCALLTYPE getValue(T* values) = 0;             // 12
    virtual HRESULT STDMETHODCALLTYPE get1Value(int index, T* value) = 0;  // 13
};
// SFIMAGE: three integers of the image at 11, 12 and 13 (width, height, components).
struct IEventOutSFImage : IEventOut {
    virtual HRESULT STDMETHODCALLTYPE getWidth(int* width) = 0;               // 11
    virtual HRESULT STDMETHODCALLTYPE getHeight(int* height) = 0;             // 12
    virtual HRESULT STDMETHODCALLTYPE getNumComponents(int* components) = 0;  // 13
};

// --- the observer the bridge implements -------------------------------------------------------
struct IEventOutObserver : IDispatch {
    // 7: the field of `value` (the event-out object) changed.
    virtual HRESULT STDMETHODCALLTYPE callback(IDispatch* value, double timeStamp, IDispatch* userData) = 0;
};

}  // namespace sceneport::eai
