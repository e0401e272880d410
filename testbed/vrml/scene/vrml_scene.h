// The world of the VRML control stand-in: nodes with typed fields, read from and written
// as a small subset of VRML97 (UTF-8). Portable; the control wraps it in COM objects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrmlscene {

// Field type codes as the control reports them.
enum class FieldType : int {
    Unknown = 0, SFBool = 1, SFImage = 2, SFTime = 3, SFColor = 4, MFColor = 5, SFFloat = 6, MFFloat = 7,
    SFInt32 = 8, MFInt32 = 9, SFNode = 10, MFNode = 11, SFRotation = 12, MFRotation = 13, SFString = 14,
    MFString = 15, SFVec2f = 16, MFVec2f = 17, SFVec3f = 18, MFVec3f = 19,
};

const char* typeName(FieldType t);                  // "SFVec3f"
std::optional<FieldType> typeByName(std::string_view name);
bool isMulti(FieldType t);
// Numbers per element: 3 for colours and 3-D vectors, 4 for rotations, 2 for 2-D vectors,
// 1 for the other number types; 0 for strings, nodes and images.
int components(FieldType t);

struct Node;
using NodePtr = std::shared_ptr<Node>;

// One field value. Which member is used depends on the type: numbers of the float types in
// `floats`; SFBool, SFInt32, MFInt32 in `ints`; SFImage as width, height, components and
// then one int per pixel in `ints`; SFTime in `times`; strings (UTF-8) in `strings`; nodes
// in `nodes` (SFNode NULL: empty).
struct Value {
    FieldType type = FieldType::Unknown;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<double> times;
    std::vector<std::string> strings;
    std::vector<NodePtr> nodes;

    // Elements of an MF value (1 for single values, except an empty SFNode).
    std::size_t size() const;
    static Value zero(FieldType t);  // the type's empty or zero value
    bool operator==(const Value&) const = default;
};

enum class Access { Field, ExposedField, EventIn, EventOut };

struct FieldDecl {
    std::string name;
    FieldType type = FieldType::Unknown;
    Access access = Access::Field;
    std::string storage;  // the field whose value an event-in or event-out carries (itself by default)
};

struct Node {
    std::string type;  // "Transform"
    std::string def;   // DEF name, "" when none
    std::vector<FieldDecl> decls;
    std::map<std::string, Value, std::less<>> values;  // by storage name

    const FieldDecl* decl(std::string_view name) const;
    // An event-in or event-out by the name the authoring interface uses: for an exposedField
    // x, "x" and "set_x" (in), "x" and "x_changed" (out). Null when there is none.
    const FieldDecl* eventIn(std::string_view name) const;
    const FieldDecl* eventOut(std::string_view name) const;
};

struct Scene {
    std::vector<NodePtr> roots;
    std::map<std::string, NodePtr, std::less<>> defs;
    std::vector<std::string> routes;  // "A.x TO B.y", kept, not run

    NodePtr find(std::string_view def) const;
    // Adds a root node and makes its DEF names (and those below it) known.
    void addRoot(const NodePtr& node);
    // The first Material node in document order (depth first), or null.
    NodePtr firstOfType(std::string_view type) const;
};

// Reads a whole world. On failure returns false with a message "line N: ..." and leaves
// `out` partly filled.
bool parseScene(std::string_view text, Scene& out, std::string& error);
// Reads node statements (as createVrmlFromString gets them); USE refers to `context`.
// DEF names stay unknown to the context until the nodes are added.
std::vector<NodePtr> parseNodes(std::string_view text, const Scene& context, std::string& error);
// Reads one value of the given type ("1 2 3", "[ 1, 2 ]", "TRUE", "\"a\"" ...).
bool parseValue(std::string_view text, FieldType type, const Scene& context, Value& out, std::string& error);

std::string writeScene(const Scene& scene);  // "#VRML V2.0 utf8\n" and the roots
std::string writeValue(const Value& value);  // VRML value text; nodes written in full

// A new node of a known type with its default values; null for an unknown type.
NodePtr makeNode(std::string_view type);

}  // namespace vrmlscene
