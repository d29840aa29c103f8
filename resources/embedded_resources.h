// The engine's built-in resources: dictionaries and texts in their coded form, and binary resources
// (the default turtle shape) as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace qm {

struct EmbeddedResource {
    const char* type;   // "LDI" language dictionary, "laf" interface dictionary, "TXT" text, "LGF" picture,
                        // "CUR" cursor
    const char* name;   // the language, text or picture name
    const unsigned char* data;
    size_t size;
    bool coded;         // dictionaries and texts are coded; binary resources are stored as they are
};

// Ends with an entry whose type is nullptr.
extern const EmbeddedResource kEmbeddedResources[];

// The bytes of a binary resource, found by name and type compared without case (the default turtle
// shape is "TURTLE" of type "LGF"); nothing when there is no such binary resource.
std::optional<std::span<const unsigned char>> findResource(std::string_view name, std::string_view type);

} // namespace qm
