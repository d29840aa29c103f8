// Reading and writing the project container.
#include "host/project_file.h"

#include "values/error_codes.h"
#include "graphics/image/lgf.h"
#include "values/language.h"

namespace qm {

namespace {

// Fills every field of the failure and returns false, so that callers can end with `return
// fail(...)`.
bool fail(ProjectFailure& f, int code, std::string name, std::string message) {
    f.code = code;
    f.name = std::move(name);
    f.message = std::move(message);
    return false;
}

} // namespace

bool readProjectBytes(std::span<const std::uint8_t> bytes, ProjectContents& out, ProjectFailure& failure,
                      bool images) {
    // Resetting the output first keeps nothing from an earlier call, since callers reuse one
    // `ProjectContents`.
    out = ProjectContents();
    auto header = readLgfHeader(bytes, true);
    if (!header) {
        switch (header.error()) {
        case ImageError::NotLgf:
            // Bytes that are not LGF at all become the text whole, and `container` stays false.
            out.text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return true;
        case ImageError::Version: return fail(failure, erImageFileVersionPlugin, ".IMP", header.message());
        case ImageError::Package: return fail(failure, erPackage, "", header.message());
        default: return fail(failure, erQuelmarProject, "", header.message());
        }
    }
    out.container = true;
    out.version = header->version;
    auto chunks = listLgfChunks(bytes, true);
    if (!chunks) return fail(failure, erQuelmarProject, "", chunks.message());
    bool haveText = false;
    // The index counts every image chunk, even when images are skipped. This keeps
    // `readLgfImage`'s index in step with the chunk's place among the image chunks.
    std::size_t imageIndex = 0;
    for (const LgfChunk& c : *chunks) {
        out.chunkTags.push_back(c.tag);
        if (c.tag == "LA 1") {
            out.language.assign(reinterpret_cast<const char*>(c.body.data()), c.body.size());
        } else if (c.tag == "TX 1" || c.tag == "TXZ1") {
            // Only the first text chunk counts. A later "TXZ1" is skipped here, before it could be
            // refused.
            if (haveText) continue;
            // A compressed text is never written; one found first is refused rather than guessed.
            if (c.tag == "TXZ1") return fail(failure, erQuelmarProject, "", "compressed project text");
            out.text.assign(reinterpret_cast<const char*>(c.body.data()), c.body.size());
            haveText = true;
        } else if (c.tag == "IM 1" || c.tag == "IMZ1") {
            if (images) {
                auto image = readLgfImage(bytes, imageIndex, LoadMode::AllFrames, true);
                if (!image) return fail(failure, erQuelmarProject, "", image.message());
                out.images.push_back(std::move(*image));
            }
            ++imageIndex;
        }
    }
    // A container is valid only with a text chunk, however many other chunks it has.
    if (!haveText) return fail(failure, erQuelmarProject, "", "the project holds no text");
    return true;
}

bool readImageChunks(std::span<const std::uint8_t> bytes, std::vector<ImageData>& out, ImageFailure& failure) {
    out.clear();
    auto chunks = listLgfChunks(bytes);
    if (!chunks) {
        failure = chunks.failure();
        return false;
    }
    std::size_t index = 0;
    for (const LgfChunk& c : *chunks) {
        if (c.tag != "IM 1" && c.tag != "IMZ1") continue;
        auto image = readLgfImage(bytes, index++);
        if (!image) {
            failure = image.failure();
            // The list is cleared on failure, so a caller never gets part of a file's images.
            out.clear();
            return false;
        }
        out.push_back(std::move(*image));
    }
    return true;
}

std::vector<std::uint8_t> writeProjectBytes(const std::string& language, const std::string& text,
                                            const std::vector<ImageData>& images) {
    std::vector<std::uint8_t> out;
    // The language chunk is left out when the language is empty or "ENGLISH" in any case.
    if (!language.empty() && upperCp1250(language) != "ENGLISH") appendLgfLanguage(out, language);
    appendLgfText(out, text);
    // The images are written in reverse, so the last `ImageData` becomes the first "IM 1" chunk.
    for (auto it = images.rbegin(); it != images.rend(); ++it) appendLgfImage(out, *it, 0);
    return out;
}

} // namespace qm
