// The numbered requests of the program that embeds the engine (the plug-in) to the engine's
// window, and their answers: close (1125), take a print snapshot (1126), release it (1127).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/raster/bitmap.h"
#include "platform/embed_protocol.h"
#include "platform/print_snapshot.h"

namespace qm {

enum HostMessageNumber : std::uint32_t {
    hmCloseRequest = embed::kCloseRequest,         // param 1: polite, 0: forced
    hmPrintSnapshot = embed::kPrintSnapshot,       // answer: the snapshot's number (0: none made)
    hmReleaseSnapshot = embed::kReleaseSnapshot,   // answer: 0
};

class HostRequests {
public:
    struct Actions {
        std::function<bool()> loading;          // a project is being loaded (the loading panel shows)
        std::function<void()> stopProcesses;    // asks every process to stop, without waiting
        std::function<void()> close;            // ends the engine as closing its window does
        std::function<const Bitmap*()> picture; // the window's picture as shown now (nil: none)
    };
    explicit HostRequests(Actions actions) : m_actions(std::move(actions)) {}

    // The answer to a request; unknown requests are answered 0. UI thread.
    std::int64_t handle(std::uint32_t message, std::int64_t param);
    bool snapshotOpen() const { return m_snapshot != nullptr; }

private:
    Actions m_actions;
    std::unique_ptr<platform::PrintSnapshot> m_snapshot;
};

} // namespace qm
