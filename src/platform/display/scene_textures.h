// Textures of the 3D view, loaded from the content folder once per path.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/display/gl.h"

namespace bh {

class Log;

/// GL textures by content path. A picture that does not load is logged once and gives 0 (drawn
/// untextured) from then on.
class SceneTextures {
public:
    SceneTextures() = default;
    ~SceneTextures();
    SceneTextures(const SceneTextures&) = delete;
    SceneTextures& operator=(const SceneTextures&) = delete;

    /// The texture of content path `path` under `root`, mipmapped and repeating; 0 when it fails.
    GLuint get(const std::filesystem::path& root, const std::string& path, Log& log);
    /// Deletes every texture (needs the context that made them).
    void clear();

private:
    std::map<std::string, GLuint> byPath_;
};

}  // namespace bh
