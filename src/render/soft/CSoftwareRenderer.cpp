/*
 * Renders on the CPU into a shared back buffer and copies finished frames to a window. Initialize
 * must run first: it creates the back buffer at the window's client size and makes it the render
 * target. SetRenderTarget can send drawing to another surface and back again. Present and
 * PresentRect clip the requested rectangle against both the buffer and the window's client area
 * before calling the window's Blit. CMemoryWindow keeps its own image at its configured size and
 * counts each completed copy.
 */
#include "render/soft/CSoftwareRenderer.h"

#include <algorithm>
#include <cstring>

namespace orvinta {

bool CSoftwareRenderer::Initialize(IRenderWindow* window) {
    // Both surfaces are dropped first, so any failure below leaves the renderer with no back
    // buffer and no target.
    m_backBuffer.reset();
    m_target.reset();
    m_fresh = 0;
    m_window = window;
    if (window == nullptr) {
        return true;
    }
    int width = window->GetClientWidth();
    int height = window->GetClientHeight();
    // Only a minimised window is restored; a normal window with no client area fails directly.
    if ((width <= 0 || height <= 0) && window->IsMinimized()) {
        window->Restore();
        width = window->GetClientWidth();
        height = window->GetClientHeight();
    }
    if (width <= 0 || height <= 0) {
        return true;
    }
    auto buffer = std::make_shared<CSurface>();
    // A nonzero Create result counts as failure.
    if (buffer->Create(width, height, kFormatBgrx, 0)) {
        return true;
    }
    buffer->Clear();
    m_backBuffer = std::move(buffer);
    // The target shares the back buffer until SetRenderTarget names another surface.
    m_target = m_backBuffer;
    return false;
}

void CSoftwareRenderer::Present() {
    if (m_backBuffer) {
        const TRect<int> all(0, 0, m_backBuffer->GetWidth(), m_backBuffer->GetHeight());
        PresentRect(all, all);
    }
}

void CSoftwareRenderer::PresentRect(const TRect<int>& source, const TRect<int>& destination) {
    if (m_window == nullptr || !m_backBuffer) {
        return;
    }
    // Example: a source left of -10 gives a src left of 0, so the destination below moves 10
    // pixels right.
    const TRect<int> src = source.Intersected(TRect<int>(0, 0, m_backBuffer->GetWidth(), m_backBuffer->GetHeight()));
    const TRect<int> client(0, 0, m_window->GetClientWidth(), m_window->GetClientHeight());
    // Shift the destination by what was cut from the source, then keep what fits both.
    TRect<int> dst(destination.GetLeft() + (src.GetLeft() - source.GetLeft()),
                   destination.GetTop() + (src.GetTop() - source.GetTop()),
                   std::min(src.GetWidth(), destination.GetWidth()),
                   std::min(src.GetHeight(), destination.GetHeight()));
    const TRect<int> visible = dst.Intersected(client);
    if (src.IsEmpty() || visible.IsEmpty()) {
        return;
    }
    // Whatever the client area clipped off dst is cut from the same side of src, so the pixels
    // stay aligned.
    const TRect<int> from(src.GetLeft() + (visible.GetLeft() - dst.GetLeft()),
                          src.GetTop() + (visible.GetTop() - dst.GetTop()), visible.GetWidth(), visible.GetHeight());
    m_window->Blit(m_backBuffer->GetRow(0), m_backBuffer->GetPitch(), from, visible);
}

void CSoftwareRenderer::Clear() {
    if (m_target) {
        m_target->Clear();
    }
}

void CSoftwareRenderer::SetRenderTarget(std::shared_ptr<ISurface> surface) {
    // Only the value 1 marks a target as fresh; the flag goes back to 0 on every switch.
    if (m_fresh == 1 && m_target) {
        m_target->Clear();
    }
    m_fresh = 0;
    // A null surface sends drawing back to the back buffer.
    m_target = surface ? std::move(surface) : m_backBuffer;
}

void CSoftwareRenderer::CaptureScreen(ISurface& surface) {
    if (!m_backBuffer || surface.Create(m_backBuffer->GetWidth(), m_backBuffer->GetHeight(), kFormatBgrx, 0)) {
        return;
    }
    // The whole back buffer is copied as one block starting at row 0.
    std::memcpy(surface.GetRow(0), m_backBuffer->GetRow(0), static_cast<size_t>(m_backBuffer->GetByteSize()));
}

std::shared_ptr<ILayer> CSoftwareRenderer::CreateLayer() {
    return m_layerFactory ? m_layerFactory(*this) : nullptr;
}

void CMemoryWindow::Blit(const uint8_t* pixels, int pitch, const TRect<int>& source, const TRect<int>& destination) {
    // The image is recreated whenever its size differs from the window's configured size or it has
    // no pixels.
    if (m_image.GetWidth() != m_width || m_image.GetHeight() != m_height || !m_image.HasPixels()) {
        if (m_image.Create(m_width, m_height, kFormatBgrx, 0)) {
            return;
        }
        m_image.Clear();
    }
    const TRect<int> dst = destination.Intersected(TRect<int>(0, 0, m_width, m_height));
    for (int y = 0; y < dst.GetHeight(); ++y) {
        // The source row and column move on by whatever the clip removed from the destination's
        // top and left, at 4 bytes per pixel.
        const uint8_t* from = pixels +
                              static_cast<size_t>(source.GetTop() + y + dst.GetTop() - destination.GetTop()) * pitch +
                              4 * static_cast<size_t>(source.GetLeft() + dst.GetLeft() - destination.GetLeft());
        std::memcpy(m_image.GetRow(dst.GetTop() + y) + 4 * dst.GetLeft(), from,
                    4 * static_cast<size_t>(dst.GetWidth()));
    }
    // Counted only once the copy has run, so a failed image creation is not counted.
    ++m_presents;
}

} // namespace orvinta
