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
    MciReply r = mci.openFile(name, alias, device);
    if (!r.ok) mediaFailed(r);
    auto end = std::make_shared<SoundEnd>();
    r = mci.play(alias, [end] { end->end(); });
    if (!r.ok) {
        mci.close(alias);
        mediaFailed(r);
    }
    const bool ended = end->wait(cx);
    mci.stop(alias);
    mci.close(alias);
    if (!ended) throw eTerminateException();
    finish(cx, n, nullptr);
}

// ---- openvideo and closevideo ----

// The words of a Logo value: a word's blank-separated parts, a list's members.
std::vector<std::string> wordsOfValue(tlogoobject* v) {
    std::vector<std::string> words;
    auto split = [&](const std::string& text) {
        size_t i = 0;
        while (i < text.size()) {
            const size_t end = text.find_first_of(" \t\r\n", i);
            if (end != i) words.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
            if (end == std::string::npos) break;
            i = end + 1;
        }
    };
    if (!v->IsList()) split(v->PrintText(false));
    else
        for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) split(c->element->PrintText(false));
    return words;
}

// openvideo file alias options: opens the media file under the alias and outputs the device's
// number as a word. Of the options only "type NAME" chooses anything (the device by the file's
// extension otherwise); the placement options of a window ("style X", "parent X") and the flags
// "wait" and "shareable" are taken and ignored, as the picture is not shown through the strings.
void primOpenvideo(ProcessContext& cx, int32_t n) {
    const std::string file = trimmedMediaName(input(cx, n, 0)->PrintText(false));
    const std::string alias = input(cx, n, 1)->PrintText(false);
    const std::vector<std::string> options = wordsOfValue(input(cx, n, 2));
    MciDevice device = MciDevice::None;
    for (size_t i = 0; i < options.size(); ++i) {
        std::string w = options[i];
        for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((w == "type" || w == "style" || w == "parent") && i + 1 < options.size()) {
            if (w == "type") {
                device = mciDeviceNamed(options[i + 1]);
                if (device == MciDevice::None) throw eLogoException(erMCIFileProblem, options[i + 1], true);
            }
            ++i;
        }
    }
    MciReply r = mciInterpreter().openFile(file, alias, device);
    if (!r.ok) mediaFailed(r);
    finish(cx, n, makeWord(r.text));
}

// closevideo alias: closes what openvideo opened.
void primClosevideo(ProcessContext& cx, int32_t n) {
    MciReply r = mciInterpreter().close(input(cx, n, 0)->PrintText(false));
    if (!r.ok) mediaFailed(r);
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
    {"openvideo", DescKind::Main, 3, false, etFun, primOpenvideo},
    {"closevideo", DescKind::Main, 1, false, etFun, primClosevideo},
};

} // namespace

void registerMediaPrimitives(tMainLogoObject& main) {
    addPrimitives(main.procedures, kMediaPrimitives);
    // The melody's W element plays a wave file as playwave does, waiting for its end.
    setMelodyWavePlayer(playWaveAndWait);
}

} // namespace qm
