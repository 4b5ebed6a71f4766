// The physics layer through the engine: scenes of volumes and rigid bodies stepped by real frames.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine_test_support.h"
#include "platform/physics/physics_world.h"

namespace {

using bhtest::callsOf;
using bhtest::journal;
using Calls = std::vector<std::string>;

/// Records trigger and collision calls in the journal: "label.enter:Other", "label.exit:Other",
/// "label.hit:Other".
class PhysProbe : public bh::Component {
public:
    std::string label = "probe";
    bool throwOnEnter = false;
    std::string lastTag;
    bh::Collision lastHit;

    void onTriggerEnter(bh::Volume& o) override {
        note("enter", o);
        if (throwOnEnter) throw std::runtime_error("probe refused");
    }
    void onTriggerExit(bh::Volume& o) override { note("exit", o); }
    void onCollisionEnter(const bh::Collision& c) override {
        note("hit", *c.other);
        lastHit = c;
    }
    static void describe(bh::TypeBuilder<PhysProbe>& t) {
        t.field("label", &PhysProbe::label);
        t.field("throwOnEnter", &PhysProbe::throwOnEnter);
    }

private:
    void note(const char* what, bh::Volume& o) {
        lastTag = o.object().tag();
        journal().push_back(label + "." + what + ":" + o.object().name());
    }
};

std::string vec(float x, float y, float z) {
    return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + "]";
}

/// One scene object: name, position and its components (JSON objects), plus extra keys.
std::string obj(const std::string& name, const std::string& pos, const std::string& comps, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "position": )" + pos + R"(, "components": [)" + comps + "]" +
           (extra.empty() ? "" : ", " + extra) + "}";
}
std::string probe(const std::string& label) { return R"({"type": "TestPhysProbe", "label": ")" + label + R"("})"; }
std::string boxVol(const std::string& size = "[1, 1, 1]", bool trigger = false) {
    return R"({"type": "BoxVolume", "size": )" + size + (trigger ? R"(, "isTrigger": true})" : "}");
}
std::string body(const std::string& fields = "") {
    return R"({"type": "RigidBody")" + (fields.empty() ? "" : ", " + fields) + "}";
}
const std::string kFloor = obj("Floor", vec(0, -0.5f, 0), boxVol("[40, 1, 40]") + "," + probe("floor"));

/// "/Car": an 800 kg box body on four wheels "W0".."W3" (0.4 m, defaults), above the floor.
std::string fourWheelCar() {
    std::string wheels;
    for (int i = 0; i < 4; ++i) {
        const float x = i % 2 ? 0.9f : -0.9f, z = i < 2 ? 1.5f : -1.5f;
        wheels += std::string(i ? "," : "") + obj("W" + std::to_string(i), vec(x, -0.25f, z), R"({"type": "WheelVolume"})");
    }
    return obj("Car", vec(0, 1.5f, 0), boxVol("[2, 0.5, 4]") + "," + body(R"("mass": 800)"), R"("children": [)" + wheels + "]");
}

class PhysicsTest : public bhtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        static bool registered = false;
        if (!registered) bh::Registry::get().component<PhysProbe>("TestPhysProbe");
        registered = true;
    }
    /// Boots a one-scene game of these objects.
    void run(const std::string& objects) {
        scene("Yard", "[" + objects + "]");
        boot();
        journal().clear();
    }
    /// Runs frames until `done` or `maxFrames` (about 1/60 s each).
    void until(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames && !done(); ++i) frames(1);
    }
    bh::Vec3 pos(const std::string& path) { return object(path).transform().position(); }
    bh::RigidBody& rb(const std::string& path) { return comp<bh::RigidBody>(path); }
};

// ---- bodies ----

TEST_F(PhysicsTest, BoxFallsOntoFloorAndRests) {
    run(kFloor + "," + obj("Box", vec(0, 3, 0), boxVol() + "," + body() + "," + probe("box")));
    frames(180);
    EXPECT_NEAR(pos("/Box").y, 0.5f, 0.05f);
    EXPECT_NEAR(pos("/Box").x, 0, 1e-3f);
    EXPECT_LT(glm::length(rb("/Box").velocity()), 0.05f);
    // One landing, seen from both sides, with a contact under the box and a normal pointing up at it.
    EXPECT_EQ(callsOf("box"), (Calls{"hit:Floor"}));
    EXPECT_EQ(callsOf("floor"), (Calls{"hit:Box"}));
    const bh::Collision& c = comp<PhysProbe>("/Box").lastHit;
    EXPECT_EQ(c.otherBody, nullptr);
    EXPECT_NEAR(c.point.y, 0, 0.1f);
    EXPECT_GT(c.normal.y, 0.9f);
    EXPECT_LT(c.relativeVelocity.y, -5);  // it met the floor at about 7 m/s
    EXPECT_EQ(comp<PhysProbe>("/Floor").lastHit.otherBody, &rb("/Box"));
}

TEST_F(PhysicsTest, ShapesRestAtTheirScaledSize) {
    struct Case {
        const char* name;
        const char* volume;  // the volume component (and others), JSON
        const char* scale;
        float restY;  // the object's height above the floor at rest
    };
    const Case cases[] = {
        {"Box", R"({"type": "BoxVolume", "size": [2, 2, 2]})", "[1, 1, 1]", 1},
        {"TallBox", R"({"type": "BoxVolume"})", "[1, 3, 1]", 1.5f},
        {"Offset", R"({"type": "BoxVolume", "center": [0, 1, 0]})", "[1, 1, 1]", -0.5f},
        {"Ball", R"({"type": "SphereVolume", "radius": 0.75})", "[1, 1, 1]", 0.75f},
        {"Pill", R"({"type": "CapsuleVolume", "radius": 0.3, "height": 2})", "[1, 1, 1]", 1},
        {"MeshBall", R"({"type": "MeshRenderer", "shape": "Sphere"}, {"type": "MeshVolume"})", "[2, 2, 2]", 1},
        {"MeshDrum", R"({"type": "MeshRenderer", "shape": "Cylinder"}, {"type": "MeshVolume"})", "[1, 1, 1]", 0.5f},
        {"MeshPlain", R"({"type": "MeshVolume"})", "[1, 0.5, 1]", 0.25f},
    };
    std::string objects = kFloor;
    float x = -15;
    for (const Case& c : cases) {
        objects += "," + obj(c.name, vec(x, 3, 0), std::string(c.volume) + "," + body(R"("constraints": "Rotation")"),
                             std::string(R"("scale": )") + c.scale);
        x += 4;
    }
    run(objects);
    frames(150);
    for (const Case& c : cases) EXPECT_NEAR(pos(std::string("/") + c.name).y, c.restY, 0.03f) << c.name;
}

TEST_F(PhysicsTest, BrokenSizesAndMassStillSimulate) {
    // Zero and negative sizes and a zero mass are raised to small positive values, not crashes. (The
    // content check refuses negative ones; code can still set them.)
    run(kFloor + "," + obj("Box", vec(0, 2, 0), boxVol("[0, 1, 1]") + "," + body(R"("mass": 0)")) + "," +
        obj("Ball", vec(3, 2, 0), R"({"type": "SphereVolume", "radius": 0.5},)" + body(R"("mass": 3)")));
    comp<bh::BoxVolume>("/Box").size = bh::Vec3(0, -1, 1);
    comp<bh::SphereVolume>("/Ball").radius = -0.5f;
    rb("/Ball").mass = -3;
    frames(120);
    EXPECT_NEAR(pos("/Box").y, 0.5f, 0.1f);
    EXPECT_NEAR(pos("/Ball").y, 0.5f, 0.1f);
}

TEST_F(PhysicsTest, KinematicBodyIsNotPushedByMovingOne) {
    run(obj("Wall", vec(0, 0, 0), boxVol() + "," + body(R"("isKinematic": true)") + "," + probe("wall")) + "," +
        obj("Ram", vec(-4, 0, 0), boxVol() + "," + body(R"("mass": 50, "useGravity": false)") + "," + probe("ram")));
    rb("/Ram").setVelocity(bh::Vec3(6, 0, 0));
    frames(90);
    EXPECT_EQ(pos("/Wall"), bh::Vec3(0, 0, 0));
    EXPECT_LT(pos("/Ram").x, -0.9f);  // stopped at the wall, not through it
    EXPECT_EQ(callsOf("wall"), (Calls{"hit:Ram"}));
    EXPECT_EQ(callsOf("ram"), (Calls{"hit:Wall"}));
}

TEST_F(PhysicsTest, FrozenAxesHold) {
    run(obj("Pinned", vec(0, 5, 0), boxVol() + "," + body(R"("constraints": "Position")")) + "," +
        obj("Upright", vec(5, 5, 0), boxVol() + "," + body(R"("constraints": "Rotation", "useGravity": false)")) + "," +
        obj("Rail", vec(10, 5, 0), boxVol() + "," + body(R"("constraints": 5, "useGravity": false)")) + "," +
        obj("Free", vec(15, 5, 0), boxVol() + "," + body(R"("useGravity": false)")));
    for (const char* p : {"/Upright", "/Free"}) rb(p).setAngularVelocity(bh::Vec3(1, 2, 3));
    rb("/Rail").setVelocity(bh::Vec3(1, 1, 1));
    frames(60);
    EXPECT_EQ(pos("/Pinned"), bh::Vec3(0, 5, 0));
    EXPECT_NEAR(std::fabs(object("/Upright").transform().rotation().w), 1, 1e-6f);
    EXPECT_LT(std::fabs(object("/Free").transform().rotation().w), 0.99f);
    const bh::Vec3 rail = pos("/Rail");  // X and Z frozen (1 + 4): only Y moves
    EXPECT_EQ(rail.x, 10);
    EXPECT_EQ(rail.z, 0);
    EXPECT_GT(rail.y, 5.5f);
}

TEST_F(PhysicsTest, BodiesAddedAndRemovedAtRunTime) {
    run(kFloor + "," + obj("Crate", vec(0, 3, 0), boxVol() + "," + body()) + "," + obj("Shelf", vec(5, 3, 0), boxVol()));
    frames(20);
    ASSERT_LT(pos("/Crate").y, 2.9f);
    // Taking the body away leaves its volume standing where it is, as a fixed one.
    eng().destroy(rb("/Crate"));
    frames(1);  // the body goes at the end of this frame
    const float fallen = pos("/Crate").y;
    frames(60);
    EXPECT_EQ(pos("/Crate").y, fallen);
    // A body added to a fixed volume makes it fall.
    object("/Shelf").addComponent<bh::RigidBody>();
    frames(120);
    EXPECT_NEAR(pos("/Shelf").y, 0.5f, 0.05f);
    // The former crate now holds up what falls on it.
    auto& drop = eng().createObject("Drop");
    drop.transform().setPosition(bh::Vec3(0, fallen + 3, 0));
    drop.addComponent<bh::BoxVolume>();
    drop.addComponent<bh::RigidBody>();
    frames(150);
    EXPECT_NEAR(drop.transform().position().y, fallen + 1, 0.05f);
}

TEST_F(PhysicsTest, SettingTheTransformMovesAMovingBody) {
    run(kFloor + "," + obj("Box", vec(0, 0.5f, 0), boxVol() + "," + body()));
    frames(10);
    object("/Box").transform().setPosition(bh::Vec3(8, 0.5f, 2));
    frames(30);
    EXPECT_NEAR(pos("/Box").x, 8, 0.01f);  // it keeps its velocity: it may settle a little
    EXPECT_NEAR(pos("/Box").z, 2, 0.01f);
    EXPECT_NEAR(pos("/Box").y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, ObjectsAtRestSeeChangesMadeHigherUpTheirChain) {
    // What volumes and bodies at rest took from their transforms is kept between steps; a parent
    // moved or scaled by script must still reach them at the next step.
    const auto under = [](const std::string& parent, const std::string& pos, const std::string& child) {
        return obj(parent, pos, "", R"("children": [)" + child + "]");
    };
    run(kFloor + "," + under("Rig", vec(0, 0, 0), obj("Crate", vec(0, 0.5f, 0), boxVol() + "," + body())) + "," +
        under("Arm", vec(10, 0, 0), obj("Zone", vec(0, 1, 0), boxVol("[2, 2, 2]", true) + "," + probe("zone"))) + "," +
        under("Plinth", vec(-6, 0, 0), obj("Pad", vec(0, 0.5f, 0), boxVol("[1, 1, 1]", true) + "," + probe("pad"))) + "," +
        obj("Top", vec(-6, 0.5f, 2), boxVol() + "," + body()));
    frames(120);  // everything at rest
    ASSERT_TRUE(callsOf("zone").empty());
    object("/Arm").transform().setPosition(bh::Vec3(0, 0, 0));  // the trigger's parent moves onto the crate
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Crate"}));
    object("/Rig").transform().setPosition(bh::Vec3(4, 0, 0));  // the body's parent takes it away
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Crate", "exit:Crate"}));
    EXPECT_NEAR(pos("/Rig/Crate").x, 4, 0.01f);
    object("/Plinth").transform().setLocalScale(bh::Vec3(1, 1, 5));  // the pad grows to reach the box
    frames(3);
    EXPECT_EQ(callsOf("pad"), (Calls{"enter:Top"}));
}

namespace {

/// Writes a field as content and the scenario runner's set-field do: through the registry.
void setField(bh::Component& c, const std::string& field, const bh::Json& value) {
    struct NoRefs : bh::ReadContext {
        bh::SceneObject* resolveObject(const std::string&) override { throw bh::ContentError("no objects here"); }
        bh::SceneObject* resolvePrefab(const std::string&) override { throw bh::ContentError("no prefabs here"); }
        std::shared_ptr<bh::Asset> loadAsset(const std::string&, const std::string&) override {
            throw bh::ContentError("no assets here");
        }
    } ctx;
    const bh::TypeInfo* type = bh::Registry::get().typeOf(c);
    const bh::FieldInfo* f = type ? type->field(field) : nullptr;
    ASSERT_NE(f, nullptr) << field;
    f->read(type->instanceOf(&c), value, ctx);
}

/// The world's only rigid body (the fixed volumes are plain collision objects).
btRigidBody& onlyBody(btDiscreteDynamicsWorld& w) {
    for (int i = 0; i < w.getNumCollisionObjects(); ++i)
        if (btRigidBody* b = btRigidBody::upcast(w.getCollisionObjectArray()[i])) return *b;
    throw std::runtime_error("no rigid body in the world");
}

float aabbHeight(const btRigidBody& b) {
    btVector3 lo, hi;
    b.getAabb(lo, hi);
    return hi.y() - lo.y();
}

}  // namespace

TEST_F(PhysicsTest, SleepingBodiesSeeWhatIsAskedOfThemAtTheNextStep) {
    // Bodies and volumes at rest are not read again each step. Each change made to one of them (a
    // field or a request by code, a field set through the registry as content and scenarios do, a
    // transform set by script, directly or through a parent) must reach the world at the next step.
    // Scene: the floor, /Rig/Box (a body, its volume `shape`) and a fixed box /Base/Post at x = 5.
    using bh::Vec3;
    struct Case {
        const char* name;
        std::function<void(bh::SceneObject& box)> change;
        std::function<bool(btRigidBody&)> now;       // the box's body right after one step
        std::function<bool(bh::SceneObject&)> seen;  // after a few more frames (or none)
        std::string shape = boxVol();
    };
    const auto y = [](bh::SceneObject& o) { return o.transform().position().y; };
    const auto rbOf = [](bh::SceneObject& o) { return o.getComponent<bh::RigidBody>(); };
    const auto postHit = [](float x, float top, float z) {  // a fixed solid reaches up to `top` there
        return bh::sphereCast(Vec3(x, top + 0.3f, z), Vec3(x, top - 0.3f, z), 0.05f) < 1;
    };
    const auto awake = [](btRigidBody& b) { return b.isActive(); };
    const Case cases[] = {
        // Requests.
        {"Pushed", [&](bh::SceneObject& o) { rbOf(o)->addForce(Vec3(0, 400, 0)); }, awake,
         [&](bh::SceneObject& o) { return y(o) > 0.55f; }},
        {"Thrown", [&](bh::SceneObject& o) { rbOf(o)->setVelocity(Vec3(0, 3, 0)); },
         [](btRigidBody& b) { return b.getLinearVelocity().y() > 2; },
         [&](bh::SceneObject& o) { return y(o) > 0.6f && rbOf(o)->velocity().y != 0; }},
        {"Kicked", [&](bh::SceneObject& o) { rbOf(o)->addImpulse(Vec3(0, 3, 0)); },
         [](btRigidBody& b) { return b.getLinearVelocity().y() > 2; }, nullptr},
        {"Spun", [&](bh::SceneObject& o) { rbOf(o)->setAngularVelocity(Vec3(0, 2, 0)); },
         [](btRigidBody& b) { return b.getAngularVelocity().y() > 1; }, nullptr},
        {"Twisted", [&](bh::SceneObject& o) { rbOf(o)->addTorque(Vec3(0, 50, 0)); },
         [](btRigidBody& b) { return b.getAngularVelocity().y() > 0.1f; }, nullptr},
        // Body fields by code.
        {"Floated", [&](bh::SceneObject& o) {
             rbOf(o)->useGravity = false;
             rbOf(o)->setVelocity(Vec3(0, 1, 0));
         },
         [](btRigidBody& b) { return b.getGravity().isZero(); }, [&](bh::SceneObject& o) { return y(o) > 0.6f; }},
        {"Weightless", [&](bh::SceneObject& o) { rbOf(o)->useGravity = false; },
         [](btRigidBody& b) { return b.getGravity().isZero(); }, nullptr},
        {"Held", [&](bh::SceneObject& o) {
             rbOf(o)->isKinematic = true;
             o.transform().setPosition(o.transform().position() + Vec3(0, 2, 0));
         },
         [](btRigidBody& b) { return b.isKinematicObject(); }, [&](bh::SceneObject& o) { return y(o) > 2.4f; }},
        {"Pinned", [&](bh::SceneObject& o) { rbOf(o)->isKinematic = true; },
         [](btRigidBody& b) { return b.isKinematicObject(); }, nullptr},
        {"Heavier", [&](bh::SceneObject& o) { rbOf(o)->mass = 5; },
         [](btRigidBody& b) { return std::fabs(b.getInvMass() - 0.2f) < 1e-6f; }, nullptr},
        {"Frozen", [&](bh::SceneObject& o) { rbOf(o)->constraints = bh::Freeze::Position; },
         [](btRigidBody& b) { return b.getLinearFactor().isZero(); }, nullptr},
        {"Ballasted", [&](bh::SceneObject& o) { rbOf(o)->centerOfMass = Vec3(0, -0.3f, 0); },
         [](btRigidBody& b) { return std::fabs(b.getWorldTransform().getOrigin().y() - 0.2f) < 0.02f; }, nullptr},
        // Volume fields by code.
        {"Grown", [](bh::SceneObject& o) { o.getComponent<bh::BoxVolume>()->size = Vec3(1, 3, 1); },
         [](btRigidBody& b) { return aabbHeight(b) > 2.9f; }, [&](bh::SceneObject& o) { return y(o) > 1.3f; }},
        {"Shifted", [](bh::SceneObject& o) { o.getComponent<bh::BoxVolume>()->center = Vec3(0, 1, 0); },
         [](btRigidBody& b) {
             btVector3 lo, hi;
             b.getAabb(lo, hi);
             return lo.y() > 0.9f;
         },
         nullptr},
        {"Ghosted", [](bh::SceneObject& o) { o.getComponent<bh::BoxVolume>()->isTrigger = true; },
         [](btRigidBody& b) { return b.getCollisionShape()->getShapeType() == EMPTY_SHAPE_PROXYTYPE; },
         [&](bh::SceneObject& o) { return y(o) < 0.3f; }},  // nothing solid left: it falls through
        {"Ball", [](bh::SceneObject& o) { o.getComponent<bh::SphereVolume>()->radius = 1; },
         [](btRigidBody& b) { return aabbHeight(b) > 1.9f; }, nullptr, R"({"type": "SphereVolume"})"},
        {"Tall", [](bh::SceneObject& o) { o.getComponent<bh::CapsuleVolume>()->height = 3; },
         [](btRigidBody& b) { return aabbHeight(b) > 2.9f; }, nullptr, R"({"type": "CapsuleVolume", "height": 1})"},
        {"Stout", [](bh::SceneObject& o) { o.getComponent<bh::CapsuleVolume>()->radius = 0.8f; },
         [](btRigidBody& b) {
             btVector3 lo, hi;
             b.getAabb(lo, hi);
             return hi.x() - lo.x() > 1.5f;
         },
         nullptr, R"({"type": "CapsuleVolume", "height": 1})"},
        // Fields through the registry.
        {"SetMass", [](bh::SceneObject& o) { setField(*o.getComponent<bh::RigidBody>(), "mass", 5); },
         [](btRigidBody& b) { return std::fabs(b.getInvMass() - 0.2f) < 1e-6f; }, nullptr},
        {"SetConstraints", [](bh::SceneObject& o) { setField(*o.getComponent<bh::RigidBody>(), "constraints", "Rotation"); },
         [](btRigidBody& b) { return b.getAngularFactor().isZero(); }, nullptr},
        {"SetKinematic", [](bh::SceneObject& o) { setField(*o.getComponent<bh::RigidBody>(), "isKinematic", true); },
         [](btRigidBody& b) { return b.isKinematicObject(); }, nullptr},
        {"SetGravity", [](bh::SceneObject& o) { setField(*o.getComponent<bh::RigidBody>(), "useGravity", false); },
         [](btRigidBody& b) { return b.getGravity().isZero(); }, nullptr},
        {"SetCenterOfMass", [](bh::SceneObject& o) { setField(*o.getComponent<bh::RigidBody>(), "centerOfMass", {0, -0.3, 0}); },
         [](btRigidBody& b) { return std::fabs(b.getWorldTransform().getOrigin().y() - 0.2f) < 0.02f; }, nullptr},
        {"SetSize", [](bh::SceneObject& o) { setField(*o.getComponent<bh::BoxVolume>(), "size", {1, 3, 1}); },
         [](btRigidBody& b) { return aabbHeight(b) > 2.9f; }, nullptr},
        {"SetCenter", [](bh::SceneObject& o) { setField(*o.getComponent<bh::BoxVolume>(), "center", {0, 1, 0}); },
         [](btRigidBody& b) {
             btVector3 lo, hi;
             b.getAabb(lo, hi);
             return lo.y() > 0.9f;
         },
         nullptr},
        {"SetTrigger", [](bh::SceneObject& o) { setField(*o.getComponent<bh::BoxVolume>(), "isTrigger", true); },
         [](btRigidBody& b) { return b.getCollisionShape()->getShapeType() == EMPTY_SHAPE_PROXYTYPE; }, nullptr},
        {"SetRadius", [](bh::SceneObject& o) { setField(*o.getComponent<bh::SphereVolume>(), "radius", 1); },
         [](btRigidBody& b) { return aabbHeight(b) > 1.9f; }, nullptr, R"({"type": "SphereVolume"})"},
        {"SetHeight", [](bh::SceneObject& o) { setField(*o.getComponent<bh::CapsuleVolume>(), "height", 3); },
         [](btRigidBody& b) { return aabbHeight(b) > 2.9f; }, nullptr, R"({"type": "CapsuleVolume", "height": 1})"},
        // Transforms set by script: the body's own, and its parent's.
        {"Teleported", [](bh::SceneObject& o) { o.transform().setPosition(Vec3(3, 0.5f, 0)); },
         [](btRigidBody& b) { return std::fabs(b.getWorldTransform().getOrigin().x() - 3) < 0.01f; }, nullptr},
        {"Carried", [](bh::SceneObject& o) { o.parent()->transform().setPosition(Vec3(0, 0, 4)); },
         [](btRigidBody& b) { return std::fabs(b.getWorldTransform().getOrigin().z() - 4) < 0.01f; }, nullptr},
        {"Stretched", [](bh::SceneObject& o) { o.parent()->transform().setLocalScale(Vec3(1, 2, 1)); },
         [](btRigidBody& b) { return aabbHeight(b) > 1.9f; }, nullptr},
        // The fixed post: moved, moved with its parent, grown through the registry.
        {"PostMoved", [&](bh::SceneObject&) { object("/Base/Post").transform().setPosition(Vec3(5, 0.5f, 3)); },
         [&](btRigidBody&) { return postHit(5, 1, 3) && !postHit(5, 1, 0); }, nullptr},
        {"BaseMoved", [&](bh::SceneObject&) { object("/Base").transform().setPosition(Vec3(0, 0, -3)); },
         [&](btRigidBody&) { return postHit(5, 1, -3) && !postHit(5, 1, 0); }, nullptr},
        {"PostGrown", [&](bh::SceneObject&) { setField(comp<bh::BoxVolume>("/Base/Post"), "size", {1, 4, 1}); },
         [&](btRigidBody&) { return postHit(5, 2.5f, 0); }, nullptr},
        {"PostScaled", [&](bh::SceneObject&) { object("/Base").transform().setLocalScale(Vec3(1, 4, 1)); },
         [&](btRigidBody&) { return postHit(5, 2, 0); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop();  // a fresh yard for each case
        run(kFloor + "," + obj("Rig", vec(0, 0, 0), "", R"("children": [)" + obj("Box", vec(0, 0.5f, 0), c.shape + "," + body()) + "]") +
            "," + obj("Base", vec(0, 0, 0), "", R"("children": [)" + obj("Post", vec(5, 0.5f, 0), boxVol()) + "]"));
        frames(240);  // asleep
        bh::PhysicsWorld& physics = eng().service<bh::PhysicsWorld>();
        btDiscreteDynamicsWorld& world = physics.dynamicsWorld();
        for (int i = 0; i < world.getNumCollisionObjects(); ++i)
            ASSERT_FALSE(world.getCollisionObjectArray()[i]->isActive()) << "not asleep: object " << i;
        bh::SceneObject& box = object("/Rig/Box");
        EXPECT_EQ(box.getComponent<bh::RigidBody>()->velocity(), bh::Vec3(0));
        ASSERT_TRUE(postHit(5, 1, 0));
        c.change(box);
        physics.physicsStep(bh::Engine::kPhysicsStep);
        EXPECT_TRUE(c.now(onlyBody(world))) << "not in the world after one step";
        if (c.seen) {
            frames(20);
            EXPECT_TRUE(c.seen(box));
        }
    }
}

TEST_F(PhysicsTest, SleepingBodyWokenByAHitWritesItsPoseBack) {
    // Nothing is asked of the struck box: only the library wakes it, and its transform must follow.
    run(kFloor + "," + obj("Ram", vec(-3, 0.5f, 0), boxVol() + "," + body()) + "," +
        obj("Struck", vec(0, 0.5f, 0), boxVol() + "," + body()));
    frames(240);  // asleep
    rb("/Ram").setVelocity(bh::Vec3(8, 0, 0));
    frames(60);
    EXPECT_GT(pos("/Struck").x, 0.3f);
}

TEST_F(PhysicsTest, ComponentFreedWithoutItsDisableCallLeavesTheWorld) {
    // A volume or body freed while registered (its object deleted outright, no disable call) is
    // dropped at the next step even when nothing else in the yard changed.
    run(kFloor + "," + obj("Box", vec(0, 0.5f, 0), boxVol() + "," + body()));
    frames(240);  // asleep
    bh::PhysicsWorld& physics = eng().service<bh::PhysicsWorld>();
    const int before = physics.dynamicsWorld().getNumCollisionObjects();
    {
        bh::SceneObject loose("Loose");  // not in any scene: freed at the end of this block
        loose.transform().setPosition(bh::Vec3(3, 0.5f, 0));
        eng().service<bh::PhysicsWorld>().add(*loose.addComponent<bh::BoxVolume>());
        physics.physicsStep(bh::Engine::kPhysicsStep);
        ASSERT_EQ(physics.dynamicsWorld().getNumCollisionObjects(), before + 1);
    }
    physics.physicsStep(bh::Engine::kPhysicsStep);
    EXPECT_EQ(physics.dynamicsWorld().getNumCollisionObjects(), before);
}

// ---- triggers ----

struct EntryCase {
    const char* name;
    const char* bodyFields;
    bool byTransform;  // moved by setting its transform each frame, else by its velocity
};

class PhysicsTriggerTest : public PhysicsTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(PhysicsTriggerTest, BodyPassingThroughRaisesOneEntryAndOneExitOnEachSide) {
    const EntryCase& c = GetParam();
    run(obj("Zone", vec(0, 0, 0), boxVol("[2, 2, 2]", true) + "," + probe("zone")) + "," +
        obj("Cart", vec(-5, 0, 0), boxVol() + "," + body(c.bodyFields) + "," + probe("cart")));
    bh::SceneObject& cart = object("/Cart");
    if (!c.byTransform) rb("/Cart").setVelocity(bh::Vec3(5, 0, 0));
    int entered = -1;
    for (int f = 0; f < 150; ++f) {
        if (c.byTransform) cart.transform().translate(bh::Vec3(5.0f / 60, 0, 0));
        frames(1);
        if (entered < 0 && !callsOf("zone").empty()) entered = f;
    }
    EXPECT_GT(pos("/Cart").x, 5);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart", "exit:Cart"}));
    EXPECT_EQ(callsOf("cart"), (Calls{"enter:Zone", "exit:Zone"}));
    // Edges meet at x = -1.5, reached after 0.7 s (42 frames).
    EXPECT_NEAR(entered, 42, 3);
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicsTriggerTest,
                         ::testing::Values(EntryCase{"Moving", R"("useGravity": false)", false},
                                           EntryCase{"Kinematic", R"("isKinematic": true)", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, TriggerChildOfBodyReportsWithItsOwnObject) {
    // The forks overlap the tractor's own body from the start: same body, nothing reported.
    const std::string forks = R"({"name": "Forks", "tag": "Forks", "position": [0, 0, 1.2], "components": [)" +
                              boxVol("[1, 0.2, 1.6]", true) + "," + probe("forks") + "]}";
    run(obj("Tractor", vec(0, 0, 0), boxVol("[2, 1, 2]") + "," + body(R"("useGravity": false)") + "," + probe("tractor"),
            R"("children": [)" + forks + "]") +
        "," + obj("Pallet", vec(0, 0, 5), boxVol() + "," + probe("pallet")));
    frames(5);
    EXPECT_TRUE(journal().empty());
    rb("/Tractor").setVelocity(bh::Vec3(0, 0, 2));
    until([] { return !callsOf("pallet").empty(); });
    EXPECT_EQ(callsOf("pallet"), (Calls{"enter:Forks"}));
    EXPECT_EQ(comp<PhysProbe>("/Pallet").lastTag, "Forks");
    EXPECT_EQ(callsOf("forks"), (Calls{"enter:Pallet"}));
    EXPECT_TRUE(callsOf("tractor").empty());  // its own volume has not reached the pallet yet
    EXPECT_LT(pos("/Tractor").z, 2.6f);
    EXPECT_NEAR(pos("/Tractor/Forks").z, pos("/Tractor").z + 1.2f, 1e-4f);
}

TEST_F(PhysicsTest, ChildVolumeMovedByTransformMovesTheCompound) {
    run(obj("Loader", vec(0, 0, 0), boxVol() + "," + body(R"("useGravity": false)"),
            R"("children": [)" + obj("Bucket", vec(0, 0, 0), boxVol() + "," + probe("bucket")) + "]") +
        "," + obj("Heap", vec(4, 0, 0), boxVol("[1, 1, 1]", true) + "," + probe("heap")));
    frames(5);
    EXPECT_TRUE(journal().empty());
    object("/Loader/Bucket").transform().setLocalPosition(bh::Vec3(4, 0, 0));  // the arm swings out
    frames(3);
    EXPECT_EQ(callsOf("heap"), (Calls{"enter:Bucket"}));
    EXPECT_EQ(callsOf("bucket"), (Calls{"enter:Heap"}));
    EXPECT_NEAR(pos("/Loader").x, 0, 1e-4f);  // a trigger pushes nothing
    object("/Loader/Bucket").transform().setLocalPosition(bh::Vec3(0, 0, 0));
    frames(3);
    EXPECT_EQ(callsOf("heap"), (Calls{"enter:Bucket", "exit:Bucket"}));
}

TEST_F(PhysicsTest, DisablingAVolumeEndsItsOverlapSilently) {
    run(obj("Zone", vec(0, 0, 0), boxVol("[4, 4, 4]", true) + "," + probe("zone")) + "," +
        obj("Cart", vec(0, 0, 0), boxVol() + "," + body(R"("isKinematic": true)") + "," + probe("cart")));
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart"}));
    comp<bh::BoxVolume>("/Cart").setEnabled(false);
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart"}));
    comp<bh::BoxVolume>("/Cart").setEnabled(true);
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart", "enter:Cart"}));
    object("/Zone").setActive(false);  // deactivating the object does the same
    frames(3);
    object("/Zone").setActive(true);
    frames(3);
    EXPECT_EQ(callsOf("cart"), (Calls{"enter:Zone", "enter:Zone", "enter:Zone"}));
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart", "enter:Cart", "enter:Cart"}));
}

TEST_F(PhysicsTest, FailingHandlerIsLoggedAndOtherSideStillHears) {
    run(obj("Zone", vec(0, 0, 0), boxVol("[4, 4, 4]", true) + R"(, {"type": "TestPhysProbe", "label": "zone", "throwOnEnter": true})") +
        "," + obj("Cart", vec(0, 0, 0), boxVol() + "," + body(R"("isKinematic": true)") + "," + probe("cart")));
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart"}));
    EXPECT_EQ(callsOf("cart"), (Calls{"enter:Zone"}));
    EXPECT_NE(logLineWith("probe refused"), "");
}

TEST_F(PhysicsTest, SceneReloadAndDestroyedObjectsLeaveNoOverlapsBehind) {
    run(obj("Zone", vec(0, 0, 0), boxVol("[4, 4, 4]", true) + "," + probe("zone")) + "," +
        obj("Cart", vec(0, 0, 0), boxVol() + "," + body(R"("isKinematic": true)") + "," + probe("cart")) + "," +
        obj("Crate", vec(1, 0, 0), boxVol("[0.5, 0.5, 0.5]") + "," + body(R"("useGravity": false)")));
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart", "enter:Crate"}));
    eng().destroy(object("/Crate"));  // gone without an exit
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart", "enter:Crate"}));
    journal().clear();
    eng().loadSceneNow("Yard");  // the new copies meet afresh
    frames(3);
    EXPECT_EQ(callsOf("zone"), (Calls{"enter:Cart", "enter:Crate"}));
    EXPECT_EQ(callsOf("cart"), (Calls{"enter:Zone"}));
}

// ---- which pairs report ----

struct PairCase {
    const char* name;
    const char* aBody;  // RigidBody fields of the mover, or nullptr for none
    const char* bBody;  // of the one it meets
    bool bTrigger;
    Calls expected;  // what the met one hears
};

class PhysicsPairTest : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PhysicsPairTest, ReportsOnlyPairsTheRulesAllow) {
    const PairCase& c = GetParam();
    const std::string a = c.aBody ? "," + body(c.aBody) : "";
    const std::string b = c.bBody ? "," + body(c.bBody) : "";
    run(obj("Mover", vec(-3, 0, 0), boxVol() + a + "," + probe("a")) + "," +
        obj("Met", vec(0, 0, 0), boxVol("[1, 1, 1]", c.bTrigger) + b + "," + probe("b")));
    bh::SceneObject& mover = object("/Mover");
    for (int f = 0; f < 60; ++f) {
        // Moving bodies are pushed by velocity; anything else is carried by its transform.
        if (c.aBody && std::string(c.aBody).find("isKinematic") == std::string::npos)
            rb("/Mover").setVelocity(bh::Vec3(3, 0, 0));
        else mover.transform().translate(bh::Vec3(3.0f / 60, 0, 0));
        frames(1);
    }
    EXPECT_EQ(callsOf("b"), c.expected);
}

const char* kMoving = R"("useGravity": false)";
const char* kKinematic = R"("isKinematic": true)";

INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsPairTest,
    ::testing::Values(PairCase{"MovingHitsFixed", kMoving, nullptr, false, {"hit:Mover"}},
                      PairCase{"MovingHitsKinematic", kMoving, kKinematic, false, {"hit:Mover"}},
                      PairCase{"KinematicMeetsFixed", kKinematic, nullptr, false, {}},
                      PairCase{"KinematicMeetsKinematic", kKinematic, kKinematic, false, {}},
                      PairCase{"FixedMovedIntoFixedTrigger", nullptr, nullptr, true, {}},
                      PairCase{"KinematicEntersKinematicTrigger", kKinematic, kKinematic, true, {"enter:Mover"}},
                      PairCase{"FixedMovedIntoBodyTrigger", nullptr, kKinematic, true, {"enter:Mover"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- wheels ----

TEST_F(PhysicsTest, WheelsCarryDriveSteerAndBrakeTheBody) {
    run(kFloor + "," + fourWheelCar());
    const auto wheel = [this](int i) -> bh::WheelVolume& { return comp<bh::WheelVolume>("/Car/W" + std::to_string(i)); };
    frames(150);
    // Resting on its springs, above the floor, its body clear of the ground.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(wheel(i).isGrounded()) << i;
    EXPECT_NEAR(wheel(0).contactPoint().y, 0, 0.02f);
    EXPECT_GT(pos("/Car").y, 0.4f);
    const bh::Vec3 parked = pos("/Car");
    frames(30);
    EXPECT_LT(glm::length(pos("/Car") - parked), 0.01f);

    for (int i = 0; i < 4; ++i) wheel(i).motorTorque = 150;
    frames(120);
    EXPECT_GT(pos("/Car").z, 1.5f);
    EXPECT_NEAR(pos("/Car").x, 0, 0.05f);
    EXPECT_GT(wheel(0).rpm(), 10);  // rolling forward

    for (int i = 0; i < 2; ++i) wheel(i).steerAngle = 25;  // front wheels towards +X
    frames(90);
    EXPECT_GT(pos("/Car").x, 0.3f);

    for (int i = 0; i < 4; ++i) {
        wheel(i).motorTorque = 0;
        wheel(i).brakeTorque = 3000;
    }
    frames(180);
    const bh::Vec3 stopped = pos("/Car");
    frames(30);
    EXPECT_LT(glm::length(pos("/Car") - stopped), 0.01f);
    EXPECT_NEAR(wheel(2).rpm(), 0, 1);
    // Without its body the wheels are idle and the car stands where it is.
    eng().destroy(rb("/Car"));
    frames(10);
    EXPECT_FALSE(wheel(0).isGrounded());
    EXPECT_EQ(wheel(0).rpm(), 0);
    EXPECT_LT(glm::length(pos("/Car") - stopped), 0.01f);
}

TEST_F(PhysicsTest, WheeledBodyReportsItsSpeedAndBrakesByForce) {
    // 800 kg on four wheels of 0.4 m: 100 N·m on each wheel is 1000 N in all, 1.25 m/s² of braking.
    run(kFloor + "," + fourWheelCar());
    frames(150);
    // Resting on its springs it reports no speed (not the springs' push for the next step).
    EXPECT_LT(glm::length(rb("/Car").velocity()), 0.02f);
    rb("/Car").setVelocity(bh::Vec3(0, 0, 5));
    for (int i = 0; i < 4; ++i) comp<bh::WheelVolume>("/Car/W" + std::to_string(i)).brakeTorque = 100;
    frames(60);  // 1.2 s of physics steps
    const float speed = rb("/Car").velocity().z;
    EXPECT_NEAR(speed, 5 - 1.25f * 1.2f, 0.4f);
    // A large torque stops it, within what the tyres' grip allows.
    for (int i = 0; i < 4; ++i) comp<bh::WheelVolume>("/Car/W" + std::to_string(i)).brakeTorque = 1e6f;
    frames(60);
    EXPECT_NEAR(rb("/Car").velocity().z, 0, 0.05f);
}

// ---- character movers ----

TEST_F(PhysicsTest, CharacterMoverFallsWalksAndStopsAtWalls) {
    run(kFloor + "," + obj("Wall", vec(2.5f, 1, 0), boxVol("[1, 2, 4]")) + "," +
        obj("Walker", vec(0, 3, 0), R"({"type": "CharacterMover", "radius": 0.4, "height": 1.8})"));
    auto& walker = comp<bh::CharacterMover>("/Walker");
    frames(2);
    EXPECT_FALSE(walker.isGrounded());
    frames(120);
    EXPECT_TRUE(walker.isGrounded());
    EXPECT_NEAR(pos("/Walker").y, 0.9f, 0.05f);
    for (int f = 0; f < 120; ++f) {
        walker.move(bh::Vec3(0.05f, 0, 0.01f));  // towards the wall, slightly along it
        frames(1);
    }
    EXPECT_NEAR(pos("/Walker").x, 1.6f, 0.05f);  // its side against the wall's face at x = 2
    EXPECT_GT(pos("/Walker").z, 0.5f);           // sliding along it
    object("/Walker").transform().setPosition(bh::Vec3(-5, 0.9f, 0));  // placed by the game
    frames(3);
    EXPECT_NEAR(pos("/Walker").x, -5, 1e-3f);
}

// ---- determinism ----

TEST_F(PhysicsTest, SameSceneGivesBitIdenticalPoses) {
    std::string objects = kFloor;
    for (int i = 0; i < 12; ++i)
        objects += "," + obj("B" + std::to_string(i), vec(0.3f * (i % 3), 1 + 1.1f * i, 0.2f * (i % 2)),
                             boxVol() + "," + body(), R"("rotation": )" + vec(10.0f * i, 7.0f * i, 3.0f * i));
    scene("Pile", "[" + objects + "]");
    std::vector<float> runs[2];
    for (auto& out : runs) {
        bh::Engine::Options o;
        o.contentDir = dir;
        bh::Engine e(o);
        e.boot();
        for (int f = 0; f < 200; ++f) e.frame();
        for (int i = 0; i < 12; ++i) {
            const bh::Transform& t = e.rootNamed("B" + std::to_string(i))->transform();
            const bh::Vec3 p = t.position();
            const bh::Quat q = t.rotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
        }
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0);
    EXPECT_LT(runs[0][1], 1.5f);  // the lowest box is still near the floor: the pile settled
}

}  // namespace
