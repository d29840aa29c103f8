// An embedded object from its making to its end: the helper window and its texts, the download, the
// engine's start, its stop, and printing its picture.
#include "plugin/instance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/embed_protocol.h"
#include "plugin/snapshot_print.h"

namespace qm::plugin {

namespace {

using Clock = std::chrono::steady_clock;

// Copies the downloaded file into a new temporary file "IMP" + six characters + the file's own
// extension (a path the engine opens as it is). Empty when that cannot be done.
std::string temporaryCopy(const std::string& downloaded, const std::string& extension) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/IMPXXXXXX" + extension;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int out = mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
    if (out < 0) return {};
    path = name.data();
    const int in = open(downloaded.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR) ok = false;
            if (w > 0) done += w;
        }
    }
    if (in >= 0) close(in);
    if (close(out) != 0) ok = false;
    if (!ok) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

// Sends the polite close request every 500 ms while the engine answers that it has not closed, and
// after the twentieth refusal the forced one. It only sends and waits, and stops when asked.
class CloseRequests {
public:
    explicit CloseRequests(HelperWindow& helper) : m_helper(helper), m_thread([this] { run(); }) {}
    ~CloseRequests() { stop(); }
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_helper.wakeWaiters();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    bool stopping() {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }
    void run() {
        const auto cancel = [this] { return stopping(); };
        for (int sent = 0; sent < kPoliteRequests; ++sent) {
            const auto reply = m_helper.request(embed::kCloseRequest, 1, kCloseReplyWait, cancel);
            if (stopping() || (reply && reply->answer == 0)) return;
            // Refused, or unanswered: the next one after the pause.
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, kCloseInterval, [this] { return m_stop; })) return;
        }
        m_helper.request(embed::kCloseRequest, 0, kCloseReplyWait, cancel);
    }

    HelperWindow& m_helper;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;  // last: it starts once the rest is made
};

} // namespace

Instance::~Instance() {
    stopEngine();
    m_helper.reset();
    if (!m_temporaryFile.empty()) unlink(m_temporaryFile.c_str());
}

NPError Instance::setWindow(const NPWindow* window) {
    if (!window || !window->window || m_helper) return NPERR_NO_ERROR;
    std::string display;
    if (window->ws_info) display = displayNameOf(static_cast<const NPSetWindowCallbackStruct*>(window->ws_info)->display);
    std::string why;
    const auto clampSize = [](std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, 32767)); };
    m_helper = HelperWindow::create(display, reinterpret_cast<std::uintptr_t>(window->window), clampSize(window->width),
                                    clampSize(window->height), seekingText(m_attributes.fileName), why);
    if (!m_helper) return NPERR_GENERIC_ERROR;
    // A page that sends nothing within the time is told so.
    // (The timer runs on the helper's thread, which ends before the instance does.)
    m_helper->startTimer(kDownloadTimeout, [this, helper = m_helper.get()] {
        if (!m_downloadStarted) report(*helper, downloadTimeoutText(m_attributes.url));
    });
    return NPERR_NO_ERROR;
}

NPError Instance::newStream(std::uint16_t* streamType) {
    if (!m_helper) return NPERR_GENERIC_ERROR;
    if (streamType) *streamType = NP_ASFILEONLY;
    return NPERR_NO_ERROR;
}

std::int32_t Instance::write(std::int32_t offset, std::int32_t length) {
    m_downloadStarted = true;
    const std::int64_t end = std::int64_t{std::max(offset, 0)} + std::max(length, 0);
    if (m_helper) m_helper->setText(downloadingText(m_attributes.fileName, static_cast<std::uint64_t>(end)));
    return std::max(length, 0);
}

// A message window, and the same text in the helper window, where it stays visible in the page.
void Instance::report(HelperWindow& helper, const std::string& text) {
    helper.showMessage(kErrorCaption, text);
    helper.setText(text);
}

void Instance::streamAsFile(const char* path) {
    if (!m_helper || !m_helper->alive()) return;
    // The file has come: the download counts as started even when the browser wrote no block.
    m_downloadStarted = true;
    if (!path) {
        report(*m_helper, downloadTimeoutText(m_attributes.url));
        return;
    }
    startEngine(path);
}

void Instance::startEngine(const std::string& downloaded) {
    if (m_engine) return;  // one engine an instance
    std::string extension = extensionOf(downloaded);
    if (extension.empty()) extension = extensionOf(m_attributes.fileName);
    const std::string copy = temporaryCopy(downloaded, extension);
    if (copy.empty()) {
        report(*m_helper, kTemporaryFileFailure);
        return;
    }
    if (!m_temporaryFile.empty()) unlink(m_temporaryFile.c_str());
    m_temporaryFile = copy;

    const std::string engine = libraryFolder() + "/exeQuelmar.imd";
    std::vector<std::string> args = {engine, std::to_string(m_helper->id()), m_temporaryFile};
    if (!m_attributes.params.empty()) args.push_back(m_attributes.params);
    int error = 0;
    m_engine = EngineProcess::start(engine, args, error);
    if (!m_engine) {
        const std::string quoted = "\"" + engine + "\"";
        m_helper->showMessage(engineStartCaption(error), quoted);
        m_helper->setText(quoted);
        return;
    }
    m_helper->setText("");
    // The engine's window announces itself; an engine that ends at once (a damaged project) ends
    // the wait too.
    m_engine->wait(kReadyWait, m_helper->readyFd());
}

void Instance::stopEngine() {
    if (!m_engine) return;
    const std::unique_ptr<EngineProcess> owned = std::move(m_engine);
    EngineProcess& engine = *owned;
    if (!m_helper) {
        engine.kill();
        return;
    }
    m_helper->drainEngineMessages();
    CloseRequests requests(*m_helper);
    // Waits of up to 4500 ms, each ended early by a message of the engine, repeated while no more
    // than 8000 ms have passed since the first: a busy engine that keeps talking gets its time, a
    // silent one does not.
    const auto first = Clock::now();
    for (;;) {
        const EngineProcess::Wait w = engine.wait(kStopWait, m_helper->engineMessageFd());
        if (w != EngineProcess::Wait::Signalled) break;
        m_helper->drainEngineMessages();
        if (Clock::now() - first > kStopLimit) break;
    }
    requests.stop();
    if (engine.wait(kKillGrace) != EngineProcess::Wait::Ended) engine.kill();
}

void Instance::print(NPPrint* print) {
    if (!print) return;
    if (print->mode == NP_FULL) {
        // Full-page: the browser prints the page itself.
        print->print.fullPrint.pluginPrinted = false;
        return;
    }
    const auto* target = static_cast<const NPPrintCallbackStruct*>(print->print.embedPrint.platformPrint);
    if (!m_helper || !target || !target->fp) return;
    const auto reply = m_helper->request(embed::kPrintSnapshot, 0, kPrintReplyWait);
    // 0: the engine made no snapshot (it holds one already, or has no picture): nothing is printed.
    if (!reply || reply->answer == 0) return;
    const NPWindow& w = print->print.embedPrint.window;
    std::string why;
    printSnapshotSection(target->fp,
                         embed::snapshotName(reply->processId, static_cast<std::uint32_t>(reply->answer)),
                         {w.x, w.y, w.width, w.height}, why);
    // Released whether or not the picture could be printed.
    m_helper->request(embed::kReleaseSnapshot, 0, kPrintReplyWait);
}

} // namespace qm::plugin
