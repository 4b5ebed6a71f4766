// Pictures are decoded to RGBA; the 3D view uploads them bottom row first (texture v = 0 is the
// bottom of the picture), the UI top row first.
#include "platform/display/textures.h"

#include <SDL.h>
#include <SDL_image.h>

#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/world.h"

namespace bh {
namespace {

// Uploads RGBA rows laid out as `use` wants them.
GLuint uploadRows(const unsigned char* rows, int w, int h, TextureUse use) {
    const bool scene = use == TextureUse::Scene;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    if (scene) glGenerateMipmap(GL_TEXTURE_2D);
    // Scene textures: bilinear within the nearest mip level. Blending two levels as well doubles a
    // software rasteriser's cost of every textured pixel (most of the ground) for no visible gain.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, scene ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = scene ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// Uploads a decoded picture; 0 and a message in `error` when it cannot be converted.
GLuint upload(SDL_Surface* loaded, TextureUse use, std::string& error) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
    if (!rgba) {
        error = SDL_GetError();
        return 0;
    }
    const int w = rgba->w, h = rgba->h;
    const size_t row = static_cast<size_t>(w) * 4;
    const bool scene = use == TextureUse::Scene;
    std::vector<unsigned char> rows(row * static_cast<size_t>(h));
    SDL_LockSurface(rgba);
    for (int y = 0; y < h; ++y) {
        const auto* src = static_cast<const unsigned char*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        const int to = scene ? h - 1 - y : y;
        std::copy_n(src, row, rows.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(to)));
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return uploadRows(rows.data(), w, h, use);
}

}  // namespace

TextureCache::~TextureCache() = default;  // its owner clears while its context is current

GLuint TextureCache::get(const std::filesystem::path& root, const std::string& path, Log& log) {
    if (auto it = byPath_.find(path); it != byPath_.end()) return it->second;
    GLuint tex = 0;
    std::string error;
    const std::string file = (root / path).string();
    if (SDL_Surface* loaded = IMG_Load(file.c_str())) {
        tex = upload(loaded, use_, error);
        SDL_FreeSurface(loaded);
    } else {
        error = IMG_GetError();
    }
    if (!tex) log.write("Texture " + path + " could not be loaded (" + error + "); drawn without it");
    byPath_[path] = tex;
    return tex;
}

GLuint TextureCache::get(const std::shared_ptr<const Pixels>& pixels) {
    for (auto it = byPixels_.begin(); it != byPixels_.end();) {
        if (it->second.first.expired()) {
            glDeleteTextures(1, &it->second.second);
            it = byPixels_.erase(it);
        } else {
            ++it;
        }
    }
    if (!pixels || pixels->width <= 0 || pixels->height <= 0 ||
        pixels->rgba.size() != static_cast<size_t>(pixels->width) * static_cast<size_t>(pixels->height) * 4)
        return 0;
    if (auto it = byPixels_.find(pixels.get()); it != byPixels_.end()) return it->second.second;
    GLuint tex = 0;
    if (use_ == TextureUse::Scene) {
        // Bottom row first for the 3D view.
        const size_t row = static_cast<size_t>(pixels->width) * 4;
        std::vector<unsigned char> flipped(pixels->rgba.size());
        for (int y = 0; y < pixels->height; ++y) {
            const auto from = static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y));
            const auto to = static_cast<std::ptrdiff_t>(row * static_cast<size_t>(pixels->height - 1 - y));
            std::copy_n(pixels->rgba.begin() + from, row, flipped.begin() + to);
        }
        tex = uploadRows(flipped.data(), pixels->width, pixels->height, use_);
    } else {
        tex = uploadRows(pixels->rgba.data(), pixels->width, pixels->height, use_);
    }
    byPixels_[pixels.get()] = {pixels, tex};
    return tex;
}

void TextureCache::clear() {
    for (auto& [path, tex] : byPath_)
        if (tex) glDeleteTextures(1, &tex);
    byPath_.clear();
    for (auto& [key, entry] : byPixels_)
        if (entry.second) glDeleteTextures(1, &entry.second);
    byPixels_.clear();
}

}  // namespace bh
