/*
 * Forwards the scene's per-frame update and its movie queries and skips to `m_videos`, turning a
 * null layer name into an empty one.
 */
#include "app/CEngineScene.h"

#include "display/tags/VideoTags.h"

namespace orvinta {

void CEngineScene::Update(uint32_t now) {
    m_videos.Update(now);
}

bool CEngineScene::IsVideoFinished(const char* layer) const {
    return m_videos.IsVideoFinished(layer ? layer : "");
}

bool CEngineScene::IsMoviePlaying() const {
    return m_videos.IsMoviePlaying();
}

bool CEngineScene::SkipMovie(bool decide, bool cancel) {
    return m_videos.SkipMovie(decide, cancel);
}

} // namespace orvinta
