// The stand-in's world: reading the VRML97 subset, the authoring interface's field
// names, writing back.
#include <gtest/gtest.h>

#include "vrml_scene.h"

using namespace vrmlscene;

namespace {

// World text that three of the tests parse. Its DEF names and values are repeated in their
// expectations, so a change here has to be matched there. The raw string keeps the backslashes of
// "b \"quoted\"" for the VRML reader to unescape.
const char kWorld[] = R"(#VRML V2.0 utf8
# every field type the authoring interface names
DEF T Transform {
  translation 1 2 3   rotation 0 1 0 1.5
  children [
    DEF S Shape {
      appearance Appearance {
        material DEF M Material { diffuseColor 1 0 0 transparency 0.25 }
        texture DEF P PixelTexture { image 2 1 3 0xFF0000 0x00FF00 }
        textureTransform DEF TT TextureTransform { translation 0.5 -0.5 }
      }
      geometry DEF F IndexedFaceSet {
        coord DEF C Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }
        color DEF COL Color { color [ 1 0 0 0 1 0 ] }
        texCoord DEF TC TextureCoordinate { point [ 0 0, 1 1 ] }
        coordIndex [ 0 1 2 -1 ]
      }
    }
    USE S
  ]
}
DEF TXT Text { string [ "a", "b \"quoted\"" ] length [ 1.5 2 ] }
DEF SW Switch { whichChoice 1 choice [ Box {} Sphere { radius 2 } ] }
DEF A Anchor { description "Κόσμος" }
DEF TS TimeSensor { loop TRUE cycleInterval 2.5 }
DEF OI OrientationInterpolator { key [ 0 1 ] keyValue [ 0 0 1 0, 0 0 1 3.14 ] }
DEF SC Script {
  eventIn MFInt32 setNumbers
  eventOut MFInt32 numbers
  field SFNode target USE M
  exposedField SFTime when 12.5
}
ROUTE TS.fraction_changed TO OI.set_fraction
)";

TEST(VrmlScene, ReadsEveryFieldTypeAndWritesItBack) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(parseScene(kWorld, scene, error)) << error;
    // T, TXT, SW, A, TS, OI and SC stand at the top level. Nested DEF nodes such as S and M are
    // reached by find but are not roots, and a ROUTE goes into its own list without its keyword.
    EXPECT_EQ(scene.roots.size(), 7u);
    EXPECT_EQ(scene.routes, std::vector<std::string>{"TS.fraction_changed TO OI.set_fraction"});

    struct Case {
        const char* node;
        const char* field;
        FieldType type;
        const char* text;
    };
    // The texts are the writer's normal form, not a copy of the source. The colour list 1 0 0 0 1
    // 0 comes back as two comma-separated triples, and 0x00FF00 loses its leading zeros and
    // becomes 0xFF00. "numbers" is an eventOut that was given no value, yet it has storage that
    // writes as an empty list.
    const Case cases[] = {
        {"T", "translation", FieldType::SFVec3f, "1 2 3"},
        {"T", "rotation", FieldType::SFRotation, "0 1 0 1.5"},
        {"M", "diffuseColor", FieldType::SFColor, "1 0 0"},
        {"M", "transparency", FieldType::SFFloat, "0.25"},
        {"M", "shininess", FieldType::SFFloat, "0.2"},  // default
        {"P", "image", FieldType::SFImage, "2 1 3 0xFF0000 0xFF00"},
        {"TT", "translation", FieldType::SFVec2f, "0.5 -0.5"},
        {"C", "point", FieldType::MFVec3f, "[ 0 0 0, 1 0 0, 1 1 0 ]"},
        {"COL", "color", FieldType::MFColor, "[ 1 0 0, 0 1 0 ]"},
        {"TC", "point", FieldType::MFVec2f, "[ 0 0, 1 1 ]"},
        {"F", "coordIndex", FieldType::MFInt32, "[ 0, 1, 2, -1 ]"},
        {"TXT", "string", FieldType::MFString, "[ \"a\", \"b \\\"quoted\\\"\" ]"},
        {"TXT", "length", FieldType::MFFloat, "[ 1.5, 2 ]"},
        {"SW", "whichChoice", FieldType::SFInt32, "1"},
        {"A", "description", FieldType::SFString, "\"Κόσμος\""},
        {"TS", "loop", FieldType::SFBool, "TRUE"},
        {"TS", "cycleInterval", FieldType::SFTime, "2.5"},
        {"OI", "keyValue", FieldType::MFRotation, "[ 0 0 1 0, 0 0 1 3.14 ]"},
        {"SC", "numbers", FieldType::MFInt32, "[]"},
        {"SC", "when", FieldType::SFTime, "12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + "." + c.field);
        NodePtr n = scene.find(c.node);
        // The ASSERT leaves the whole test here, before the null pointer would be used below.
        ASSERT_NE(n, nullptr);
        const FieldDecl* d = n->decl(c.field);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->type, c.type);
        // Values are keyed by the declaration's storage name, and at() throws if the node holds no
        // value under it, so defaults such as shininess must be stored too.
        EXPECT_EQ(writeValue(n->values.at(d->storage)), c.text);
    }
    // USE shares the node; SFNode and MFNode hold nodes.
    NodePtr t = scene.find("T");
    const Value& children = t->values.at("children");
    ASSERT_EQ(children.size(), 2u);
    // Compares pointers, so an equal copy made by USE would fail.
    EXPECT_EQ(children.nodes[0], children.nodes[1]);
    EXPECT_EQ(scene.find("SC")->values.at("target").nodes.at(0), scene.find("M"));
    EXPECT_EQ(scene.firstOfType("Material"), scene.find("M"));

    // What is written reads back to the same values.
    Scene again;
    // Scene text is compared instead of node pointers, because the second parse builds nodes of
    // its own. Writing the reread scene must give the identical text.
    ASSERT_TRUE(parseScene(writeScene(scene), again, error)) << error << "\n" << writeScene(scene);
    EXPECT_EQ(writeScene(again), writeScene(scene));
    EXPECT_EQ(again.find("T")->values.at("children").nodes[0], again.find("S"));
}

// An exposedField answers to three names, the bare one, set_ and _changed, and all lead to one
// storage. A plain field gets no such names unless its node declares the event itself.
TEST(VrmlScene, EventNamesOfTheAuthoringInterface) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(parseScene(kWorld, scene, error)) << error;
    NodePtr t = scene.find("T"), f = scene.find("F"), ts = scene.find("TS"), sc = scene.find("SC");
    EXPECT_EQ(t->eventIn("set_translation")->storage, "translation");
    EXPECT_EQ(t->eventIn("translation")->storage, "translation");
    EXPECT_EQ(t->eventOut("translation_changed")->storage, "translation");
    // coordIndex can be set only through the prefixed event, so the bare name must not be accepted
    // as one.
    EXPECT_EQ(f->eventIn("set_coordIndex")->storage, "coordIndex");
    EXPECT_EQ(f->eventIn("coordIndex"), nullptr);  // a field only
    EXPECT_EQ(f->eventOut("coordIndex"), nullptr);
    // This eventOut carries _changed in its own name, so the lookup must also match full names and
    // not just strip the suffix.
    EXPECT_EQ(ts->eventOut("fraction_changed")->type, FieldType::SFFloat);
    EXPECT_EQ(ts->eventIn("fraction_changed"), nullptr);
    EXPECT_EQ(sc->eventIn("setNumbers")->type, FieldType::MFInt32);
    EXPECT_EQ(sc->eventOut("numbers")->type, FieldType::MFInt32);
    // Fields declared inside a Script follow the same naming rules as those of built-in nodes.
    EXPECT_EQ(sc->eventOut("when_changed")->type, FieldType::SFTime);
    EXPECT_EQ(sc->eventIn("target"), nullptr);
}

TEST(VrmlScene, RefusesWhatItCannotRead) {
    // In order: too few components, unknown field, unknown node type, USE of an undefined name,
    // missing brace, bad boolean, unclosed string, unknown field type.
    const char* bad[] = {
        "Transform { translation 1 2 }",     "Transform { nonsense 1 }", "Teapot { }",
        "Transform { children [ USE X ] }", "Material { diffuseColor 1 0 0", "TimeSensor { loop maybe }",
        "Text { string \"open }",           "Script { field SFVector v 1 }",
    };
    for (const char* text : bad) {
        Scene scene;
        std::string error;
        EXPECT_FALSE(parseScene(text, scene, error)) << text;
        // rfind from position 0 can match only at the very start, so this is a prefix test that
        // leaves the rest of the message free.
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
    Scene scene;
    std::string error;
    EXPECT_FALSE(parseScene("Group {\n\n  children [ Box { size 1 } ]\n}", scene, error));
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
}

TEST(VrmlScene, NodesFromTextAndValuesFromText) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(parseScene(kWorld, scene, error)) << error;
    // The scene is passed so that USE M can resolve to a node that already exists in the world.
    auto nodes = parseNodes("DEF NEW Shape { appearance Appearance { material USE M } }", scene, error);
    ASSERT_EQ(nodes.size(), 1u) << error;
    EXPECT_EQ(scene.find("NEW"), nullptr);  // not in the world yet
    // Only adding the node as a root makes its name visible to find.
    scene.addRoot(nodes[0]);
    EXPECT_EQ(scene.find("NEW"), nodes[0]);
    EXPECT_TRUE(parseNodes("Shape {", scene, error).empty());

    Value v;
    ASSERT_TRUE(parseValue("[ 0.1 0.2 0.3 ]", FieldType::MFFloat, scene, v, error)) << error;
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(writeValue(v), "[ 0.1, 0.2, 0.3 ]");
    // v still holds three floats from the call above, so a result of one integer also shows that
    // parsing replaces the old value.
    ASSERT_TRUE(parseValue("7", FieldType::MFInt32, scene, v, error));  // one element without brackets
    EXPECT_EQ(writeValue(v), "[ 7 ]");
    // The first three numbers would make a valid vector, so the leftover fourth must cause the
    // failure.
    EXPECT_FALSE(parseValue("1 2 3 4", FieldType::SFVec3f, scene, v, error));
    EXPECT_EQ(writeValue(Value::zero(FieldType::SFRotation)), "0 0 0 0");
    EXPECT_EQ(writeValue(Value::zero(FieldType::SFNode)), "NULL");
}

}  // namespace
