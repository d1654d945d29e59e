#include "platform/SystemText.h"

#include <cerrno>
#include <iconv.h>

namespace orvinta {

namespace {

std::optional<std::string> Convert(const char* to, const char* from, std::string_view text) {
    if (text.empty())
        return std::string();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    // Both directions grow by at most 3/2 (two CP932 bytes become at most three UTF-8 bytes); 2x plus slack is
    // always enough, and E2BIG grows the buffer anyway.
    out.resize(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* dst = out.data() + done;
        size_t outLeft = out.size() - done;
        const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        done = out.size() - outLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            ok = false; // EILSEQ or EINVAL (a character cut at the end)
            break;
        }
        if (r > 0) {
            ok = false; // glibc counts irreversible (substituted) conversions here
            break;
        }
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(done);
    return out;
}

} // namespace

std::optional<std::string> ConvertUtf8ToAnsi(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8); }

std::optional<std::string> ConvertAnsiToUtf8(std::string_view ansi) { return Convert("UTF-8", "CP932", ansi); }

} // namespace orvinta
