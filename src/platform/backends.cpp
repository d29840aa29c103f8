// The table of backends built in, and the start-up choice between them.
#include <cstdlib>

#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "platform/services.h"
#ifdef QM_HAVE_X11
#include "platform/x11/x11_backend.h"
#endif
#ifdef QM_HAVE_WEB
#include "platform/web/web_services.h"
#endif

namespace qm::platform {

namespace {

std::unique_ptr<Backend> createHeadless(std::string&) { return std::make_unique<HeadlessBackend>(); }

// Headless runs keep their clipboard to themselves.
Services& headlessServices() {
    static SystemServices s;
    return s;
}

#ifdef QM_HAVE_X11
// With a display, the clipboard is the one other programs share.
class X11Services : public SystemServices {
public:
    std::unique_ptr<Clipboard> openClipboard() override { return openX11Clipboard(); }
};
Services& x11Services() {
    static X11Services s;
    return s;
}
#endif

constexpr BackendEntry kBackends[] = {
#ifdef QM_HAVE_WEB
    // In a page the canvas shows the windows; the page's own services are the system's here.
    {"web", createWebBackend, headlessServices},
#endif
#ifdef QM_HAVE_X11
    {"x11", createX11Backend, x11Services},
#endif
    {"headless", createHeadless, headlessServices},
};

} // namespace

std::span<const BackendEntry> backends() { return kBackends; }

std::unique_ptr<Backend> createBackend(std::string_view name, std::string& error) {
    for (const BackendEntry& entry : kBackends)
        if (entry.name == name) return entry.create(error);
    error = "unknown backend \"" + std::string(name) + "\" (this build has:";
    for (const BackendEntry& entry : kBackends) error += " " + std::string(entry.name);
    error += ")";
    return nullptr;
}

std::string_view chosenBackendName() {
    if (const char* forced = std::getenv("QUELMAR_BACKEND"); forced && *forced) return forced;
    [[maybe_unused]] const char* display = std::getenv("DISPLAY");
#ifdef QM_HAVE_X11
    if (display && *display) return "x11";
#endif
#ifdef QM_HAVE_WEB
    if (inBrowserPage()) return "web";
#endif
    return "headless";
}

Services& servicesOf(std::string_view backendName) {
    for (const BackendEntry& entry : kBackends)
        if (entry.name == backendName) return entry.services();
    return headlessServices();
}

std::unique_ptr<Backend> chooseBackend(std::string& error) { return createBackend(chosenBackendName(), error); }

} // namespace qm::platform
