/*
 * Loads the side picture and, after each screen fit, builds or removes the two layers that show it
 * in the bars. Load drops any earlier picture first, so a failed load leaves none. Apply fills one
 * bar-sized surface by tiling the picture and gives that surface to both layers. m_shown records
 * whether the scene holds side layers, so they are cleared only when needed.
 */
#include "app/CSidePicture.h"

#include "display/tree/CScene.h"
#include "display/tree/ILayer.h"
#include "fs/CFileFactory.h"
#include "media/CImageLoaders.h"
#include "render/CSurface.h"
#include "render/IGraphicsRenderer.h"

namespace orvinta {

bool CSidePicture::Load(const std::string& name) {
    if (name.empty()) {
        m_picture.reset();
        return false;
    }
    const std::shared_ptr<CImageLoaders> loaders =
        MakeDefaultImageLoaders(std::make_shared<const COrvintaPackFileFactory>());
    return Load(*loaders, name);
}

bool CSidePicture::Load(CImageLoaders& loaders, const std::string& name) {
    m_picture.reset();
    auto picture = std::make_shared<CSurface>();
    // Here LoadFile reports failure as true; a decoded image without pixels is refused as well.
    if (name.empty() || loaders.LoadFile(*picture, name) || !picture->HasPixels()) {
        return false;
    }
    m_picture = std::move(picture);
    return true;
}

void CSidePicture::Apply(CScene& scene, IGraphicsRenderer& renderer, const TScreenFit& fit) {
    std::shared_ptr<ILayer> layers[2];
    if (m_picture && fit.showSides && !fit.sides[0].IsEmpty()) {
        // Both bars have the same size; each layer shows the same tiled surface at its bar's corner.
        std::shared_ptr<ISurface> side = renderer.CreateSurface();
        // Create reports success as false. A failed create or a failed tile leaves both layers
        // null, and the code below then clears the side layers.
        if (side && !side->Create(fit.sides[0].GetWidth(), fit.sides[0].GetHeight(), m_picture->GetFormat(), 0) &&
            TileInto(*side, *m_picture)) {
            for (int i = 0; i < 2; ++i) {
                layers[i] = renderer.CreateLayer();
                if (!layers[i]) {
                    break;
                }
                layers[i]->SetSurface(side);
                layers[i]->SetLeft(static_cast<float>(fit.sides[i].GetLeft()));
                layers[i]->SetTop(static_cast<float>(fit.sides[i].GetTop()));
            }
        }
    }
    // Anything short of two layers, including a failed CreateLayer on either bar, removes side
    // layers set by an earlier fit. When none are shown, the scene is left untouched.
    if (layers[0] && layers[1]) {
        scene.SetSideLayers(layers[0], layers[1]);
        m_shown = true;
    } else if (m_shown) {
        scene.SetSideLayers(nullptr, nullptr);
        m_shown = false;
    }
}

} // namespace orvinta
