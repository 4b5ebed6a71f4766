// Models: a .glb read into plain mesh data; damaged files are refused with the file's name, never
// read past their ends; the content check reads every model file and every model reference.
#include <cstring>
#include <random>

#include "engine_test_support.h"
#include "platform/engine/render.h"

namespace bhtest {
namespace {

using bh::Model;

// A small model: a quad of two triangles in "paint_body" (a smooth, slightly metallic paint) under
// a node lifted by 1 m, and one see-through triangle in "glass" without normals or factors.
struct Glb {
    // JSON and binary data stay apart so that a test can edit either one before bytes() joins
    // them. bytes() works out the chunk lengths afresh, but the offsets, counts and byteLength
    // inside the JSON stay as written, so a test that grows bin must update those itself.
    bh::Json json;
    std::vector<unsigned char> bin;

    Glb() {
        // Appends raw bytes with no padding, so the order of the calls below fixes the byteOffset
        // values in the JSON.
        auto put = [&](const void* p, size_t n) {
            const auto* b = static_cast<const unsigned char*>(p);
            bin.insert(bin.end(), b, b + n);
        };
        // A flat unit square at y = 0, one corner per row of three floats. Only the node's
        // translation lifts it to y = 1, which lets the tests tell whether placement was applied.
        const float quad[] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
        const float up[] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
        // Both triangles wind so that their face points up, in line with the stored normals: for
        // 0, 2, 1 the edges (1, 0, 1) and (1, 0, 0) cross to (0, 1, 0).
        const uint16_t idx[] = {0, 2, 1, 0, 3, 2};
        const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        put(quad, sizeof quad);  // 0..48
        put(up, sizeof up);      // 48..96
        put(idx, sizeof idx);    // 96..108
        put(tri, sizeof tri);    // 108..144
        // Each accessor fills its view exactly, with nothing to spare: 4 positions of 12 bytes are
        // the 48 of view 0, and 6 indices of 2 bytes are the 12 of view 2. One element more
        // therefore runs past the end, which the damage cases build on.
        json = bh::Json::parse(R"({
          "asset": {"version": "2.0"},
          "scene": 0, "scenes": [{"nodes": [0, 1]}],
          "nodes": [{"mesh": 0, "translation": [0, 1, 0]}, {"mesh": 1}],
          "meshes": [{"name": "body", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]},
                     {"name": "pane", "primitives": [{"attributes": {"POSITION": 3}, "material": 1}]}],
          "materials": [{"name": "paint_body", "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1], "metallicFactor": 0.25, "roughnessFactor": 0.5}},
                        {"name": "glass", "pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.7, 0.8, 0.4]}}],
          "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [0, 0, 0], "max": [1, 0, 1]},
            {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"},
            {"bufferView": 3, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]}],
          "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 48},
                          {"buffer": 0, "byteOffset": 96, "byteLength": 12}, {"buffer": 0, "byteOffset": 108, "byteLength": 36}],
          "buffers": [{"byteLength": 144}]})");
    }

    // Joins the two parts into a binary glTF: a 12-byte header, then the JSON chunk and the binary
    // chunk, each behind its own 8-byte length and type. It works on copies, so a test can change
    // the model and call it again.
    std::vector<unsigned char> bytes() const {
        // The format wants chunks in multiples of four bytes. JSON is filled up with spaces, which
        // a parser skips, and the binary part with zeros.
        std::string text = json.dump();
        while (text.size() % 4) text += ' ';
        std::vector<unsigned char> data = bin;
        while (data.size() % 4) data.push_back(0);
        std::vector<unsigned char> out;
        auto u32 = [&](uint32_t v) {
            unsigned char b[4];
            std::memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        };
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        u32(2);
        // The total counts the header, both chunk headers and the padded contents. It has to be
        // taken after padding, or it would disagree with the bytes that follow.
        u32(static_cast<uint32_t>(12 + 8 + text.size() + 8 + data.size()));
        u32(static_cast<uint32_t>(text.size()));
        // Read as four little-endian bytes this spells "JSON"; the type of the second chunk below
        // spells "BIN" and a zero byte.
        u32(0x4E4F534A);
        out.insert(out.end(), text.begin(), text.end());
        u32(static_cast<uint32_t>(data.size()));
        u32(0x004E4942);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// Returns the message of the ContentError that parsing throws, or an empty string when the model
// is accepted. An exception of another type is not caught here and fails the calling test.
std::string refusal(const std::vector<unsigned char>& bytes) {
    try {
        Model::parse(bytes.data(), bytes.size());
    } catch (const bh::ContentError& e) {
        return e.message();
    }
    return "";
}

TEST(ModelParse, ReadsMeshesMaterialsAndNodePlacement) {
    const Glb glb;
    const auto bytes = glb.bytes();
    const auto model = Model::parse(bytes.data(), bytes.size());
    // Primitives are expected in the order of the scene's node list: the quad of node 0, then the
    // triangle of node 1.
    ASSERT_EQ(model->primitives.size(), 2u);
    const Model::Primitive& body = model->primitives[0];
    EXPECT_EQ(body.material, "paint_body");
    EXPECT_TRUE(body.tinted);
    ASSERT_EQ(body.positions.size(), 4u);
    expectVec3Near(body.positions[2], bh::Vec3(1, 1, 1), 1e-6f);  // the node's lift applied
    // The file stores these as 16-bit numbers; the model holds them as 32-bit ones with the same
    // values and order.
    EXPECT_EQ(body.indices, (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
    // A node that only moves its mesh must leave the normals alone; adding the lift here would
    // give (0, 2, 0).
    expectVec3Near(body.normals[3], bh::Vec3(0, 1, 0), 1e-6f);
    EXPECT_FLOAT_EQ(body.metallic, 0.25f);
    EXPECT_FLOAT_EQ(body.roughness, 0.5f);
    // Without a COLOR_0 attribute the list stays empty instead of being filled with a default
    // colour.
    EXPECT_TRUE(body.colors.empty());
    const Model::Primitive& pane = model->primitives[1];
    EXPECT_FALSE(pane.tinted);
    EXPECT_FLOAT_EQ(pane.baseColor.a, 0.4f);
    EXPECT_FLOAT_EQ(pane.metallic, 1.0f);  // the format's defaults where the file gives none
    EXPECT_FLOAT_EQ(pane.roughness, 1.0f);
    EXPECT_EQ(pane.indices, (std::vector<uint32_t>{0, 1, 2}));  // no index list: one per vertex
    ASSERT_EQ(pane.normals.size(), 3u);
    expectVec3Near(pane.normals[0], bh::Vec3(0, 0, 1), 1e-6f);  // made from the triangle
    // The bounds join both meshes after placement: the quad spans (0, 1, 0) to (1, 1, 1) and the
    // triangle (0, 0, 0) to (1, 1, 0). The lower corner comes from the triangle, the far z from
    // the quad.
    expectVec3Near(model->boundsMin, bh::Vec3(0, 0, 0), 1e-6f);
    expectVec3Near(model->boundsMax, bh::Vec3(1, 1, 1), 1e-6f);
}

// A scene named "far" is the version for a distant view: read apart, and left out of the bounds.
TEST(ModelParse, ReadsTheFarSceneApartFromTheModel) {
    Glb glb;
    // Moves the triangle's node out of the main scene, which is still number 0, into the second
    // one.
    glb.json["scenes"] = bh::Json::parse(R"([{"nodes": [0]}, {"name": "far", "nodes": [1]}])");
    auto bytes = glb.bytes();
    auto model = Model::parse(bytes.data(), bytes.size());
    ASSERT_EQ(model->primitives.size(), 1u);
    EXPECT_EQ(model->primitives[0].material, "paint_body");
    ASSERT_EQ(model->farPrimitives.size(), 1u);
    EXPECT_EQ(model->farPrimitives[0].material, "glass");
    expectVec3Near(model->boundsMin, bh::Vec3(0, 1, 0), 1e-6f);  // the lifted quad's alone
    // Another name is not a far version; and a broken far scene refuses the file, saying so.
    glb.json["scenes"][1]["name"] = "spare";
    bytes = glb.bytes();
    EXPECT_TRUE(Model::parse(bytes.data(), bytes.size())->farPrimitives.empty());
    glb.json["scenes"][1]["name"] = "far";
    // The model has only nodes 0 and 1. The name is set back to "far" first, because the expected
    // message speaks of the far scene.
    glb.json["scenes"][1]["nodes"] = {7};
    EXPECT_NE(refusal(glb.bytes()).find("its far scene: node 7 does not exist"), std::string::npos)
        << refusal(glb.bytes());
}

TEST(ModelParse, ReadsVertexColoursAsFloatsOrNormalisedBytes) {
    Glb glb;
    // The normals' floats (0, 1, 0) double as colours; then four bytes per vertex.
    glb.json["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"] = 1;
    // Accessor 1 fits as a colour source because it has one entry for each of the four vertices
    // and its floats all lie within 0 to 1.
    auto bytes = glb.bytes();
    auto model = Model::parse(bytes.data(), bytes.size());
    ASSERT_EQ(model->primitives[0].colors.size(), 4u);
    EXPECT_FLOAT_EQ(model->primitives[0].colors[2].g, 1.0f);
    EXPECT_FLOAT_EQ(model->primitives[0].colors[2].a, 1.0f);  // three components: opaque

    const unsigned char rgba[16] = {255, 128, 0, 255, 0, 0, 0, 255, 51, 51, 51, 255, 0, 0, 0, 0};
    // The colours go after the existing data, at byte 144, so the earlier views keep their
    // offsets.
    const size_t at = glb.bin.size();
    glb.bin.insert(glb.bin.end(), rgba, rgba + 16);
    glb.json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", 16}});
    // The buffer's stated length must grow with the data, from 144 to 160; otherwise the new view
    // would reach past the end and the model would be refused.
    glb.json["buffers"][0]["byteLength"] = glb.bin.size();
    glb.json["accessors"].push_back(
        {{"bufferView", 4}, {"componentType", 5121}, {"normalized", true}, {"count", 4}, {"type", "VEC4"}});
    // The accessor just added is the fifth, hence number 4; it replaces the float colours set
    // above.
    glb.json["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"] = 4;
    bytes = glb.bytes();
    model = Model::parse(bytes.data(), bytes.size());
    const auto& c = model->primitives[0].colors;
    ASSERT_EQ(c.size(), 4u);
    // Normalised bytes are divided by 255, so 128 becomes about 0.502 and the 51 checked next
    // becomes 0.2.
    EXPECT_NEAR(c[0].g, 128 / 255.0f, 1e-6f);
    EXPECT_NEAR(c[2].r, 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(c[3].a, 0.0f);
}

// One way to spoil a sound model: a title, the edit itself, and a piece of text that the refusal
// must contain.
struct DamageCase {
    const char* what;
    std::function<void(Glb&)> damage;
    const char* mentions;
    // GoogleTest finds this function by argument lookup and prints the title for a failing case,
    // in place of the struct's raw bytes.
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }
};

class ModelDamageTest : public ::testing::TestWithParam<DamageCase> {};

// Each case starts from a fresh Glb, so one edit can't affect another. The message is checked as
// well as the refusal, since a model turned down for some other reason would leave the intended
// check untested.
TEST_P(ModelDamageTest, IsRefusedSayingWhy) {
    Glb glb;
    GetParam().damage(glb);
    const std::string message = refusal(glb.bytes());
    ASSERT_NE(message, "") << "the model was accepted";
    EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
}

// Most edits touch a single value so that one rule is broken at a time. For example, an offset of
// 140 plus 36 bytes ends at 176 in a buffer of 144, and changing the second index from 2 to 9
// names a vertex the quad's four don't include.
INSTANTIATE_TEST_SUITE_P(
    Files, ModelDamageTest,
    ::testing::Values(
        DamageCase{"accessor longer than its view", [](Glb& g) { g.json["accessors"][0]["count"] = 5; }, "past the end"},
        DamageCase{"element count beyond every buffer",
                   [](Glb& g) { g.json["accessors"][2]["count"] = 4611686018427387904ull; }, "past the end"},
        DamageCase{"view beyond its buffer", [](Glb& g) { g.json["bufferViews"][3]["byteOffset"] = 140; }, "past the end"},
        DamageCase{"index naming a missing vertex",
                   [](Glb& g) { g.bin[96 + 2] = 9; }, "names vertex 9 of 4"},
        DamageCase{"missing accessor", [](Glb& g) { g.json["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 17; },
                   "accessor 17 does not exist"},
        DamageCase{"missing buffer view", [](Glb& g) { g.json["accessors"][1]["bufferView"] = 9; }, "buffer view 9"},
        DamageCase{"positions that are not numbers",
                   [](Glb& g) {
                       const float nan = std::numeric_limits<float>::quiet_NaN();
                       // Byte 12 is where the second position begins, so its x is spoiled and the
                       // message counts it as POSITION 1, from zero.
                       std::memcpy(g.bin.data() + 12, &nan, 4);
                   },
                   "POSITION 1 is not a finite number"},
        DamageCase{"positions as integers", [](Glb& g) { g.json["accessors"][0]["componentType"] = 5125; },
                   "POSITION must be 3 floats"},
        DamageCase{"a node among its own children", [](Glb& g) { g.json["nodes"][0]["children"] = {0}; },
                   "placed more than once"},
        DamageCase{"lines instead of triangles", [](Glb& g) { g.json["meshes"][0]["primitives"][0]["mode"] = 1; },
                   "triangle lists"},
        DamageCase{"a buffer in an outside file",
                   [](Glb& g) { g.json["buffers"][0]["uri"] = "../../../../etc/passwd"; }, "not found : ../../../../etc/passwd"},
        DamageCase{"a buffer claiming more bytes than the file holds",
                   [](Glb& g) { g.json["buffers"][0]["byteLength"] = 1000000000000000000ull; }, "not a readable"},
        DamageCase{"nothing to draw", [](Glb& g) { g.json["scenes"][0]["nodes"] = bh::Json::array(); }, "no triangles"},
        // The highlight is drawn from these: a value outside 0..1 is a mistake in the file.
        DamageCase{"roughness above 1",
                   [](Glb& g) { g.json["materials"][0]["pbrMetallicRoughness"]["roughnessFactor"] = 1.5; },
                   "material \"paint_body\": roughnessFactor 1.500000 is not between 0 and 1"},
        DamageCase{"metallic below 0",
                   [](Glb& g) { g.json["materials"][1]["pbrMetallicRoughness"]["metallicFactor"] = -0.2; },
                   "material \"glass\": metallicFactor -0.200000 is not between 0 and 1"},
        DamageCase{"vertex colours beyond 1",
                   [](Glb& g) {
                       // The normals serve as float colours again, which lets the case spoil one
                       // value without adding a buffer view.
                       g.json["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"] = 1;
                       const float two = 2;
                       std::memcpy(g.bin.data() + 48 + 12 + 4, &two, 4);  // the second vertex's green
                   },
                   "COLOR_0 1 is not between 0 and 1"},
        DamageCase{"vertex colours that are not numbers",
                   [](Glb& g) {
                       g.json["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"] = 1;
                       const float nan = std::numeric_limits<float>::quiet_NaN();
                       // Comparisons with NaN are false, so a test for "below 0 or above 1" would
                       // let it through. The range check has to catch it too, and it reports the
                       // first vertex, number 0.
                       std::memcpy(g.bin.data() + 48, &nan, 4);
                   },
                   "COLOR_0 0 is not between 0 and 1"}));

TEST(ModelParse, CutOrScrambledFilesAreRefusedWithoutReadingPastThem) {
    // Built once and only copied from, so every cut and every scrambled round starts from the same
    // sound bytes.
    const auto good = Glb().bytes();
    // Every length short of the whole file.
    for (size_t n = 0; n < good.size(); ++n) {
        // The copy is exactly n bytes long, starting with an empty one, so a read beyond the cut
        // also leaves the vector's contents instead of landing on the rest of the good file.
        const std::vector<unsigned char> cut(good.begin(), good.begin() + n);
        EXPECT_NE(refusal(cut), "") << "cut to " << n << " bytes";
    }
    // Random bytes overwritten: loaded or refused, never a crash (the sanitizers watch the reads).
    std::mt19937 rng(17);
    // The fixed seed gives the same 400 files on every run, so a failure can be repeated.
    for (int round = 0; round < 400; ++round) {
        auto bad = good;
        // Overwrites one to four bytes, depending on the round: round 6 makes 1 + 6 % 4 = 3
        // writes. Positions may repeat, and a write may happen to leave the byte as it was, so
        // acceptance is a valid result.
        for (int k = 0; k < 1 + round % 4; ++k) bad[rng() % bad.size()] = static_cast<unsigned char>(rng());
        try {
            // Only ContentError is an allowed way to refuse; an exception of another type escapes
            // and fails the test.
            Model::parse(bad.data(), bad.size());
        } catch (const bh::ContentError&) {
        }
    }
}

class ModelContentTest : public EngineTest {};

TEST_F(ModelContentTest, TheContentCheckNamesEveryBrokenOrMissingModel) {
    std::filesystem::create_directories(dir / "models");
    const auto good = Glb().bytes();
    std::ofstream(dir / "models/good.glb", std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());
    // The first 40 bytes hold the file header, the JSON chunk's header and just 20 bytes of its
    // text, so the stated lengths promise far more than is there.
    std::ofstream(dir / "models/broken.glb", std::ios::binary).write(reinterpret_cast<const char*>(good.data()), 40);
    Glb shiny;
    // This file is sound in structure and breaks only the 0 to 1 rule, so its error has to come
    // from the material check and name the mesh and primitive.
    shiny.json["materials"][0]["pbrMetallicRoughness"]["metallicFactor"] = 2;
    const auto shinyBytes = shiny.bytes();
    std::ofstream(dir / "models/shiny.glb", std::ios::binary)
        .write(reinterpret_cast<const char*>(shinyBytes.data()), shinyBytes.size());
    // The models are named only in this prefab and the scene is empty, so the missing one is found
    // only if the check looks into prefabs as well as scenes.
    prefab("Crate", R"({"name": "Crate", "children": [
        {"name": "Lid", "components": [{"type": "MeshRenderer", "model": "models/good.glb"}]},
        {"name": "Side", "components": [{"type": "MeshRenderer", "model": "models/missing.glb"}]}]})");
    scene("Main", "[]");
    // The result is a list, and the checks below need all the faults in it at once: one bad file
    // must not end the search.
    const auto errors = start().content().checkAll();
    auto has = [&](const std::string& part) {
        return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("content/models/broken.glb: is not a readable glTF binary")) << ::testing::PrintToString(errors);
    EXPECT_TRUE(has("no model file \"models/missing.glb\"")) << ::testing::PrintToString(errors);
    EXPECT_TRUE(has("content/models/shiny.glb: mesh \"body\" primitive 0: material \"paint_body\": metallicFactor"))
        << ::testing::PrintToString(errors);
    // A missing model is also reported with the path of the object that asks for it, so the
    // reference can be found.
    EXPECT_TRUE(has("/Crate/Side")) << ::testing::PrintToString(errors);
    // Neither the sound file nor the Lid that uses it may appear in any error.
    EXPECT_FALSE(has("good.glb")) << ::testing::PrintToString(errors);
}

TEST_F(ModelContentTest, AMeshRendererCarriesItsModel) {
    std::filesystem::create_directories(dir / "models");
    const auto good = Glb().bytes();
    std::ofstream(dir / "models/good.glb", std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());
    scene("Main", R"([{"name": "Crate", "components": [{"type": "MeshRenderer", "model": "models/good.glb"}]}])");
    auto objects = start().content().buildScene("Main");
    const auto* mr = objects.at(0)->getComponent<bh::MeshRenderer>();
    ASSERT_NE(mr, nullptr);
    ASSERT_NE(mr->model, nullptr);
    // The path is kept as the scene wrote it, relative to the content folder, not as a place on
    // disk.
    EXPECT_EQ(mr->model->path(), "models/good.glb");
    // Two primitives, the quad and the triangle, show that the file was really read and not just
    // named.
    EXPECT_EQ(mr->model->primitives.size(), 2u);
}

}  // namespace
}  // namespace bhtest
