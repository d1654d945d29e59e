// links: display
// Layer paths from scenario text: a script of tree operations over arbitrary id bytes under each text mode.
// Byte 0 picks the text mode; then lines "<op><path>" with op '+' insert an image layer, '-' remove, 'c' commit,
// 'f' find. The tree must stay consistent: a successful insert is found again at once, and the update and draw
// walks never recurse without bound.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "display/tree/CLayer.h"
#include "display/tree/COrvintaLayer.h"

using namespace orvinta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const ETextMode mode = static_cast<ETextMode>(data[0] % 3);
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto root = std::make_shared<COrvintaLayer>(nullptr, mode);
    int ops = 0;
    while (!text.empty() && ops++ < 256) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty())
            continue;
        std::string_view path = line.substr(1);
        switch (line[0]) {
        case '+': {
            std::shared_ptr<ILayer> layer = std::make_shared<CLayer>(nullptr);
            if (root->SetChild(path, layer) && root->Find(path) != layer)
                std::abort();
            break;
        }
        case '-':
            if (root->SetChild(path, nullptr) && root->Find(path) != nullptr)
                std::abort();
            break;
        case 'c':
            root->Commit();
            break;
        default:
            (void)root->Find(path);
            break;
        }
    }
    root->Update(CMatrix2D(), 1.0f);
    root->CommitDirty();
    root->Draw(CMatrix2D(), 1.0f);
    root->DrawBackPage(CMatrix2D(), 1.0f);
    root->CommitDirty();
    return 0;
}
