// One embedded object: its attributes, the helper window, the downloaded file's temporary copy, and
// the engine that shows it. The browser calls it on its main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "plugin/attributes.h"
#include "plugin/engine_process.h"
#include "plugin/helper_window.h"
#include "plugin/npapi.h"

namespace qm::plugin {

// The waits of the plug-in, in milliseconds.
inline constexpr std::chrono::milliseconds kDownloadTimeout{10000};  // from the helper window's making
inline constexpr std::chrono::milliseconds kReadyWait{4000};         // for the engine's window
inline constexpr std::chrono::milliseconds kCloseInterval{500};      // between polite close requests
inline constexpr int kPoliteRequests = 20;                           // then one forced request
inline constexpr std::chrono::milliseconds kStopWait{4500};          // one wait for the engine to end
inline constexpr std::chrono::milliseconds kStopLimit{8000};         // no wait starts after this
inline constexpr std::chrono::milliseconds kKillGrace{200};          // then SIGKILL
inline constexpr std::chrono::milliseconds kCloseReplyWait{1000};    // for each close request's answer
inline constexpr std::chrono::milliseconds kPrintReplyWait{5000};    // for the snapshot's number

class Instance {
public:
    Instance(std::uint16_t mode, const Attributes& attributes) : m_mode(mode), m_attributes(attributes) {}
    ~Instance();  // the engine stopped, the helper window destroyed, the temporary copy deleted
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    NPError setWindow(const NPWindow* window);
    NPError newStream(std::uint16_t* streamType);
    std::int32_t write(std::int32_t offset, std::int32_t length);
    void streamAsFile(const char* path);
    void print(NPPrint* print);

private:
    static void report(HelperWindow& helper, const std::string& text);
    void startEngine(const std::string& downloaded);
    void stopEngine();

    std::uint16_t m_mode;
    Attributes m_attributes;
    std::unique_ptr<HelperWindow> m_helper;
    std::atomic<bool> m_downloadStarted{false};
    std::string m_temporaryFile;
    std::unique_ptr<EngineProcess> m_engine;
};

} // namespace qm::plugin
