// The stand-in's VRML97 subset: node types, reading and writing.
#include "vrml_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace vrmlscene {

namespace {

// `components` is how many numbers one element takes. It is 0 where an element is not a fixed run
// of numbers: booleans, images, strings and nodes.
struct TypeRow {
    FieldType type;
    const char* name;
    int components;
    bool multi;
};

// One row for each FieldType except Unknown, so row() gives null for Unknown and callers must
// handle that.
constexpr TypeRow kTypes[] = {
    {FieldType::SFBool, "SFBool", 0, false},       {FieldType::SFImage, "SFImage", 0, false},
    {FieldType::SFTime, "SFTime", 1, false},       {FieldType::SFColor, "SFColor", 3, false},
    {FieldType::MFColor, "MFColor", 3, true},      {FieldType::SFFloat, "SFFloat", 1, false},
    {FieldType::MFFloat, "MFFloat", 1, true},      {FieldType::SFInt32, "SFInt32", 1, false},
    {FieldType::MFInt32, "MFInt32", 1, true},      {FieldType::SFNode, "SFNode", 0, false},
    {FieldType::MFNode, "MFNode", 0, true},        {FieldType::SFRotation, "SFRotation", 4, false},
    {FieldType::MFRotation, "MFRotation", 4, true}, {FieldType::SFString, "SFString", 0, false},
    {FieldType::MFString, "MFString", 0, true},    {FieldType::SFVec2f, "SFVec2f", 2, false},
    {FieldType::MFVec2f, "MFVec2f", 2, true},      {FieldType::SFVec3f, "SFVec3f", 3, false},
    {FieldType::MFVec3f, "MFVec3f", 3, true},
};

const TypeRow* row(FieldType t) {
    for (const TypeRow& r : kTypes) {
        if (r.type == t) return &r;
    }
    return nullptr;
}

// Tells whether a type keeps its numbers in `floats`. SFTime is left out because its numbers are
// doubles in `times`. Value::size() divides by components() for these types, so a type added here
// needs a nonzero count in kTypes.
bool isFloatType(FieldType t) {
    switch (t) {
    case FieldType::SFColor: case FieldType::MFColor: case FieldType::SFFloat: case FieldType::MFFloat:
    case FieldType::SFRotation: case FieldType::MFRotation: case FieldType::SFVec2f: case FieldType::MFVec2f:
    case FieldType::SFVec3f: case FieldType::MFVec3f:
        return true;
    default:
        return false;
    }
}

// --- node types ---------------------------------------------------------------------------

constexpr Access F = Access::Field, X = Access::ExposedField, I = Access::EventIn, O = Access::EventOut;

struct FieldRow {
    const char* name;
    const char* type;
    Access access;
    // An empty text, as the event rows have, means there is nothing to parse and the zero value
    // stays.
    const char* initial;    // default value text (fields and exposed fields)
    const char* storage = nullptr;  // an event-in that sets another field
};

struct NodeRow {
    const char* type;
    std::vector<FieldRow> fields;
};

// Built on the first call and kept for the whole run. The order of the fields matters: Writer
// prints them in this order and firstOf() searches children in it. A type name used here must also
// stand in kTypes, because makeNode() looks it up without a check.
const std::vector<NodeRow>& nodeTable() {
    static const std::vector<NodeRow> table = {
        {"Group", {{"children", "MFNode", X, "[]"}}},
        {"Transform",
         {{"center", "SFVec3f", X, "0 0 0"}, {"children", "MFNode", X, "[]"}, {"rotation", "SFRotation", X, "0 0 1 0"},
          {"scale", "SFVec3f", X, "1 1 1"}, {"scaleOrientation", "SFRotation", X, "0 0 1 0"},
          {"translation", "SFVec3f", X, "0 0 0"}}},
        {"Shape", {{"appearance", "SFNode", X, "NULL"}, {"geometry", "SFNode", X, "NULL"}}},
        {"Appearance",
         {{"material", "SFNode", X, "NULL"}, {"texture", "SFNode", X, "NULL"}, {"textureTransform", "SFNode", X, "NULL"}}},
        {"Material",
         {{"ambientIntensity", "SFFloat", X, "0.2"}, {"diffuseColor", "SFColor", X, "0.8 0.8 0.8"},
          {"emissiveColor", "SFColor", X, "0 0 0"}, {"shininess", "SFFloat", X, "0.2"},
          {"specularColor", "SFColor", X, "0 0 0"}, {"transparency", "SFFloat", X, "0"}}},
        {"Box", {{"size", "SFVec3f", F, "2 2 2"}}},
        {"Sphere", {{"radius", "SFFloat", F, "1"}}},
        {"PixelTexture",
         {{"image", "SFImage", X, "0 0 0"}, {"repeatS", "SFBool", F, "TRUE"}, {"repeatT", "SFBool", F, "TRUE"}}},
        {"TextureTransform",
         {{"center", "SFVec2f", X, "0 0"}, {"rotation", "SFFloat", X, "0"}, {"scale", "SFVec2f", X, "1 1"},
          {"translation", "SFVec2f", X, "0 0"}}},
        {"Coordinate", {{"point", "MFVec3f", X, "[]"}}},
        {"TextureCoordinate", {{"point", "MFVec2f", X, "[]"}}},
        {"Color", {{"color", "MFColor", X, "[]"}}},
        {"IndexedFaceSet",
         {{"coord", "SFNode", X, "NULL"}, {"color", "SFNode", X, "NULL"}, {"texCoord", "SFNode", X, "NULL"},
          {"coordIndex", "MFInt32", F, "[]"}, {"set_coordIndex", "MFInt32", I, "", "coordIndex"},
          {"solid", "SFBool", F, "TRUE"}}},
        {"Text",
         {{"string", "MFString", X, "[]"}, {"length", "MFFloat", X, "[]"}, {"maxExtent", "SFFloat", X, "0"},
          {"fontStyle", "SFNode", X, "NULL"}}},
        {"Switch", {{"choice", "MFNode", X, "[]"}, {"whichChoice", "SFInt32", X, "-1"}}},
        {"Anchor",
         {{"children", "MFNode", X, "[]"}, {"description", "SFString", X, "\"\""}, {"parameter", "MFString", X, "[]"},
          {"url", "MFString", X, "[]"}}},
        {"Viewpoint",
         {{"fieldOfView", "SFFloat", X, "0.785398"}, {"jump", "SFBool", X, "TRUE"},
          {"orientation", "SFRotation", X, "0 0 1 0"}, {"position", "SFVec3f", X, "0 0 10"},
          {"description", "SFString", F, "\"\""}, {"set_bind", "SFBool", I, ""}, {"isBound", "SFBool", O, ""},
          {"bindTime", "SFTime", O, ""}}},
        {"WorldInfo", {{"info", "MFString", F, "[]"}, {"title", "SFString", F, "\"\""}}},
        {"TimeSensor",
         {{"cycleInterval", "SFTime", X, "1"}, {"enabled", "SFBool", X, "TRUE"}, {"loop", "SFBool", X, "FALSE"},
          {"startTime", "SFTime", X, "0"}, {"stopTime", "SFTime", X, "0"}, {"cycleTime", "SFTime", O, ""},
          {"fraction_changed", "SFFloat", O, ""}, {"isActive", "SFBool", O, ""}, {"time", "SFTime", O, ""}}},
        {"ScalarInterpolator",
         {{"set_fraction", "SFFloat", I, ""}, {"key", "MFFloat", X, "[]"}, {"keyValue", "MFFloat", X, "[]"},
          {"value_changed", "SFFloat", O, ""}}},
        {"OrientationInterpolator",
         {{"set_fraction", "SFFloat", I, ""}, {"key", "MFFloat", X, "[]"}, {"keyValue", "MFRotation", X, "[]"},
          {"value_changed", "SFRotation", O, ""}}},
        {"Script",
         {{"url", "MFString", X, "[]"}, {"directOutput", "SFBool", F, "FALSE"}, {"mustEvaluate", "SFBool", F, "FALSE"}}},
    };
    return table;
}

// The match is exact and case-sensitive; "group" is not "Group".
const NodeRow* nodeRow(std::string_view type) {
    for (const NodeRow& r : nodeTable()) {
        if (type == r.type) return &r;
    }
    return nullptr;
}

// --- reading ----------------------------------------------------------------------------------

class Reader {
public:
    // Keeps only a view of the text and a reference to the context, so both must outlive the
    // reader. The context is read for USE and not changed; names defined by the text go into
    // `local_`.
    Reader(std::string_view text, const Scene& context) : s_(text), context_(context) {}

    // A non-empty message is the failure state. Nothing throws on bad input, so the reading loops
    // test this to stop.
    bool failed() const { return !error_.empty(); }
    std::string error() const { return error_; }
    // Only the first error is kept. Methods go on with a placeholder after a failure, and the
    // errors that follow from it must not hide the cause.
    void fail(const std::string& what) {
        if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + what;
    }

    void skip() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            // The comment ends before its newline, which the next turn of the loop takes, so that
            // the line is counted. A comma is plain white space, as VRML has it.
            if (c == '#') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
                if (c == '\n') ++line_;
                ++pos_;
            } else {
                break;
            }
        }
    }
    bool atEnd() {
        skip();
        return pos_ >= s_.size();
    }
    // Skips blanks first, so `pos_` may move even when the answer is false. Only blanks and
    // comments are passed over.
    bool peek(char c) {
        skip();
        return pos_ < s_.size() && s_[pos_] == c;
    }
    bool take(char c) {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("'") + c + "' expected");
    }
    // A word ends at a blank, comma, comment, bracket, brace or quote, so "Group{}" gives "Group".
    // An empty word does not move `pos_`; marking it as a failure is what ends the callers' loops.
    std::string word() {
        skip();
        std::size_t start = pos_;
        while (pos_ < s_.size() && !std::strchr(" \t\r\n,#{}[]\"", s_[pos_])) ++pos_;
        if (start == pos_) fail("a name or number expected");
        return std::string(s_.substr(start, pos_ - start));
    }
    std::string string() {
        if (!take('"')) {
            fail("a string expected");
            return {};
        }
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
            // Strings may run over several lines, and skip() does not see these newlines, so they
            // are counted here.
            if (s_[pos_] == '\n') ++line_;
            out += s_[pos_++];
        }
        if (pos_ >= s_.size()) fail("unterminated string");
        ++pos_;
        return out;
    }
    double number() {
        std::string w = word();
        char* end = nullptr;
        double v = std::strtod(w.c_str(), &end);
        // strtod must use up the whole word: "1.5x" stops at the x and fails. An empty word has
        // already failed in word(), so this second message is dropped.
        if (w.empty() || *end) fail("a number expected, found '" + w + "'");
        return v;
    }
    int32_t integer() {
        std::string w = word();
        char* end = nullptr;
        // Read as 64 bits and then cut to 32, so that a full pixel word fits: 0xFFFFFFFF is read
        // as 4294967295 and stored as -1. Writer turns it back into the same hexadecimal text.
        long long v = std::strtoll(w.c_str(), &end, 0);  // decimal or 0x hexadecimal
        if (w.empty() || *end) fail("an integer expected, found '" + w + "'");
        return static_cast<int32_t>(v);
    }

    // One element of a value (MF types: one element).
    void element(FieldType t, Value& v) {
        if (isFloatType(t)) {
            // Elements lie one after another without separation: the MFVec3f text "1 2 3, 4 5 6"
            // makes two calls and leaves six floats, which Value::size() counts as 2.
            for (int i = 0; i < components(t); ++i) v.floats.push_back(static_cast<float>(number()));
            return;
        }
        switch (t) {
        case FieldType::SFBool: {
            std::string w = word();
            if (w != "TRUE" && w != "FALSE") fail("TRUE or FALSE expected");
            v.ints.push_back(w == "TRUE" ? 1 : 0);
            break;
        }
        case FieldType::SFInt32: case FieldType::MFInt32: v.ints.push_back(integer()); break;
        case FieldType::SFTime: v.times.push_back(number()); break;
        case FieldType::SFString: case FieldType::MFString: v.strings.push_back(string()); break;
        case FieldType::SFNode: case FieldType::MFNode:
            // NULL adds nothing, so an SFNode with NULL has an empty `nodes`, and a NULL inside an
            // MFNode list leaves no gap.
            if (NodePtr n = statementNode()) v.nodes.push_back(n);
            break;
        case FieldType::SFImage: {
            // The three declarators are evaluated from left to right, which keeps width, height
            // and components in the order of the text.
            int32_t w = integer(), h = integer(), c = integer();
            // The product is taken in 64 bits because two 32-bit sizes can overflow. The limit is
            // 1048576 pixels, and it is checked before any pixel is read, so a huge size in the
            // text cannot start a huge read.
            if (w < 0 || h < 0 || c < 0 || c > 4 || static_cast<int64_t>(w) * h > 1 << 20) {
                fail("bad image size");
                return;
            }
            // The sizes come first and the pixels follow: "3 2 1" with its six pixels becomes nine
            // ints. Writer relies on this layout.
            v.ints = {w, h, c};
            for (int64_t i = 0; i < static_cast<int64_t>(w) * h && !failed(); ++i) v.ints.push_back(integer());
            break;
        }
        default: fail("a value of an unknown type"); break;
        }
    }

    Value value(FieldType t) {
        Value v;
        v.type = t;
        // An MF value may also be one bare element without brackets, so "children Shape {}" gives
        // a list of one. For a single-valued type a '[' is left in place and element() fails on
        // it.
        if (isMulti(t) && take('[')) {
            while (!failed() && !take(']')) {
                // The closing bracket is tried first; text that ends before it is reported as an
                // unclosed list and not as a missing element.
                if (atEnd()) {
                    fail("']' expected");
                    break;
                }
                element(t, v);
            }
        } else {
            element(t, v);
        }
        return v;
    }

    // DEF name node | USE name | NULL | node. NULL gives null.
    NodePtr statementNode() {
        std::string w = word();
        // Stops here so that an empty word is not looked up as a node type.
        if (failed()) return nullptr;
        if (w == "NULL") return nullptr;
        if (w == "USE") {
            std::string name = word();
            // Names from this text come before those of the context, so a new DEF hides an older
            // one. USE returns the same node and not a copy: a change to it shows at each place
            // that uses it.
            if (auto it = local_.find(name); it != local_.end()) return it->second;
            if (NodePtr n = context_.find(name)) return n;
            fail("USE of an unknown name '" + name + "'");
            return nullptr;
        }
        std::string def;
        if (w == "DEF") {
            def = word();
            w = word();
        }
        return nodeBody(w, def);
    }

    NodePtr nodeBody(const std::string& type, const std::string& def) {
        // The new node already has its declarations and default values, so the body only has to
        // overwrite what the text gives.
        NodePtr node = makeNode(type);
        if (!node) {
            fail("unknown node type '" + type + "'");
            return nullptr;
        }
        node->def = def;
        // The name is known before the body is read, so a USE inside the body can refer to the
        // node itself. Graphs may therefore contain cycles, and code that walks them has to
        // remember the nodes it has seen. A repeated DEF replaces the earlier entry.
        if (!def.empty()) local_[def] = node;
        expect('{');
        while (!failed() && !take('}')) {
            if (atEnd()) {
                fail("'}' expected");
                break;
            }
            std::string name = word();
            if (name == "ROUTE") {
                route();
                continue;
            }
            // Only a Script may declare its own fields and events; in another node these words are
            // looked up as field names and fail.
            if (type == "Script" && (name == "eventIn" || name == "eventOut" || name == "field" || name == "exposedField")) {
                declaration(*node, name);
                continue;
            }
            const FieldDecl* d = node->decl(name);
            // Events carry no value in the text, so only fields and exposed fields can be given
            // here.
            if (!d || d->access == Access::EventIn || d->access == Access::EventOut) {
                fail(type + " has no field '" + name + "'");
                break;
            }
            // A field given twice keeps the last value.
            node->values[d->storage] = value(d->type);
        }
        return node;
    }

    void declaration(Node& node, const std::string& kind) {
        std::string typeText = word(), name = word();
        auto t = typeByName(typeText);
        if (!t) {
            fail("unknown field type '" + typeText + "'");
            return;
        }
        // Also refuses the names a Script has from the table, such as "url".
        if (node.decl(name)) {
            fail("'" + name + "' declared twice");
            return;
        }
        Access a = kind == "eventIn" ? Access::EventIn
                   : kind == "eventOut" ? Access::EventOut
                   : kind == "field" ? Access::Field
                                     : Access::ExposedField;
        // The declaration goes to this one node and not to the table. Writer recognises it later
        // because a fresh Script lacks the name.
        node.decls.push_back({name, *t, a, name});
        // Only fields and exposed fields have a value in the text. Events get an entry with the
        // zero value, so an "eventOut MFInt32 numbers" starts as an empty list.
        node.values[name] = (a == Access::Field || a == Access::ExposedField) ? value(*t) : Value::zero(*t);
    }

    // '.' does not end a word, so "A.x" comes as one piece. Neither the nodes nor the fields named
    // are looked up; the route is kept as text with single spaces.
    void route() {
        std::string from = word(), to = word(), target = word();
        if (to != "TO") fail("ROUTE without TO");
        routes_.push_back(from + " TO " + target);
    }

    // Top-level statements until the end.
    std::vector<NodePtr> statements() {
        std::vector<NodePtr> out;
        while (!failed() && !atEnd()) {
            // atEnd() has just skipped the blanks, so `pos_` stands on the first letter of the
            // statement and can be tested without reading it.
            if (s_.substr(pos_, 5) == "ROUTE") {
                word();
                route();
                continue;
            }
            // A NULL at the top level is accepted and leaves no node.
            if (NodePtr n = statementNode()) out.push_back(n);
        }
        return out;
    }

    const std::vector<std::string>& routes() const { return routes_; }

private:
    std::string_view s_;
    const Scene& context_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
    std::map<std::string, NodePtr, std::less<>> local_;
    std::vector<std::string> routes_;
};

// --- writing ----------------------------------------------------------------------------------

std::string number(double v, int maxDigits, bool asFloat) {
    // Takes the fewest digits that read back to the same number. For the float 0.1 one digit is
    // enough when compared as float; compared as double it would run on to 0.100000001. Nine
    // digits are enough for a float and 17 for a double, so the last try fits.
    char buf[40];
    for (int p = 1; p <= maxDigits; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        double back = std::strtod(buf, nullptr);
        if (asFloat ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
    }
    return buf;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

class Writer {
public:
    std::string out;

    void node(const NodePtr& n, int indent) {
        if (!n) {
            out += "NULL";
            return;
        }
        if (!n->def.empty()) {
            // A named node is written in full once and as USE afterwards. A node without a name
            // that is shared by two parents is written out at both places.
            if (written_.count(n.get())) {
                out += "USE " + n->def;
                return;
            }
            // Marked before its body is written, so a node that contains itself ends in a USE and
            // not in endless recursion.
            written_.insert(n.get());
            out += "DEF " + n->def + " ";
        }
        out += n->type + " {\n";
        // A node with only default values to compare with. Fields equal to it are left out of the
        // text, since reading the node again brings them back.
        NodePtr fresh = makeNode(n->type);
        std::string pad(static_cast<std::size_t>(indent + 2), ' ');
        for (const FieldDecl& d : n->decls) {
            bool declared = fresh && !fresh->decl(d.name);  // a Script's own declaration
            if (declared) {
                // Indexed by the number of the Access value, so the order must stay that of the
                // enum.
                static const char* kinds[] = {"field", "exposedField", "eventIn", "eventOut"};
                out += pad + kinds[static_cast<int>(d.access)] + " " + typeName(d.type) + " " + d.name;
                if (d.access == Access::Field || d.access == Access::ExposedField) {
                    out += " ";
                    // A Script's own field is written even at its zero value, because its
                    // declaration exists only in the text. declaration() made the entry that at()
                    // needs.
                    value(n->values.at(d.storage), indent + 2);
                }
                out += "\n";
                continue;
            }
            if (d.access != Access::Field && d.access != Access::ExposedField) continue;
            auto it = n->values.find(d.storage);
            // Nodes compare by pointer here. The default is an empty list or NULL, so a field
            // holding a child differs from it and is written.
            if (it == n->values.end() || (fresh && fresh->values.at(d.storage) == it->second)) continue;
            out += pad + d.name + " ";
            value(it->second, indent + 2);
            out += "\n";
        }
        out += std::string(static_cast<std::size_t>(indent), ' ') + "}";
    }

    void element(const Value& v, std::size_t i, int indent) {
        FieldType t = v.type;
        if (isFloatType(t)) {
            int c = components(t);
            for (int k = 0; k < c; ++k) {
                if (k) out += " ";
                // Element i starts at i times c: for the second point of an MFVec3f, i is 1 and c
                // is 3, which gives floats 3 to 5.
                out += number(v.floats[i * static_cast<std::size_t>(c) + static_cast<std::size_t>(k)], 9, true);
            }
        } else if (t == FieldType::SFBool) {
            out += v.ints[i] ? "TRUE" : "FALSE";
        } else if (t == FieldType::SFInt32 || t == FieldType::MFInt32) {
            out += std::to_string(v.ints[i]);
        } else if (t == FieldType::SFTime) {
            out += number(v.times[i], 17, false);
        } else if (t == FieldType::SFString || t == FieldType::MFString) {
            out += quoted(v.strings[i]);
        } else if (t == FieldType::SFNode || t == FieldType::MFNode) {
            node(v.nodes[i], indent);
        } else if (t == FieldType::SFImage) {
            // An image is a single element, so the whole of `ints` is written and i is not used.
            for (std::size_t k = 0; k < v.ints.size(); ++k) {
                if (k) out += " ";
                if (k < 3) {
                    out += std::to_string(v.ints[k]);
                } else {
                    char buf[16];
                    // The cast makes a pixel stored as -1 print as 0xFFFFFFFF. The longest text is
                    // ten characters and the final null, which fits the buffer.
                    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v.ints[k]));
                    out += buf;
                }
            }
        }
    }

    void value(const Value& v, int indent) {
        if (!isMulti(v.type)) {
            // SFNode NULL has no entry in `nodes`, so element() must not be asked for number 0.
            if (v.type == FieldType::SFNode && v.nodes.empty()) {
                out += "NULL";
            } else {
                element(v, 0, indent);
            }
            return;
        }
        out += "[";
        // Two points give "[ 1 2 3, 4 5 6 ]" and an empty list gives "[]".
        for (std::size_t i = 0; i < v.size(); ++i) {
            out += i ? ", " : " ";
            element(v, i, indent);
        }
        out += v.size() ? " ]" : "]";
    }

private:
    // Compared by address, so two nodes with the same DEF name are told apart. It belongs to one
    // Writer: another one starts again with full DEF text.
    std::set<const Node*> written_;
};

}  // namespace

// --- types ---------------------------------------------------------------------------------

const char* typeName(FieldType t) {
    const TypeRow* r = row(t);
    return r ? r->name : "UnknownType";
}

std::optional<FieldType> typeByName(std::string_view name) {
    for (const TypeRow& r : kTypes) {
        if (name == r.name) return r.type;
    }
    return std::nullopt;
}

bool isMulti(FieldType t) {
    const TypeRow* r = row(t);
    return r && r->multi;
}

int components(FieldType t) {
    if (!isFloatType(t) && t != FieldType::SFInt32 && t != FieldType::MFInt32 && t != FieldType::SFTime) return 0;
    const TypeRow* r = row(t);
    return r ? r->components : 0;
}

std::size_t Value::size() const {
    // Six floats of an MFVec3f are two elements. isFloatType() has checked the type, so the
    // divisor is not 0.
    if (isFloatType(type)) return floats.size() / static_cast<std::size_t>(components(type));
    switch (type) {
    case FieldType::SFBool: case FieldType::SFInt32: case FieldType::MFInt32: return ints.size();
    case FieldType::SFImage: return 1;
    case FieldType::SFTime: return times.size();
    case FieldType::SFString: case FieldType::MFString: return strings.size();
    case FieldType::SFNode: case FieldType::MFNode: return nodes.size();
    default: return 0;
    }
}

Value Value::zero(FieldType t) {
    Value v;
    v.type = t;
    // These start with no elements at all; an empty SFNode is how NULL is stored. The other known
    // types need their one element in place, because Writer and readers of the value index it.
    if (isMulti(t) || t == FieldType::SFNode) return v;
    if (isFloatType(t)) {
        v.floats.assign(static_cast<std::size_t>(components(t)), 0.0f);
    } else if (t == FieldType::SFBool || t == FieldType::SFInt32) {
        v.ints = {0};
    } else if (t == FieldType::SFImage) {
        v.ints = {0, 0, 0};
    } else if (t == FieldType::SFTime) {
        v.times = {0.0};
    } else if (t == FieldType::SFString) {
        v.strings = {""};
    }
    return v;
}

// --- nodes and scenes ----------------------------------------------------------------------

const FieldDecl* Node::decl(std::string_view name) const {
    for (const FieldDecl& d : decls) {
        if (d.name == name) return &d;
    }
    return nullptr;
}

const FieldDecl* Node::eventIn(std::string_view name) const {
    for (const FieldDecl& d : decls) {
        // A declared event-in answers only to its full name: "set_bind" is found, "bind" is not.
        // Plain fields match in neither lookup, as they cannot change after loading.
        if (d.access == Access::EventIn && d.name == name) return &d;
        if (d.access == Access::ExposedField && (d.name == name || "set_" + d.name == name)) return &d;
    }
    return nullptr;
}

const FieldDecl* Node::eventOut(std::string_view name) const {
    for (const FieldDecl& d : decls) {
        if (d.access == Access::EventOut && d.name == name) return &d;
        if (d.access == Access::ExposedField && (d.name == name || d.name + "_changed" == name)) return &d;
    }
    return nullptr;
}

NodePtr makeNode(std::string_view type) {
    const NodeRow* r = nodeRow(type);
    if (!r) return nullptr;
    auto node = std::make_shared<Node>();
    node->type = r->type;
    // The default texts hold no USE, so an empty scene is enough as context.
    static const Scene empty;
    for (const FieldRow& f : r->fields) {
        FieldType t = *typeByName(f.type);
        node->decls.push_back({f.name, t, f.access, f.storage ? f.storage : f.name});
        // The event-in shares the entry of its target: set_coordIndex writes "coordIndex". A
        // second entry under its own name would hold a stale copy.
        if (f.storage) continue;  // sets a field declared on its own
        Value v = Value::zero(t);
        if (*f.initial) {
            std::string error;
            // The result is not needed: parseValue() changes v only on success, so v otherwise
            // stays at zero. Node defaults are NULL or [], so reading them does not come back to
            // makeNode().
            parseValue(f.initial, t, empty, v, error);
        }
        node->values[f.name] = v;
    }
    return node;
}

NodePtr Scene::find(std::string_view def) const {
    auto it = defs.find(def);
    return it == defs.end() ? nullptr : it->second;
}

namespace {
void collectDefs(const NodePtr& n, std::map<std::string, NodePtr, std::less<>>& defs, std::set<const Node*>& seen) {
    // A node may be reached by several paths or contain itself; each is entered once, which also
    // ends the recursion on a cycle.
    if (!n || !seen.insert(n.get()).second) return;
    // When a name occurs twice, the node visited last keeps it.
    if (!n->def.empty()) defs[n->def] = n;
    for (auto& [name, v] : n->values) {
        (void)name;
        for (const NodePtr& child : v.nodes) collectDefs(child, defs, seen);
    }
}

NodePtr firstOf(const NodePtr& n, std::string_view type, std::set<const Node*>& seen) {
    if (!n || !seen.insert(n.get()).second) return nullptr;
    if (n->type == type) return n;
    // Goes by the declarations and not by the map, whose order is alphabetical. In a Shape the
    // appearance is therefore searched before the geometry, whatever order the text had.
    for (const FieldDecl& d : n->decls) {
        // Event-ins that store into another field have no entry of their own and are passed over.
        auto it = n->values.find(d.name);
        if (it == n->values.end()) continue;
        for (const NodePtr& child : it->second.nodes) {
            if (NodePtr found = firstOf(child, type, seen)) return found;
        }
    }
    return nullptr;
}
}  // namespace

void Scene::addRoot(const NodePtr& node) {
    if (!node) return;
    roots.push_back(node);
    std::set<const Node*> seen;
    collectDefs(node, defs, seen);
}

NodePtr Scene::firstOfType(std::string_view type) const {
    // Shared by all the roots: a node seen under an earlier root had no match below it, so it need
    // not be searched again.
    std::set<const Node*> seen;
    for (const NodePtr& r : roots) {
        if (NodePtr n = firstOf(r, type, seen)) return n;
    }
    return nullptr;
}

bool parseScene(std::string_view text, Scene& out, std::string& error) {
    Reader r(text, out);
    // The whole text is read before `out` is touched, so on failure nothing has been added to it.
    // On success the nodes and routes are added to what it already holds.
    std::vector<NodePtr> nodes = r.statements();
    if (r.failed()) {
        error = r.error();
        return false;
    }
    for (const NodePtr& n : nodes) out.addRoot(n);
    out.routes.insert(out.routes.end(), r.routes().begin(), r.routes().end());
    return true;
}

std::vector<NodePtr> parseNodes(std::string_view text, const Scene& context, std::string& error) {
    Reader r(text, context);
    std::vector<NodePtr> nodes = r.statements();
    if (r.failed()) {
        error = r.error();
        // An empty text gives an empty list too. `error` is set only on failure, so a caller that
        // wants to tell them apart must pass it in empty.
        return {};
    }
    return nodes;
}

bool parseValue(std::string_view text, FieldType type, const Scene& context, Value& out, std::string& error) {
    Reader r(text, context);
    Value v = r.value(type);
    // The value must be the whole text: "1 2 3 4" fails as an SFVec3f. Blanks and comments may
    // follow it.
    if (!r.failed() && !r.atEnd()) r.fail("text after the value");
    if (r.failed()) {
        error = r.error();
        return false;
    }
    out = std::move(v);
    return true;
}

std::string writeScene(const Scene& scene) {
    // One Writer serves all the roots, so a node defined under the first root is a USE under the
    // second.
    Writer w;
    w.out = "#VRML V2.0 utf8\n";
    for (const NodePtr& n : scene.roots) {
        w.node(n, 0);
        w.out += "\n";
    }
    // Routes come after the nodes, where the names they use have been defined.
    for (const std::string& route : scene.routes) w.out += "ROUTE " + route + "\n";
    return w.out;
}

std::string writeValue(const Value& value) {
    Writer w;
    w.value(value, 0);
    return w.out;
}

}  // namespace vrmlscene
