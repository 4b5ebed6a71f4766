// Transforms: the Euler convention and its reporting range, parenting that keeps the world pose,
// turning towards a point and rotating about own and world axes.
#include <cmath>

#include "engine_test_support.h"

namespace bhtest {
namespace {

using bh::Quat;
using bh::Vec3;

void expectNear(const Vec3& actual, const Vec3& expected, float tol = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tol) << "x";
    EXPECT_NEAR(actual.y, expected.y, tol) << "y";
    EXPECT_NEAR(actual.z, expected.z, tol) << "z";
}

// The same rotation: every axis lands in the same place.
void expectSameRotation(const Quat& a, const Quat& b, float tol = 1e-3f) {
    // Compares rotated axes and not quaternion components, because q and -q have opposite
    // components but are the same rotation.
    for (const Vec3& axis : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) expectNear(a * axis, b * axis, tol);
}

// Shortest distance between two angles on the circle, for inputs that may be whole turns apart.
// For 330 and -30 the difference is 360, fmod makes it 0; for 359 and 1 it is 358, and min picks
// 2.
float angleDiff(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// Rotating `local` by `euler` must give `world`.
struct Turn {
    Vec3 euler;
    Vec3 local;
    Vec3 world;
};

TEST(EngineEuler, YawThenPitchThenRollAppliedAsRyRxRz) {
    // The first three cases fix the sign of each angle, the others the order. The roll acts on the
    // vector first and the yaw last: for {90, 90, 0}, pitch leaves (1, 0, 0) where it is and yaw
    // then takes it to (0, 0, -1).
    const Turn cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},    // yaw turns forward to the right
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // pitch down
        {{0, 0, 90}, {0, 1, 0}, {-1, 0, 0}},   // roll left
        {{90, 90, 0}, {1, 0, 0}, {0, 0, -1}},  // would be (0, 1, 0) as Rx * Ry
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},   // would be (0, 0, -1) as Rz * Ry
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},   // would be (0, 1, 0) as Rz * Rx
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.euler.x << " " << c.euler.y << " " << c.euler.z);
        expectNear(bh::quatFromEuler(c.euler) * c.local, c.world);
    }
}

// Wraps the vector in a type of its own so that GoogleTest finds PrintTo and shows the three
// angles of a failing case.
struct Angles {
    Vec3 e;
    friend void PrintTo(const Angles& a, std::ostream* os) { *os << a.e.x << " " << a.e.y << " " << a.e.z; }
};

class EngineEulerRoundTrip : public ::testing::TestWithParam<Angles> {};

// Converts angles to a quaternion and back. The result must always be the same rotation in the
// reporting range, but the very same angles are asked for only where they are unambiguous.
TEST_P(EngineEulerRoundTrip, ReportsTheSameRotationWithEachAngleIn0To360) {
    const Vec3 e = GetParam().e;
    const Quat q = bh::quatFromEuler(e);
    const Vec3 r = bh::eulerFromQuat(q);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(r[i], 0.0f) << i;
        EXPECT_LT(r[i], 360.0f) << i;
        // Needed besides the range check, since -0.0f >= 0.0f is true.
        EXPECT_FALSE(std::signbit(r[i])) << "component " << i << " reported as -0";
    }
    expectSameRotation(bh::quatFromEuler(r), q);
    // Away from the pole and with pitch in [-90, 90] the angles themselves come back.
    const float pitch = bh::wrapDegrees(e.x);
    // After wrapping, this means within 89 degrees of level. Past 90 another triple can describe
    // the same turn: {120, 30, 40} equals {60, 210, 220}. Close to the pole yaw and roll turn
    // about nearly the same axis, so small rounding errors can shift one into the other.
    if (pitch < 89 || pitch > 271) {
        // Compared on the circle, because an input of -30 comes back as 330 and 720 as 0.
        EXPECT_LT(angleDiff(r.x, e.x), 1e-3f);
        EXPECT_LT(angleDiff(r.y, e.y), 1e-3f);
        EXPECT_LT(angleDiff(r.z, e.z), 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineEulerRoundTrip,
                         ::testing::Values(Angles{{0, 0, 0}}, Angles{{30, 45, 60}}, Angles{{-30, 200, -10}},
                                           Angles{{10, -170, 170}}, Angles{{0, 180, 0}}, Angles{{180, 0, 0}},
                                           Angles{{120, 30, 40}}, Angles{{359.9f, 0.05f, 359.99f}},
                                           Angles{{720, -720, 1080}},
                                           // near and at the gimbal pole
                                           Angles{{88.5f, 10, 20}}, Angles{{89.9f, 10, 20}}, Angles{{-89.9f, 100, -50}},
                                           Angles{{89.99f, 30, 15}}, Angles{{89.9999f, 30, 15}}, Angles{{90, 30, 0}},
                                           Angles{{90, 30, 40}}, Angles{{-90, 0, 45}}, Angles{{270, 250, 10}}));

TEST(EngineEuler, WrapDegreesCoversTheWholeCircle) {
    // -1e-6f is the tricky input: adding 360 rounds to exactly 360.0f in float, which lies outside
    // the range and has to become 0.
    const std::pair<float, float> cases[] = {{0, 0},     {-0.0f, 0},  {360, 0}, {-360, 0},       {370, 10},
                                             {-30, 330}, {-1e-6f, 0}, {725, 5}, {359.5f, 359.5f}};
    for (auto [in, out] : cases) {
        const float w = bh::wrapDegrees(in);
        EXPECT_FLOAT_EQ(w, out) << in;
        EXPECT_FALSE(std::signbit(w)) << in;
    }
}

// Starts the engine without booting it, so no scene is loaded and the objects a test creates are
// the only roots. The sibling indices checked below rely on that.
class EngineTransformTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        start();
    }
    // Creates a root object. The values are set as local ones, which for a root are the world
    // values as well, until a test gives it a parent.
    bh::SceneObject& make(const std::string& name, Vec3 pos, Vec3 euler, Vec3 scale = {1, 1, 1}) {
        bh::SceneObject& o = eng().createObject(name);
        o.transform().setLocalPosition(pos);
        o.transform().setLocalEuler(euler);
        o.transform().setLocalScale(scale);
        return o;
    }
};

TEST_F(EngineTransformTest, LocalEulerIsReportedIn0To360) {
    bh::SceneObject& o = make("O", {0, 0, 0}, {-30, -90, 370});
    // -30 + 360 = 330, -90 + 360 = 270 and 370 - 360 = 10. The object is a root, so the world
    // angles agree.
    expectNear(o.transform().localEuler(), {330, 270, 10}, 1e-3f);
    expectNear(o.transform().euler(), {330, 270, 10}, 1e-3f);
}

TEST_F(EngineTransformTest, SetParentKeepsTheWorldPoseOrTheLocalValuesAsAsked) {
    bh::SceneObject& parent = make("Parent", {10, 0, 0}, {0, 90, 0}, {2, 2, 2});
    bh::SceneObject& child = make("Child", {0, 0, 5}, {0, 45, 0});
    bh::Transform& t = child.transform();

    child.setParent(&parent);  // keeps the world pose
    EXPECT_EQ(child.parent(), &parent);
    EXPECT_EQ(parent.child(0), &child);
    expectNear(t.position(), {0, 0, 5});
    expectSameRotation(t.rotation(), bh::quatFromEuler({0, 45, 0}));
    expectNear(t.worldScale(), {1, 1, 1});
    // The offset from the parent is (-10, 0, 5). Undoing the yaw of 90 gives (-5, 0, -10), and
    // dividing by the scale of 2 gives (-2.5, 0, -5).
    expectNear(t.localPosition(), {-2.5f, 0, -5});
    // The world yaw of 45 less the parent's 90 is -45, reported as 315.
    expectNear(t.localEuler(), {0, 315, 0}, 1e-3f);
    expectNear(t.localScale(), {0.5f, 0.5f, 0.5f});
    expectNear(parent.transform().inverseTransformPoint(parent.transform().transformPoint({1, 2, 3})), {1, 2, 3});

    child.setParent(nullptr);  // back to a root, still in place
    EXPECT_EQ(child.parent(), nullptr);
    // An object that becomes a root again goes to the end of the root list, here behind Parent at
    // index 0.
    EXPECT_EQ(child.siblingIndex(), 1);
    expectNear(t.position(), {0, 0, 5});
    expectNear(t.localScale(), {1, 1, 1});

    child.setParent(&parent, false);  // keeps the local values instead
    expectNear(t.localPosition(), {0, 0, 5});
    expectNear(t.position(), {20, 0, 0});  // yaw 90 turns +Z to +X, scale 2 doubles it
    // The local yaw of 45 now adds to the parent's 90.
    expectSameRotation(t.rotation(), bh::quatFromEuler({0, 135, 0}));

    parent.setParent(&child);  // would make a cycle: refused
    EXPECT_EQ(parent.parent(), nullptr);
    // The refusal must leave the existing link alone too, not detach the child on the way.
    EXPECT_EQ(child.parent(), &parent);
}

TEST_F(EngineTransformTest, ChildrenKeepTheirOrder) {
    bh::SceneObject& p = make("P", {0, 0, 0}, {0, 0, 0});
    for (const char* n : {"a", "b", "c"}) eng().createObject(n, &p);
    EXPECT_EQ(p.childCount(), 3u);
    EXPECT_EQ(p.child(1)->name(), "b");
    EXPECT_EQ(p.child(2)->siblingIndex(), 2);
    // An index past the end gives null and doesn't throw.
    EXPECT_EQ(p.child(3), nullptr);
    // The same line twice on purpose: once "a" has left, "b" has moved up to index 0 and is the
    // one detached by the second call.
    p.child(0)->setParent(nullptr);
    p.child(0)->setParent(nullptr);
    EXPECT_EQ(p.childCount(), 1u);
    EXPECT_EQ(p.child(0)->name(), "c");
    // The roots are now P, a, b in this order, as detached children are appended.
    EXPECT_EQ(eng().rootNamed("b")->siblingIndex(), 2);
}

TEST_F(EngineTransformTest, LookAtTurnsForwardTowardsTheTarget) {
    bh::SceneObject& o = make("O", {1, 1, 1}, {0, 0, 0});
    bh::Transform& t = o.transform();
    t.lookAt({11, 1, 1});
    expectNear(t.forward(), {1, 0, 0});
    expectNear(t.up(), {0, 1, 0});
    t.lookAt({1, 1, -9});
    expectNear(t.forward(), {0, 0, -1});
    expectNear(t.right(), {-1, 0, 0});

    // The direction is parallel to the world up vector, so up alone can't settle the roll. Only
    // forward is checked exactly; for the up vector it is enough that it holds numbers.
    t.lookAt({1, 6, 1});  // straight up: forward still exact, and no NaN
    expectNear(t.forward(), {0, 1, 0});
    EXPECT_FALSE(std::isnan(t.up().x) || std::isnan(t.up().y) || std::isnan(t.up().z));
    const Quat before = t.rotation();
    // Target and position coincide, and a direction of length 0 can't be normalized.
    t.lookAt(t.position());  // no direction: unchanged
    expectSameRotation(t.rotation(), before);

    // Under a turned and scaled parent the world forward still points at the target.
    bh::SceneObject& parent = make("Parent", {5, 0, 0}, {30, 60, 10}, {2, 1, 3});
    bh::SceneObject& child = eng().createObject("Child", &parent);
    child.transform().setLocalPosition({1, 0, 0});
    const Vec3 target{-4, 7, 2};
    child.transform().lookAt(target);
    // Turning the child about its own origin doesn't move it, so its position can be read after
    // the call.
    expectNear(child.transform().forward(), glm::normalize(target - child.transform().position()));
}

TEST_F(EngineTransformTest, RotateAboutOwnAndWorldAxes) {
    // Three objects with the same pose, so that the three ways of turning can be compared. The
    // roll of 90 separates the own Y axis from the world's.
    bh::SceneObject& a = make("A", {3, 4, 5}, {0, 0, 90});
    bh::SceneObject& b = make("B", {3, 4, 5}, {0, 0, 90});
    bh::SceneObject& c = make("C", {3, 4, 5}, {0, 0, 90});
    a.transform().rotateLocal({0, 1, 0}, 90);
    b.transform().rotateWorld({0, 1, 0}, 90);
    c.transform().rotate({0, 90, 0});
    // A turn of 90 about world -X takes forward from +Z to +Y, the opposite of a pitch by +90.
    expectNear(a.transform().forward(), {0, 1, 0});  // own Y is world -X after the roll
    expectNear(b.transform().forward(), {1, 0, 0});
    // rotate() takes Euler angles about the object's own axes, so a yaw of 90 matches rotateLocal
    // about Y.
    expectSameRotation(c.transform().rotation(), a.transform().rotation());
    expectNear(b.transform().position(), {3, 4, 5});

    // About a world axis, under a turned parent.
    bh::SceneObject& parent = make("Parent", {0, 0, 0}, {0, 90, 0});
    bh::SceneObject& child = eng().createObject("Child", &parent);
    child.transform().setLocalPosition({0, 0, 2});
    const Vec3 pos = child.transform().position();
    child.transform().rotateWorld({1, 0, 0}, 90);
    // The yaw leaves up at +Y, and 90 degrees about world X then takes +Y to +Z.
    expectNear(child.transform().up(), {0, 0, 1});
    expectNear(child.transform().position(), pos);

    // The child's own up points along world +Z by now, yet it moves along +Y: the offset is not
    // taken in its own axes.
    child.transform().translate({0, 1, 0});
    expectNear(child.transform().position(), pos + Vec3(0, 1, 0));
}

}  // namespace
}  // namespace bhtest
