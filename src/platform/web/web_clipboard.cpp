// The clipboard of the web build in a page: what the engine puts on it is kept here and served back,
// and its text is also offered to the browser's clipboard, which a page may write while it has the
// focus; text the page pastes (library_page.js: Ctrl+V or Shift+Insert on the canvas brings the
// browser's clipboard with the page's paste event) is what the clipboard offers from then on, as
// another program's text would be on a desktop.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/web_services.h"

namespace qm::platform {

extern "C" void qm_page_clipboard_write(const char* utf8);  // library_page.js

namespace {

using Items = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

constexpr const auto& kTextTargets = kClipboardTextTargets;

bool isTextTarget(const std::string& t) { return t == kTextTargets[0] || t == kTextTargets[1]; }

// One clipboard for the page, whichever thread asks: the engine's last items, or the page's text
// when it pasted since.
struct Board {
    std::mutex mutex;
    Items owned;
    std::optional<std::string> pageText;
};

Board& board() {
    static Board* b = new Board();  // used until the very end of the program
    return *b;
}

class WebClipboard final : public Clipboard {
public:
    std::vector<std::string> targets() override {
        Board& b = board();
        std::lock_guard lock(b.mutex);
        std::vector<std::string> out;
        if (b.pageText) {
            out.assign(std::begin(kTextTargets), std::end(kTextTargets));
        } else {
            for (const auto& [name, bytes] : b.owned) out.push_back(name);
        }
        return out;
    }

    std::optional<std::vector<std::uint8_t>> read(const std::string& target) override {
        Board& b = board();
        std::lock_guard lock(b.mutex);
        if (b.pageText) {
            if (!isTextTarget(target)) return std::nullopt;
            return std::vector<std::uint8_t>(b.pageText->begin(), b.pageText->end());
        }
        for (const auto& [name, bytes] : b.owned)
            if (name == target) return bytes;
        return std::nullopt;
    }

    void own(Items items) override {
        std::optional<std::string> text;
        for (const auto& [name, bytes] : items)
            if (isTextTarget(name)) text.emplace(bytes.begin(), bytes.end());
        {
            Board& b = board();
            std::lock_guard lock(b.mutex);
            b.owned = std::move(items);
            b.pageText.reset();
        }
        if (text) qm_page_clipboard_write(text->c_str());
    }
};

} // namespace

std::unique_ptr<Clipboard> openWebClipboard() { return std::make_unique<WebClipboard>(); }

} // namespace qm::platform

// The text of the browser's clipboard, pasted on the page (UTF-8, made by the page with malloc: the
// engine frees it).
extern "C" EMSCRIPTEN_KEEPALIVE void qm_web_clipboard_text(char* utf8) {
    if (!utf8) return;
    {
        qm::platform::Board& b = qm::platform::board();
        std::lock_guard lock(b.mutex);
        b.pageText.emplace(utf8);
    }
    std::free(utf8);
}
