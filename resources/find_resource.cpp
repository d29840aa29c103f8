// Finding a binary resource among the embedded ones by name and type.
#include "embedded_resources.h"

namespace qm {

namespace {

// Names match when lengths are equal and each byte is equal after folding only ASCII A to Z to
// lower case, so "lgf" matches "LGF" but other bytes must be identical.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

} // namespace

std::optional<std::span<const unsigned char>> findResource(std::string_view name, std::string_view type) {
    // Walks the table up to its null-type end, skipping coded entries so only binary resources
    // match; the first match wins.
    for (const EmbeddedResource* r = kEmbeddedResources; r->type; ++r)
        if (!r->coded && sameLetters(type, r->type) && sameLetters(name, r->name))
            return std::span<const unsigned char>(r->data, r->size);
    return std::nullopt;
}

} // namespace qm
