#pragma once

namespace orvinta {

// A point in pixels; instantiated for int (surface coordinates) and float (game coordinates).
template <typename T> struct TPoint {
    T x{};
    T y{};

    constexpr TPoint() = default;
    constexpr TPoint(T px, T py) : x(px), y(py) {}

    constexpr T GetX() const { return x; }
    constexpr T GetY() const { return y; }
    constexpr void SetX(T v) { x = v; }
    constexpr void SetY(T v) { y = v; }

    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

} // namespace orvinta
