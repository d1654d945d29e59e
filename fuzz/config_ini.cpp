// links: config
// Ini reader over arbitrary bytes, under each text mode. The reader must never read past the text, and every
// parsed key must be found again through the lookup.
#include "config/CIni.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (ETextMode mode : {Sjis, EucJp, Utf8}) {
        CIni ini(mode);
        ini.Parse(text);
        for (const auto& [section, entries] : ini.GetSections()) {
            for (const auto& [key, value] : entries) {
                if (ini.Find(section, key) != &value)
                    std::abort();
                (void)ini.GetInt(section, key, 0);
            }
        }
    }
    return 0;
}
