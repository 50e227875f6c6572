// The test view's editor as a picture shows it, for tests that check its
// pixels without the toolkit's headers: sizes, colours (0xRRGGBB) and
// rectangles (left, top, right, bottom) in the frame's coordinates.
#pragma once

#include <cstdint>

namespace testview
{

constexpr int kEditorWidth = 240;
constexpr int kEditorHeight = 160;
constexpr uint32_t kBackgroundRgb = 0x204080;
constexpr uint32_t kBlockRgb = 0xDC281E;
constexpr uint32_t kBarOnRgb = 0xFAD214;
constexpr uint32_t kBarOffRgb = 0x5A5A5A;
struct LayoutRect
{
    int left, top, right, bottom;
};
constexpr LayoutRect kBlockLayout = {20, 20, 120, 80};
constexpr LayoutRect kBarLayout = {40, 100, 200, 140};

} // namespace testview
