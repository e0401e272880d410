// The field types of the External Authoring Interface as data: their codes, typed
// interfaces and element sizes, and which event-in setter and event-out getter serves
// which type, with the values each call reads or writes. Portable; the handlers on the
// host thread dispatch on these tables.
#pragma once

#include <cstddef>

#include "bridge_tables.h"

namespace sceneport::fields {

// Codes as the control reports them; 1-19 are VRML97's, the factories accept 1-25.
enum Type : int {
    UnknownType = 0, SFBOOL, SFIMAGE, SFTIME, SFCOLOR, MFCOLOR, SFFLOAT, MFFLOAT, SFINT32, MFINT32, SFNODE, MFNODE,
    SFROTATION, MFROTATION, SFSTRING, MFSTRING, SFVEC2F, MFVEC2F, SFVEC3F, MFVEC3F, SFENUM, SFBITMASK, SFMATRIX,
    SFLONG, MFLONG, MFTIME,
};
inline constexpr int kLastType = MFTIME;
constexpr bool isKnown(int type) { return type >= SFBOOL && type <= kLastType; }

// Floats per element of the float types (SFFLOAT/MFFLOAT 1, the 2-D vectors 2, colours and
// 3-D vectors 3, rotations 4); 0 for every other type.
int floatsPerElement(int type);
// First group of the typed event-in / event-out interface identifier; 0 when there is none.
unsigned long eventInIidFirst(int type);
unsigned long eventOutIidFirst(int type);

// Operation codes: the wParam of ID_NODE_MESSAGE, ID_EVENTIN_MESSAGE, ID_EVENTOUT_MESSAGE.
enum class NodeOp { GetEventIn = 1, GetEventOut, GetType, Finalize };
enum class InOp { Finalize = 1, Set1Float, Set1Int, Set1Node, Set1String, SetBoolean, SetFloat, SetFloatArray,
                  SetImage, SetInt, SetNode, SetString, SetTime };
enum class OutOp { Advise = 1, Get1Float, Get1Int, Get1String = 5, GetBoolean, GetFloat = 8, GetInt, GetSize = 11,
                   Finalize = 14 };

// An event-in setter on a field of some type: an illegal call, or method 9 (the whole
// value) or 10 (one element) of the typed interface of `iface`.
enum class SetCall { Illegal, Whole, One };
struct SetterPlan {
    SetCall call = SetCall::Illegal;
    int iface = UnknownType;
    bool operator==(const SetterPlan&) const = default;
};
SetterPlan setterPlan(InOp op, int type);
// Whether the record holds every value the planned call reads: a count from Java is held
// against what was copied, so the control never reads past the record's buffers.
bool holdsValue(InOp op, const SetterPlan& plan, const MessageRecord& record);
// The illegal-call report of the op (its %d is the field type); null for the ops that have none.
const char* illegalSetReport(InOp op);

// An event-out getter on a field of some type: an illegal call, or method 11 (the value, or
// the element count for GetSize), 12 (the whole value), 13 (one element), or the SFIMAGE
// integers. The typed interface is always the field's own.
enum class GetCall { Illegal, Value, Size, Whole, One, ImagePart };
GetCall getterPlan(OutOp op, int type);
const char* illegalGetReport(OutOp op);
// Numbers the control writes for GetFloat / GetInt: one element for Value, `size` elements for Whole.
std::size_t valueLength(GetCall call, int type, int size);

}  // namespace sceneport::fields
