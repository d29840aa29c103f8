// A build without a media decoder: every media file is refused with a reason a person can read.
#include "platform/media.h"

namespace qm::platform {

std::unique_ptr<MediaStream> openMedia(const MediaSource& source, std::string& error) {
    const std::string& name = source.nameForErrors.empty() ? source.path : source.nameForErrors;
    error = "cannot play " + name + ": this build plays no media files";
    return nullptr;
}

bool mediaAvailable() { return false; }

} // namespace qm::platform
