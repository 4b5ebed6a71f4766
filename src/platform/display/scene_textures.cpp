// Pictures are decoded to RGBA and uploaded bottom row first, so texture v = 0 is the bottom of
// the picture.
#include "platform/display/scene_textures.h"

#include <SDL.h>
#include <SDL_image.h>

#include <vector>

#include "platform/engine/world.h"

namespace bh {
namespace {

// Uploads a decoded picture; 0 and a message in `error` when it cannot be converted.
GLuint upload(SDL_Surface* loaded, std::string& error) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
    if (!rgba) {
        error = SDL_GetError();
        return 0;
    }
    const int w = rgba->w, h = rgba->h;
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> flipped(row * static_cast<size_t>(h));
    SDL_LockSurface(rgba);
    for (int y = 0; y < h; ++y) {
        const auto* src = static_cast<const unsigned char*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        std::copy_n(src, row, flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(h - 1 - y)));
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);

    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

}  // namespace

SceneTextures::~SceneTextures() = default;  // the renderer clears while its context is current

GLuint SceneTextures::get(const std::filesystem::path& root, const std::string& path, Log& log) {
    if (auto it = byPath_.find(path); it != byPath_.end()) return it->second;
    GLuint tex = 0;
    std::string error;
    const std::string file = (root / path).string();
    if (SDL_Surface* loaded = IMG_Load(file.c_str())) {
        tex = upload(loaded, error);
        SDL_FreeSurface(loaded);
    } else {
        error = IMG_GetError();
    }
    if (!tex) log.write("Texture " + path + " could not be loaded (" + error + "); drawn without it");
    byPath_[path] = tex;
    return tex;
}

void SceneTextures::clear() {
    for (auto& [path, tex] : byPath_)
        if (tex) glDeleteTextures(1, &tex);
    byPath_.clear();
}

}  // namespace bh
