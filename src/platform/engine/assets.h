// Content assets that components refer to by content path: textures, materials, sound clips,
// models and animation clips (platform/engine/animation.h).
#pragma once

#include <cstddef>
#include <cstdint>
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

/// One picture of the interface's icon atlas, by name ("coin", "lock"): the atlas is the picture
/// that textures/icons.json names, and that index gives each icon's rectangle in pixels
/// ({"image": "textures/icons.png", "size": [w, h], "icons": {"coin": [x, y, w, h], ...}}, origin
/// top left).
class Icon : public Asset {
public:
    static constexpr const char* kKind = "icon";
    static constexpr const char* kIndex = "textures/icons.json";
    std::shared_ptr<Texture> atlas;
    Vec2 uv0{0, 0}, uv1{1, 1};  // the rectangle in texture coordinates (0..1, v down)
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

/// A 3D model: a glTF 2.0 binary file (.glb) under content/models/, read into plain mesh data that
/// a renderer uploads as it is. Every node of the file's scene is flattened into the model's own
/// space (metres, +Y up, +Z forward), so a model sits at its object's origin like a unit shape.
class Model : public Asset {
public:
    static constexpr const char* kKind = "model";
    /// One drawable part: triangles sharing one material.
    struct Primitive {
        std::string material;  // the material's name in the file ("" when it has none)
        Color baseColor;       // the material's base colour (alpha below 1: see-through, as glass)
        /// Materials named "paint..." are the vehicle's paint: drawn in the MeshRenderer's colour
        /// times `baseColor`, so a scene recolours a model as it recolours a shape. Every other
        /// material keeps its own colour.
        bool tinted = false;
        /// The material's metallic and roughness factors (0..1; the file format's default is 1 and
        /// 1). Smooth surfaces get a sharp sun highlight, rough ones a faint broad one or none;
        /// smooth metal tints its highlight and reflects the sky.
        float metallic = 1, roughness = 1;
        std::vector<Vec3> positions;
        std::vector<Vec3> normals;    // unit length, one per position
        std::vector<Vec2> uvs;        // one per position, or empty when the file has none
        std::vector<Color> colors;    // vertex colours (0..1, dirt and wear), one per position, or empty
        std::vector<uint32_t> indices;  // triangle list, each below positions.size()
    };
    std::vector<Primitive> primitives;
    /// A version with less detail for when the model is small on screen, where the file has one (a
    /// scene named "far" besides the default one); empty otherwise. The renderer also casts the
    /// model's shadow with it.
    std::vector<Primitive> farPrimitives;
    Vec3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};  // of every position of `primitives`, in the model's space

    /// Reads a .glb held in memory; throws ContentError saying what is wrong. Buffers and images
    /// must be inside the file: nothing else is opened.
    static std::shared_ptr<Model> parse(const unsigned char* bytes, size_t size);
    /// Reads the file at `file`; errors name the content path `path`.
    static std::shared_ptr<Model> load(const std::filesystem::path& file, const std::string& path);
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
    std::shared_ptr<Icon> loadIcon(const std::string& name);
    std::filesystem::path root_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Asset>> cache_;
};

/// Registers the animation player and its wrap mode names (platform/engine/animation.h), and adds
/// the content check that reads every clip file under content/animations/.
void registerAnimationTypes(Registry& r);

/// Adds the content check that reads every model file under content/models/, also those that no
/// scene refers to yet.
void addModelCheck();

/// Adds the content check that decodes every picture under content/textures/ (PNG or JPEG, at
/// most 4096 x 4096 pixels) and reads the icon atlas's index, also what no scene refers to yet.
void addTextureCheck();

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
