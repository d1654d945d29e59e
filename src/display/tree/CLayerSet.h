#pragma once
// The two-page layer container. Scenario changes go to the back page; Commit (flip or the end of a transition)
// makes the back page the fore page. Pages share what did not change: the child maps are copied on the first
// change after a commit and hold shared references, and the page object is cloned only when the back page's
// properties must differ from the fore page's.
#include <array>
#include <map>
#include <string>

#include "display/tree/CDisplayObject.h"
#include "display/tree/ILayer.h"
#include "display/tree/LayerId.h"

namespace orvinta {

class IGraphicsRenderer;
class CLayer;

class CLayerSet : public ILayer {
public:
    // Child map: ordered by CompareLayerIds; the first child is drawn first (bottom-most).
    using TChildMap = std::map<std::string, std::shared_ptr<ILayer>, CLayerIdLess>;

    enum EKind : int { kContainer = 0, kObjectContent = 1, kLayerContent = 2 };

    // Paths nest at most this deep; deeper paths are refused so that walks cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // The bag of properties of a container; its passes walk the owner's current page.
    class CPropertyHolder : public CDisplayObject {
    public:
        explicit CPropertyHolder(CLayerSet* owner) : m_owner(owner) {}
        std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
        void OnUpdate(const CMatrix2D& matrix, float alpha, int dirty) override;
        void OnDraw(const CMatrix2D& matrix, float alpha, int dirty) override;
        void UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                         EBoundsEdges edges = EBoundsEdges::PixelCorners) override;
        void AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) override;

    private:
        CLayerSet* m_owner;
    };

    // An empty container. renderer makes intermediate surfaces and layers (may be empty when not needed).
    CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer, ETextMode encoding);
    ~CLayerSet() override;
    CLayerSet(const CLayerSet&) = delete;
    CLayerSet& operator=(const CLayerSet&) = delete;

    // Turns this set into a wrapper of one content object, shown on both pages (kind 1 or 2).
    void SetObjectContent(std::shared_ptr<IDisplayObject> content);
    void SetLayerContent(std::shared_ptr<ILayer> content);

    // IDisplayObject: reads use the fore page object (the back one while the use-back-page flag is on);
    // writes go to the back page object and, when different, to the fore page object too, so a change shows at
    // once and survives the next commit.
    std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
    void Update(const CMatrix2D& parentMatrix, float parentAlpha) override;
    void Draw(const CMatrix2D& parentMatrix, float parentAlpha) override;
    float GetLeft() const override { return Page()->GetLeft(); }
    float GetTop() const override { return Page()->GetTop(); }
    float GetRight() const override { return Page()->GetRight(); }
    float GetBottom() const override { return Page()->GetBottom(); }
    float GetWidth() const override { return Page()->GetWidth(); }
    float GetHeight() const override { return Page()->GetHeight(); }
    float GetAlpha() const override { return Page()->GetAlpha(); }
    float GetAnchorX() const override { return Page()->GetAnchorX(); }
    float GetAnchorY() const override { return Page()->GetAnchorY(); }
    float GetXScale() const override { return Page()->GetXScale(); }
    float GetYScale() const override { return Page()->GetYScale(); }
    float GetRotate() const override { return Page()->GetRotate(); }
    bool GetReverseX() const override { return Page()->GetReverseX(); }
    bool GetReverseY() const override { return Page()->GetReverseY(); }
    TRect<float> GetClip() const override { return Page()->GetClip(); }
    int GetLayerMode() const override { return Page()->GetLayerMode(); }
    bool GetNegative() const override { return Page()->GetNegative(); }
    bool GetGrayscale() const override { return Page()->GetGrayscale(); }
    uint32_t GetColorMultiply() const override { return Page()->GetColorMultiply(); }
    std::string GetShader() const override { return Page()->GetShader(); }
    TShaderConstants GetShaderConstants() const override { return Page()->GetShaderConstants(); }
    bool GetVisible() const override { return Page()->GetVisible(); }
    int GetDirty() const override { return Page()->GetDirty(); }
    void SetLeft(float v) override;
    void SetTop(float v) override;
    void SetAlpha(float v) override;
    void SetAnchorX(float v) override;
    void SetAnchorY(float v) override;
    void SetXScale(float v) override;
    void SetYScale(float v) override;
    void SetRotate(float v) override;
    void SetReverseX(bool v) override;
    void SetReverseY(bool v) override;
    void SetClip(const TRect<float>& v) override;
    void SetLayerMode(int v) override;
    void SetNegative(bool v) override;
    void SetGrayscale(bool v) override;
    void SetColorMultiply(uint32_t rgb) override;
    void SetShader(const std::string& v) override;
    void SetShaderConstants(const TShaderConstants& v) override;
    void SetVisible(bool v) override;
    void AddDirty(int bits) override;
    void UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                     EBoundsEdges edges = EBoundsEdges::PixelCorners) override;
    void AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) override;
    // Commits the dirty bits of both pages' objects, children and intermediate layers.
    void CommitDirty() override;
    bool IsChangedSinceDraw() const override;
    void MarkDrawn() override;

    // ILayer: a layer-content set forwards to its content (setters to both pages' contents); a container keeps
    // only the intermediate-render mask and answers the rest with empty values.
    std::shared_ptr<const ISurface> GetSurface() const override;
    std::shared_ptr<const ISurface> GetMask() const override;
    uint32_t GetColorKey() const override;
    void GetMaskTransition(int& vague, int& step) const override;
    int GetClickableThreshold() const override;
    bool GetDraggable() const override;
    TRect<float> GetDragArea() const override;
    TLayerEventHandler GetEventHandler(int kind) const override;
    uint8_t GetEventEnabled(int kind) const override;
    void SetSurface(std::shared_ptr<const ISurface> surface) override;
    void SetMask(std::shared_ptr<const ISurface> mask) override;
    void SetColorKey(uint32_t rgb) override;
    void SetMaskTransition(int vague, int step) override;
    void SetClickableThreshold(int threshold) override;
    void SetDraggable(bool draggable) override;
    void SetDragArea(const TRect<float>& area) override;
    void SetEventHandler(int kind, TLayerEventHandler handler) override;
    void SetEventEnabled(int kind, uint8_t enabled) override;
    void BeginDrag() override;

    virtual void UpdateBackPage(const CMatrix2D& matrix, float alpha);
    virtual void DrawBackPage(const CMatrix2D& matrix, float alpha);
    // Non-zero means the set wraps content and cannot hold children.
    virtual int GetKind() const { return m_kind; }
    virtual std::shared_ptr<IDisplayObject> GetForeObject() const;
    // The back page object; on first use after a commit it becomes a clone of the fore object.
    virtual std::shared_ptr<IDisplayObject> GetBackObject();
    // The layer at a dotted path, looked up on the back pages; empty when missing or when the path runs
    // through a content layer.
    virtual std::shared_ptr<ILayer> Find(std::string_view path) const;
    virtual const TChildMap& GetForeChildren() const { return m_pageChildren[m_foreChildPage]; }
    virtual const TChildMap& GetBackChildren() const { return m_pageChildren[m_backChildPage]; }
    // True when something on that page below this set changed and is not yet drawn.
    virtual bool IsTreeDirty(bool backPage) const;
    virtual ETextMode GetTextEncoding() const { return m_textEncoding; }
    // Inserts, replaces or (with an empty layer) removes the layer at a dotted path on the back page, creating
    // missing intermediate containers. Returns false when refused: the path runs through a content layer, this
    // set holds content, the path nests deeper than kMaxDepth, or the layer would contain itself.
    virtual bool SetChild(std::string_view path, std::shared_ptr<ILayer> layer);
    virtual void SetIntermediateRender(bool on);
    virtual void SetIntermediateFormat(int format);
    virtual void SetTextEncoding(ETextMode encoding) { m_textEncoding = encoding; }
    virtual void UnionBoundsBackPage(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                                     EBoundsEdges edges = EBoundsEdges::PixelCorners);
    virtual void AppendOutlineBackPage(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal);
    // Makes the back page the fore page, recursively.
    virtual void Commit();
    // The page walks of the property holder: the update pass visits children top-most first, the draw pass
    // bottom-most first (or draws the intermediate layer).
    virtual void UpdatePage(const CMatrix2D& matrix, float alpha);
    virtual void DrawPage(const CMatrix2D& matrix, float alpha);
    virtual void UnionChildBounds(TRect<float>& rect, const CMatrix2D& matrix,
                                  EBoundsEdges edges = EBoundsEdges::PixelCorners);
    virtual void AppendChildOutlines(std::vector<TPolygon>& list, const CMatrix2D& matrix);

    bool GetIntermediateRender() const { return m_intermediate[0] || m_intermediate[1]; }
    int GetIntermediateFormat() const { return m_intermediateFormat; }
    std::shared_ptr<ILayer> GetIntermediateLayer(bool backPage) const { return m_intermediate[backPage ? 1 : 0]; }
    int GetRerenderFlags() const { return m_rerender; }
    const std::shared_ptr<IGraphicsRenderer>& GetRenderer() const { return m_renderer; }
    // The page object of the fore or back page without separating the pages.
    const std::shared_ptr<IDisplayObject>& PageObject(bool backPage) const {
        return m_pageObjects[backPage ? m_backObjectPage : m_foreObjectPage];
    }

protected:
    // A new empty container of this set's class with the same services; subclasses override it.
    virtual std::shared_ptr<CLayerSet> NewEmpty() const;
    // Whether GetBackObject may separate the pages (COrvintaLayer's no-back-page flag says no).
    virtual bool HasBackPage() const { return true; }
    // Marks the set as changed for idle detection (structure or intermediate rendering changed).
    void MarkChanged() { m_changed = true; }
    bool UsingBackPage() const { return m_useBackPage; }

    // Runs f on the back page object and, when different, on the fore page object.
    template <typename F> void ForBothObjects(F&& f) {
        IDisplayObject* back = m_pageObjects[m_backObjectPage].get();
        IDisplayObject* fore = m_pageObjects[m_foreObjectPage].get();
        f(*back);
        if (fore != back)
            f(*fore);
    }
    template <typename F> void ForBothContents(F&& f) {
        if (m_kind != kLayerContent)
            return;
        ILayer* back = m_pageContent[m_backObjectPage].get();
        ILayer* fore = m_pageContent[m_foreObjectPage].get();
        if (back)
            f(*back);
        if (fore && fore != back)
            f(*fore);
    }

private:
    // Scoped switch of the use-back-page flag.
    class CBackPageScope {
    public:
        CBackPageScope(CLayerSet& set, bool back) : m_set(set), m_old(set.m_useBackPage) { set.m_useBackPage = back; }
        ~CBackPageScope() { m_set.m_useBackPage = m_old; }
        CBackPageScope(const CBackPageScope&) = delete;
        CBackPageScope& operator=(const CBackPageScope&) = delete;

    private:
        CLayerSet& m_set;
        bool m_old;
    };

    const IDisplayObject* Page() const {
        return m_pageObjects[m_useBackPage ? m_backObjectPage : m_foreObjectPage].get();
    }
    const ILayer* Content() const { return m_pageContent[m_useBackPage ? m_backObjectPage : m_foreObjectPage].get(); }
    const TChildMap& PageChildren() const { return m_pageChildren[m_useBackPage ? m_backChildPage : m_foreChildPage]; }
    void SeparateChildMaps();
    bool SetChildAt(std::string_view path, std::shared_ptr<ILayer> layer, int depth);
    bool Reaches(const CLayerSet* target, int depth) const;
    bool NeedsRedraw(int page) const;
    void RedrawIntermediate(int page, const std::shared_ptr<ILayer>& target);
    std::shared_ptr<ILayer> MakeIntermediateLayer() const;

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    int m_kind = kContainer;
    std::array<std::shared_ptr<IDisplayObject>, 2> m_pageObjects;
    std::array<std::shared_ptr<ILayer>, 2> m_pageContent;
    std::array<TChildMap, 2> m_pageChildren;
    int m_foreObjectPage = 0;
    int m_backObjectPage = 0;
    int m_foreChildPage = 0;
    int m_backChildPage = 0;
    // [0] fore, [1] back.
    std::array<std::shared_ptr<ILayer>, 2> m_intermediate;
    // The surfaces this set made for its intermediate layers, writable (the layers hold them read-only).
    std::array<std::shared_ptr<ISurface>, 2> m_intermediateSurfaces;
    int m_intermediateFormat = kFormatBgra;
    std::shared_ptr<const ISurface> m_intermediateMask;
    ETextMode m_textEncoding;
    // Bit 0: the fore intermediate surface must be redrawn; bit 1: the back one.
    int m_rerender = 0;
    bool m_useBackPage = false;
    bool m_changed = true;
};

} // namespace orvinta
