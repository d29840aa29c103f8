// The services of the backend chosen at start-up, and their replacement in tests.
#include "platform/services.h"

#include <atomic>

#include "platform/platform.h"

namespace qm::platform {

namespace {

std::atomic<Services*> g_replacement{nullptr};

} // namespace

Services& services() {
    if (Services* r = g_replacement.load()) return *r;
    // Chosen once: the backend's name cannot change while the program runs.
    static Services& chosen = servicesOf(chosenBackendName());
    return chosen;
}

void setServicesForTest(Services* replacement) { g_replacement.store(replacement); }

} // namespace qm::platform
