#pragma once

#include "render/TPoint.h"

namespace orvinta {

// A 2x3 affine matrix mapping (x, y) to (a*x + b*y + tx, c*x + d*y + ty), in single precision.
// Every operation post-multiplies: the operation added last is applied to points first, so
// m.Translate(...).Rotate(...) rotates a point and then translates it. After every operation, elements whose
// magnitude is below the single-precision epsilon are flushed to exactly 0, so that rotations by multiples of
// 90 degrees give exact matrices (turned images land on whole pixels and sample them without blending).
class CMatrix2D {
public:
    static constexpr float kEpsilon = 1.1920929e-7f;

    float a = 1.0f;
    float b = 0.0f;
    float tx = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float ty = 0.0f;

    constexpr CMatrix2D() = default;
    constexpr CMatrix2D(float ma, float mb, float mtx, float mc, float md, float mty)
        : a(ma), b(mb), tx(mtx), c(mc), d(md), ty(mty) {}

    CMatrix2D& Translate(float dx, float dy);
    CMatrix2D& Scale(float sx, float sy);
    // Positive angles turn clockwise on a y-down screen.
    CMatrix2D& Rotate(float degrees);
    // this = this * other (other is applied to points first).
    CMatrix2D& Multiply(const CMatrix2D& other);
    // Returns the inverse; a singular matrix (determinant 0) returns an unchanged copy.
    CMatrix2D Inverse() const;

    TPoint<float> Transform(TPoint<float> p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    bool IsIdentityLinear() const { return a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f; }
    bool IsIdentity() const { return IsIdentityLinear() && tx == 0.0f && ty == 0.0f; }

    friend bool operator==(const CMatrix2D&, const CMatrix2D&) = default;

private:
    void Flush();
};

} // namespace orvinta
