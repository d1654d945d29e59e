/*
 * Implements a layer node that either wraps a single content object or layer, or acts as a
 * container of named child layers addressed by dotted paths. Each has two pages, fore and back.
 * Writes go to the back page, which is split off copy-on-write from the fore page, and Commit
 * makes the back page current. Update, Draw and bounds queries go through the current page object;
 * for a container this is a property holder that calls back into the set to walk its children. An
 * optional intermediate layer renders the children off-screen and draws the result as one layer.
 */
#include "display/tree/CLayerSet.h"

#include <cmath>
#include <vector>

#include "display/tree/CLayer.h"
#include "render/IGraphicsRenderer.h"

namespace orvinta {

namespace {

CLayerSet* AsSet(const std::shared_ptr<ILayer>& layer) {
    // Returns null for children that are not sets, and for an empty pointer.
    return dynamic_cast<CLayerSet*>(layer.get());
}

// Restores the renderer's target and fresh flag when drawing into an off-screen surface ends.
class CRenderTargetScope {
public:
    // The destructor puts back the saved target and fresh flag even when drawing leaves the scope
    // early.
    CRenderTargetScope(IGraphicsRenderer& renderer, std::shared_ptr<ISurface> target)
        : m_renderer(renderer), m_old(renderer.GetRenderTarget()), m_oldFresh(renderer.GetFreshTarget()) {
        m_renderer.SetRenderTarget(std::move(target));
    }
    ~CRenderTargetScope() {
        m_renderer.SetRenderTarget(m_old);
        m_renderer.SetFreshTarget(m_oldFresh);
    }
    CRenderTargetScope(const CRenderTargetScope&) = delete;
    CRenderTargetScope& operator=(const CRenderTargetScope&) = delete;

private:
    IGraphicsRenderer& m_renderer;
    std::shared_ptr<ISurface> m_old;
    int m_oldFresh;
};

} // namespace

// ---- property holder ----

std::shared_ptr<IDisplayObject> CLayerSet::CPropertyHolder::Clone(bool copyProperties) const {
    // Without properties, the holder is bound to the same owner.
    if (!copyProperties)
        return std::make_shared<CPropertyHolder>(m_owner);
    auto copy = std::make_shared<CPropertyHolder>(*this);
    copy->AddDirty(kDirtyInitial);
    return copy;
}

void CLayerSet::CPropertyHolder::OnUpdate(const CMatrix2D& matrix, float alpha, int /*dirty*/) {
    // The holder carries the container's own properties and passes its matrix and alpha to the
    // owner, which applies them to the children.
    m_owner->UpdatePage(matrix, alpha);
}

void CLayerSet::CPropertyHolder::OnDraw(const CMatrix2D& matrix, float alpha, int /*dirty*/) {
    m_owner->DrawPage(matrix, alpha);
}

void CLayerSet::CPropertyHolder::UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                                             EBoundsEdges edges) {
    CMatrix2D m = matrix;
    // When the matrix is not final, the holder's own transform is added before the children's
    // bounds are gathered under it.
    if (!matrixIsFinal)
        ApplyLocalTransform(m);
    m_owner->UnionChildBounds(rect, m, edges);
}

void CLayerSet::CPropertyHolder::AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix,
                                               bool matrixIsFinal) {
    CMatrix2D m = matrix;
    if (!matrixIsFinal)
        ApplyLocalTransform(m);
    m_owner->AppendChildOutlines(list, m);
}

// ---- construction ----

CLayerSet::CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer, ETextMode encoding)
    : m_renderer(std::move(renderer)), m_textEncoding(encoding) {
    // A new set is an empty container whose page 0 holds the property holder.
    m_pageObjects[0] = std::make_shared<CPropertyHolder>(this);
}

CLayerSet::~CLayerSet() = default;

void CLayerSet::SetObjectContent(std::shared_ptr<IDisplayObject> content) {
    if (!content)
        return;
    m_kind = kObjectContent;
    // Switching to content drops every child and resets all four page indices to 0.
    m_pageObjects = {content, nullptr};
    m_pageContent = {};
    m_pageChildren = {};
    m_foreObjectPage = m_backObjectPage = m_foreChildPage = m_backChildPage = 0;
    MarkChanged();
}

void CLayerSet::SetLayerContent(std::shared_ptr<ILayer> content) {
    if (!content)
        return;
    m_kind = kLayerContent;
    m_pageObjects = {content, nullptr};
    m_pageContent = {content, nullptr};
    m_pageChildren = {};
    m_foreObjectPage = m_backObjectPage = m_foreChildPage = m_backChildPage = 0;
    MarkChanged();
}

std::shared_ptr<CLayerSet> CLayerSet::NewEmpty() const {
    // The new set shares the renderer and text encoding, so path splitting behaves the same in it.
    return std::make_shared<CLayerSet>(m_renderer, m_textEncoding);
}

std::shared_ptr<IDisplayObject> CLayerSet::Clone(bool copyProperties) const {
    std::shared_ptr<CLayerSet> copy = NewEmpty();
    if (!copyProperties)
        return copy;
    const std::shared_ptr<IDisplayObject>& fore = m_pageObjects[m_foreObjectPage];
    if (m_kind == kContainer) {
        auto holder = std::make_shared<CPropertyHolder>(copy.get());
        // Copy the properties through the holder's own clone, then rebind it to the new owner.
        auto cloned = std::dynamic_pointer_cast<CPropertyHolder>(fore->Clone(true));
        if (cloned)
            *static_cast<CDisplayObject*>(holder.get()) = static_cast<const CDisplayObject&>(*cloned);
        copy->m_pageObjects[0] = holder;
        // The child map is copied, so both sets share the same child objects rather than clones of
        // them.
        copy->m_pageChildren[0] = m_pageChildren[m_foreChildPage];
    } else if (m_kind == kLayerContent) {
        copy->SetLayerContent(std::dynamic_pointer_cast<ILayer>(fore->Clone(true)));
    } else {
        copy->SetObjectContent(fore->Clone(true));
    }
    copy->m_intermediateFormat = m_intermediateFormat;
    copy->m_intermediateMask = m_intermediateMask;
    // The intermediate layer is created anew rather than shared with the original.
    if (GetIntermediateRender())
        copy->SetIntermediateRender(true);
    return copy;
}

// ---- passes ----

void CLayerSet::Update(const CMatrix2D& parentMatrix, float parentAlpha) {
    // CBackPageScope sets m_useBackPage, which selects the back page object.
    if (auto& page = m_pageObjects[m_useBackPage ? m_backObjectPage : m_foreObjectPage])
        page->Update(parentMatrix, parentAlpha);
}

void CLayerSet::Draw(const CMatrix2D& parentMatrix, float parentAlpha) {
    if (auto& page = m_pageObjects[m_useBackPage ? m_backObjectPage : m_foreObjectPage])
        page->Draw(parentMatrix, parentAlpha);
}

void CLayerSet::UpdateBackPage(const CMatrix2D& matrix, float alpha) {
    CBackPageScope scope(*this, true);
    Update(matrix, alpha);
}

void CLayerSet::DrawBackPage(const CMatrix2D& matrix, float alpha) {
    CBackPageScope scope(*this, true);
    Draw(matrix, alpha);
}

void CLayerSet::UpdatePage(const CMatrix2D& matrix, float alpha) {
    const bool back = m_useBackPage;
    const int page = back ? 1 : 0;
    // Bit 0 of m_rerender stands for the fore page and bit 1 for the back page; 3 means both.
    if (const std::shared_ptr<ILayer> intermediate = m_intermediate[page]) {
        if (IsTreeDirty(back))
            m_rerender |= 1 << page;
        intermediate->Update(matrix, alpha);
    }
    // Event handlers run in this pass and may change the tree; walk a snapshot that also keeps the children
    // alive while their handlers run.
    const TChildMap& children = PageChildren();
    std::vector<std::shared_ptr<ILayer>> snapshot;
    snapshot.reserve(children.size());
    // Handlers run in the reverse of the order in which DrawPage draws.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        snapshot.push_back(it->second);
    for (const std::shared_ptr<ILayer>& child : snapshot) {
        // When the back page is in use, child sets are asked for their own back page as well.
        CLayerSet* set = back ? AsSet(child) : nullptr;
        if (set)
            set->UpdateBackPage(matrix, alpha);
        else
            child->Update(matrix, alpha);
    }
}

void CLayerSet::DrawPage(const CMatrix2D& matrix, float alpha) {
    const bool back = m_useBackPage;
    const int page = back ? 1 : 0;
    if (const std::shared_ptr<ILayer> intermediate = m_intermediate[page]) {
        // The appearance properties are copied on every draw, so changing them never requires
        // re-rendering the children.
        if (NeedsRedraw(page))
            RedrawIntermediate(page, intermediate);
        const IDisplayObject& source = *PageObject(back);
        intermediate->SetLayerMode(source.GetLayerMode());
        intermediate->SetNegative(source.GetNegative());
        intermediate->SetGrayscale(source.GetGrayscale());
        intermediate->SetColorMultiply(source.GetColorMultiply());
        intermediate->SetShader(source.GetShader());
        intermediate->SetShaderConstants(source.GetShaderConstants());
        intermediate->Draw(matrix, alpha);
        return;
    }
    // Without an intermediate layer, children are drawn directly in map order.
    for (const auto& [id, child] : PageChildren()) {
        CLayerSet* set = back ? AsSet(child) : nullptr;
        if (set)
            set->DrawBackPage(matrix, alpha);
        else
            child->Draw(matrix, alpha);
    }
}

// ---- intermediate rendering ----

std::shared_ptr<ILayer> CLayerSet::MakeIntermediateLayer() const {
    std::shared_ptr<ILayer> layer;
    if (m_renderer)
        layer = m_renderer->CreateLayer();
    // The fallback CLayer has no pointer input, so it fires no events.
    if (!layer)
        layer = std::make_shared<CLayer>(m_renderer.get());
    return layer;
}

void CLayerSet::SetIntermediateRender(bool on) {
    if (on) {
        // One layer serves both pages, and both pages are marked for a redraw.
        if (!m_intermediate[0] && !m_intermediate[1]) {
            std::shared_ptr<ILayer> layer = MakeIntermediateLayer();
            m_intermediate = {layer, layer};
            m_rerender = 3;
        }
    } else {
        // Turning rendering off releases the off-screen surfaces too.
        m_intermediate = {};
        m_intermediateSurfaces = {};
        m_rerender = 0;
    }
    AddDirty(kDirtyAppearance);
    MarkChanged();
}

void CLayerSet::SetIntermediateFormat(int format) {
    m_intermediateFormat = format;
    // Dropping the surfaces makes NeedsRedraw true, and the next draw creates surfaces in the new
    // format.
    for (const std::shared_ptr<ILayer>& layer : m_intermediate) {
        if (layer)
            layer->SetSurface(nullptr);
    }
    if (GetIntermediateRender())
        m_rerender = 3;
    MarkChanged();
}

bool CLayerSet::NeedsRedraw(int page) const {
    const bool back = page == 1;
    const std::shared_ptr<ILayer>& intermediate = m_intermediate[page];
    // A redraw is needed on a rerender bit, an appearance change of the page object, a missing
    // surface, any dirty bit on the intermediate layer, or a dirty child on this page.
    return (m_rerender & (1 << page)) || (PageObject(back)->GetDirty() & kDirtyAppearance) ||
           !intermediate->GetSurface() || intermediate->GetDirty() != 0 || IsTreeDirty(back);
}

void CLayerSet::RedrawIntermediate(int page, const std::shared_ptr<ILayer>& target) {
    // The bit is cleared before anything can fail. After an early return, only the other
    // conditions in NeedsRedraw call for another try.
    m_rerender &= ~(1 << page);
    if (!m_renderer)
        return;
    const bool back = page == 1;
    // The area to draw: the mask's size, else the clip, else the children's bounds.
    float originX = 0;
    float originY = 0;
    float width = 0;
    float height = 0;
    const TRect<float> clip = PageObject(back)->GetClip();
    if (m_intermediateMask) {
        width = static_cast<float>(m_intermediateMask->GetWidth());
        height = static_cast<float>(m_intermediateMask->GetHeight());
    } else if (clip.GetWidth() > 0 && clip.GetHeight() > 0) {
        originX = clip.GetLeft();
        originY = clip.GetTop();
        // For example, a clip at (10.5, 20) of 100.2 by 50 draws from (10.5, 20) into a 101 by 50
        // surface.
        width = std::ceil(clip.GetWidth());
        height = std::ceil(clip.GetHeight());
    } else {
        // The area the children's drawing covers: with pixel corners instead, a child turned by 180 degrees
        // would lose its first column, whose covered area lies left of its last pixel's corner.
        TRect<float> bounds;
        CBackPageScope scope(*this, back);
        UnionChildBounds(bounds, CMatrix2D(), EBoundsEdges::CoveredArea);
        if (bounds.GetWidth() <= 0 || bounds.GetHeight() <= 0)
            return;
        // The area is widened to whole pixels. For example, bounds from -3.2 to 40.5 give originX
        // -4 and width 41 - (-4) = 45.
        originX = std::floor(bounds.GetLeft());
        originY = std::floor(bounds.GetTop());
        width = std::ceil(bounds.GetRight()) - originX;
        height = std::ceil(bounds.GetBottom()) - originY;
    }
    // Bounds of forged or runaway children must not turn into a huge or undefined size.
    constexpr float kLimit = 32768;
    // The negated test also rejects NaN sizes.
    if (!(width >= 1 && height >= 1 && width <= kLimit && height <= kLimit) || !std::isfinite(originX) ||
        !std::isfinite(originY))
        return;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);

    // The layer shows the surface read-only; it is redrawn through the writable pointer kept when it was made.
    std::shared_ptr<ISurface> surface;
    // Only a surface this set created, and that the target still shows, may be drawn into again.
    for (const std::shared_ptr<ISurface>& own : m_intermediateSurfaces) {
        if (own && own == target->GetSurface())
            surface = own;
    }
    // With a mask the size must match exactly. Otherwise a larger surface is fine, because the
    // clip set below limits what is shown.
    bool reuse = surface && surface->HasPixels() && surface->GetFormat() == m_intermediateFormat &&
                 (m_intermediateMask ? (surface->GetWidth() == w && surface->GetHeight() == h)
                                     : (surface->GetWidth() >= w && surface->GetHeight() >= h));
    if (!reuse) {
        surface = m_renderer->CreateSurface();
        // A nonzero return from Create is failure; the target keeps whatever it showed before.
        if (!surface || surface->Create(w, h, m_intermediateFormat, 0))
            return;
        m_intermediateSurfaces[page] = surface;
    }
    {
        // The inner block ends the target scope before the target layer takes the surface.
        CRenderTargetScope scope(*m_renderer, surface);
        m_renderer->Clear();
        m_renderer->SetFreshTarget(1);
        CMatrix2D m;
        // Children are drawn with the area's origin moved to (0, 0) and at full alpha. The
        // intermediate layer's own alpha applies when it is drawn.
        m.Translate(-originX, -originY);
        CBackPageScope pageScope(*this, back);
        for (const auto& [id, child] : PageChildren()) {
            CLayerSet* set = back ? AsSet(child) : nullptr;
            if (set)
                set->DrawBackPage(m, 1.0f);
            else
                child->Draw(m, 1.0f);
        }
    }
    // SetSurface drops the mask, so the mask (or the clip) is set after it.
    target->SetSurface(surface);
    // With a mask, the surface sits at (0, 0) unclipped, at the mask's size. Otherwise it is
    // placed at the area's origin and clipped to the area.
    if (m_intermediateMask) {
        target->SetLeft(0);
        target->SetTop(0);
        target->SetClip(TRect<float>());
        target->SetMask(m_intermediateMask);
    } else {
        target->SetLeft(originX);
        target->SetTop(originY);
        target->SetClip(TRect<float>(0, 0, width, height));
    }
}

// ---- pages ----

std::shared_ptr<IDisplayObject> CLayerSet::GetForeObject() const {
    return m_pageObjects[m_foreObjectPage];
}

std::shared_ptr<IDisplayObject> CLayerSet::GetBackObject() {
    // The first write after a commit clones the fore object into the other slot. Without a back
    // page, both indices stay equal and the fore object is returned.
    if (m_foreObjectPage == m_backObjectPage && HasBackPage()) {
        const int back = 1 - m_foreObjectPage;
        m_pageObjects[back] = m_pageObjects[m_foreObjectPage]->Clone(true);
        if (m_kind == kLayerContent)
            m_pageContent[back] = std::dynamic_pointer_cast<ILayer>(m_pageObjects[back]);
        m_backObjectPage = back;
    }
    return m_pageObjects[m_backObjectPage];
}

void CLayerSet::SeparateChildMaps() {
    if (m_foreChildPage != m_backChildPage)
        return;
    const int back = 1 - m_foreChildPage;
    // The copy shares the child objects; only the map is separate, so back-page inserts and erases
    // leave the fore page unchanged.
    m_pageChildren[back] = m_pageChildren[m_foreChildPage];
    m_backChildPage = back;
}

std::shared_ptr<ILayer> CLayerSet::Find(std::string_view path) const {
    const CLayerSet* set = this;
    // Iterative, so that a long path cannot recurse deeply.
    while (true) {
        if (set->m_kind != kContainer)
            return nullptr;
        TLayerPathSplit split = SplitLayerPath(path, set->m_textEncoding);
        // Lookups read the back child map, so they see children set since the last Commit.
        const TChildMap& children = set->m_pageChildren[set->m_backChildPage];
        auto it = children.find(split.head);
        if (it == children.end())
            return nullptr;
        if (!split.hasDot)
            return it->second;
        // For example, "a.b.c" finds "a", descends into it if it is a set and looks up "b.c"
        // there; a non-set in the middle ends the search with null.
        set = AsSet(it->second);
        if (!set)
            return nullptr;
        path = split.rest;
    }
}

bool CLayerSet::SetChild(std::string_view path, std::shared_ptr<ILayer> layer) {
    // Refuse over-deep paths before creating any container on the way.
    int segments = 1;
    // Segments are counted first. For example, "a.b.c" has 3 segments and is refused when
    // kMaxDepth is below 3.
    for (TLayerPathSplit s = SplitLayerPath(path, m_textEncoding); s.hasDot;
         s = SplitLayerPath(s.rest, m_textEncoding)) {
        if (++segments > kMaxDepth)
            return false;
    }
    return SetChildAt(path, std::move(layer), 0);
}

bool CLayerSet::Reaches(const CLayerSet* target, int depth) const {
    if (this == target)
        return true;
    if (depth > kMaxDepth)
        return true; // too deep to tell: refuse rather than risk a cycle
    // Both child maps are searched, because the set may appear on either page.
    for (int page = 0; page < 2; ++page) {
        if (page == 1 && m_backChildPage == m_foreChildPage)
            break;
        for (const auto& [id, child] : m_pageChildren[page == 0 ? m_foreChildPage : m_backChildPage]) {
            if (const CLayerSet* set = AsSet(child); set && set->Reaches(target, depth + 1))
                return true;
        }
    }
    return false;
}

bool CLayerSet::SetChildAt(std::string_view path, std::shared_ptr<ILayer> layer, int depth) {
    if (m_kind != kContainer || depth >= kMaxDepth)
        return false;
    TLayerPathSplit split = SplitLayerPath(path, m_textEncoding);
    if (split.hasDot) {
        TChildMap& backMap = m_pageChildren[m_backChildPage];
        auto it = backMap.find(split.head);
        std::shared_ptr<ILayer> head;
        // An existing head that is not a container blocks the path instead of being replaced.
        if (it != backMap.end()) {
            head = it->second;
            CLayerSet* set = AsSet(head);
            if (!set || set->m_kind != kContainer)
                return false;
        } else {
            // Removing through a missing container succeeds without creating it.
            if (!layer)
                return true;
            if (depth + 1 >= kMaxDepth)
                return false;
            SeparateChildMaps();
            head = NewEmpty();
            m_pageChildren[m_backChildPage].emplace(std::string(split.head), head);
        }
        bool ok = AsSet(head)->SetChildAt(split.rest, std::move(layer), depth + 1);
        // Bit 1 marks the back page's intermediate surface for a redraw.
        if (GetIntermediateRender())
            m_rerender |= 2;
        return ok;
    }
    // Inserting a set that already contains this one would make a cycle, so it is refused.
    if (const CLayerSet* set = AsSet(layer); set && set->Reaches(this, 0))
        return false;
    SeparateChildMaps();
    TChildMap& backMap = m_pageChildren[m_backChildPage];
    // An empty layer removes the name; removing a missing name still succeeds.
    if (layer)
        backMap.insert_or_assign(std::string(split.head), std::move(layer));
    else if (auto it = backMap.find(split.head); it != backMap.end())
        backMap.erase(it);
    if (GetIntermediateRender())
        m_rerender |= 2;
    return true;
}

void CLayerSet::Commit() {
    // Child sets are committed first, so each one's fore page is current before this set switches.
    for (const auto& [id, child] : m_pageChildren[m_backChildPage]) {
        if (CLayerSet* set = AsSet(child))
            set->Commit();
    }
    if (m_foreObjectPage != m_backObjectPage) {
        // The old fore object is released; from now on both indices point at the back slot.
        m_pageObjects[m_foreObjectPage].reset();
        m_pageContent[m_foreObjectPage].reset();
        m_foreObjectPage = m_backObjectPage;
        MarkChanged();
    }
    if (m_foreChildPage != m_backChildPage) {
        m_pageChildren[m_foreChildPage].clear();
        m_foreChildPage = m_backChildPage;
        MarkChanged();
    }
    if (m_intermediate[0] != m_intermediate[1]) {
        // After the commit, page 0 uses the back page's intermediate layer.
        m_intermediate[0] = m_intermediate[1];
        MarkChanged();
    }
    if (m_rerender != 0) {
        // Any pending redraw, from either page, becomes a fore-page redraw. For example, 2 becomes
        // 1.
        m_rerender = 1;
        MarkChanged();
    }
}

bool CLayerSet::IsTreeDirty(bool backPage) const {
    if (m_kind != kContainer)
        return false;
    for (const auto& [id, child] : m_pageChildren[backPage ? m_backChildPage : m_foreChildPage]) {
        if (const CLayerSet* set = AsSet(child)) {
            // A child set counts as dirty by its page object's bits or by any dirty descendant.
            if (set->PageObject(backPage)->GetDirty() != 0 || set->IsTreeDirty(backPage))
                return true;
        } else if (child->GetDirty() != 0) {
            return true;
        }
    }
    return false;
}

// ---- bounds ----

void CLayerSet::UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal, EBoundsEdges edges) {
    if (auto& page = m_pageObjects[m_useBackPage ? m_backObjectPage : m_foreObjectPage])
        page->UnionBounds(rect, matrix, matrixIsFinal, edges);
}

void CLayerSet::AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) {
    if (auto& page = m_pageObjects[m_useBackPage ? m_backObjectPage : m_foreObjectPage])
        page->AppendOutline(list, matrix, matrixIsFinal);
}

void CLayerSet::UnionBoundsBackPage(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                                    EBoundsEdges edges) {
    CBackPageScope scope(*this, true);
    UnionBounds(rect, matrix, matrixIsFinal, edges);
}

void CLayerSet::AppendOutlineBackPage(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) {
    CBackPageScope scope(*this, true);
    AppendOutline(list, matrix, matrixIsFinal);
}

void CLayerSet::UnionChildBounds(TRect<float>& rect, const CMatrix2D& matrix, EBoundsEdges edges) {
    const bool back = m_useBackPage;
    for (const auto& [id, child] : PageChildren()) {
        CLayerSet* set = back ? AsSet(child) : nullptr;
        // Passing false lets each child apply its own transform on top of the matrix.
        if (set)
            set->UnionBoundsBackPage(rect, matrix, false, edges);
        else
            child->UnionBounds(rect, matrix, false, edges);
    }
}

void CLayerSet::AppendChildOutlines(std::vector<TPolygon>& list, const CMatrix2D& matrix) {
    const bool back = m_useBackPage;
    for (const auto& [id, child] : PageChildren()) {
        CLayerSet* set = back ? AsSet(child) : nullptr;
        if (set)
            set->AppendOutlineBackPage(list, matrix, false);
        else
            child->AppendOutline(list, matrix, false);
    }
}

// ---- dirty bits and idle detection ----

void CLayerSet::CommitDirty() {
    // Both child maps are walked. An intermediate layer shared by both pages is committed only
    // once.
    ForBothObjects([](IDisplayObject& o) { o.CommitDirty(); });
    for (const auto& [id, child] : m_pageChildren[m_foreChildPage])
        child->CommitDirty();
    if (m_backChildPage != m_foreChildPage) {
        for (const auto& [id, child] : m_pageChildren[m_backChildPage])
            child->CommitDirty();
    }
    if (m_intermediate[0])
        m_intermediate[0]->CommitDirty();
    if (m_intermediate[1] && m_intermediate[1] != m_intermediate[0])
        m_intermediate[1]->CommitDirty();
}

bool CLayerSet::IsChangedSinceDraw() const {
    // Only the fore page counts, since that is what gets drawn.
    if (m_changed || m_pageObjects[m_foreObjectPage]->IsChangedSinceDraw())
        return true;
    if (m_intermediate[0] && m_intermediate[0]->IsChangedSinceDraw())
        return true;
    for (const auto& [id, child] : m_pageChildren[m_foreChildPage]) {
        if (child->IsChangedSinceDraw())
            return true;
    }
    return false;
}

void CLayerSet::MarkDrawn() {
    m_changed = false;
    m_pageObjects[m_foreObjectPage]->MarkDrawn();
    if (m_intermediate[0])
        m_intermediate[0]->MarkDrawn();
    for (const auto& [id, child] : m_pageChildren[m_foreChildPage])
        child->MarkDrawn();
}

// ---- property setters: back page object and, when different, the fore one ----

void CLayerSet::SetLeft(float v) {
    // All property setters below route through ForBothObjects, so a change made before Commit also
    // shows on the current page.
    ForBothObjects([v](IDisplayObject& o) { o.SetLeft(v); });
}
void CLayerSet::SetTop(float v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetTop(v); });
}
void CLayerSet::SetAlpha(float v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetAlpha(v); });
}
void CLayerSet::SetAnchorX(float v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetAnchorX(v); });
}
void CLayerSet::SetAnchorY(float v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetAnchorY(v); });
}
void CLayerSet::SetXScale(float v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetXScale(v); });
}
void CLayerSet::SetYScale(float v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetYScale(v); });
}
void CLayerSet::SetRotate(float v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetRotate(v); });
}
void CLayerSet::SetReverseX(bool v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetReverseX(v); });
}
void CLayerSet::SetReverseY(bool v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetReverseY(v); });
}
void CLayerSet::SetClip(const TRect<float>& v) {
    ForBothObjects([&v](IDisplayObject& o) { o.SetClip(v); });
}
void CLayerSet::SetLayerMode(int v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetLayerMode(v); });
}
void CLayerSet::SetNegative(bool v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetNegative(v); });
}
void CLayerSet::SetGrayscale(bool v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetGrayscale(v); });
}
void CLayerSet::SetColorMultiply(uint32_t v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetColorMultiply(v); });
}
void CLayerSet::SetShader(const std::string& v) {
    ForBothObjects([&v](IDisplayObject& o) { o.SetShader(v); });
}
void CLayerSet::SetShaderConstants(const TShaderConstants& v) {
    ForBothObjects([&v](IDisplayObject& o) { o.SetShaderConstants(v); });
}
void CLayerSet::SetVisible(bool v) {
    ForBothObjects([v](IDisplayObject& o) { o.SetVisible(v); });
}
void CLayerSet::AddDirty(int bits) {
    ForBothObjects([bits](IDisplayObject& o) { o.AddDirty(bits); });
}

// ---- ILayer forwarding ----

std::shared_ptr<const ISurface> CLayerSet::GetSurface() const {
    // A container has no content, so these getters return defaults.
    const ILayer* c = Content();
    return c ? c->GetSurface() : nullptr;
}

std::shared_ptr<const ISurface> CLayerSet::GetMask() const {
    // For a container, the mask is the intermediate mask rather than a content layer's mask.
    if (m_kind == kContainer)
        return m_intermediateMask;
    const ILayer* c = Content();
    return c ? c->GetMask() : nullptr;
}

uint32_t CLayerSet::GetColorKey() const {
    const ILayer* c = Content();
    return c ? c->GetColorKey() : 0;
}

void CLayerSet::GetMaskTransition(int& vague, int& step) const {
    // The defaults match a layer with no transition (vague -1).
    vague = -1;
    step = 0;
    if (const ILayer* c = Content())
        c->GetMaskTransition(vague, step);
}

int CLayerSet::GetClickableThreshold() const {
    const ILayer* c = Content();
    return c ? c->GetClickableThreshold() : 0;
}

bool CLayerSet::GetDraggable() const {
    const ILayer* c = Content();
    return c ? c->GetDraggable() : false;
}

TRect<float> CLayerSet::GetDragArea() const {
    const ILayer* c = Content();
    return c ? c->GetDragArea() : TRect<float>();
}

TLayerEventHandler CLayerSet::GetEventHandler(int kind) const {
    const ILayer* c = Content();
    return c ? c->GetEventHandler(kind) : TLayerEventHandler();
}

uint8_t CLayerSet::GetEventEnabled(int kind) const {
    const ILayer* c = Content();
    return c ? c->GetEventEnabled(kind) : 0;
}

void CLayerSet::SetSurface(std::shared_ptr<const ISurface> surface) {
    ForBothContents([&surface](ILayer& l) { l.SetSurface(surface); });
}

void CLayerSet::SetMask(std::shared_ptr<const ISurface> mask) {
    if (m_kind == kContainer) {
        // A new mask changes the size and placement of the intermediate surface, so both pages are
        // rendered again.
        if (mask != m_intermediateMask) {
            m_intermediateMask = std::move(mask);
            if (GetIntermediateRender())
                m_rerender = 3;
            AddDirty(kDirtyAppearance);
        }
        return;
    }
    ForBothContents([&mask](ILayer& l) { l.SetMask(mask); });
}

void CLayerSet::SetColorKey(uint32_t rgb) {
    ForBothContents([rgb](ILayer& l) { l.SetColorKey(rgb); });
}

void CLayerSet::SetMaskTransition(int vague, int step) {
    ForBothContents([vague, step](ILayer& l) { l.SetMaskTransition(vague, step); });
}

void CLayerSet::SetClickableThreshold(int threshold) {
    ForBothContents([threshold](ILayer& l) { l.SetClickableThreshold(threshold); });
}

void CLayerSet::SetDraggable(bool draggable) {
    ForBothContents([draggable](ILayer& l) { l.SetDraggable(draggable); });
}

void CLayerSet::SetDragArea(const TRect<float>& area) {
    ForBothContents([&area](ILayer& l) { l.SetDragArea(area); });
}

void CLayerSet::SetEventHandler(int kind, TLayerEventHandler handler) {
    // Each content layer gets its own copy of the handler.
    ForBothContents([kind, &handler](ILayer& l) { l.SetEventHandler(kind, handler); });
}

void CLayerSet::SetEventEnabled(int kind, uint8_t enabled) {
    ForBothContents([kind, enabled](ILayer& l) { l.SetEventEnabled(kind, enabled); });
}

void CLayerSet::BeginDrag() {
    // Only the fore content starts a drag; the back page's copy is left alone.
    if (ILayer* c = m_pageContent[m_foreObjectPage].get())
        c->BeginDrag();
}

} // namespace orvinta
