#pragma once

namespace kpUtil {

/// A colour of four float components in [0, 1]: red, green, blue and opacity.
struct Color {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace kpUtil
