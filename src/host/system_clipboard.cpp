// The engine's formats mapped onto the window system's targets.
#include "host/system_clipboard.h"

#include <algorithm>

#include "values/language.h"
#include "platform/services.h"

namespace qm {

namespace {

const auto& kUtf8Targets = platform::kClipboardTextTargets;
constexpr const char* kPngTarget = "image/png";

// These are the private formats, passed to and from the system clipboard under their own names.
bool isPrivate(const std::string& name) {
    for (const char* f : {kClipImages, kClipFrames, kClipFrameItems, kClipExplorerItems, kClipLgw})
        if (name == f) return true;
    return false;
}

} // namespace

// The bytes are cut at the first zero byte, so "ab\0cd" gives "ab" before the conversion to code
// page 1250.
std::string clipboardTextFromUtf8(std::span<const std::uint8_t> bytes) {
    std::string utf8(bytes.begin(), bytes.end());
    if (const std::size_t zero = utf8.find('\0'); zero != std::string::npos) utf8.erase(zero);
    return utf8ToCp1250(utf8);
}

// Both UTF-8 targets map to the one text format, and `add` keeps each format once, in the order
// the system lists its targets. Targets of any other kind are left out.
std::vector<std::string> SystemClipboardHost::formats() {
    std::vector<std::string> out;
    auto add = [&out](const std::string& f) {
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    };
    for (const std::string& t : m_system->targets()) {
        if (t == kUtf8Targets[0] || t == kUtf8Targets[1]) add(kClipText);
        else if (t == kPngTarget) add(kClipBitmap);
        else if (isPrivate(t)) add(t);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> SystemClipboardHost::read(const std::string& format) {
    // Only what the owner offers is asked for: some programs answer any target with what they hold.
    const std::vector<std::string> offered = m_system->targets();
    auto offers = [&offered](const std::string& t) { return std::find(offered.begin(), offered.end(), t) != offered.end(); };
    if (format == kClipText) {
        // The UTF-8 targets are tried in their listed order. One whose read fails gives way to the
        // next, and the first that reads is converted.
        for (const char* t : kUtf8Targets) {
            if (!offers(t)) continue;
            if (std::optional<std::vector<std::uint8_t>> bytes = m_system->read(t)) {
                const std::string text = clipboardTextFromUtf8(*bytes);
                return std::vector<std::uint8_t>(text.begin(), text.end());
            }
        }
        return std::nullopt;
    }
    // A bitmap is read only when the owner offers image/png.
    if (format == kClipBitmap) return offers(kPngTarget) ? m_system->read(kPngTarget) : std::nullopt;
    if (isPrivate(format) && offers(format)) return m_system->read(format);
    return std::nullopt;
}

// Text is converted once and offered under every UTF-8 target, and a bitmap's bytes go out as
// image/png. Any other format, private or not, goes under its own name. The bytes are moved out of
// `items`.
void SystemClipboardHost::publish(std::vector<ClipItem> items) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> targets;
    for (ClipItem& item : items) {
        if (item.format == kClipText) {
            const std::string utf8 = cp1250ToUtf8(std::string(item.bytes.begin(), item.bytes.end()));
            for (const char* t : kUtf8Targets) targets.emplace_back(t, std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
        } else if (item.format == kClipBitmap) {
            targets.emplace_back(kPngTarget, std::move(item.bytes));
        } else {
            targets.emplace_back(item.format, std::move(item.bytes));
        }
    }
    m_system->own(std::move(targets));
}

void useSystemClipboard() {
    // When openClipboard yields null, the current host stays as it is.
    if (std::unique_ptr<platform::Clipboard> system = platform::services().openClipboard())
        clipboard().setHost(std::make_shared<SystemClipboardHost>(std::move(system)));
}

void leaveSystemClipboard() { clipboard().setHost(nullptr); }

} // namespace qm
