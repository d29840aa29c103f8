// Reading a project into the running engine, writing one with save ids, the loadproject flow,
// and the primitives of files, paths and projects.
#include "host/project_load.h"

#include <algorithm>
#include <ctime>

#include "primitives/clipboard.h"
#include "interp/dictionary.h"
#include "host/file_open.h"
#include "primitives/file_reader.h"
#include "graphics/graphic_objects.h"
#include "values/language.h"
#include "graphics/logo_image.h"
#include "values/logo_error.h"
#include "primitives/main_object.h"
#include "host/main_window.h"
#include "sound/melody.h"
#include "interp/evaluator.h"
#include "interp/name_codes.h"
#include "host/paths.h"
#include "primitives/plist.h"
#include "interp/procedures.h"
#include "objects/process.h"
#include "values/reader.h"
#include "primitives/control_support.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// Save options: bit 0 backup, 1 readonly, 2 pagebg, 3 panebg, 4 extraimg. Load options:
// bit 0 startup, 1 erased, 2 ignoreerrors.
const char* const kSaveKeywords[] = {"backup", "readonly", "pagebg", "panebg", "extraimg"};
const char* const kLoadKeywords[] = {"startup", "erased", "ignoreerrors"};
constexpr int kLoadStartup = 1, kLoadErased = 2;
constexpr int kDefaultLoadOptions = kLoadStartup | kLoadErased;

int g_saveOptions = 0;
uint64_t g_firstProjectSerial = 0;  // objects made before it are the engine's own classes
int g_reading = 0;  // nesting of project readings under way
RestartHandler g_restart;  // set once at start-up, before any process runs

template <size_t N>
int optionBits(tlogoobject* list, const char* const (&keywords)[N]) {
    int bits = 0;
    for (auto* c = static_cast<tLogoList*>(list); c && !c->IsEmpty(); c = c->rest) {
        tlogoobject* w = c->element;
        int found = -1;
        if (w->IsWord())
            for (size_t k = 0; k < N && found < 0; ++k)
                for (const std::string& s : synonyms("param", keywords[k]))
                    if (sameName(s, w->GetText())) found = static_cast<int>(k);
        if (found < 0) throw eLogoException(erBadValue, w);
        bits |= 1 << found;
    }
    return bits;
}

std::string wordOf(tlogoobject* v) {
    if (!v->IsWord()) throw eLogoException(erDoesNotLike, v);
    return v->GetText();
}

std::string folderOf(const std::string& logoPath) {
    const size_t at = logoPath.find_last_of("\\:");
    return at == std::string::npos ? std::string() : logoPath.substr(0, at + 1);
}

// Everything a project made goes: objects, global variables, the main object's procedures.
void eraseEverything() {
    tmultiobject* main = mainObjectRecord();
    // The engine's own classes stay.
    if (auto* c = main->AsContainer()) c->eraseChildren([](tmultiobject* o) { return o->serial >= g_firstProjectSerial; });
    std::vector<int32_t> userProcs;
    // The procedures the project defined; accessors of the main object's settings stay.
    for (tTabDesc* e = main->procedures.chainHead(); e; e = e->chainNext)
        if (e->userDefined && dynamic_cast<tLogoProcDesc*>(e)) userProcs.push_back(e->nameCode);
    for (int32_t code : userProcs) main->procedures.removeIfPresent(code);
    if (globals().variables) globals().variables->EraseAll();
    propertyTable().clear();
    setProjectFolderPath("");
}

// The loaded-image list of image chunks in file order: the last chunk is image 1, as the writer
// writes the images from the highest number down.
std::vector<Ref<tlogoobject>> loadedImageList(const std::vector<ImageData>& chunks) {
    std::vector<Ref<tlogoobject>> list;
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) list.emplace_back(makeImage(*it));
    return list;
}

void numberObjectsFrom(uint64_t serial, int32_t& next) {
    for (tmultiobject* o = firstObject(); o; o = o->next)
        if (o->serial >= serial && o->saveId == 0 && !o->erased) o->saveId = next++;
}

// The startup procedure: the first of the language's names for it in the main window's procedures
// (where a saved project keeps it), else in the main object's (texts that define it at the top).
void runStartupProcedure(ProcessContext& cx) {
    tSplitwindow* window = mainWindow();
    if (window && window->erased) window = nullptr;
    for (tmultiobject* holder : {static_cast<tmultiobject*>(window), mainObjectRecord()}) {
        if (!holder) continue;
        for (const std::string& name : synonyms("dict", "startup")) {
            const int32_t code = nameCodes().intern(name);
            tTabDesc* e = holder->procedures.FindEntry(code);
            if (!e || !e->userDefined) continue;
            ProcessSetup setup;
            setup.name = "@startup";
            // It runs in the shown page, as a person's click on it would.
            if (tlogopage* page = currentPage(); page && !page->erased) setup.object = Ref<tlogoobject>(page);
            if (holder == mainObjectRecord()) {
                setup.instructions = Ref<tlogoobject>(parse(name));
            } else {
                // The window's own procedure, which a page does not find by name: called directly,
                // the page staying the current object.
                setup.body = [window = Ref<tmultiobject>(holder), code](ProcessContext& pcx) {
                    int32_t level = 0;
                    if (window->erased) return;
                    tProcDesc* d = window->FindProc(code, -1, level);
                    if (!d) return;
                    callAsCommand(pcx, d, nullptr, level, 0);
                    if (pcx.pendingTail.desc) runTrampoline(pcx);
                };
            }
            processes().start(std::move(setup));
            return;
        }
    }
}

ProjectContents readNamed(const std::string& resolved) {
    std::vector<std::uint8_t> bytes = openForReading(resolved);
    ProjectContents c;
    ProjectFailure f;
    if (!readProjectBytes(bytes, c, f)) {
        if (f.name.empty()) throw eLogoException(static_cast<errorConst>(f.code), filePartOf(resolved), true);
        throw eLogoException(static_cast<errorConst>(f.code), f.name, true);
    }
    return c;
}

// The clean load: a clean engine, then the project, then (asked for) its startup procedure.
void cleanLoad(ProcessContext& cx, const std::string& resolved, bool startup) {
    ProjectContents c = readNamed(resolved);
    // The processes that played are stopped; what they left sounding stops with them.
    stopAllSound();
    eraseEverything();
    readProject(cx, c, {}, resolved, true, lkErased);
    if (startup) runStartupProcedure(cx);
}

} // namespace

// 1. The pairs (verbose among them) go to the reading.
// 2. Unless the engine was cleaned for it, the project's language must be the current one.
// 3. With recordFolder the project folder becomes the file's folder.
// 4. The text runs, instruction by instruction, on the main object; the objects the reading
//    creates get save ids 1, 2, 3... in creation order, so "#N" names the N-th of them.
// 5. The objects created get onLoad.
void readProject(ProcessContext& cx, const ProjectContents& project, const NamedValues& pairs,
                 const std::string& fileName, bool recordFolder, LoadKind kind) {
    if (kind == lkPlain && project.container) {
        const std::string lang = project.language.empty() ? "english" : project.language;
        if (!sameName(lang, currentLanguage())) throw eLogoException(erUnsupportedLanguage, lang, true);
    }
    if (recordFolder && kind != lkStartup && !isClipboardName(fileName)) setProjectFolderPath(folderOf(fileName));
    ObjectTextReading reading(cx, pairs);
    reading.translateMarkedNames(kind != lkPlain);
    if (tSplitwindow* w = mainWindow(); w && !w->erased) reading.setMainStateTarget(w);
    if (g_reading == 0)
        for (tmultiobject* o = firstObject(); o; o = o->next) o->saveId = 0;
    // While the outermost reading runs, showing a page (the window's saved active page among
    // them) raises no page events: the page that is shown at the end hears onShowPage once.
    tSplitwindow* window = g_reading == 0 ? mainWindow() : nullptr;
    ++g_reading;
    struct Depth {
        tSplitwindow* window;
        bool wasReading;
        ~Depth() {
            --g_reading;
            if (window) window->reading = wasReading;
        }
    } depth{window, window && window->reading};
    if (window) window->reading = true;
    const uint64_t serial = nextObjectSerial();
    int32_t nextId = 1;
    reading.run(project.text, loadedImageList(project.images), [&] { numberObjectsFrom(serial, nextId); });
    if (window) window->reading = depth.wasReading;
    depth.window = nullptr;
    reading.finish();
    if (window && !window->erased) window->readingFinished(&cx);
}

WrittenProject writeProject(ProcessContext& cx, const std::string& target, tlogoobject* what) {
    (void)cx;
    tmultiobject* main = mainObjectRecord();
    std::vector<tmultiobject*> marked;
    std::vector<int32_t> globalsNamed;
    bool named = false;
    if (what && what->IsList()) {
        for (auto* c = static_cast<tLogoList*>(what); c && !c->IsEmpty(); c = c->rest) {
            tlogoobject* e = c->element;
            if (e->IsWord() && !e->GetText().empty() && e->GetText()[0] == ':') {
                globalsNamed.push_back(nameCodes().intern(e->GetText().substr(1)));
                continue;
            }
            named = true;
            if (tmultiobject* o = findObject(main, e)) marked.push_back(o);
        }
    }
    if (!named) {
        // Nothing named (or only globals): every object the project made.
        for (tmultiobject* o = firstObject(); o; o = o->next)
            if (o != main && !o->erased && o->serial >= g_firstProjectSerial && !o->name.empty() && o->name[0] != '@')
                marked.push_back(o);
    } else {
        // What a marked object owns goes with it.
        for (bool grew = true; grew;) {
            grew = false;
            for (tmultiobject* o = firstObject(); o; o = o->next) {
                if (o->erased || std::find(marked.begin(), marked.end(), o) != marked.end()) continue;
                if (o->owner && std::find(marked.begin(), marked.end(), o->owner) != marked.end()) {
                    marked.push_back(o);
                    grew = true;
                }
            }
        }
    }
    // Save ids in chain order.
    std::vector<tmultiobject*> inOrder;
    for (tmultiobject* o = firstObject(); o; o = o->next) {
        o->saveId = 0;
        if (std::find(marked.begin(), marked.end(), o) != marked.end()) inOrder.push_back(o);
    }
    int32_t id = 1;
    for (tmultiobject* o : inOrder) o->saveId = id++;

    WrittenProject out;
    std::string& t = out.text;
    // The header line and the save options.
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    std::strftime(date, sizeof date, "%d.%m.%Y %H:%M:%S", &tmv);
    t += "; language: \"" + currentLanguage() + "\" name: \"" + target + "\"  version: \"1.5\"  date: " + date +
         "\r\n\r\n";
    if (!named && globalsNamed.empty()) {
        std::string opts = "[";
        for (int k = 0; k < 5; ++k)
            if (g_saveOptions & (1 << k)) opts += (opts.size() > 1 ? " " : "") + firstWord("param", kSaveKeywords[k]);
        t += firstWord("dict", ".setsaveoptions") + " " + opts + "]\r\n\r\n";
    }
    // One writer for everything, so that an image has one number across the whole text.
    ProjectWriting writing;
    ObjectTextWriter writer(ObjectTextMode::Ids);
    writer.append(t);
    t.clear();
    for (tmultiobject* o : inOrder) writer.writeDefinition(o);
    // The main object's own procedures, as the definitions they were made from.
    if (!named) {
        for (tTabDesc* e = main->procedures.chainHead(); e; e = e->chainNext) {
            auto* d = dynamic_cast<tLogoProcDesc*>(e);
            if (!d || !d->userDefined || d->sourceText.empty()) continue;
            std::string src = d->sourceText;
            for (size_t i = 0; i < src.size(); ++i)
                if (static_cast<unsigned char>(src[i]) == 0xB6) src.replace(i, 1, "\r\n");
            if (src.size() < 2 || src.compare(src.size() - 2, 2, "\r\n") != 0) src += "\r\n";
            writer.append(src + "\r\n");
        }
    }
    // The main window belongs to the engine: its settings are written onto the one window that
    // reads them back, after the pages it may show.
    tSplitwindow* window = named ? nullptr : mainWindow();
    if (window && !window->erased) writer.writeState(window);
    for (tmultiobject* o : inOrder) writer.writeLinks(o);
    // The stacking order of a page's turtles, bottom to top, when it holds more than one.
    for (tmultiobject* o : inOrder) {
        auto* page = dynamic_cast<tlogopage*>(o);
        if (!page || !page->surface) continue;
        std::vector<tmultiobject*> turtles;
        for (SurfaceObject* so : page->surface->objects())
            if (so->kind() == 0)
                if (tTurtle* t = ownerOf(so); t && !t->erased && t->saveId > 0) turtles.push_back(t);
        if (turtles.size() < 2) continue;
        std::string line = "#" + std::to_string(page->saveId) + "'" + firstWord("dict", "reorder") + " (" +
                           firstWord("dict", "list");
        for (tmultiobject* t : turtles) line += " #" + std::to_string(t->saveId) + "'" + firstWord("dict", "myname");
        writer.append(line + ")\r\n");
    }
    // The main object's property lists.
    if (!named) propertyTable().save(writer);
    for (int32_t code : globalsNamed)
        if (tTabDesc* v = globals().variables ? globals().variables->FindEntry(code) : nullptr)
            writer.writeGlobalVariable(code, v->Value());
    t = writer.text();
    for (tmultiobject* o : inOrder) o->saveId = 0;
    std::vector<ImageData> images;
    for (const Ref<tlogoobject>& v : writer.images()) images.push_back(static_cast<tLogoImage*>(v.get())->data);
    out.container = writeProjectBytes(currentLanguage(), t, images);
    return out;
}

std::vector<std::string> restartArguments(const std::string& engine, const std::string& windowId,
                                          const std::string& project, bool startup) {
    std::vector<std::string> args = {engine};
    if (!windowId.empty()) args.push_back(windowId);
    args.push_back(project);
    if (!startup) args.push_back("/L");
    return args;
}

void loadProject(ProcessContext& cx, const std::string& path, bool startup) {
    // The project the engine was started with is read by the name it was given, with or without
    // an extension; any other name is resolved as a project's.
    const std::string& given = runMode().commandLineProject;
    const std::string resolved = !given.empty() && path == given ? path : resolvePath(pkProject, path, false);
    cleanLoad(cx, resolved, startup);
}

void setRestartHandler(RestartHandler handler) { g_restart = std::move(handler); }

namespace {

NamedValues pairsOf(tlogoobject* list) {
    if (!list->IsList()) throw eLogoException(erExpectList, list);
    NamedValues pairs;
    auto* c = static_cast<tLogoList*>(list);
    for (; c && !c->IsEmpty(); c = c->rest) {
        tlogoobject* name = c->element;
        c = c->rest;
        tlogoobject* value = c && !c->IsEmpty() ? c->element : nullptr;
        if (!name->IsWord()) throw eLogoException(erBadStructure, list);
        pairs.emplace_back(Ref<tlogoobject>(makeRawWord(name->GetText())), Ref<tlogoobject>(value));
        if (!c || c->IsEmpty()) break;
    }
    return pairs;
}

void loadCommon(ProcessContext& cx, int32_t n, bool dotLoad) {
    const std::string resolved = resolvePath(pkProject, wordOf(input(cx, n, 0)), false);
    NamedValues pairs;
    if (n > 1) pairs = pairsOf(input(cx, n, 1));
    ProjectContents c = readNamed(resolved);
    tmultiobject* main = mainObjectRecord();
    const int32_t fileName = nameCodes().intern(firstWord("name", "fileName"));
    if (dotLoad) main->setVariable(fileName, makeRawWord(""));
    readProject(cx, c, pairs, resolved, true, lkPlain);
    if (dotLoad) main->setVariable(fileName, makeRawWord(resolved));
    finish(cx, n, nullptr);
}

void primLoad(ProcessContext& cx, int32_t n) { loadCommon(cx, n, false); }
void primDotLoad(ProcessContext& cx, int32_t n) { loadCommon(cx, n, true); }

void primLoadproject(ProcessContext& cx, int32_t n) {
    tlogoobject* in = input(cx, n, 0);
    int options = kDefaultLoadOptions;
    std::string file;
    if (in->IsList()) {
        auto* l = static_cast<tLogoList*>(in);
        if (l->IsEmpty() || !l->rest || l->rest->IsEmpty() || !l->rest->element->IsList())
            throw eLogoException(erDoesNotLike, in);
        file = wordOf(l->element);
        options = optionBits(l->rest->element, kLoadKeywords);
    } else {
        file = wordOf(in);
    }
    const std::string resolved = resolvePath(pkProject, file, false);
    const bool startup = options & kLoadStartup;
    if (!(options & kLoadErased)) {
        readProject(cx, readNamed(resolved), {}, resolved, true, lkPlain);
        if (startup) runStartupProcedure(cx);
        finish(cx, n, nullptr);
        return;
    }
    // The project's language must be one this engine has.
    {
        std::vector<std::uint8_t> bytes = openForReading(resolved);
        ProjectContents c;
        ProjectFailure f;
        if (readProjectBytes(bytes, c, f, false) && c.container) {
            const std::string lang = c.language.empty() || c.language == "*" ? "english" : c.language;
            if (!setLanguage(lang, true)) throw eLogoException(erUnsupportedLanguage, lang, true);
            // Another language: a fresh engine in that language loads the project once this one
            // has closed. It is given the project's file, so a project that is no file of its own
            // (inside a package or a standalone engine) cannot be had in another language.
            if (!sameName(lang, currentLanguage())) {
                const std::string file = fileOnDisk(resolved);
                if (file.empty() || !g_restart || !g_restart(file, startup))
                    throw eLogoException(erSwitchLanguage, lang, true);
                throw eSelfTerminate();
            }
        }
    }
    processes().stopAll(currentProcess(cx), false);
    ProcessSetup setup;
    setup.name = "@clean";
    setup.body = [resolved, startup](ProcessContext& pcx) { cleanLoad(pcx, resolved, startup); };
    processes().start(std::move(setup));
    throw eSelfTerminate();
}

// save target, or save target what; the target a word or [target [save options]].
void saveCommon(ProcessContext& cx, int32_t n) {
    if (n < 1) throw eLogoException(erNotEnoughInputs);
    if (n > 2) throw eLogoException(erTooManyInputs);
    tlogoobject* t = input(cx, n, 0);
    std::string target;
    int options = g_saveOptions;
    if (t->IsList()) {
        auto* l = static_cast<tLogoList*>(t);
        if (l->IsEmpty() || !l->rest || l->rest->IsEmpty() || !l->rest->element->IsList())
            throw eLogoException(erDoesNotLike, t);
        target = wordOf(l->element);
        options = optionBits(l->rest->element, kSaveKeywords);
    } else {
        target = wordOf(t);
    }
    // pagebg and panebg say whether pages and panes keep their pictures: set (or cleared) in
    // their classes before anything is written.
    auto savePicture = [&](const char* cls, bool on) {
        try {
            Ref<tlogoobject> name(makeRawWord(firstWord("class", cls)));
            if (tmultiobject* c = findObject(mainObjectRecord(), name.get()))
                c->setVariable(nameCodes().intern(firstWord("name", "savePicture")), makeBool(on));
        } catch (eLogoException&) {
            // An engine without that class has nothing to set.
        }
    };
    savePicture("page", options & 4);
    savePicture("pane", options & 8);
    const std::string resolved = resolvePath(pkProject, target, false);
    // Only the clipboard can be written: files are never written on a project's behalf.
    if (!isClipboardName(resolved)) throw eLogoException(erNoSave, target, true);
    WrittenProject w = writeProject(cx, resolved, n > 1 ? input(cx, n, 1) : nullptr);
    // Alone on the clipboard: a project, not an image.
    clipboard().putBuffer(kClipImages, std::move(w.container));
    finish(cx, n, nullptr);
}

void primSetsaveoptions(ProcessContext& cx, int32_t n) {
    tlogoobject* l = input(cx, n, 0);
    if (!l->IsList()) throw eLogoException(erExpectList, l);
    g_saveOptions = 0;
    g_saveOptions = optionBits(l, kSaveKeywords);
    finish(cx, n, nullptr);
}

void primSaveforweb(ProcessContext& cx, int32_t n) { throw eLogoException(erNoSave); }
void primUnpackwebproject(ProcessContext& cx, int32_t n) { finish(cx, n, nullptr); }

// .setloadimage file: while a project is read, the images of that LGF file become the loaded-image
// list, numbered as a project's are; a file that is missing leaves the list empty, and one that is
// damaged is an error (its images would otherwise silently become the default shape).
void primSetloadimage(ProcessContext& cx, int32_t n) {
    if (g_reading == 0 || !LoadedImages::active()) throw eLogoException(erWrongPlaceINI);
    const std::string resolved = resolvePath(pkProject, wordOf(input(cx, n, 0)), false);
    std::vector<ImageData> chunks;
    std::vector<std::uint8_t> bytes;
    bool found = true;
    try {
        bytes = openForReading(resolved);
    } catch (eLogoException& e) {
        if (e.code != erNoEmbeddedFilePlugin && e.code != erNoEmbeddedFileEXE) throw;
        found = false;
    }
    if (found) {
        ImageFailure failure;
        if (!readImageChunks(bytes, chunks, failure)) throw imageLoadError(failure, filePartOf(resolved));
    }
    LoadedImages::replaceCurrent(loadedImageList(chunks));
    finish(cx, n, nullptr);
}

void primEraseall(ProcessContext& cx, int32_t n) {
    eraseEverything();
    finish(cx, n, nullptr);
}

// ---- paths ----

Ref<tlogoobject> rawWord(const std::string& s) { return Ref<tlogoobject>(makeRawWord(s)); }

void primExpandfilename(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> r = rawWord(resolvePath(pkGeneral, wordOf(input(cx, n, 0)), true));
    finish(cx, n, r.get());
}

void primLoadpath(ProcessContext& cx, int32_t n) {
    if (n > 1) throw eLogoException(erTooManyInputs);
    const std::string name = n == 1 ? wordOf(input(cx, n, 0)) : "$";
    Ref<tlogoobject> r = rawWord(resolvePath(pkProject, name, true));
    finish(cx, n, r.get());
}

void primSetpath(ProcessContext& cx, int32_t n) {
    if (n < 1) throw eLogoException(erNotEnoughInputs);
    if (n > 2) throw eLogoException(erTooManyInputs);
    int kind = pkProject;
    if (n == 2) {
        tlogoobject* k = input(cx, n, 0);
        kind = k->IsWord() ? pathKindOf(k->GetText()) : 0;
        if (!kind) throw eLogoException(erDoesNotLike, k);
    }
    tlogoobject* e = input(cx, n, n - 1);
    std::optional<std::vector<std::string>> entries;
    if (e->IsWord()) {
        entries = std::vector<std::string>{e->GetText()};
    } else if (e->IsList() && !e->IsEmpty()) {
        entries.emplace();
        for (auto* c = static_cast<tLogoList*>(e); c && !c->IsEmpty(); c = c->rest)
            entries->push_back(c->element->PrintText(false));
    }
    setSearchList(kind, entries);
    finish(cx, n, nullptr);
}

void primPath(ProcessContext& cx, int32_t n) {
    if (n > 1) throw eLogoException(erTooManyInputs);
    if (n == 0) {
        Ref<tlogoobject> r = rawWord(resolvePath(pkProject, "", true));
        finish(cx, n, r.get());
        return;
    }
    tlogoobject* k = input(cx, n, 0);
    if (k->IsWord()) {
        const int kind = pathKindOf(k->GetText());
        if (!kind) throw eLogoException(erDoesNotLike, k);
        Ref<tlogoobject> r = rawWord(resolvePath(kind, "", true));
        finish(cx, n, r.get());
        return;
    }
    auto* l = static_cast<tLogoList*>(k);
    if (!k->IsList() || l->IsEmpty() || (l->rest && !l->rest->IsEmpty()) || !l->element->IsWord())
        throw eLogoException(erDoesNotLike, k);
    const int kind = pathKindOf(l->element->GetText());
    if (!kind) throw eLogoException(erDoesNotLike, k);
    ListBuilder b;
    for (const std::string& s : searchList(kind)) b.append(makeRawWord(s));
    Ref<tlogoobject> r(b.finish());
    finish(cx, n, r.get());
}

void primReducepath(ProcessContext& cx, int32_t n) {
    tlogoobject* p = input(cx, n, 0);
    tlogoobject* f = input(cx, n, 1);
    Ref<tlogoobject> r = p->IsWord() ? rawWord(reducePath(p->GetText(), f->IsWord() ? f->GetText() : f->PrintText(false)))
                                     : Ref<tlogoobject>(makeEmptyList());
    finish(cx, n, r.get());
}

// A line ends at CR or LF; the LFs right after a line end are skipped, so CR LF is one end and
// lines of LFs alone vanish.
void primLoadtext(ProcessContext& cx, int32_t n) {
    const std::string name = resolvePath(pkText, wordOf(input(cx, n, 0)), false);
    ListBuilder b;
    if (isClipboardName(name)) {
        // The text of a project on the clipboard, else its plain text.
        ClipboardOpen open;
        std::string text;
        if (clipboard().holdsProject()) {
            const std::vector<std::uint8_t> data = clipboard().getBuffer(kClipImages).value_or(std::vector<std::uint8_t>{});
            ProjectContents c;
            ProjectFailure f;
            if (readProjectBytes(data, c, f, false)) text = c.text;
        } else if (clipboard().hasFormat(kClipText)) {
            text = clipboard().getText();
        } else {
            throw eLogoException(erClipboard);
        }
        std::string line;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                b.append(makeRawWord(line));
                line.clear();
                while (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                line.push_back(text[i]);
            }
        }
        if (!line.empty()) b.append(makeRawWord(line));
    }
    Ref<tlogoobject> r(b.finish());
    finish(cx, n, r.get());
}

const PrimitiveRow kProjectPrimitives[] = {
    {"load", DescKind::Main, 1, true, etFun, primLoad},
    {".load", DescKind::Main, 1, false, etFun, primDotLoad},
    {"loadproject", DescKind::Main, 1, false, etFun, primLoadproject},
    {"save", DescKind::Main, 1, true, etFun, saveCommon},
    {".save", DescKind::Main, 1, true, etFun, saveCommon},
    {".setsaveoptions", DescKind::Main, 1, false, etFun, primSetsaveoptions},
    {"saveforweb", DescKind::Main, 3, true, etFun, primSaveforweb},
    {"unpackwebproject", DescKind::Main, 1, false, etFun, primUnpackwebproject},
    {".setloadimage", DescKind::Main, 1, false, etFun, primSetloadimage},
    {"eraseall", DescKind::Main, 0, false, etFun, primEraseall},
    {"expandfilename", DescKind::Main, 1, false, etFun, primExpandfilename},
    {"loadpath", DescKind::Main, 1, true, etFun, primLoadpath},
    {"setpath", DescKind::Main, 1, true, etFun, primSetpath},
    {"path", DescKind::Main, 0, true, etFun, primPath},
    {"reducepath", DescKind::Main, 2, false, etFun, primReducepath},
    {"loadtext", DescKind::Main, 1, false, etFun, primLoadtext},
};

} // namespace

void registerProjectPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kProjectPrimitives); }

std::vector<std::uint8_t> readNamedFile(int kind, const std::string& name) {
    return openForReading(resolvePath(kind, name, false));
}

std::string realNamedFile(int kind, const std::string& name) {
    return copyToTemporaryFile(resolvePath(kind, name, false), true);
}

std::string diskNamedFile(int kind, const std::string& name) { return fileOnDisk(resolvePath(kind, name, false)); }

void beginProjectObjects() { g_firstProjectSerial = nextObjectSerial(); }

std::vector<std::uint8_t> writeProjectStream(ProcessContext& cx, tlogoobject* what) {
    // Names are found from the object that sends (a net object on a page finds what sits there);
    // one object named by a word goes as the list of it.
    Ref<tlogoobject> list;
    if (what && (!what->IsList() || !what->IsEmpty())) {
        ListBuilder named;
        auto add = [&](tlogoobject* e) {
            const bool global = e->IsWord() && !e->GetText().empty() && e->GetText()[0] == ':';
            named.append(global ? e : findObject(currentObject(cx), e));
        };
        if (what->IsList()) {
            for (auto* c = static_cast<tLogoList*>(what); c && !c->IsEmpty(); c = c->rest) add(c->element);
        } else {
            add(what);
        }
        list = named.finish();
    }
    return writeProject(cx, firstWord("class", "net"), list ? list.get() : what).container;
}

void readProjectStream(ProcessContext& cx, std::span<const std::uint8_t> stream, tlogoobject* pairs) {
    const NamedValues named = pairsOf(pairs);
    ProjectContents c;
    ProjectFailure f;
    if (!readProjectBytes(stream, c, f)) throw eLogoException(static_cast<errorConst>(f.code), f.name, true);
    readProject(cx, c, named, "", false, lkPlain);
}

} // namespace qm
