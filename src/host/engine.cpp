// Engine start-up and the top-level runner.
#include "host/engine.h"

#include "primitives/colours.h"
#include "controls/controls.h"
#include "host/dialog_prims.h"
#include "host/menus.h"
#include "host/speech_prims.h"
#include "interp/dictionary.h"
#include "interp/error_text.h"
#include "interp/evaluator.h"
#include "objects/global_lock.h"
#include "graphics/graphic_objects.h"
#include "graphics/image/png.h"
#include "primitives/keyboard.h"
#include "host/headless_painter.h"
#include "graphics/shape_anim.h"
#include "host/system_clipboard.h"
#include "values/language.h"
#include "primitives/main_table.h"
#include "host/main_window.h"
#include "sound/media_prims.h"
#include "sound/player/media_player.h"
#include "net/net_object.h"
#include "sound/melody.h"
#include "interp/name_codes.h"
#include "host/paths.h"
#include "primitives/primitives.h"
#include "host/project_load.h"
#include "host/wiring.h"
#include "platform/services.h"
#include "values/reader.h"
#include "primitives/value_methods.h"

namespace qm {

bool Engine::start(const std::string& languageName, std::string& error) {
    LanguageState& lang = language();
    lang.intern = [](const std::string& t) { return nameCodes().intern(t); };
    lang.translateInternal = translateInternalName;
    lang.compile = compileValue;
    lang.freeBlock = freeBlock;

    if (!setLanguage(languageName)) {
        error = "Language " + (languageName.empty() ? std::string("english") : languageName) + " not available";
        return false;
    }
    initPaths(startFolder());
    setLogoThread(true);
    // Where the processes' stacks hold less than the evaluator allows (the web build's), too deep a
    // nesting is the Logo error, not a stack that runs out.
    limitEvalDepth(platform::services().logoDepthLimit());
    g_systemDefinitions = true;
    initNameTables();
    m_main = std::make_unique<tMainLogoObject>();
    globals().mainObject = m_main.get();
    globals().variables = &m_main->variables;
    buildValueMethodTables();
    preallocatePools();
    registerTextPrimitives(*m_main);
    registerValueOperations(*m_main);
    registerDataPrimitives(*m_main);
    registerOptionPrimitives(*m_main);
    registerColourPrimitives(*m_main);  // also reads the colour names of the language
    registerControlPrimitives(*m_main);
    registerPlistPrimitives(*m_main);
    registerObjectPrimitives(*m_main);
    registerProcessPrimitives(*m_main);
    registerEventPrimitives(*m_main);
    registerStreamPrimitives(*m_main);
    registerKeyboardPrimitives(*m_main);
    registerTimePrimitives(*m_main);
    registerWorkspacePrimitives(*m_main);
    registerHostPrimitives(*m_main);
    registerGraphicsPrimitives(*m_main);
    registerWindowClasses(*m_main);
    registerDialogPrimitives(*m_main);
    registerMenuPrimitives(*m_main);
    registerControlClasses(*m_main);
    registerMediaPlayerClass(*m_main);
    registerSoundPrimitives(*m_main);
    registerMediaPrimitives(*m_main);
    registerSpeechPrimitives(*m_main);
    registerNetClass(*m_main, {writeProjectStream, readProjectStream});
    registerProjectPrimitives(*m_main);
    orderMainTable(*m_main);
    wireLayers(*this);
    if (registerMore) registerMore(*m_main);
    initObjectNames();
    // Every name the dictionary and the primitives brought has a code by now; the
    // project's own names come after.
    setDictionaryCodeLimit(nameCodes().size() + 1);
    m_main->nameCode = nameCodes().intern(m_main->name);
    m_main->declareCommon(nameCodes().intern(firstWord("name", "namePrefix")), makeWord(firstWord("prefix", "main")));
    m_main->declareCommon(nameCodes().intern(firstWord("name", "fileName")), makeRawWord(""));
    g_systemDefinitions = false;

    m_cx = std::make_unique<ProcessContext>();
    m_cx->me = m_main.get();
    m_cx->yieldPoint = processYieldPoint;
    m_mainCx = std::make_unique<ProcessContext>();
    initProcessSystem(&m_reporter);
    {
        LockedScope locked;
        keyboard().reset();
        createMainWindow(*m_cx, windowParent, windowCaption);
        beginProjectObjects();
    }
    shapeAnimator().start();
    HeadlessPainter::instance().start();
    m_started = true;
    return true;
}

Engine::~Engine() {
    setByeAction(nullptr);  // no process may end the run while the engine goes
    if (m_started) {
        stopNet();
        stopAllSound();
        processShutdown();
    }
    HeadlessPainter::instance().stop();
    shapeAnimator().stop();
    unwireLayers();
    LockedScope locked;  // the last values go with the lock held, as every value does
    m_mainObject = nullptr;
    m_cx.reset();
    m_mainCx.reset();
    keyboard().reset();
    releaseMainWindow();
    if (m_main) {
        m_main->eraseChildren();
        m_main->variables.EraseAll();
        globals() = Globals();
    }
    m_main.reset();
    destroyValueMethodTables();
}

void Engine::Reporter::reportOther(const std::string& what) {
    ++m_engine.errorCount;
    if (m_engine.otherErrorSink) m_engine.otherErrorSink(what);
}

void Engine::reportError(const eLogoException& e) {
    ++errorCount;
    // Without a host sink the error goes where messages for the user go.
    if (errorSink) errorSink(e);
    else reportToUser(errorCaption(e) + "\r\n" + errorBoxText(e));
}

void Engine::startEmptyProject() {
    LockedScope locked;
    tlogopage* page = createFirstPageOfWindow(*m_cx);
    enterPage(*m_mainCx, page);
    m_mainObject = page;
}

void Engine::startProject(const std::string& path) {
    {
        LockedScope locked;
        if (tSplitwindow* w = mainWindow()) w->showLoadingPanel(path);
    }
    runInMain(
        [this, path](ProcessContext& cx) {
            try {
                if (projectLoader) projectLoader(cx, path);
            } catch (eLogoException& e) {
                reportError(e);
            } catch (eTerminateException&) {
                // Stopped while loading (a polite close, stopall): the window shows the pages
                // as far as they came.
                if (tSplitwindow* w = mainWindow()) w->hideLoadingPanel();
                throw;
            }
            if (tSplitwindow* w = mainWindow()) w->hideLoadingPanel();
        },
        false);
}

void Engine::restartWhenClosed(std::vector<std::string> args) {
    {
        std::lock_guard lock(m_closeMutex);
        m_restart = std::move(args);
    }
    requestClose();
}

std::optional<std::vector<std::string>> Engine::restartArguments() const {
    std::lock_guard lock(m_closeMutex);
    return m_restart;
}

void Engine::setCloseRequest(std::function<void()> request) {
    std::lock_guard lock(m_closeMutex);
    m_closeRequest = std::move(request);
}

// Called under the mutex: whoever set the request may clear it and go away once it holds the mutex.
// A request only posts and notifies, so holding the mutex meanwhile is short.
void Engine::requestClose() {
    std::lock_guard lock(m_closeMutex);
    if (m_closeRequest) m_closeRequest();
}

void Engine::endRun() {
    {
        std::lock_guard lock(m_closeMutex);
        if (m_closeRequest) {
            m_closeRequest();
            return;
        }
    }
    // No window: every process is asked to stop (without waiting, as the caller may be one).
    for (const ProcessPtr& p : processes().live()) p->requestStop();
}

bool Engine::writeSnapshot(const std::string& path, std::string& error) {
    Bitmap frame;
    {
        LockedScope locked;
        tlogopage* page = currentPage();
        if (!page || !page->surface) {
            error = "no page to take a snapshot of";
            return false;
        }
        frame = page->surface->frame();
    }
    return writePng(frame, path, error);
}

void Engine::runInMain(ProcessBody body, bool wait) {
    ProcessPtr p;
    {
        LockedScope locked;
        ProcessSetup setup;
        // While its start page is there, "@main" works on it.
        if (auto* o = dynamic_cast<tmultiobject*>(m_mainObject.get()); o && !o->erased) setup.object = o;
        setup.name = "@main";
        setup.kind = pkMain;
        setup.body = std::move(body);
        setup.reporter = &m_reporter;
        setup.context = m_mainCx.get();
        p = processes().start(std::move(setup));
    }
    if (wait && p) processes().join(p, nullptr);
}

bool Engine::waitForProcesses(const std::chrono::steady_clock::time_point* deadline) {
    return processes().waitUntilEmpty(deadline);
}

void Engine::stopProcesses() {
    stopNet();
    stopAllSound();
    processShutdown();
}

bool Engine::runInstructions(const std::string& text) {
    LockedScope locked;
    ProcessContext* before = currentContext();
    setCurrentContext(m_cx.get());
    bool ok = runInstructionsIn(*m_cx, text);
    setCurrentContext(before);
    return ok;
}

bool Engine::runInstructionsIn(ProcessContext& cx, const std::string& text) {
    Ref<tLogoList> code;
    try {
        code = parse(text);
    } catch (eLogoException& e) {
        reportError(e);
        return false;
    } catch (std::exception& e) {
        m_reporter.reportOther(e.what());
        return false;
    }
    return runTopLevel(cx, code.get(), &m_reporter);
}

} // namespace qm
