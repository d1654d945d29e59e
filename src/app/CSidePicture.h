#pragma once
// The picture shown in the bars beside a letterboxed or pillarboxed game (ini.SidePicture). One side surface the
// size of a bar holds the picture tiled from its top-left corner; two image layers share it, one in each bar.
// The scene draws them last, in window pixels. With side cut, or when the game fills the window, there are no
// bars and nothing is shown.
#include <memory>
#include <string>

#include "render/CScreenFit.h"

namespace orvinta {

class CImageLoaders;
class CScene;
class IGraphicsRenderer;
class ILayer;
class ISurface;

class CSidePicture {
public:
    // Loads the picture (a game file name, found and decoded like layer images). An empty name, a missing file
    // or one no decoder accepts leaves the picture unused. Returns whether a picture is loaded.
    bool Load(const std::string& name);
    bool Load(CImageLoaders& loaders, const std::string& name);
    bool IsLoaded() const { return m_picture != nullptr; }

    // Lays the side layers out for a screen fit (call after every fit): with bars and a picture the scene gets
    // two layers over the bars, otherwise none.
    void Apply(CScene& scene, IGraphicsRenderer& renderer, const TScreenFit& fit);

private:
    std::shared_ptr<ISurface> m_picture;
    bool m_shown = false;
};

} // namespace orvinta
