// The field-type tables: which setter and getter serves which type, and the counts from
// Java held against the values a record carries.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "field_types.h"

using namespace sceneport;
using namespace sceneport::fields;

namespace {

// A type in `one` must also be in `accepted`: the test looks at `accepted` first, so a type listed
// in `one` alone would be expected to be illegal.
struct SetterCase {
    InOp op;
    std::set<int> accepted;  // every other type of 0-25 is an illegal call
    SetCall call;            // for the types of `accepted` that `one` does not list
    std::set<int> one = {};  // types served with method 10
};

// SetImage and SetString have no row, because their plan does not depend on the field type; a
// separate test covers them. The empty row for Finalize means that it is illegal on all types.
const SetterCase kSetters[] = {
    {InOp::Set1Float, {SFCOLOR, SFROTATION, SFVEC2F, SFVEC3F, MFCOLOR, MFROTATION, MFVEC2F, MFVEC3F, MFFLOAT},
     SetCall::Whole, {MFCOLOR, MFROTATION, MFVEC2F, MFVEC3F, MFFLOAT}},
    {InOp::Set1Int, {MFINT32}, SetCall::One},
    {InOp::Set1Node, {SFNODE, MFNODE}, SetCall::Whole, {MFNODE}},
    {InOp::Set1String, {MFSTRING}, SetCall::One},
    {InOp::SetBoolean, {SFBOOL}, SetCall::Whole},
    {InOp::SetFloat, {SFFLOAT, MFFLOAT}, SetCall::Whole},
    {InOp::SetFloatArray, {MFCOLOR, MFFLOAT, MFROTATION, MFVEC2F, MFVEC3F}, SetCall::Whole},
    {InOp::SetInt, {MFINT32}, SetCall::Whole},
    {InOp::SetNode, {MFNODE}, SetCall::Whole},
    {InOp::SetTime, {SFTIME}, SetCall::Whole},
    {InOp::Finalize, {}, SetCall::Illegal},
};

}  // namespace

// The loop starts at 0, which is not a known type, so it also checks that a setter refuses that
// number instead of picking some plan for it.
TEST(FieldTypesTest, EachSetterAcceptsItsTypesAndIsIllegalOnEveryOther) {
    for (const SetterCase& c : kSetters) {
        for (int type = 0; type <= kLastType; ++type) {
            SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(c.op) << ", type " << type);
            const SetterPlan plan = setterPlan(c.op, type);
            // For a refused type the call alone is checked; what the plan holds as its interface
            // is left open.
            if (!c.accepted.count(type)) {
                EXPECT_EQ(plan.call, SetCall::Illegal);
                continue;
            }
            // Set1Float on SFVEC3F is not in `one`, so Whole is expected; on MFVEC3F it is, so One
            // is expected. Set1Int leaves `one` empty and gives One as its general call, which
            // comes to the same for MFINT32.
            EXPECT_EQ(plan.call, c.one.count(type) ? SetCall::One : c.call);
            // These setters use the interface of the field's own type, unlike SetImage and
            // SetString below.
            EXPECT_EQ(plan.iface, type);
        }
    }
}

// The plan does not refuse a mismatch here: SetImage on an SFBOOL field, or even on type 0, still
// yields Whole on the SFIMAGE interface. A change that makes these two depend on the type breaks
// this test.
TEST(FieldTypesTest, ImageAndStringArraysGoToTheirOwnInterfaceWhateverTheFieldType) {
    for (int type = 0; type <= kLastType; ++type) {
        EXPECT_EQ(setterPlan(InOp::SetImage, type), (SetterPlan{SetCall::Whole, SFIMAGE}));
        EXPECT_EQ(setterPlan(InOp::SetString, type), (SetterPlan{SetCall::Whole, MFSTRING}));
    }
}

TEST(FieldTypesTest, EachGetterAcceptsItsTypesAndIsIllegalOnEveryOther) {
    struct Case {
        OutOp op;
        // A getter may need a different call for each type, so the expected call is stored per
        // type; a type missing from the map is expected to be illegal.
        std::map<int, GetCall> accepted;
    };
    using enum GetCall;
    // Get1Float shows why the call varies: SFFLOAT is read as a single value, MFFLOAT by one
    // element. Advise and Finalize have empty maps, so no type may give them a getter.
    const Case cases[] = {
        {OutOp::Get1Float, {{SFFLOAT, Value}, {MFFLOAT, One}}},
        {OutOp::Get1Int, {{MFINT32, One}, {SFINT32, Value}, {SFIMAGE, ImagePart}}},
        {OutOp::Get1String, {{MFSTRING, One}, {SFSTRING, Value}}},
        {OutOp::GetBoolean, {{SFBOOL, Value}}},
        {OutOp::GetFloat, {{SFCOLOR, Value}, {SFROTATION, Value}, {SFVEC2F, Value}, {SFVEC3F, Value},
                           {MFCOLOR, Whole}, {MFFLOAT, Whole}, {MFROTATION, Whole}, {MFVEC2F, Whole},
                           {MFVEC3F, Whole}}},
        {OutOp::GetInt, {{MFINT32, Whole}}},
        {OutOp::GetSize, {{MFCOLOR, Size}, {MFFLOAT, Size}, {MFINT32, Size}, {MFNODE, Size}, {MFROTATION, Size},
                          {MFSTRING, Size}, {MFVEC2F, Size}, {MFVEC3F, Size}}},
        {OutOp::Advise, {}},
        {OutOp::Finalize, {}},
    };
    for (const Case& c : cases) {
        for (int type = 0; type <= kLastType; ++type) {
            SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(c.op) << ", type " << type);
            auto it = c.accepted.find(type);
            EXPECT_EQ(getterPlan(c.op, type), it == c.accepted.end() ? Illegal : it->second);
        }
    }
}

TEST(FieldTypesTest, InterfacesAndWidthsOfTheTypes) {
    // Zero means that the type has no typed interface in that direction. The two directions
    // differ, so they are checked apart: SFTIME has a setter in the table above, yet its event-out
    // answer is 0.
    EXPECT_EQ(eventInIidFirst(SFBOOL), 0xBAC503CAu);
    EXPECT_EQ(eventInIidFirst(MFVEC3F), 0xBAC503C5u);
    EXPECT_EQ(eventInIidFirst(SFINT32), 0u);  // no typed event-in: every setter on it is illegal anyway
    EXPECT_EQ(eventOutIidFirst(SFSTRING), 0xBAC5045Bu);
    EXPECT_EQ(eventOutIidFirst(SFTIME), 0u);
    EXPECT_EQ(eventOutIidFirst(SFNODE), 0u);
    // The braces turn the enumerators into int, since the list in a range-for needs one common
    // element type. 0, -1 and 26 lie outside the known types and must also give 0, so the lookup
    // has to check its range at both ends.
    for (int t : {int{SFENUM}, int{SFBITMASK}, int{SFMATRIX}, int{SFLONG}, int{MFLONG}, int{MFTIME}, 0, -1, 26}) {
        EXPECT_EQ(eventInIidFirst(t), 0u) << t;
        EXPECT_EQ(eventOutIidFirst(t), 0u) << t;
    }
    // Both edges of the range are tested from both sides: 1 and 25 are known, 0 and 26 are not.
    EXPECT_FALSE(isKnown(0));
    EXPECT_TRUE(isKnown(1));
    EXPECT_TRUE(isKnown(25));
    EXPECT_FALSE(isKnown(26));
    // A single value takes its length from the type alone, so a count of 0 still gives 4 floats.
    // For a whole array the count is multiplied by the element width: 5 MFVEC2F elements of 2
    // floats make 10. A negative count must give 0, not wrap to a huge unsigned length.
    EXPECT_EQ(valueLength(GetCall::Value, SFROTATION, 0), 4u);
    EXPECT_EQ(valueLength(GetCall::Whole, MFVEC2F, 5), 10u);
    EXPECT_EQ(valueLength(GetCall::Whole, MFINT32, 5), 5u);
    EXPECT_EQ(valueLength(GetCall::Whole, MFFLOAT, -1), 0u);
}

// Counts that come from Java never make the control read past what the record holds.
TEST(FieldTypesTest, ACallIsServedOnlyWhenTheRecordHoldsWhatItReads) {
    struct Case {
        const char* what;
        InOp op;
        int type;
        // A plain function pointer, so the lambdas in the table cannot capture. They set just what
        // the case needs and leave the rest of the record at its defaults.
        void (*fill)(MessageRecord&);
        bool holds;
    };
    // For arrays `arg` counts elements, not floats: 3 MFVEC2F elements need 6 floats, so 4 are too
    // few. With 0x7fffffff MFROTATION elements, times 4 in 32 bits wraps to -4, which a signed
    // comparison would let through. SetFloat on SFFLOAT ignores `arg`, so 7 passes there, while on
    // MFFLOAT 2 fails against the one float held.
    const Case cases[] = {
        {"set1Float, a whole SFVEC3F", InOp::Set1Float, SFVEC3F, [](MessageRecord& r) { r.floats = {1, 2, 3}; }, true},
        {"set1Float, two floats for an SFVEC3F", InOp::Set1Float, SFVEC3F, [](MessageRecord& r) { r.floats = {1, 2}; }, false},
        {"set1Float, an MFROTATION element", InOp::Set1Float, MFROTATION, [](MessageRecord& r) { r.floats = {0, 1, 0, 3}; }, true},
        {"set1Float, the first float of an empty array", InOp::Set1Float, MFFLOAT, [](MessageRecord&) {}, false},
        {"setFloat, one float on SFFLOAT", InOp::SetFloat, SFFLOAT, [](MessageRecord& r) { r.arg = 7; }, true},
        {"setFloat, one float on MFFLOAT", InOp::SetFloat, MFFLOAT, [](MessageRecord& r) { r.arg = 1; }, true},
        {"setFloat, two floats asked of one", InOp::SetFloat, MFFLOAT, [](MessageRecord& r) { r.arg = 2; }, false},
        {"setFloat, a negative count", InOp::SetFloat, MFFLOAT, [](MessageRecord& r) { r.arg = -1; }, false},
        {"setFloatArray, 2 MFVEC2F elements", InOp::SetFloatArray, MFVEC2F, [](MessageRecord& r) { r.arg = 2; r.floats = {1, 2, 3, 4}; }, true},
        {"setFloatArray, 3 elements of 4 floats", InOp::SetFloatArray, MFVEC2F, [](MessageRecord& r) { r.arg = 3; r.floats = {1, 2, 3, 4}; }, false},
        {"setFloatArray, a count that overflows", InOp::SetFloatArray, MFROTATION, [](MessageRecord& r) { r.arg = 0x7fffffff; r.floats = {1}; }, false},
        {"setInt, fewer than held", InOp::SetInt, MFINT32, [](MessageRecord& r) { r.arg = 1; r.ints = {1, 2}; }, true},
        {"setInt, more than held", InOp::SetInt, MFINT32, [](MessageRecord& r) { r.arg = 3; r.ints = {1, 2}; }, false},
        {"setNode, more than held", InOp::SetNode, MFNODE, [](MessageRecord& r) { r.arg = 2; r.nodeIds = {1}; }, false},
        {"setString, both strings", InOp::SetString, MFSTRING, [](MessageRecord& r) { r.arg = 2; r.strings = {u"a", u"b"}; }, true},
        {"setString, more than held", InOp::SetString, MFSTRING, [](MessageRecord& r) { r.arg = 3; r.strings = {u"a", u"b"}; }, false},
        {"setImage, 2x1x3 in 6 bytes", InOp::SetImage, SFIMAGE, [](MessageRecord& r) {
             r.width = 2; r.height = 1; r.components = 3; r.arg = 6; r.pixels.assign(6, 0); }, true},
        {"setImage, count beyond the bytes", InOp::SetImage, SFIMAGE, [](MessageRecord& r) {
             // The count agrees with 2 x 1 x 3 = 6, but 5 bytes are held, so checking it against
             // the size is not enough.
             r.width = 2; r.height = 1; r.components = 3; r.arg = 6; r.pixels.assign(5, 0); }, false},
        {"setImage, count against the size", InOp::SetImage, SFIMAGE, [](MessageRecord& r) {
             // Here the 12 bytes do cover the size, but the count says 6; the two must be equal.
             r.width = 2; r.height = 2; r.components = 3; r.arg = 6; r.pixels.assign(12, 0); }, false},
        {"setImage, a size that overflows 32 bits", InOp::SetImage, SFIMAGE, [](MessageRecord& r) {
             // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would then match the count
             // of 0.
             r.width = 65536; r.height = 65536; r.components = 1; r.arg = 0; }, false},
        {"setImage, a negative width", InOp::SetImage, SFIMAGE, [](MessageRecord& r) {
             // -2 x -3 x 1 is 6, which matches both count and bytes, so the sign of each dimension
             // has to be checked before the product.
             r.width = -2; r.height = -3; r.components = 1; r.arg = 6; r.pixels.assign(6, 0); }, false},
        {"setBoolean", InOp::SetBoolean, SFBOOL, [](MessageRecord&) {}, true},
        {"an illegal call never holds", InOp::SetBoolean, SFFLOAT, [](MessageRecord&) {}, false},
    };
    for (const Case& c : cases) {
        MessageRecord r;
        c.fill(r);
        // The plan comes from setterPlan, so this also checks that the two functions agree; the
        // last case passes an illegal plan and must get false.
        EXPECT_EQ(holdsValue(c.op, setterPlan(c.op, c.type), r), c.holds) << c.what;
    }
}

// The texts are printf formats, compared before the type number is filled in, spacing included.
// Some operations have no report and return null, even though they are illegal on some types, so
// null must be handled before formatting.
TEST(FieldTypesTest, IllegalCallReportsCarryTheFieldType) {
    EXPECT_STREQ(illegalSetReport(InOp::Set1Node), "Illegal call to set1Node, EventIn = %d is not of type SFNODE, MFNODE");
    EXPECT_EQ(illegalSetReport(InOp::SetBoolean), nullptr);
    EXPECT_STREQ(illegalGetReport(OutOp::Get1Float),
                 "Illegal call to get1Float, EventOut =%d is not of type MFFLOAT or SFFLOAT");
    EXPECT_EQ(illegalGetReport(OutOp::GetBoolean), nullptr);
}
