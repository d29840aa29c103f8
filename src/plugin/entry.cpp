// The library's exports and the instance functions the browser calls through the plug-in's table.
// No exception leaves an entry point: a failure becomes an error code.
#include <cstddef>
#include <new>

#include "plugin/instance.h"
#include "plugin/npapi.h"

namespace qm::plugin {

namespace {

// The registration data, as Unix browsers read it: type, extension and description of the eight
// kinds of file the plug-in shows.
constexpr char kMimeDescription[] =
    "application/x-QuelmarLogo:imp:Quelmar Web Project;"
    "application/x-quelmarLogo:imp:Quelmar Web Project;"
    "application/x-quelmarlogo:imp:Quelmar Web Project;"
    "application/x-Quelmarlogo:imp:Quelmar Web Project;"
    "application/x-QuelmarLogo-package:iip:Quelmar Web Package;"
    "application/x-quelmarLogo-package:iip:Quelmar Web Package;"
    "application/x-quelmarlogo-package:iip:Quelmar Web Package;"
    "application/x-Quelmarlogo-package:iip:Quelmar Web Package";
constexpr char kName[] = "Quelmar Logo Plug-in";
constexpr char kDescription[] = "Plays Quelmar Logo projects (.imp) and packages (.iip) embedded in web pages.";
constexpr std::uint16_t kTableVersion = 11;

NPPluginFuncs* g_pluginTable = nullptr;
NPNetscapeFuncs* g_browserTable = nullptr;

Instance* instanceOf(NPP npp) { return npp ? static_cast<Instance*>(npp->pdata) : nullptr; }

NPError newInstance(NPMIMEType, NPP npp, std::uint16_t mode, std::int16_t argc, char** argn, char** argv,
                    NPSavedData*) {
    if (!npp) return NPERR_INVALID_INSTANCE_ERROR;
    try {
        npp->pdata = new Instance(mode, readAttributes(argc, argn, argv));
        return NPERR_NO_ERROR;
    } catch (...) {
        return NPERR_OUT_OF_MEMORY_ERROR;
    }
}

NPError destroyInstance(NPP npp, NPSavedData** save) {
    if (save) *save = nullptr;
    Instance* instance = instanceOf(npp);
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    npp->pdata = nullptr;
    try {
        delete instance;
    } catch (...) {
    }
    return NPERR_NO_ERROR;
}

NPError setWindow(NPP npp, NPWindow* window) {
    Instance* instance = instanceOf(npp);
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    try {
        return instance->setWindow(window);
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}

NPError newStream(NPP npp, NPMIMEType, NPStream*, NPBool, std::uint16_t* streamType) {
    Instance* instance = instanceOf(npp);
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    return instance->newStream(streamType);
}

NPError destroyStream(NPP, NPStream*, NPReason) { return NPERR_NO_ERROR; }

void streamAsFile(NPP npp, NPStream*, const char* path) {
    Instance* instance = instanceOf(npp);
    if (!instance) return;
    try {
        instance->streamAsFile(path);
    } catch (...) {
    }
}

std::int32_t writeReady(NPP, NPStream*) { return 2147483647; }

std::int32_t write(NPP npp, NPStream*, std::int32_t offset, std::int32_t length, void*) {
    Instance* instance = instanceOf(npp);
    if (!instance) return -1;
    try {
        return instance->write(offset, length);
    } catch (...) {
        return -1;
    }
}

void print(NPP npp, NPPrint* print) {
    Instance* instance = instanceOf(npp);
    if (!instance) return;
    try {
        instance->print(print);
    } catch (...) {
    }
}

void urlNotify(NPP, const char*, NPReason, void*) {}

NPError getValue(NPPVariable variable, void* value) {
    if (!value) return NPERR_INVALID_PARAM;
    switch (variable) {
    case NPPVpluginNameString:
        *static_cast<const char**>(value) = kName;
        return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString:
        *static_cast<const char**>(value) = kDescription;
        return NPERR_NO_ERROR;
    case NPPVpluginNeedsXEmbed:
        // The helper window is made inside the window the browser gives, as XEmbed expects.
        *static_cast<NPBool*>(value) = 1;
        return NPERR_NO_ERROR;
    default:
        return NPERR_INVALID_PARAM;
    }
}

NPError instanceValue(NPP, NPPVariable variable, void* value) { return getValue(variable, value); }

// Writes one field of the browser's table when the table, as big as the browser says it is, has it.
template <typename T>
void fill(NPPluginFuncs* table, T NPPluginFuncs::*field, T value, std::size_t offset) {
    if (table->size == 0 || offset + sizeof(T) <= table->size) table->*field = value;
}
#define QM_FILL(table, field, value) fill(table, &NPPluginFuncs::field, value, offsetof(NPPluginFuncs, field))

void fillTable(NPPluginFuncs* t) {
    t->version = kTableVersion;
    QM_FILL(t, newp, &newInstance);
    QM_FILL(t, destroy, &destroyInstance);
    QM_FILL(t, setwindow, &setWindow);
    QM_FILL(t, newstream, &newStream);
    QM_FILL(t, destroystream, &destroyStream);
    QM_FILL(t, asfile, &streamAsFile);
    QM_FILL(t, writeready, &writeReady);
    QM_FILL(t, write, &write);
    QM_FILL(t, print, &print);
    QM_FILL(t, event, NPP_HandleEventProcPtr{nullptr});
    QM_FILL(t, getvalue, &instanceValue);
    if (t->size == 0) t->size = sizeof(NPPluginFuncs);
}

} // namespace

} // namespace qm::plugin

using namespace qm::plugin;

extern "C" {

__attribute__((visibility("default"))) NPError NP_GetEntryPoints(NPPluginFuncs* table) {
    if (!table) return NPERR_INVALID_FUNCTABLE_ERROR;
    fillTable(table);
    g_pluginTable = table;
    return NPERR_NO_ERROR;
}

// Unix hosts hand both tables here; the plug-in's may be missing when NP_GetEntryPoints filled it.
__attribute__((visibility("default"))) NPError NP_Initialize(NPNetscapeFuncs* browser, NPPluginFuncs* table) {
    if (!browser) return NPERR_INVALID_FUNCTABLE_ERROR;
    if (browser->version >> 8 > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    g_browserTable = browser;
    if (table) {
        fillTable(table);
        g_pluginTable = table;
    }
    // A browser that knows URL notifications may call the plug-in's (which does nothing).
    if (g_pluginTable && (browser->version & 0xFF) >= NPVERS_HAS_NOTIFICATION)
        QM_FILL(g_pluginTable, urlnotify, &urlNotify);
    return NPERR_NO_ERROR;
}

__attribute__((visibility("default"))) NPError NP_Shutdown() {
    g_browserTable = nullptr;
    return NPERR_NO_ERROR;
}

__attribute__((visibility("default"))) const char* NP_GetMIMEDescription() { return kMimeDescription; }

__attribute__((visibility("default"))) NPError NP_GetValue(void*, NPPVariable variable, void* value) {
    return getValue(variable, value);
}

} // extern "C"
