// say, setvoice and voiceChooser. Speech is made by the synthesiser's own thread (sound/speech.h);
// the primitives wait only for its start and for a voice to be tried, and without the global lock.
//
// Voices are named two ways, each marked by a prefix a project may give:
//   "[SAPI5]: NAME"   a voice of the synthesiser's list, by its listed name exactly ("Czech");
//   "[SAPI4]: VOICE"  a voice as the synthesiser itself takes it: a listed name in any letter case,
//                     a voice file ("zlw/cs"), a language ("cs"), each with an optional "+variant".
// A name without a prefix is looked for in the list first, then taken the synthesiser's way.
// Both ways choose the voice of the one synthesiser.
#include "host/speech_prims.h"

#include <map>

#include "host/dialog.h"
#include "interp/dictionary.h"
#include "objects/global_lock.h"
#include "primitives/options.h"
#include "primitives/registry.h"
#include "sound/speech.h"
#include "values/language.h"
#include "values/reader.h"

namespace qm {

namespace {

const std::string kListedPrefix = "[SAPI5]: ";
const std::string kEnginePrefix = "[SAPI4]: ";

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// say value ...: the print forms without brackets, joined by single spaces, spoken in place of
// whatever was being spoken. Nothing when the "sound" option is 0; error 49 when this player has
// no synthesiser (a build without one, or the web player), rather than a silence nobody explains.
void primSay(ProcessContext& cx, int32_t n) {
    if (!engineOptions().sound) {
        finish(cx, n, nullptr);
        return;
    }
    bool available = false;
    {
        UnlockedScope unlocked;
        available = sound::Speech::instance().available();
    }
    if (!available) throw eLogoException(erMCI, "this player has no speech synthesiser", true);
    std::string text;
    for (int32_t i = 0; i < n; ++i) {
        if (i) text += ' ';
        text += input(cx, n, i)->PrintText(false);
    }
    {
        UnlockedScope unlocked;
        sound::Speech::instance().say(cp1250ToUtf8(text));
    }
    finish(cx, n, nullptr);
}

// setvoice name: error 9 with the input when neither way of naming takes it.
void primSetvoice(ProcessContext& cx, int32_t n) {
    tlogoobject* v = input(cx, n, 0);
    const std::string name = v->PrintText(false);
    bool ok = false;
    {
        UnlockedScope unlocked;
        sound::Speech& speech = sound::Speech::instance();
        if (!startsWith(name, kEnginePrefix)) {
            const std::string listed = startsWith(name, kListedPrefix) ? name.substr(kListedPrefix.size()) : name;
            ok = speech.chooseListedVoice(cp1250ToUtf8(listed));
        }
        if (!ok && !startsWith(name, kListedPrefix)) {
            const std::string wanted = startsWith(name, kEnginePrefix) ? name.substr(kEnginePrefix.size()) : name;
            ok = speech.chooseVoiceByDescription(cp1250ToUtf8(wanted));
        }
    }
    if (!ok) throw eLogoException(erBadValue, v);
    finish(cx, n, nullptr);
}

// The voice chooser: a popup menu of the voices in submenus by their first letter, the voice in
// use ticked. Chosen in a script by "menu C > Czech".
std::vector<MenuEntry> voiceMenu(const std::vector<platform::SpeechVoice>& voices, const std::string& current) {
    std::map<std::string, std::vector<MenuEntry>> byLetter;
    for (const platform::SpeechVoice& v : voices) {
        if (v.name.empty()) continue;
        MenuEntry e;
        e.caption = utf8ToCp1250(v.name);
        e.checked = v.name == current;
        byLetter[upperCp1250(e.caption.substr(0, 1))].push_back(std::move(e));
    }
    std::vector<MenuEntry> menu;
    for (auto& [letter, entries] : byLetter) {
        MenuEntry group;
        group.caption = letter == "&" ? "&&" : letter;
        group.submenu = std::move(entries);
        for (const MenuEntry& e : group.submenu) group.checked = group.checked || e.checked;
        menu.push_back(std::move(group));
    }
    return menu;
}

// voiceChooser: the chosen voice's listed name, or [] when cancelled or there are no voices.
void primVoiceChooser(ProcessContext& cx, int32_t n) {
    std::vector<platform::SpeechVoice> voices;
    std::string current;
    {
        UnlockedScope unlocked;
        sound::Speech& speech = sound::Speech::instance();
        voices = speech.voices();
        current = speech.voiceName();
    }
    if (!voices.empty()) {
        const std::vector<MenuEntry> menu = voiceMenu(voices, current);
        DialogRequest r;
        r.kind = DialogKind::Popup;
        r.menu = menu;
        r.at = {40, 40};
        r.buttons = {dbCancel};
        const DialogResult result = DialogBoard::instance().ask(cx, std::move(r));
        if (result.menuPath.size() == 2) {
            const MenuEntry* e = menuEntryAt(menu, result.menuPath);
            if (e) return finish(cx, n, makeWord(menuCaptionText(e->caption)));
        }
    }
    Ref<tLogoList> empty = makeEmptyList();
    finish(cx, n, empty.get());
}

const PrimitiveRow kSpeechPrimitives[] = {
    {"say", DescKind::Main, 1, true, etFun, primSay},
    {"setvoice", DescKind::Main, 1, false, etFun, primSetvoice},
    {"voiceChooser", DescKind::Main, 0, false, etFun, primVoiceChooser},
};

} // namespace

void registerSpeechPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kSpeechPrimitives); }

} // namespace qm
