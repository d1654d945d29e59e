#pragma once
// The node interface of the display tree: every object the engine shows carries the same visual properties and
// a set of dirty bits that tell the renderer what changed since it last drew the object.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/CMatrix2D.h"
#include "render/LayerMode.h"
#include "render/TPoint.h"
#include "render/TRect.h"

namespace orvinta {

// Dirty bits. The setters mark them when a value actually changes; the render passes record which ones they
// consumed and CommitDirty removes those after the frame.
enum EDirty : int {
    kDirtyPosition = 0x01,   // position or anchor: the world matrix must be rebuilt
    kDirtyAlpha = 0x02,      // opacity
    kDirtyAppearance = 0x04, // clip, colour effects, shader, content or mask surface
    kDirtyTransform = 0x05,  // scale, rotation, mirroring (position | appearance)
    kDirtyLayerMode = 0x08,  // blend mode
    kDirtyColorKey = 0x10,   // colour key (layermode 3 sets 0x18)
    kDirtyVisible = 0x20,    // visibility
    kDirtyInitial = 0x05,    // a new object
};

using TShaderConstants = std::vector<std::pair<std::string, std::vector<float>>>;
using TPolygon = std::vector<TPoint<float>>;

class IDisplayObject {
public:
    virtual ~IDisplayObject() = default;

    // A new object of the same class; with copyProperties the visual properties are copied, otherwise it is
    // a fresh object with initial properties (for a layer set: an empty container).
    virtual std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const = 0;
    // The per-frame walks: the update pass (matrices, pointer events, animations) and the draw pass.
    virtual void Update(const CMatrix2D& parentMatrix, float parentAlpha) = 0;
    virtual void Draw(const CMatrix2D& parentMatrix, float parentAlpha) = 0;

    virtual float GetLeft() const = 0;
    virtual float GetTop() const = 0;
    virtual float GetRight() const = 0;  // left + width - 1
    virtual float GetBottom() const = 0; // top + height - 1
    virtual float GetWidth() const = 0;  // 0 unless the object has content
    virtual float GetHeight() const = 0;
    virtual float GetAlpha() const = 0;
    virtual float GetAnchorX() const = 0;
    virtual float GetAnchorY() const = 0;
    virtual float GetXScale() const = 0;
    virtual float GetYScale() const = 0;
    virtual float GetRotate() const = 0;
    virtual bool GetReverseX() const = 0;
    virtual bool GetReverseY() const = 0;
    virtual TRect<float> GetClip() const = 0;
    virtual int GetLayerMode() const = 0;
    virtual bool GetNegative() const = 0;
    virtual bool GetGrayscale() const = 0;
    virtual uint32_t GetColorMultiply() const = 0;
    virtual std::string GetShader() const = 0;
    virtual TShaderConstants GetShaderConstants() const = 0;
    virtual bool GetVisible() const = 0;
    // The pending dirty bits; 0 when alpha is 0 and only the appearance bit is pending (nothing would show).
    virtual int GetDirty() const = 0;

    virtual void SetLeft(float v) = 0;
    virtual void SetTop(float v) = 0;
    virtual void SetAlpha(float v) = 0;
    virtual void SetAnchorX(float v) = 0;
    virtual void SetAnchorY(float v) = 0;
    virtual void SetXScale(float v) = 0;
    virtual void SetYScale(float v) = 0;
    // Stored as v - trunc(v / 360) * 360: 370 becomes 10, -370 becomes -10.
    virtual void SetRotate(float v) = 0;
    virtual void SetReverseX(bool v) = 0;
    virtual void SetReverseY(bool v) = 0;
    virtual void SetClip(const TRect<float>& v) = 0;
    virtual void SetLayerMode(int v) = 0;
    virtual void SetNegative(bool v) = 0;
    virtual void SetGrayscale(bool v) = 0;
    virtual void SetColorMultiply(uint32_t rgb) = 0;
    virtual void SetShader(const std::string& v) = 0;
    virtual void SetShaderConstants(const TShaderConstants& v) = 0;
    virtual void SetVisible(bool v) = 0;
    virtual void AddDirty(int bits) = 0;

    // Widens rect (inclusive edges; a rect of zero width or height counts as empty) by the object's corners
    // mapped through matrix; unless matrixIsFinal the object's local transform is applied to matrix first.
    // PixelCorners takes the corners of the first and last pixels, (0, 0) to (w - 1, h - 1); CoveredArea the
    // corners of the area the drawing covers, (0, 0) to (w, h), which is what an off-screen surface must hold
    // (under a rotation or mirroring, the last pixel's corner is not the far edge of what is drawn).
    enum class EBoundsEdges { PixelCorners, CoveredArea };
    virtual void UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                             EBoundsEdges edges = EBoundsEdges::PixelCorners) = 0;
    // Appends the object's transformed rectangle (or its children's) as polygons.
    virtual void AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) = 0;
    // Removes the dirty bits the render passes consumed in this frame.
    virtual void CommitDirty() = 0;

    // Idle detection: true when something that can change the displayed image happened to this object (or, for
    // containers, its displayed subtree) since the last MarkDrawn. Unlike the dirty bits this is not consumed by
    // the update pass, so a frame can ask it after the update pass and skip the composite when nothing changed.
    virtual bool IsChangedSinceDraw() const = 0;
    virtual void MarkDrawn() = 0;
};

// Grows rect so that it includes point p; a rect of zero width or height is treated as empty.
void UnionPoint(TRect<float>& rect, TPoint<float> p);

} // namespace orvinta
