// The committed pictures of the game's screens (docs/screens/, made by tools/art/screens.py and
// tools/docs/screens.py): each decodes, and no single colour covers more than 35% of any of them,
// the mark of a screen that still reads as flat rectangles.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace {

const std::filesystem::path kScreens = std::filesystem::path(BACKHOE_CONTENT_DIR) / ".." / "docs" / "screens";

TEST(Screens, NoSingleColourCoversMoreThanAThirdOfAnyScreen) {
    int pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(kScreens)) {
        if (e.path().extension() != ".png") continue;
        SCOPED_TRACE(e.path().filename().string());
        SDL_Surface* loaded = IMG_Load(e.path().c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(s, nullptr);
        std::unordered_map<uint32_t, int> counts;
        for (int y = 0; y < s->h; ++y) {
            const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
            for (int x = 0; x < s->w; ++x)
                ++counts[(uint32_t(row[4 * x]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x + 2]];
        }
        int most = 0;
        for (const auto& [colour, n] : counts) most = std::max(most, n);
        EXPECT_LE(static_cast<double>(most) / (s->w * s->h), 0.35);
        SDL_FreeSurface(s);
        ++pictures;
    }
    EXPECT_GE(pictures, 10);
}

}  // namespace
