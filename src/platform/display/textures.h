// Pictures from the content folder as GL textures, loaded once per path.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/display/gl.h"

namespace bh {

class Log;
struct Pixels;

/// How the textures of a cache are laid out and sampled.
enum class TextureUse {
    Scene,      // bottom row first (v = 0 is the bottom of the picture), mipmapped, repeating
    Interface,  // top row first (the UI's texture coordinates), linear, clamped at the edges
};

/// GL textures by content path. A picture that does not load is logged once and gives 0 (drawn
/// untextured) from then on.
class TextureCache {
public:
    explicit TextureCache(TextureUse use) : use_(use) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// The texture of content path `path` under `root`; 0 when it fails.
    GLuint get(const std::filesystem::path& root, const std::string& path, Log& log);
    /// The texture of pixels made at run time (a downloaded picture); deleted once the pixels are
    /// gone (checked at each call).
    GLuint get(const std::shared_ptr<const Pixels>& pixels);
    /// Deletes every texture (needs the context that made them).
    void clear();

private:
    TextureUse use_;
    std::map<std::string, GLuint> byPath_;
    std::map<const Pixels*, std::pair<std::weak_ptr<const Pixels>, GLuint>> byPixels_;
};

}  // namespace bh
