// The print snapshot: the engine's window as a picture in POSIX shared memory, for the plug-in that
// prints it. The engine makes one section per snapshot, named from its process id and a counter
// and created exclusively, so no two engines (nor two snapshots of one) share a name; the reader
// checks the header against the section's size before it trusts a pixel.
//
// The layout, and the header's checks, are those of platform/embed_protocol.h, which the plug-in
// shares.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "graphics/raster/bitmap.h"
#include "platform/embed_protocol.h"

namespace qm::platform {

constexpr std::size_t kPrintSnapshotHeader = embed::kSnapshotHeaderSize;

// "/LogoPrintMap<pid>.<number>": the name a snapshot of that engine and number has.
std::string printSnapshotName(std::uint32_t processId, std::uint32_t number);

// A snapshot section, open while the object lives; removed when it goes.
class PrintSnapshot {
public:
    // Writes the picture into a new section; empty with `error` set when it cannot be made.
    static std::unique_ptr<PrintSnapshot> create(const Bitmap& picture, std::string& error);
    ~PrintSnapshot();
    PrintSnapshot(const PrintSnapshot&) = delete;
    PrintSnapshot& operator=(const PrintSnapshot&) = delete;

    // The number the section is known by (with this process's id); never 0.
    std::uint32_t number() const { return m_number; }
    const std::string& name() const { return m_name; }

private:
    PrintSnapshot() = default;
    std::uint32_t m_number = 0;
    std::string m_name;
};

// This process's id, as the reply to a snapshot request carries it.
std::uint32_t currentProcessId();

// The picture a section's bytes hold; empty with `error` when the header does not fit the bytes
// (sizes negative or zero, a stride shorter than a row, 24 + stride x height more than there is).
std::optional<Bitmap> readPrintSnapshot(std::span<const std::uint8_t> section, std::string& error);
// Opens the section of that engine and number read-only, and reads it.
std::optional<Bitmap> openPrintSnapshot(std::uint32_t processId, std::uint32_t number, std::string& error);

} // namespace qm::platform
