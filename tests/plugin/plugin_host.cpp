// The host's side of the plug-in interface.
#include "plugin_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace qm::plughost {

namespace {

// Answers the plug-in's questions about the browser. A null value pointer is rejected before the
// variable is looked at; only the XEmbed query gets a yes, and every other variable gets a generic
// error.
NPError hostValue(NPP, NPNVariable variable, void* value) {
    if (!value) return NPERR_INVALID_PARAM;
    if (variable == NPNVSupportsXEmbedBool) {
        *static_cast<NPBool*>(value) = 1;
        return NPERR_NO_ERROR;
    }
    return NPERR_GENERIC_ERROR;
}

} // namespace

// The library object exists before dlopen, so each early return destroys it through the
// destructor, which skips whatever is still null.
std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string& why, std::uint16_t version) {
    std::unique_ptr<PluginLibrary> lib(new PluginLibrary);
    lib->m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->m_handle) {
        why = dlerror();
        return nullptr;
    }
    // A symbol that is not exported stays a null pointer; only NP_Initialize and NP_Shutdown are
    // required below.
    auto find = [&](const char* name) { return dlsym(lib->m_handle, name); };
    lib->getEntryPoints = reinterpret_cast<NP_GetEntryPointsFunc>(find("NP_GetEntryPoints"));
    lib->initialize = reinterpret_cast<NP_InitializeFunc>(find("NP_Initialize"));
    lib->shutdown = reinterpret_cast<NP_ShutdownFunc>(find("NP_Shutdown"));
    lib->mimeDescription = reinterpret_cast<NP_GetMIMEDescriptionFunc>(find("NP_GetMIMEDescription"));
    lib->getValue = reinterpret_cast<NP_GetValueFunc>(find("NP_GetValue"));
    if (!lib->initialize || !lib->shutdown) {
        why = "the library has no NP_Initialize or NP_Shutdown";
        return nullptr;
    }
    // The browser table keeps only size, version and getvalue, with everything else zero from
    // value-initialisation. The plug-in table gets only its size, which tells the plug-in how many
    // fields it may fill.
    lib->m_browser.size = sizeof(NPNetscapeFuncs);
    lib->m_browser.version = version;
    lib->m_browser.getvalue = &hostValue;
    lib->m_functions.size = sizeof(NPPluginFuncs);
    const NPError e = lib->initialize(&lib->m_browser, &lib->m_functions);
    if (e != NPERR_NO_ERROR) {
        why = "NP_Initialize failed with " + std::to_string(e);
        // Cleared so the destructor does not call NP_Shutdown for a library whose initialisation
        // failed; dlclose still runs.
        lib->shutdown = nullptr;
        return nullptr;
    }
    return lib;
}

// NP_Shutdown has to run before dlclose, because its code lives in the library being unloaded.
PluginLibrary::~PluginLibrary() {
    if (shutdown) shutdown();
    if (m_handle) dlclose(m_handle);
}

PluginInstance::PluginInstance(PluginLibrary& library, const AttributeList& attributes, std::uint16_t mode,
                               const char* mimeType)
    : m_functions(library.functions()) {
    // The pointers point into the caller's attribute strings, which outlive the newp call; the
    // count is narrowed to int16.
    std::vector<char*> names, values;
    for (const auto& [name, value] : attributes) {
        names.push_back(const_cast<char*>(name.c_str()));
        values.push_back(const_cast<char*>(value.c_str()));
    }
    m_created = m_functions.newp(const_cast<char*>(mimeType), &m_npp, mode, static_cast<std::int16_t>(names.size()),
                                 names.data(), values.data(), nullptr);
    // m_alive is set only on success, so destroy never calls NPP_Destroy for an instance that was
    // not created.
    m_alive = m_created == NPERR_NO_ERROR;
}

NPError PluginInstance::setWindow(void* display, unsigned long window, std::uint32_t width, std::uint32_t height) {
    // The fields are type, display, a null visual, colormap 0 and depth 24.
    m_windowInfo = {NP_SETWINDOW, display, nullptr, 0, 24};
    m_window = {};
    m_window.window = reinterpret_cast<void*>(window);
    m_window.width = width;
    m_window.height = height;
    // NPRect is top, left, bottom, right, so a 320x240 window clips to {0, 0, 240, 320}; sizes
    // above 65535 are truncated.
    m_window.clipRect = {0, 0, static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(width)};
    m_window.ws_info = &m_windowInfo;
    m_window.type = NPWindowTypeWindow;
    return m_functions.setwindow(&m_npp, &m_window);
}

NPError PluginInstance::newStream(std::uint16_t* streamType) {
    m_stream = {};
    // The stream keeps a pointer into m_url, so m_url must not change while the stream is open.
    m_stream.url = m_url.c_str();
    return m_functions.newstream(&m_npp, const_cast<char*>("application/x-quelmarlogo"), &m_stream, 0, streamType);
}

std::int32_t PluginInstance::writeReady() { return m_functions.writeready(&m_npp, &m_stream); }

std::int32_t PluginInstance::write(std::int32_t offset, const std::uint8_t* bytes, std::int32_t length) {
    return m_functions.write(&m_npp, &m_stream, offset, length, const_cast<std::uint8_t*>(bytes));
}

void PluginInstance::streamAsFile(const char* path) { m_functions.asfile(&m_npp, &m_stream, path); }

bool PluginInstance::streamFile(const std::string& url, const std::vector<std::uint8_t>& bytes, std::size_t block,
                                const std::string& cachePath) {
    m_url = url;
    std::uint16_t type = NP_NORMAL;
    if (newStream(&type) != NPERR_NO_ERROR) return false;
    // Example: 25000 bytes in blocks of 7000 with an unlimited writeReady are written at offsets
    // 0, 7000, 14000 and 21000, the last block being 4000 bytes. A plug-in that is not ready or
    // takes nothing ends the loop early, and the file is still handed over.
    m_stream.end = static_cast<std::uint32_t>(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::int32_t ready = writeReady();
        if (ready <= 0) break;
        const std::size_t n = std::min({block, bytes.size() - at, static_cast<std::size_t>(ready)});
        const std::int32_t taken = write(static_cast<std::int32_t>(at), bytes.data() + at, static_cast<std::int32_t>(n));
        if (taken <= 0) break;
        at += static_cast<std::size_t>(taken);
    }
    // The temporary stream is flushed and closed at the end of this statement, before asfile is
    // given the path.
    std::ofstream(cachePath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    streamAsFile(cachePath.c_str());
    // The stream always ends with NPRES_DONE, even after an early stop, and the result is true.
    m_functions.destroystream(&m_npp, &m_stream, NPRES_DONE);
    return true;
}

void PluginInstance::print(std::FILE* fp, const PrintBox& box) {
    // The callback struct lives on the stack, so it is valid only during the print call.
    NPPrintCallbackStruct target{NP_PRINT, fp};
    NPPrint p{};
    p.mode = NP_EMBED;
    p.print.embedPrint.window.x = box.x;
    p.print.embedPrint.window.y = box.y;
    p.print.embedPrint.window.width = box.width;
    p.print.embedPrint.window.height = box.height;
    p.print.embedPrint.platformPrint = &target;
    m_functions.print(&m_npp, &p);
}

bool PluginInstance::printFullPage() {
    NPPrint p{};
    p.mode = NP_FULL;
    // Preset to 1: a plug-in that leaves the field untouched reads as having printed, and only a
    // plug-in that clears it hands printing back.
    p.print.fullPrint.pluginPrinted = 1;
    m_functions.print(&m_npp, &p);
    return p.print.fullPrint.pluginPrinted != 0;
}

NPError PluginInstance::destroy() {
    // The check makes repeated calls harmless; the destructor calls destroy again after an
    // explicit one.
    if (!m_alive) return NPERR_NO_ERROR;
    m_alive = false;
    return m_functions.destroy(&m_npp, nullptr);
}

void writePostScriptPage(std::FILE* out, std::uint32_t width, std::uint32_t height,
                         const std::function<void(std::FILE*)>& body) {
    // Each doubled percent prints one, so four give the "%%" comment lines. The bounding box and
    // the page size both take width and height in points.
    std::fprintf(out,
                 "%%!PS-Adobe-3.0\n%%%%BoundingBox: 0 0 %u %u\n%%%%Pages: 1\n%%%%EndComments\n"
                 "%%%%Page: 1 1\n<< /PageSize [%u %u] >> setpagedevice\n",
                 width, height, width, height);
    // The flush puts the header into the file before body writes, so positions the body reads with
    // ftell start after it.
    std::fflush(out);
    body(out);
    std::fprintf(out, "showpage\n%%%%EOF\n");
    std::fflush(out);
}

} // namespace qm::plughost
