// The Netscape plug-in interface as far as the plug-in and its test host use it: the types, constants
// and function tables of its binary interface for Unix hosts on 64-bit Linux (LP64, the C calling
// convention), written here from the published interface. The layouts are pinned by the
// static_asserts at the end: a host and a plug-in built apart meet only through these bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

using NPError = std::int16_t;
using NPReason = std::int16_t;
using NPBool = unsigned char;
using NPMIMEType = char*;

enum : NPError {
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_MODULE_LOAD_FAILED_ERROR = 4,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INVALID_PLUGIN_ERROR = 6,
    NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
    NPERR_INVALID_PARAM = 9,
    NPERR_INVALID_URL = 10,
    NPERR_FILE_NOT_FOUND = 11,
    NPERR_NO_DATA = 12,
    NPERR_STREAM_NOT_SEEKABLE = 13,
};

enum : NPReason { NPRES_DONE = 0, NPRES_NETWORK_ERR = 1, NPRES_USER_BREAK = 2 };

// The interface's version: major in the high byte, minor in the low one.
enum : std::uint16_t {
    NP_VERSION_MAJOR = 0,
    NPVERS_HAS_NOTIFICATION = 9,  // the first minor version with the URL-notify call
};

// How an instance is shown (NPP_New's mode, NPPrint's mode).
enum : std::uint16_t { NP_EMBED = 1, NP_FULL = 2 };
// How the plug-in wants a stream (NPP_NewStream's stype).
enum : std::uint16_t { NP_NORMAL = 1, NP_SEEK = 2, NP_ASFILE = 3, NP_ASFILEONLY = 4 };
// The type fields of the Unix window and print records.
enum : std::int32_t { NP_SETWINDOW = 1, NP_PRINT = 2 };

// Values a host asks the plug-in for (NP_GetValue, NPP_GetValue).
enum NPPVariable : int {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginWindowBool = 3,
    NPPVpluginTransparentBool = 4,
    NPPVpluginNeedsXEmbed = 14,
};
// Values the plug-in may ask the host for (NPN_GetValue, NPP_SetValue).
enum NPNVariable : int {
    NPNVxDisplay = 1,
    NPNVxtAppContext = 2,
    NPNVToolkit = 13,
    NPNVSupportsXEmbedBool = 14,
};

enum NPWindowType : int { NPWindowTypeWindow = 1, NPWindowTypeDrawable = 2 };

// One instance: the plug-in's private pointer and the host's.
struct NPP_t {
    void* pdata;
    void* ndata;
};
using NPP = NPP_t*;

struct NPSavedData {
    std::int32_t len;
    void* buf;
};

struct NPRect {
    std::uint16_t top;
    std::uint16_t left;
    std::uint16_t bottom;
    std::uint16_t right;
};

// window: the X window id (for a windowed plug-in) the instance lives in; ws_info: the
// NPSetWindowCallbackStruct below.
struct NPWindow {
    void* window;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t width;
    std::uint32_t height;
    NPRect clipRect;
    void* ws_info;
    NPWindowType type;
};

// The host's X connection and visual (Display*, Visual*, Colormap, depth of Xlib).
struct NPSetWindowCallbackStruct {
    std::int32_t type;
    void* display;
    void* visual;
    unsigned long colormap;
    unsigned int depth;
};

// Printing on Unix: PostScript written into fp.
struct NPPrintCallbackStruct {
    std::int32_t type;
    std::FILE* fp;
};

struct NPFullPrint {
    NPBool pluginPrinted;  // false: the host prints the page itself
    NPBool printOne;
    void* platformPrint;
};

struct NPEmbedPrint {
    NPWindow window;      // the plug-in's rectangle on the printed page
    void* platformPrint;  // NPPrintCallbackStruct*
};

struct NPPrint {
    std::uint16_t mode;  // NP_EMBED or NP_FULL
    union {
        NPFullPrint fullPrint;
        NPEmbedPrint embedPrint;
    } print;
};

struct NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    std::uint32_t end;
    std::uint32_t lastmodified;
    void* notifyData;
    const char* headers;
};

using NPP_NewProcPtr = NPError (*)(NPMIMEType, NPP, std::uint16_t, std::int16_t, char**, char**, NPSavedData*);
using NPP_DestroyProcPtr = NPError (*)(NPP, NPSavedData**);
using NPP_SetWindowProcPtr = NPError (*)(NPP, NPWindow*);
using NPP_NewStreamProcPtr = NPError (*)(NPP, NPMIMEType, NPStream*, NPBool, std::uint16_t*);
using NPP_DestroyStreamProcPtr = NPError (*)(NPP, NPStream*, NPReason);
using NPP_StreamAsFileProcPtr = void (*)(NPP, NPStream*, const char*);
using NPP_WriteReadyProcPtr = std::int32_t (*)(NPP, NPStream*);
using NPP_WriteProcPtr = std::int32_t (*)(NPP, NPStream*, std::int32_t, std::int32_t, void*);
using NPP_PrintProcPtr = void (*)(NPP, NPPrint*);
using NPP_HandleEventProcPtr = std::int16_t (*)(NPP, void*);
using NPP_URLNotifyProcPtr = void (*)(NPP, const char*, NPReason, void*);
using NPP_GetValueProcPtr = NPError (*)(NPP, NPPVariable, void*);
using NPP_SetValueProcPtr = NPError (*)(NPP, NPNVariable, void*);

// The plug-in's table, filled by the plug-in. `size` is the table's size as the host knows it.
struct NPPluginFuncs {
    std::uint16_t size;
    std::uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
    NPP_URLNotifyProcPtr urlnotify;
    void* javaClass;
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
};

// The host's table, as far as its first functions (a host states its own size; the plug-in reads
// only size and version, and calls none of them).
struct NPNetscapeFuncs {
    std::uint16_t size;
    std::uint16_t version;
    void* geturl;
    void* posturl;
    void* requestread;
    void* newstream;
    void* write;
    void* destroystream;
    void* status;
    void* uagent;
    void* memalloc;
    void* memfree;
    void* memflush;
    void* reloadplugins;
    void* getJavaEnv;
    void* getJavaPeer;
    void* geturlnotify;
    void* posturlnotify;
    NPError (*getvalue)(NPP, NPNVariable, void*);
    NPError (*setvalue)(NPP, NPPVariable, void*);
};

// The library's exports.
using NP_GetEntryPointsFunc = NPError (*)(NPPluginFuncs*);
using NP_InitializeFunc = NPError (*)(NPNetscapeFuncs*, NPPluginFuncs*);
using NP_ShutdownFunc = NPError (*)();
using NP_GetMIMEDescriptionFunc = const char* (*)();
using NP_GetValueFunc = NPError (*)(void*, NPPVariable, void*);

} // extern "C"

static_assert(sizeof(void*) == 8 && sizeof(long) == 8, "the layouts below are those of LP64");
static_assert(sizeof(NPError) == 2 && sizeof(NPBool) == 1 && sizeof(NPPVariable) == 4);
static_assert(sizeof(NPP_t) == 16);
static_assert(sizeof(NPSavedData) == 16 && offsetof(NPSavedData, buf) == 8);
static_assert(sizeof(NPRect) == 8);
static_assert(offsetof(NPWindow, x) == 8 && offsetof(NPWindow, width) == 16 && offsetof(NPWindow, clipRect) == 24 &&
              offsetof(NPWindow, ws_info) == 32 && offsetof(NPWindow, type) == 40 && sizeof(NPWindow) == 48);
static_assert(offsetof(NPSetWindowCallbackStruct, display) == 8 && offsetof(NPSetWindowCallbackStruct, colormap) == 24 &&
              offsetof(NPSetWindowCallbackStruct, depth) == 32 && sizeof(NPSetWindowCallbackStruct) == 40);
static_assert(offsetof(NPPrintCallbackStruct, fp) == 8 && sizeof(NPPrintCallbackStruct) == 16);
static_assert(offsetof(NPFullPrint, printOne) == 1 && offsetof(NPFullPrint, platformPrint) == 8 && sizeof(NPFullPrint) == 16);
static_assert(offsetof(NPEmbedPrint, platformPrint) == 48 && sizeof(NPEmbedPrint) == 56);
static_assert(offsetof(NPPrint, print) == 8 && sizeof(NPPrint) == 64);
static_assert(offsetof(NPStream, url) == 16 && offsetof(NPStream, end) == 24 && offsetof(NPStream, lastmodified) == 28 &&
              offsetof(NPStream, notifyData) == 32 && offsetof(NPStream, headers) == 40 && sizeof(NPStream) == 48);
static_assert(offsetof(NPPluginFuncs, version) == 2 && offsetof(NPPluginFuncs, newp) == 8 &&
              offsetof(NPPluginFuncs, write) == 64 && offsetof(NPPluginFuncs, print) == 72 &&
              offsetof(NPPluginFuncs, event) == 80 && offsetof(NPPluginFuncs, urlnotify) == 88 &&
              offsetof(NPPluginFuncs, getvalue) == 104 && offsetof(NPPluginFuncs, setvalue) == 112 &&
              sizeof(NPPluginFuncs) == 120);
static_assert(offsetof(NPNetscapeFuncs, geturl) == 8 && offsetof(NPNetscapeFuncs, memalloc) == 72 &&
              offsetof(NPNetscapeFuncs, getvalue) == 136 && offsetof(NPNetscapeFuncs, setvalue) == 144 &&
              sizeof(NPNetscapeFuncs) == 152);
