// playwave, playfile and mci: waves and media files played while other processes run, and the
// "@mci" process that a media notification starts.
#include "sound/media_prims.h"

#include "interp/dictionary.h"
#include "objects/input_queue.h"
#include "primitives/file_reader.h"
#include "objects/global_lock.h"
#include "values/logo_error.h"
#include "primitives/main_object.h"
#include "sound/mci.h"
#include "sound/melody.h"
#include "primitives/options.h"
#include "objects/process.h"
#include "values/reader.h"
#include "primitives/registry.h"
#include "sound/wave_play.h"

namespace qm {

namespace {

// ---- playwave ----

// playwave name ...: every name but the last plays to its end; the last plays on while the
// caller goes on. One empty word or list stops the wave that plays.
void primPlaywave(ProcessContext& cx, int32_t n) {
    if (!engineOptions().sound) {
        finish(cx, n, nullptr);
        return;
    }
    if (n == 1 && input(cx, n, 0)->IsEmpty()) {
        mciInterpreter().stopDevice(MciDevice::WaveAudio, false);
        sound::audioOut().stopGroup(sound::SoundGroup::Wave);
        finish(cx, n, nullptr);
        return;
    }
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) {
        tlogoobject* v = input(cx, n, i);
        if (!v->IsList()) {
            names.push_back(trimmedMediaName(v->PrintText(false)));
            continue;
        }
        for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest)
            names.push_back(trimmedMediaName(c->element->PrintText(false)));
    }
    for (size_t i = 0; i + 1 < names.size(); ++i) playWaveAndWait(cx, names[i]);
    if (!names.empty() && !names.back().empty()) playWaveSound(cx, loadWave(names.back()), false);
    finish(cx, n, nullptr);
}

// ---- playfile ----

std::string extensionOf(const std::string& name) {
    const size_t slash = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot + 1);
}

std::uint32_t g_playerCounter = 0;  // under the global lock

void mediaFailed(const MciReply& r) {
    throw eLogoException(erMCI, r.error.empty() ? firstWord("other", "unknown") : r.error, true);
}

// Plays the file through a player of its own, "QuelmarM" and a counter, and waits for its end.
void primPlayfile(ProcessContext& cx, int32_t n) {
    std::string name = input(cx, n, 0)->PrintText(false);
    // A media name without an extension is a wave file.
    if (!name.empty() && extensionOf(name).empty()) name += ".WAV";
    realFileByName(pkMedia, name);  // a missing file is reported as the engine's file opening does
    const MciDevice device = mciDeviceForFile(name);
    if (device == MciDevice::None) throw eLogoException(erMCIFileProblem, name, true);
    MciInterpreter& mci = mciInterpreter();
    const std::string alias = "QuelmarM" + std::to_string(g_playerCounter++);
    mci.stopDevice(device, true);
    // A MIDI file also ends every melody and closes the melodies' MIDI output.
    if (device == MciDevice::Sequencer) stopAllSound();
    if (device == MciDevice::WaveAudio) sound::audioOut().stopGroup(sound::SoundGroup::Wave);
    MciReply r = mci.send("open \"" + name + "\" alias " + alias + " wait");
    if (!r.ok) mediaFailed(r);
    auto end = std::make_shared<SoundEnd>();
    r = mci.send("play " + alias + " notify", [end] { end->end(); });
    if (!r.ok) {
        mci.send("close " + alias + " wait");
        mediaFailed(r);
    }
    const bool ended = end->wait(cx);
    mci.send("stop " + alias + " wait");
    mci.send("close " + alias + " wait");
    if (!ended) throw eTerminateException();
    finish(cx, n, nullptr);
}

// ---- mci and its notifications ----

// The instructions of the last mci with two inputs, and the reporter of the process that gave them.
Ref<tlogoobject> g_mciAction;  // under the global lock
ProcessReporter* g_mciReporter = nullptr;

// Starts "@mci" for a notification. Notifications arrive on the mixer's thread, which must not
// wait for the global lock: they go through the engine's input queue, in order with the window's
// input.
void startMciProcess() {
    if (!g_mciAction) return;
    ProcessSetup setup;
    setup.name = "@mci";
    setup.kind = pkMci;
    setup.instructions = g_mciAction;
    setup.scope = std::make_unique<tLogoLocaltab>();
    setup.reporter = g_mciReporter;
    processes().start(std::move(setup));
}

// mci command [instructions]: the reply read as a Logo list; one member is output alone, an
// empty reply outputs nothing.
void primMci(ProcessContext& cx, int32_t n) {
    if (n < 1) throw eLogoException::withName(erNotEnoughInputs, firstWord("dict", "mci"));
    if (n > 2) throw eLogoException::withName(erTooManyInputs, firstWord("dict", "mci"));
    const std::string command = input(cx, n, 0)->PrintText(false);
    std::function<void()> notify;
    if (n == 2) {
        g_mciAction = input(cx, n, 1);
        tLogoprocess* self = currentProcess(cx);
        g_mciReporter = self ? self->setup.reporter : nullptr;
        notify = [] { inputQueue().post(startMciProcess); };
    }
    MciReply r = mciInterpreter().send(command, notify);
    if (!r.ok) mediaFailed(r);
    if (r.waitFor && !r.waitFor->wait(cx)) throw eTerminateException();
    if (r.text.empty()) {
        finish(cx, n, nullptr);
        return;
    }
    Ref<tLogoList> reply = parse(r.text);
    if (reply->count() == 1) finish(cx, n, reply->element);
    else finish(cx, n, reply.get());
}

const PrimitiveRow kMediaPrimitives[] = {
    {"playwave", DescKind::Main, 1, true, etFun, primPlaywave},
    {"playfile", DescKind::Main, 1, false, etFun, primPlayfile},
    {"mci", DescKind::Main, 1, true, etFun, primMci},
};

} // namespace

void registerMediaPrimitives(tMainLogoObject& main) {
    addPrimitives(main.procedures, kMediaPrimitives);
    // The melody's W element plays a wave file as playwave does, waiting for its end.
    setMelodyWavePlayer(playWaveAndWait);
}

} // namespace qm
