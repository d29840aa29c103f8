// The services of the web build. In a page the clipboard is shared with the browser's for text
// (web/web_clipboard.cpp); under Node.js it stays inside the engine. Sound goes to the page's
// audio worklet when there is a page (web/web_audio.cpp), else where QUELMAR_AUDIO says (a Node.js
// run); there are no connections, speech or media decoders yet, and each says so when asked.
#include "platform/audio/sinks.h"
#include "platform/media.h"
#include "platform/speech.h"
#include "platform/web/web_services.h"

namespace qm::platform {

extern "C" int qm_web_is_node();  // library_page.js

std::unique_ptr<Clipboard> SystemServices::openClipboard() { return inBrowserPage() ? openWebClipboard() : nullptr; }

std::unique_ptr<AudioSink> SystemServices::openAudioSink() {
    return inBrowserPage() ? openWebAudioSink() : openSinkOfChoice();
}

Sockets& SystemServices::sockets() { return webSockets(); }

std::unique_ptr<SpeechSynthesiser> SystemServices::openSpeechSynthesiser() { return nullptr; }

std::unique_ptr<MediaStream> SystemServices::openMedia(const MediaSource&, std::string& error) {
    error = "the web player cannot play media files yet (run the project in the desktop player)";
    return nullptr;
}

std::size_t SystemServices::processStackSize() const { return kWebProcessStackSize; }

int32_t SystemServices::logoDepthLimit() const {
    return qm_web_is_node() ? kWebNodeLogoDepthLimit : kWebPageLogoDepthLimit;
}

} // namespace qm::platform
