// Draws the 3D scene: every active Camera in order of depth, MeshRenderer shapes with their
// materials, the first active DirectionalLight with a shadow map, the SceneLook's sky and fog.
// Needs a current OpenGL 3.3 core context (the window makes one).
//
// The settings store's integer keys, read at every frame: "renderScale" (percent of the window's
// resolution the scene is drawn at, 50 to 100, then filtered up to the full size; 0 or absent:
// chosen from the measured frame time where automatic scaling is allowed, else 100) and "shadows"
// (0 off, anything else or absent on).
#pragma once

#include <cstdint>
#include <memory>

namespace bh {

class Engine;

struct RenderStats {
    int drawCalls = 0;    // in the last drawn frame, shadow pass included
    int64_t triangles = 0;  // in the last drawn frame, shadow pass included
    int cameras = 0;      // cameras drawn in the last frame
    int shapes = 0;       // MeshRenderers drawn in the last frame (per camera)
    int scalePercent = 100;  // the resolution the last frame was drawn at
    bool shadowRedrawn = false;  // the last frame drew the shadow map anew
    /// Time the GPU (or the software rasteriser) spent on the shadow pass and on the camera passes,
    /// from timer queries a few frames old; negative until the first result is in.
    double shadowMs = -1, mainMs = -1;
};

/// The automatic resolution: fed the measured time of a frame's drawing now and then (the 3D view,
/// what is drawn over it and the swap: a lower resolution costs an upscale and, on a software
/// rasteriser, a wait for the 3D view before what comes after it, so only the whole frame tells
/// whether it pays), it lowers the scale when the mean of a few measurements is over the budget
/// (from full resolution to kFirstLowering or below; below that by the square root of the
/// overshoot, as the cost goes with the pixels, in steps of 5) and raises it by 10 when the mean is
/// under half the budget. A lowering that does not make the drawing at least a tenth faster (the
/// cost is elsewhere) is undone, and the scale stays at or above the undone one for kFloorKeep
/// decisions, or until the time measured grows to more than kFloorForgetGrowth times what it was
/// then. Between 50 and 100 percent.
class RenderScaleChooser {
public:
    static constexpr double kBudgetMs = 7.5;  // the drawing's share of an 8 ms frame
    static constexpr int kSamples = 4;        // measurements per decision
    static constexpr double kFloorForgetGrowth = 1.25;
    // From full resolution straight to half: on two cores of a software rasteriser a frame at 70 or
    // 75% measured no faster than one at full resolution, the upscale taking what the pixels saved.
    static constexpr int kFirstLowering = 50;
    static constexpr int kFloorKeep = 6;  // decisions

    int scale() const { return scale_; }
    /// Takes one measurement (milliseconds); returns the scale to draw at from now on.
    int addSample(double sceneMs);

private:
    void decide(double meanMs);

    int scale_ = 100;
    int floor_ = 50;         // no lowering below this
    double floorMean_ = 0;   // the time measured when the floor was set
    int floorAge_ = 0;       // decisions since
    bool lowered_ = false;   // the last decision lowered the scale
    int scaleBefore_ = 100;  // and what it was before, with its time
    double meanBefore_ = 0;
    double sum_ = 0;
    int count_ = 0;
};

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws the scene into the current framebuffer of `width` x `height` pixels. With no active
    /// camera the frame is cleared to the sky colour.
    void draw(Engine& engine, int width, int height);
    const RenderStats& stats() const;
    /// To be called once the frame drawn last is shown (after the swap). On the frames the
    /// automatic resolution times, finishes the drawing and hands the time since the start of the
    /// 3D view to the choice.
    void frameShown();

    /// Whether a "renderScale" of 0 (or none) may lower the resolution when frames are slow. Off
    /// (the default), such frames are drawn at full resolution, so that pictures do not depend on
    /// the machine's speed.
    void setAutomaticScale(bool on);
    /// A resolution that overrides the settings store: 50 to 100 percent, 0 automatic (as if
    /// automatic scaling were allowed), -1 none (the default: the store decides).
    void setScaleOverride(int percent);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bh
