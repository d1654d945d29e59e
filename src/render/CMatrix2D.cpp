/*
 * Implements the matrix operations. Each one composes in place on the right-hand side and then
 * flushes near-zero elements to exactly 0.
 */
#include "render/CMatrix2D.h"

#include <cmath>

namespace orvinta {

namespace {
float FlushOne(float v) {
    return std::fabs(v) < CMatrix2D::kEpsilon ? 0.0f : v;
}
} // namespace

void CMatrix2D::Flush() {
    a = FlushOne(a);
    b = FlushOne(b);
    tx = FlushOne(tx);
    c = FlushOne(c);
    d = FlushOne(d);
    ty = FlushOne(ty);
}

CMatrix2D& CMatrix2D::Translate(float dx, float dy) {
    // The offset passes through the current linear part: after Scale(2, 2), Translate(5, 0) adds
    // 10 to tx.
    tx += a * dx + b * dy;
    ty += c * dx + d * dy;
    Flush();
    return *this;
}

CMatrix2D& CMatrix2D::Scale(float sx, float sy) {
    a *= sx;
    c *= sx;
    b *= sy;
    d *= sy;
    Flush();
    return *this;
}

CMatrix2D& CMatrix2D::Rotate(float degrees) {
    // At 90 degrees the cosine comes out near -4.4e-8 in single precision, which is below
    // kEpsilon, so Flush makes it exactly 0.
    const float theta = degrees / 180.0f * 3.1415927f;
    const float s = std::sin(theta);
    const float k = std::cos(theta);
    const float na = a * k + b * s;
    const float nb = b * k - a * s;
    const float nc = c * k + d * s;
    const float nd = d * k - c * s;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    Flush();
    return *this;
}

CMatrix2D& CMatrix2D::Multiply(const CMatrix2D& o) {
    const CMatrix2D m = *this;
    a = m.a * o.a + m.b * o.c;
    b = m.a * o.b + m.b * o.d;
    tx = m.a * o.tx + m.b * o.ty + m.tx;
    c = m.c * o.a + m.d * o.c;
    d = m.c * o.b + m.d * o.d;
    ty = m.c * o.tx + m.d * o.ty + m.ty;
    Flush();
    return *this;
}

CMatrix2D CMatrix2D::Inverse() const {
    const float det = a * d - b * c;
    if (det == 0.0f) {
        return *this;
    }
    // This is the 2x3 affine inverse: the linear part is the 2x2 inverse, and the offset is minus
    // that inverse applied to (tx, ty).
    CMatrix2D r(d / det, -b / det, (b * ty - d * tx) / det, -c / det, a / det, (c * tx - a * ty) / det);
    r.Flush();
    return r;
}

} // namespace orvinta
