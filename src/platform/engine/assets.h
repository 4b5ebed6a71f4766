// Content assets that components refer to by content path: textures, materials, sound clips and
// animation clips (platform/engine/animation.h).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/registry.h"

namespace bh {

/// Something loaded from a content file and shared by everything that refers to it.
class Asset {
public:
    virtual ~Asset() = default;
    const std::string& path() const { return path_; }

private:
    friend class Assets;
    std::string path_;
};

/// Decoded pixels of a picture made at run time: RGBA bytes, top row first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

/// A picture (PNG or JPEG under content/, or one made at run time, such as a download).
class Texture : public Asset {
public:
    static constexpr const char* kKind = "texture";
    /// Set for a picture made at run time (it has no content path); drawn instead of a file.
    std::shared_ptr<const Pixels> pixels;
};

/// A sound clip (WAV under content/).
class AudioClip : public Asset {
public:
    static constexpr const char* kKind = "sound";
    /// Length in seconds when known (0 headless until decoded).
    float length = 0;
};

/// Surface look shared by every object drawn with it: colour, main texture and its offset.
/// A material file is JSON: {"color": [r,g,b,a], "mainTexture": "textures/x.png", "mainTextureOffset": [u,v]}.
class Material : public Asset {
public:
    static constexpr const char* kKind = "material";
    Color color;
    std::shared_ptr<Texture> mainTexture;
    Vec2 mainTextureOffset{0, 0};
    /// Offset of a named texture property; only "_MainTex" exists.
    void setTextureOffset(const std::string& property, const Vec2& offset);
    Vec2 textureOffset(const std::string& property) const;
};

/// Loads assets by content path once and shares them.
class Assets {
public:
    explicit Assets(std::filesystem::path contentDir) : root_(std::move(contentDir)) {}
    /// The asset of `kind` at content path `path`; throws ContentError when it is missing or broken.
    std::shared_ptr<Asset> load(const std::string& kind, const std::string& path);
    template <class A>
    std::shared_ptr<A> load(const std::string& path) {
        return std::static_pointer_cast<A>(load(A::kKind, path));
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Asset>> cache_;
};

/// Registers the animation player and its wrap mode names (platform/engine/animation.h), and adds
/// the content check that reads every clip file under content/animations/.
void registerAnimationTypes(Registry& r);

template <class A>
struct Codec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static constexpr ValueKind kind = ValueKind::Asset;
    static std::string typeName() { return std::string(A::kKind) + " path"; }
    static void read(std::shared_ptr<A>& v, const Json& j, ReadContext& ctx) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!j.is_string()) throw ContentError("expected a content path or null, found " + shownValue(j));
        v = std::static_pointer_cast<A>(ctx.loadAsset(A::kKind, j.get<std::string>()));
    }
    static Json write(const std::shared_ptr<A>& v) { return v ? Json(v->path()) : Json(nullptr); }
};

}  // namespace bh
