#include "display/tree/LayerId.h"

namespace orvinta {

bool IsIntegerLayerId(std::string_view id) {
    size_t i = (!id.empty() && id[0] == '-') ? 1 : 0;
    for (; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9')
            return false;
    }
    return true;
}

namespace {

// Magnitude comparison of two digit strings of any length: leading zeros are ignored, then the longer
// string is larger, then the bytes decide.
int CompareMagnitudes(std::string_view a, std::string_view b) {
    while (!a.empty() && a[0] == '0')
        a.remove_prefix(1);
    while (!b.empty() && b[0] == '0')
        b.remove_prefix(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int CompareLayerIds(std::string_view a, std::string_view b) {
    bool intA = IsIntegerLayerId(a);
    bool intB = IsIntegerLayerId(b);
    // Comparing an integer id with a non-integer one by bytes while integers compare by value is not a
    // consistent order (9 < 10 by value, "10" < "5a" < "9" by bytes) and would corrupt the child map, so every
    // integer id sorts before every other id.
    if (intA != intB)
        return intA ? -1 : 1;
    if (intA) {
        bool negA = !a.empty() && a[0] == '-';
        bool negB = !b.empty() && b[0] == '-';
        std::string_view magA = negA ? a.substr(1) : a;
        std::string_view magB = negB ? b.substr(1) : b;
        // -0 is 0.
        negA = negA && CompareMagnitudes(magA, "") != 0;
        negB = negB && CompareMagnitudes(magB, "") != 0;
        if (negA != negB)
            return negA ? -1 : 1;
        int mag = CompareMagnitudes(magA, magB);
        if (mag != 0)
            return negA ? -mag : mag;
        // Equal values written differently ("0", "00", "-0") stay distinct ids, ordered by their bytes.
    }
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TLayerPathSplit SplitLayerPath(std::string_view path, ETextMode mode) {
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '.')
            return {path.substr(0, i), path.substr(i + 1), true};
        i += CharLengthAt(mode, path, i);
    }
    return {path, std::string_view(), false};
}

} // namespace orvinta
