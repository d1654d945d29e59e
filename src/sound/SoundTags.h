#pragma once
// The sound tags: music (`splay`, `sfadein`, `sstop`, `sfadeout`, `sxfade`, `sfade`, `span`), sound effects
// (`seplay`, `sefadein`, `sestop`, `sefadeout`, `sefade`, `sepan`) and voices (`voice`, `/voice`).
namespace orvinta {

class CTagTable;
class CSoundChannels;

void RegisterSoundTags(CTagTable& table, CSoundChannels& channels);

} // namespace orvinta
