/*
 * Loads content assets by kind and path and shares them through one cache. load answers from the
 * cache, else checks the path, builds the asset for its kind, stamps its path and stores it. Two
 * kinds lead back into load: a material reads its texture through AssetContext, and loadIcon
 * fetches the atlas picture. An error is thrown before anything is stored, so a failed asset is
 * tried afresh on the next request.
 */
#include "platform/engine/assets.h"

#include <algorithm>
#include <fstream>

#include "platform/engine/animation.h"
#include "platform/engine/json_text.h"

namespace bh {

// A property other than "_MainTex" is ignored without an error, and textureOffset answers (0, 0)
// for it.
void Material::setTextureOffset(const std::string& property, const Vec2& offset) {
    if (property == "_MainTex") mainTextureOffset = offset;
}

Vec2 Material::textureOffset(const std::string& property) const {
    return property == "_MainTex" ? mainTextureOffset : Vec2(0, 0);
}

namespace {
// Material files refer to textures by content path; nothing else is needed to read them.
struct AssetContext : ReadContext {
    // The same Assets that is loading the material, so its texture comes from the shared cache.
    Assets& assets;
    explicit AssetContext(Assets& a) : assets(a) {}
    SceneObject* resolveObject(const std::string& path) override {
        throw ContentError("an asset cannot refer to the scene object \"" + path + "\"");
    }
    SceneObject* resolvePrefab(const std::string& name) override {
        throw ContentError("an asset cannot refer to the prefab \"" + name + "\"");
    }
    std::shared_ptr<Asset> loadAsset(const std::string& kind, const std::string& path) override {
        return assets.load(kind, path);
    }
};
}  // namespace

std::shared_ptr<Asset> Assets::load(const std::string& kind, const std::string& path) {
    // The kind is part of the key: one path asked for as two kinds gives two separate assets.
    auto key = std::make_pair(kind, path);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    // The empty test must come first, as front() needs a character. ".." is refused anywhere in
    // the path, so "a..b.png" fails too.
    if (path.empty() || path.find("..") != std::string::npos || path.front() == '/')
        throw ContentError("\"" + path + "\" is not a content path (relative, inside content/)");
    // An icon's path is a name inside the index, not a file, so it must branch off before the file
    // test below.
    if (kind == Icon::kKind) {
        auto icon = loadIcon(path);
        icon->path_ = path;
        cache_[key] = icon;
        return icon;
    }
    const auto file = root_ / path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw ContentError("no " + kind + " file \"" + path + "\"");
    std::shared_ptr<Asset> asset;
    if (kind == Texture::kKind) {
        // Only the file's existence has been checked; no picture data is read here.
        asset = std::make_shared<Texture>();
    } else if (kind == AudioClip::kKind) {
        asset = std::make_shared<AudioClip>();
    } else if (kind == Material::kKind) {
        auto m = std::make_shared<Material>();
        const JsonDocument doc = readContentJson(file, "content/" + path);  // errors name the file and line
        const Json& j = doc.value;
        if (!j.is_object()) throw ContentError("material \"" + path + "\" is not a JSON object");
        AssetContext ctx(*this);
        for (auto& [k, v] : j.items()) {
            try {
                if (k == "color") Codec<Color>::read(m->color, v, ctx);
                else if (k == "mainTexture") Codec<std::shared_ptr<Texture>>::read(m->mainTexture, v, ctx);
                else if (k == "mainTextureOffset") Codec<Vec2>::read(m->mainTextureOffset, v, ctx);
                else throw ContentError("unknown key of a material");
            } catch (ContentError& e) {
                // Caught by reference, so the bare throw passes on this same exception with the
                // material and key filled in.
                e.where = path + ": " + k;
                throw;
            }
        }
        asset = m;
    } else if (kind == Model::kKind) {
        asset = Model::load(file, path);
    } else if (kind == AnimationClip::kKind) {
        asset = AnimationClip::load(file, path);
    } else {
        throw ContentError("unknown asset kind \"" + kind + "\"");
    }
    asset->path_ = path;
    cache_[key] = asset;
    return asset;
}

std::shared_ptr<Icon> Assets::loadIcon(const std::string& name) {
    const std::string index = Icon::kIndex;
    const auto file = root_ / index;
    std::ifstream in(file);
    if (!in) throw ContentError("no icon \"" + name + "\": there is no icon index " + index);
    // Parses without exceptions and allows comments; broken JSON comes back as a discarded value,
    // tested below.
    const Json j = Json::parse(in, nullptr, false, true);
    const auto fail = [&](const std::string& what) { return ContentError(index + ": " + what); };
    if (j.is_discarded() || !j.is_object()) throw fail("is not a JSON object");
    if (!j.contains("image") || !j["image"].is_string()) throw fail("\"image\" names no picture");
    const Json& size = j.value("size", Json());
    if (!size.is_array() || size.size() != 2 || !size[0].is_number() || !size[1].is_number() || size[0] <= 0 ||
        size[1] <= 0)
        throw fail("\"size\" is not [width, height] in pixels");
    const Json& icons = j.value("icons", Json());
    if (!icons.is_object()) throw fail("\"icons\" is not an object of rectangles");
    // Must precede icons[name], since indexing a const object needs an existing key.
    if (!icons.contains(name)) throw ContentError("no icon \"" + name + "\" in " + index);
    const Json& r = icons[name];
    const float w = size[0].get<float>(), h = size[1].get<float>();
    if (!r.is_array() || r.size() != 4 || !std::all_of(r.begin(), r.end(), [](const Json& v) { return v.is_number(); }))
        throw fail("icon \"" + name + "\" is not [x, y, width, height]");
    const float x = r[0].get<float>(), y = r[1].get<float>(), rw = r[2].get<float>(), rh = r[3].get<float>();
    // A rectangle may touch the picture's far edges: x + rw equal to w passes.
    if (x < 0 || y < 0 || rw <= 0 || rh <= 0 || x + rw > w || y + rh > h)
        throw fail("icon \"" + name + "\" lies outside the " + size.dump() + " picture");
    auto icon = std::make_shared<Icon>();
    icon->atlas = load<Texture>(j["image"].get<std::string>());
    // With size [256, 128], the icon [64, 32, 32, 32] gets uv0 (0.25, 0.25) and uv1 (0.375, 0.5).
    icon->uv0 = {x / w, y / h};
    icon->uv1 = {(x + rw) / w, (y + rh) / h};
    return icon;
}

}  // namespace bh
