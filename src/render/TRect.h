#pragma once

#include <algorithm>

namespace orvinta {

// A rectangle with inclusive right and bottom edges: right = left + width - 1, bottom = top + height - 1.
// All six values are stored and every setter keeps them consistent. A new rect is all zero (including right and
// bottom), which callers treat as "not set" (a clip of all zero means the whole content).
template <typename T> class TRect {
public:
    constexpr TRect() = default;
    // Builds the rect from its top-left corner and its size.
    constexpr TRect(T left, T top, T width, T height)
        : m_left(left), m_top(top), m_width(width), m_height(height), m_right(left + width - 1),
          m_bottom(top + height - 1) {}

    // Builds the rect from its inclusive edges.
    static constexpr TRect FromEdges(T left, T top, T right, T bottom) {
        return TRect(left, top, right - left + 1, bottom - top + 1);
    }

    constexpr T GetLeft() const { return m_left; }
    constexpr T GetTop() const { return m_top; }
    constexpr T GetWidth() const { return m_width; }
    constexpr T GetHeight() const { return m_height; }
    constexpr T GetRight() const { return m_right; }
    constexpr T GetBottom() const { return m_bottom; }
    constexpr T GetArea() const { return m_width * m_height; }

    // keepWidth = true moves the whole rect; false moves only the left edge.
    constexpr void SetLeft(T v, bool keepWidth) {
        if (keepWidth) {
            m_right = m_width + v - 1;
        } else {
            m_width = m_right - v + 1;
        }
        m_left = v;
    }
    constexpr void SetLeft(T v) { SetLeft(v, false); }

    constexpr void SetTop(T v, bool keepHeight) {
        if (keepHeight) {
            m_bottom = m_height + v - 1;
        } else {
            m_height = m_bottom - v + 1;
        }
        m_top = v;
    }
    constexpr void SetTop(T v) { SetTop(v, false); }

    // keepWidth = true moves the whole rect; false moves only the right edge.
    constexpr void SetRight(T v, bool keepWidth) {
        if (keepWidth) {
            m_left = v - m_width + 1;
        } else {
            m_width = v - m_left + 1;
        }
        m_right = v;
    }
    constexpr void SetRight(T v) { SetRight(v, false); }

    constexpr void SetBottom(T v, bool keepHeight) {
        if (keepHeight) {
            m_top = v - m_height + 1;
        } else {
            m_height = v - m_top + 1;
        }
        m_bottom = v;
    }
    constexpr void SetBottom(T v) { SetBottom(v, false); }

    constexpr void SetWidth(T w) {
        m_width = w;
        m_right = m_left + w - 1;
    }
    constexpr void SetHeight(T h) {
        m_height = h;
        m_bottom = m_top + h - 1;
    }

    // True when the rect covers no pixel.
    constexpr bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    // True when every stored value is zero (the "not set" clip).
    constexpr bool IsZero() const {
        return m_left == 0 && m_top == 0 && m_width == 0 && m_height == 0 && m_right == 0 && m_bottom == 0;
    }
    constexpr bool Contains(T x, T y) const { return x >= m_left && x <= m_right && y >= m_top && y <= m_bottom; }

    // Returns the common part of both rects; its width or height is <= 0 when they do not overlap.
    constexpr TRect Intersected(const TRect& o) const {
        return FromEdges(std::max(m_left, o.m_left), std::max(m_top, o.m_top), std::min(m_right, o.m_right),
                         std::min(m_bottom, o.m_bottom));
    }

    friend constexpr bool operator==(const TRect&, const TRect&) = default;

private:
    T m_left{};
    T m_top{};
    T m_width{};
    T m_height{};
    T m_right{};
    T m_bottom{};
};

} // namespace orvinta
