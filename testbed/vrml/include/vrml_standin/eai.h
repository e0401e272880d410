// The control's External Authoring Interface objects as the stand-in implements them:
// dual interfaces called through their virtual method tables. Methods count from 0 over
// the whole table: 0-2 IUnknown, 3-6 IDispatch, 7 the first own method. Every method
// returns an HRESULT; pointers to values are out-parameters the caller provides.
//
// Their IDispatch part answers nothing (GetIDsOfNames fails, Invoke gives
// DISP_E_MEMBERNOTFOUND). An event object answers QueryInterface for IUnknown, IDispatch
// and the typed interface of its own field type only; a node object for IUnknown,
// IDispatch and kNode.
//
// Counts: `count` of an MF setter is the number of elements (vectors, colours, rotations,
// floats, ...), so MFVEC3F's setValue(count, values) reads 3 x count floats; getValue of an
// MF event-out writes the whole value (getSize elements) into the caller's buffer.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>

namespace vrmlstandin::eai {

// All identifiers end in -75D9-11D0-9315-0020AFE05CC8.
constexpr IID iid(unsigned long first) {
    return {first, 0x75D9, 0x11D0, {0x93, 0x15, 0x00, 0x20, 0xAF, 0xE0, 0x5C, 0xC8}};
}

enum FieldType : int {
    UnknownType = 0, SFBOOL = 1, SFIMAGE = 2, SFTIME = 3, SFCOLOR = 4, MFCOLOR = 5, SFFLOAT = 6, MFFLOAT = 7,
    SFINT32 = 8, MFINT32 = 9, SFNODE = 10, MFNODE = 11, SFROTATION = 12, MFROTATION = 13, SFSTRING = 14,
    MFSTRING = 15, SFVEC2F = 16, MFVEC2F = 17, SFVEC3F = 18, MFVEC3F = 19,
};

constexpr IID kNode = iid(0xBAC50393);
constexpr IID kObserver = iid(0xBAC50406);
constexpr IID kObserver2 = {0xB8B46AC1, 0x185B, 0x11D1, {0x94, 0x47, 0x00, 0x20, 0xAF, 0xE0, 0x5C, 0xC8}};

// Typed event-in interfaces by field type (0: the type has none).
constexpr unsigned long kEventInFirst[20] = {
    0, 0xBAC503CA /*SFBOOL*/, 0xBAC503DE /*SFIMAGE*/, 0xBAC503D4 /*SFTIME*/, 0xBAC503CF /*SFCOLOR*/,
    0xBAC503A2 /*MFCOLOR*/, 0xBAC503D9 /*SFFLOAT*/, 0xBAC503A7 /*MFFLOAT*/, 0 /*SFINT32*/, 0xBAC503AC /*MFINT32*/,
    0xBAC503E8 /*SFNODE*/, 0xBAC503B1 /*MFNODE*/, 0xBAC503ED /*SFROTATION*/, 0xBAC503B6 /*MFROTATION*/,
    0 /*SFSTRING*/, 0xBAC503BB /*MFSTRING*/, 0xBAC503FC /*SFVEC2F*/, 0xBAC503C0 /*MFVEC2F*/, 0xBAC50401 /*SFVEC3F*/,
    0xBAC503C5 /*MFVEC3F*/};
// Typed event-out interfaces by field type (0: the type has none).
constexpr unsigned long kEventOutFirst[20] = {
    0, 0xBAC50438 /*SFBOOL*/, 0xBAC50447 /*SFIMAGE*/, 0 /*SFTIME*/, 0xBAC5043D /*SFCOLOR*/, 0xBAC50410 /*MFCOLOR*/,
    0xBAC50442 /*SFFLOAT*/, 0xBAC50415 /*MFFLOAT*/, 0xBAC5044C /*SFINT32*/, 0xBAC5041A /*MFINT32*/, 0 /*SFNODE*/,
    0xBAC5041F /*MFNODE*/, 0xBAC50456 /*SFROTATION*/, 0xBAC50424 /*MFROTATION*/, 0xBAC5045B /*SFSTRING*/,
    0xBAC50429 /*MFSTRING*/, 0xBAC50465 /*SFVEC2F*/, 0xBAC5042E /*MFVEC2F*/, 0xBAC5046A /*SFVEC3F*/,
    0xBAC50433 /*MFVEC3F*/};

// --- node -----------------------------------------------------------------------------
struct INode : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE getType(BSTR* typeName) = 0;                    // 7
    virtual HRESULT STDMETHODCALLTYPE getEventIn(BSTR name, IDispatch** eventIn) = 0;   // 8
    virtual HRESULT STDMETHODCALLTYPE getEventOut(BSTR name, IDispatch** eventOut) = 0; // 9
};

// --- event-in: 7 type, 8 time stamp, 9 whole value, 10 one element -------------------
struct IEventIn : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE getType(int* type) = 0;            // 7
    virtual HRESULT STDMETHODCALLTYPE setTimeStamp(double timeStamp) = 0;  // 8
};
struct IEventInSFBool : IEventIn { virtual HRESULT STDMETHODCALLTYPE setValue(VARIANT_BOOL value) = 0; };
struct IEventInSFImage : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int width, int height, int components, int count, BYTE* pixels) = 0;
};
struct IEventInSFTime : IEventIn { virtual HRESULT STDMETHODCALLTYPE setValue(double value) = 0; };
struct IEventInSFFloat : IEventIn { virtual HRESULT STDMETHODCALLTYPE setValue(float value) = 0; };
struct IEventInMFFloat : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, float* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, float value) = 0;
};
struct IEventInMFInt32 : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, int* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, int value) = 0;
};
// SFCOLOR, SFROTATION, SFVEC2F, SFVEC3F: 3, 4, 2, 3 floats.
struct IEventInSFVec : IEventIn { virtual HRESULT STDMETHODCALLTYPE setValue(float* values) = 0; };
// MFCOLOR, MFROTATION, MFVEC2F, MFVEC3F.
struct IEventInMFVec : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, float* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, float* value) = 0;
};
struct IEventInSFNode : IEventIn { virtual HRESULT STDMETHODCALLTYPE setValue(IDispatch* node) = 0; };
struct IEventInMFNode : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, IDispatch** nodes) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, IDispatch* node) = 0;
};
struct IEventInMFString : IEventIn {
    virtual HRESULT STDMETHODCALLTYPE setValue(int count, BSTR* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE set1Value(int index, BSTR value) = 0;
};

// --- event-out: 7 type, 8 advise, 9 unadvise, 10 time stamp, 11.. typed --------------
struct IEventOut : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE getType(int* type) = 0;                            // 7
    virtual HRESULT STDMETHODCALLTYPE advise(IUnknown* observer, IDispatch* userData) = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE unAdvise(IUnknown* observer) = 0;                  // 9
    virtual HRESULT STDMETHODCALLTYPE getTimeStamp(double* timeStamp) = 0;               // 10
};
// Single values: 11 reads the value. SFBOOL VARIANT_BOOL, SFFLOAT float, SFINT32 int,
// SFSTRING BSTR (the caller frees it), SFCOLOR/SFROTATION/SFVEC2F/SFVEC3F float[3|4|2|3].
template <typename T>
struct IEventOutSF : IEventOut { virtual HRESULT STDMETHODCALLTYPE getValue(T* value) = 0; };
// Multiple values: 11 element count, 12 whole value, 13 one element. T is float for
// MFFLOAT and the vector types (an element of MFVEC3F is 3 floats), int for MFINT32,
// BSTR for MFSTRING, IDispatch* for MFNODE (the caller releases / frees what it gets).
template <typename T>
struct IEventOutMF : IEventOut {
    virtual HRESULT STDMETHODCALLTYPE getSize(int* size) = 0;               // 11
    virtual HRESULT STDMETHODCALLTYPE getValue(T* values) = 0;              // 12
    virtual HRESULT STDMETHODCALLTYPE get1Value(int index, T* value) = 0;   // 13
};
// SFIMAGE: 11 width, 12 height, 13 components.
struct IEventOutSFImage : IEventOut {
    virtual HRESULT STDMETHODCALLTYPE getWidth(int* width) = 0;
    virtual HRESULT STDMETHODCALLTYPE getHeight(int* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE getNumComponents(int* components) = 0;
};

// --- the observer the bridge implements ------------------------------------------------
struct IEventOutObserver : IDispatch {
    // 7: called when the field of `value` (the event-out object) changed.
    virtual HRESULT STDMETHODCALLTYPE callback(IDispatch* value, double timeStamp, IDispatch* userData) = 0;
};

}  // namespace vrmlstandin::eai
