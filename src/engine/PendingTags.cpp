// Tag names of subsystems that are not built yet. Each is registered so that a scenario using it keeps running
// with a level-2 notice instead of an unknown-tag error; the subsystem's own registration function replaces these
// entries when it is called after the engine's setup.
#include "engine/COrvinta.h"

namespace orvinta {

void RegisterPendingTags(CTagTable& table, COrvinta& engine) {
    static const char* const names[] = {
        // media events
        "setonvideofinish",
        "delonvideofinish",
        // message text (the click wait "@" has a minimal engine handler until the text layers exist)
        "print",
        "rt",
        "rp",
        "prohibit",
        "indent",
        "wordparts",
        "ruby",
        "/ruby",
        "chgmsg",
        "/chgmsg",
        "glyph",
        // fonts
        "scein",
        "sceout",
        "fontdefault",
        "fontinit",
        "font",
        "/font",
        "scetween",
        // backlog
        "backlog",
        "backloglayer",
        "writebacklog",
        // links
        "link",
        "/link",
        "linkreset",
        "linkenable",
        "linkdisable",
        // text field
        "ime",
        // layers
        "lyc",
        "lydel",
        "lyrename",
        "lyprop",
        "lyshader",
        "lyevent",
        "lydrag",
        "lyedit",
        "lysave",
        "anime",
        "animedel",
        "flip",
        "takess",
        "savess",
        // tweens and transitions
        "lytween",
        "lytweendel",
        "tweenset",
        "/tweenset",
        "trans",
        // slider
        "slider",
        "uidel",
        // sound
        "splay",
        "sfadein",
        "sfadeout",
        "sstop",
        "sxfade",
        "sfade",
        "span",
        "seplay",
        "sefadein",
        "sefadeout",
        "sestop",
        "sefade",
        "sepan",
        "voice",
        "/voice",
        // video
        "video",
        // save data
        "save",
        "load",
        // save synchronisation
        "unison",
        // http
        "httpget",
        "httppost",
    };
    for (const char* name : names)
        table.Add(name, &TagNotAvailable, engine);
}

} // namespace orvinta
