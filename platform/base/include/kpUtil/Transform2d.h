#pragma once

namespace kpUtil {

/// A scale and an offset of 2D coordinates, applied in the order that `offsetFirst` selects:
/// offset first gives ((u + offsetU) · scaleU, (v + offsetV) · scaleV); scale first gives
/// (u · scaleU + offsetU, v · scaleV + offsetV). The default leaves coordinates unchanged.
struct Transform2d {
    float scaleU = 1.0f;
    float scaleV = 1.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    int offsetFirst = 1;

    void apply(float& u, float& v) const
    {
        if (offsetFirst != 0) {
            u = (u + offsetU) * scaleU;
            v = (v + offsetV) * scaleV;
        } else {
            u = u * scaleU + offsetU;
            v = v * scaleV + offsetV;
        }
    }
};

} // namespace kpUtil
