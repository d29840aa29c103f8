// A host of our own that plays the browser for npQuelmar: it loads the library, hands its instances
// windows, streams files to them in blocks, asks them to print, and destroys them. The test harness
// and the npquelmar-host tool share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/npapi.h"

namespace qm::plughost {

// The interface version this host says it speaks (0.27: URL notifications and all).
inline constexpr std::uint16_t kHostVersion = 27;

class PluginLibrary {
public:
    // dlopen's the library and initialises it as a Unix browser does (NP_Initialize with both
    // tables). Empty with `why` set when it cannot be loaded or refuses.
    static std::unique_ptr<PluginLibrary> load(const std::string& path, std::string& why,
                                               std::uint16_t version = kHostVersion);
    ~PluginLibrary();  // NP_Shutdown
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const NPPluginFuncs& functions() const { return m_functions; }
    NPNetscapeFuncs& browser() { return m_browser; }

    // The exports, for hosts (and tests) that call them themselves.
    NP_GetEntryPointsFunc getEntryPoints = nullptr;
    NP_InitializeFunc initialize = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    NP_GetMIMEDescriptionFunc mimeDescription = nullptr;
    NP_GetValueFunc getValue = nullptr;

private:
    PluginLibrary() = default;
    void* m_handle = nullptr;
    NPPluginFuncs m_functions{};
    NPNetscapeFuncs m_browser{};
};

using AttributeList = std::vector<std::pair<std::string, std::string>>;

// The PostScript rectangle an instance prints into.
struct PrintBox {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

class PluginInstance {
public:
    PluginInstance(PluginLibrary& library, const AttributeList& attributes, std::uint16_t mode = NP_EMBED,
                   const char* mimeType = "application/x-quelmarlogo");
    ~PluginInstance() { destroy(); }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    NPError created() const { return m_created; }
    // The instance's window: an X window of `display` (the host's connection) and its size.
    NPError setWindow(void* display, unsigned long window, std::uint32_t width, std::uint32_t height);
    NPError newStream(std::uint16_t* streamType);
    std::int32_t writeReady();
    std::int32_t write(std::int32_t offset, const std::uint8_t* bytes, std::int32_t length);
    void streamAsFile(const char* path);
    // The whole file as a browser delivers it: a stream, blocks of at most `block` bytes (and no
    // more than the plug-in says it is ready for), the file saved as `cachePath`, then the stream as
    // a file. False when the plug-in refuses the stream.
    bool streamFile(const std::string& url, const std::vector<std::uint8_t>& bytes, std::size_t block,
                    const std::string& cachePath);
    // Embedded printing into `fp`.
    void print(std::FILE* fp, const PrintBox& box);
    // Full-page printing: whether the plug-in says it printed the page.
    bool printFullPage();
    NPError destroy();

private:
    const NPPluginFuncs& m_functions;
    NPP_t m_npp{};
    NPStream m_stream{};
    NPError m_created = NPERR_GENERIC_ERROR;
    bool m_alive = false;
    NPWindow m_window{};
    NPSetWindowCallbackStruct m_windowInfo{};
    std::string m_url;
};

// A PostScript document of one page of `width` x `height` points, what `body` writes drawn on it.
void writePostScriptPage(std::FILE* out, std::uint32_t width, std::uint32_t height,
                         const std::function<void(std::FILE*)>& body);

} // namespace qm::plughost
