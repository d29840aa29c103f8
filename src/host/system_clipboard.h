// The engine's clipboard formats on the window system's clipboard: text as UTF-8 (converted from and
// to code page 1250), bitmaps as PNG, the private formats under their own names.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "primitives/clipboard.h"
#include "platform/platform.h"

namespace qm {

class SystemClipboardHost final : public ClipboardHost {
public:
    explicit SystemClipboardHost(std::unique_ptr<platform::Clipboard> system) : m_system(std::move(system)) {}
    std::vector<std::string> formats() override;
    std::optional<std::vector<std::uint8_t>> read(const std::string& format) override;
    void publish(std::vector<ClipItem> items) override;

private:
    std::unique_ptr<platform::Clipboard> m_system;
};

// Another program's text (UTF-8, untrusted) as the engine's text: code page 1250, ending at the first
// zero byte; characters the code page lacks become what the terminal input makes of them.
std::string clipboardTextFromUtf8(std::span<const std::uint8_t> bytes);

// Uses the window system's clipboard when the start-up choice of backend has one.
void useSystemClipboard();
// Back to the in-process clipboard (what was on the system clipboard stays with the system).
void leaveSystemClipboard();

} // namespace qm
