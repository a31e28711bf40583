#pragma once
// Which point of a text block its position names; also sets how the lines align (left, centre, right).

namespace sk {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

/// 0, 0.5 or 1: the fraction of the block's width left of the anchor point.
inline float horizontalFraction(TextAnchor a) {
    return static_cast<float>(static_cast<int>(a) % 3) * 0.5f;
}
/// 0, 0.5 or 1: the fraction of the block's height above the anchor point.
inline float verticalFraction(TextAnchor a) {
    return static_cast<float>(static_cast<int>(a) / 3) * 0.5f;
}

} // namespace sk
