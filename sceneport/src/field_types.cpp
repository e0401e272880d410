/*
 * Decides, from an operation and a field type, which call on a typed interface is legal and how
 * much data it involves. For a set, setterPlan picks the call and holdsValue then checks the
 * record against that plan; for a get, getterPlan picks the call and valueLength gives the number
 * of values to expect. An illegal pair has a report text for some operations. Everything rests on
 * one constant table indexed by type code, and the functions keep no state, so their results
 * depend on the arguments alone.
 */
#include "field_types.h"

#include <cstdint>
#include <initializer_list>

namespace sceneport::fields {

namespace {

// The rows below are found by position, so their order must match the Type enum exactly. A type
// added in the middle of the enum needs its row at the same place, or every later type gets its
// neighbour's widths and interfaces.
struct TypeRow {
    int floats;                // per element
    unsigned long eventIn;     // first group of the typed event-in interface
    unsigned long eventOut;    // first group of the typed event-out interface
};

// By code 0-25.
constexpr TypeRow kTypes[kLastType + 1] = {
    {0, 0, 0},                    // UnknownType
    {0, 0xBAC503CA, 0xBAC50438},  // SFBOOL
    {0, 0xBAC503DE, 0xBAC50447},  // SFIMAGE
    {0, 0xBAC503D4, 0},           // SFTIME
    {3, 0xBAC503CF, 0xBAC5043D},  // SFCOLOR
    {3, 0xBAC503A2, 0xBAC50410},  // MFCOLOR
    {1, 0xBAC503D9, 0xBAC50442},  // SFFLOAT
    {1, 0xBAC503A7, 0xBAC50415},  // MFFLOAT
    {0, 0, 0xBAC5044C},           // SFINT32
    {0, 0xBAC503AC, 0xBAC5041A},  // MFINT32
    {0, 0xBAC503E8, 0},           // SFNODE
    {0, 0xBAC503B1, 0xBAC5041F},  // MFNODE
    {4, 0xBAC503ED, 0xBAC50456},  // SFROTATION
    {4, 0xBAC503B6, 0xBAC50424},  // MFROTATION
    {0, 0, 0xBAC5045B},           // SFSTRING
    {0, 0xBAC503BB, 0xBAC50429},  // MFSTRING
    {2, 0xBAC503FC, 0xBAC50465},  // SFVEC2F
    {2, 0xBAC503C0, 0xBAC5042E},  // MFVEC2F
    {3, 0xBAC50401, 0xBAC5046A},  // SFVEC3F
    {3, 0xBAC503C5, 0xBAC50433},  // MFVEC3F
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // SFENUM .. MFTIME
};

// A code outside 0 to 25 falls back to the all-zero row of UnknownType. So -1 or 99 gives width 0
// and no interface instead of a read beyond the table.
const TypeRow& row(int type) { return kTypes[type >= 0 && type <= kLastType ? type : 0]; }

bool in(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

// SFFLOAT is left out because its single float travels in floatValue, not in the floats buffer.
constexpr std::initializer_list<int> kSFVectors = {SFCOLOR, SFROTATION, SFVEC2F, SFVEC3F};
constexpr std::initializer_list<int> kMFVectors = {MFCOLOR, MFROTATION, MFVEC2F, MFVEC3F};
// The multi-valued vectors plus MFFLOAT, that is, the types whose whole value is a run of floats.
constexpr std::initializer_list<int> kMFFloats = {MFCOLOR, MFFLOAT, MFROTATION, MFVEC2F, MFVEC3F};
constexpr std::initializer_list<int> kMF = {MFCOLOR, MFFLOAT, MFINT32, MFNODE, MFROTATION, MFSTRING, MFVEC2F, MFVEC3F};

// 0 <= count and count elements of `width` fit into `held`.
bool countFits(int count, int width, std::size_t held) {
    // The sign is tested first, as a negative count would turn into a huge unsigned number. The
    // product is formed in 64 bits: 2147483647 elements of width 4 give 8589934588, which a 32-bit
    // product could not hold.
    return count >= 0 && static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(width) <= held;
}

}  // namespace

int floatsPerElement(int type) { return row(type).floats; }
unsigned long eventInIidFirst(int type) { return row(type).eventIn; }
unsigned long eventOutIidFirst(int type) { return row(type).eventOut; }

// Each case returns a plan for the types it accepts; all other types break out to the default plan
// at the end, which is Illegal.
SetterPlan setterPlan(InOp op, int type) {
    using enum SetCall;
    switch (op) {
    case InOp::Set1Float:
        // A single-valued vector is set as a whole, so the index plays no part in the plan; only
        // the multi-valued types below use One.
        if (in(type, kSFVectors)) return {Whole, type};
        if (in(type, kMFVectors) || type == MFFLOAT) return {One, type};
        break;
    case InOp::Set1Int:
        // SFINT32 is not accepted: its table row has no event-in interface. The same holds for
        // SFSTRING in Set1String.
        if (type == MFINT32) return {One, type};
        break;
    case InOp::Set1Node:
        if (type == SFNODE) return {Whole, type};
        if (type == MFNODE) return {One, type};
        break;
    case InOp::Set1String:
        if (type == MFSTRING) return {One, type};
        break;
    case InOp::SetBoolean:
        if (type == SFBOOL) return {Whole, type};
        break;
    case InOp::SetFloat:
        if (type == SFFLOAT || type == MFFLOAT) return {Whole, type};
        break;
    case InOp::SetFloatArray:
        if (in(type, kMFFloats)) return {Whole, type};
        break;
    case InOp::SetImage: return {Whole, SFIMAGE};  // whatever the field's type: the control decides
    case InOp::SetInt:
        if (type == MFINT32) return {Whole, type};
        break;
    case InOp::SetNode:
        if (type == MFNODE) return {Whole, type};
        break;
    case InOp::SetString: return {Whole, MFSTRING};  // likewise
    case InOp::SetTime:
        if (type == SFTIME) return {Whole, type};
        break;
    case InOp::Finalize: break;
    }
    return {};
}

bool holdsValue(InOp op, const SetterPlan& plan, const MessageRecord& r) {
    // This test must come first. An illegal plan carries UnknownType, whose width is 0, and the
    // Set1Float check below would then pass even with an empty buffer.
    if (plan.call == SetCall::Illegal) return false;
    switch (op) {
    case InOp::Set1Float:  // one element of the field's width (MFFLOAT: one float)
        // An SFROTATION needs 4 floats, so an array of 3 is refused, while extra floats beyond the
        // fourth do no harm.
        return r.floats.size() >= static_cast<std::size_t>(floatsPerElement(plan.iface));
    case InOp::SetFloat:  // one float; on MFFLOAT the count says how many are read
        return plan.iface == SFFLOAT || (r.arg >= 0 && r.arg <= 1);
    // For MFCOLOR a count of 3 needs 9 floats: 8 are refused, 9 or more pass. A count of 0 passes
    // with an empty buffer.
    case InOp::SetFloatArray: return countFits(r.arg, floatsPerElement(plan.iface), r.floats.size());
    case InOp::SetInt: return countFits(r.arg, 1, r.ints.size());
    case InOp::SetNode: return countFits(r.arg, 1, r.nodeIds.size());
    case InOp::SetString: return countFits(r.arg, 1, r.strings.size());
    case InOp::SetImage: {
        // Negative sizes have to go before the casts below, which would turn them into very large
        // unsigned numbers.
        if (r.width < 0 || r.height < 0 || r.components < 0) return false;
        const std::uint64_t bytes = static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height) *
                                    static_cast<std::uint64_t>(r.components);
        // The count must equal the product exactly, while the buffer may be longer: 4 by 2 by 3
        // needs a count of 24 and at least 24 bytes.
        return r.arg >= 0 && bytes == static_cast<std::uint64_t>(r.arg) && bytes <= r.pixels.size();
    }
    default: return true;  // a single value travels in the record itself
    }
}

// Callers must test for null before formatting, because several refused setters, such as Set1Int
// and SetNode, have no text.
const char* illegalSetReport(InOp op) {
    switch (op) {
    case InOp::Set1Float:
        return "Illegal call to set1Float, EventIn = %d is not of type SFVEC3F, SFVEC2F, SFROTATION, SFCOLOR, "
               "MFFLOAT,MFColor,MFRotationMFVec2f, or MFVec3f.";
    case InOp::Set1Node: return "Illegal call to set1Node, EventIn = %d is not of type SFNODE, MFNODE";
    case InOp::SetFloat: return "Illegal call to setFloat, EventIn = %d is not of type MFFLOAT, or SFFLOAT";
    case InOp::SetFloatArray:
        return "Illegal call to setFloatArray, EventIn = %d is not of type MFCOLOR, MFFLOAT, MFROTATION, MFVEC2F or "
               "MFVEC3F";
    default: return nullptr;
    }
}

GetCall getterPlan(OutOp op, int type) {
    using enum GetCall;
    switch (op) {
    case OutOp::Get1Float:
        if (type == SFFLOAT) return Value;
        if (type == MFFLOAT) return One;
        break;
    case OutOp::Get1Int:
        if (type == MFINT32) return One;
        if (type == SFINT32) return Value;
        // An image has no integer elements of its own, so its integers get a separate kind of
        // call.
        if (type == SFIMAGE) return ImagePart;
        break;
    case OutOp::Get1String:
        if (type == MFSTRING) return One;
        if (type == SFSTRING) return Value;
        break;
    case OutOp::GetBoolean:
        if (type == SFBOOL) return Value;
        break;
    case OutOp::GetFloat:
        // For these types the one value is itself several floats. SFFLOAT is refused here and read
        // through Get1Float instead.
        if (in(type, kSFVectors)) return Value;
        if (in(type, kMFFloats)) return Whole;
        break;
    case OutOp::GetInt:
        if (type == MFINT32) return Whole;
        break;
    case OutOp::GetSize:
        if (in(type, kMF)) return Size;
        break;
    case OutOp::Advise:
    // Neither op reads a value, so both end as Illegal; the plan says nothing about whether the op
    // itself may run.
    case OutOp::Finalize: break;
    }
    return Illegal;
}

const char* illegalGetReport(OutOp op) {
    switch (op) {
    case OutOp::Get1Float: return "Illegal call to get1Float, EventOut =%d is not of type MFFLOAT or SFFLOAT";
    case OutOp::Get1Int:
        return "Illegal call to get1Int, EventOut = %d is not of type MFINT32, SFINT32 or SFIMAGE";
    case OutOp::Get1String:
        return "Illegal call to get1String, EventOut = %d is not of type MFSTRING or SFSTRING";
    case OutOp::GetFloat:
        return "Illegal call to getFloat, EventOut = %d is not of type SFVEC3F, SFVEC2F, SFROTATION, SFCOLOR, "
               "MFCOLOR, MFFLOAT, MFROTATION, MFVEC2F or MFVEC3F";
    case OutOp::GetSize:
        return "Illegal call to getSize, EventOut = %d is not of type MFCOLOR, MFSTRING, MFFLOAT, MFROTATION, "
               "MFVEC2F, MFINT32, MFNODE or MFVEC3F";
    default: return nullptr;
    }
}

std::size_t valueLength(GetCall call, int type, int size) {
    // MFINT32 needs its own case because the table counts floats and gives 0 for it.
    const std::size_t width = type == MFINT32 ? 1 : static_cast<std::size_t>(floatsPerElement(type));
    if (call == GetCall::Value) return width;
    // An MFVEC2F of size 5 gives 10 numbers. A size of zero or below gives 0, so a negative size
    // never reaches the cast.
    if (call == GetCall::Whole) return size > 0 ? width * static_cast<std::size_t>(size) : 0;
    return 0;
}

}  // namespace sceneport::fields
