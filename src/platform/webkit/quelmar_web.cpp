// quelmar-web: the browser of one web window. WebKitGTK renders the page into an offscreen GTK
// window; the pixels go to the engine as frames, which it draws into the web window's rectangle in
// its own composition (so the engine's dialogs and menus stay above the page, and snapshots show
// it); the engine forwards the mouse, the wheel and the keys it gets over that rectangle, and they
// are fed to the web view here. The protocol is described in platform/web_protocol.h; the engine's end of
// the socket pair is file descriptor 3. Without a display (DISPLAY unset) the helper starts a private
// Xvfb of its own first, which ends with it. The helper ends when the engine closes its end.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/web_protocol.h"

namespace {

using qm::web::escapeArg;
using qm::web::unescapeArg;

constexpr int kSocket = 3;

GtkWidget* g_window = nullptr;
WebKitWebView* g_view = nullptr;
int g_width = 514, g_height = 370;
std::string g_input;
pid_t g_xvfb = 0;
bool g_framePending = false;     // a frame is asked for
guint g_frameTimer = 0;
bool g_finishAfterFrame = false;  // "finished" goes after the next frame
std::string g_finishedUri;
std::string g_lastTitle;

void sendAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(kSocket, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            _exit(0);  // the engine has gone
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void sendLine(const std::string& line) {
    std::string l = line;
    l += '\n';
    sendAll(l.data(), l.size());
}

// ---- frames ----

std::vector<uint32_t> g_lastFrame;

void sendSurface(cairo_surface_t* s) {
    if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_flush(s);
    int w = 0, h = 0;
    cairo_surface_t* img = nullptr;
    if (cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
        img = cairo_surface_reference(s);
    } else {
        double x1, y1, x2, y2;
        cairo_t* probe = cairo_create(s);
        cairo_clip_extents(probe, &x1, &y1, &x2, &y2);
        cairo_destroy(probe);
        img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(x2 - x1), static_cast<int>(y2 - y1));
        cairo_t* cr = cairo_create(img);
        cairo_set_source_surface(cr, s, -x1, -y1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    w = cairo_image_surface_get_width(img);
    h = cairo_image_surface_get_height(img);
    w = std::min(w, g_width);
    h = std::min(h, g_height);
    if (w <= 0 || h <= 0 || w > qm::web::kMaxFrameSide || h > qm::web::kMaxFrameSide) {
        cairo_surface_destroy(img);
        return;
    }
    const int stride = cairo_image_surface_get_stride(img);
    const unsigned char* data = cairo_image_surface_get_data(img);
    std::vector<uint32_t> frame(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) std::memcpy(&frame[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    cairo_surface_destroy(img);
    if (frame != g_lastFrame || g_finishAfterFrame) {
        sendLine("frame " + std::to_string(w) + " " + std::to_string(h));
        sendAll(frame.data(), frame.size() * 4);
        g_lastFrame.swap(frame);
    }
}

void announceTitle(const std::string& t) {
    if (g_lastTitle == t) return;
    g_lastTitle = t;
    sendLine("title " + escapeArg(g_lastTitle));
}

void titleThenFinished(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    std::string title;
    if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
        if (jsc_value_is_string(v)) {
            char* t = jsc_value_to_string(v);
            if (t) title = t;
            g_free(t);
        }
        g_object_unref(v);
    }
    if (error) g_error_free(error);
    if (title.empty()) {
        const char* t = webkit_web_view_get_title(g_view);
        if (t) title = t;
    }
    if (!title.empty()) announceTitle(title);
    sendLine("finished " + escapeArg(g_finishedUri));
}

void snapshotDone(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    g_framePending = false;
    if (s) {
        sendSurface(s);
        cairo_surface_destroy(s);
    }
    if (error) g_error_free(error);
    if (g_finishAfterFrame) {
        g_finishAfterFrame = false;
        // The page's title is announced before its end. The view may learn it only after the load
        // has finished, so the document is asked for it (it has it by then).
        webkit_web_view_evaluate_javascript(g_view, "document.title", -1, nullptr, nullptr, nullptr, titleThenFinished,
                                            nullptr);
    }
}

void takeFrame() {
    if (g_framePending) return;
    g_framePending = true;
    webkit_web_view_get_snapshot(g_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshotDone, nullptr);
}

// Frames follow what happens: a few quickly after every event or input, then slower while the page
// may still change by itself (animations, scripts), then at a slow pace.
int g_busyTicks = 0;
gboolean frameTick(gpointer) {
    static int slow = 0;
    if (g_busyTicks > 0) {
        --g_busyTicks;
        takeFrame();
    } else if (++slow >= 10) {  // once a second when nothing happens
        slow = 0;
        takeFrame();
    }
    return G_SOURCE_CONTINUE;
}
void busy() { g_busyTicks = 20; }  // 2 s at 100 ms

// ---- the web view's notifications ----

void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    const char* uri = webkit_web_view_get_uri(view);
    const std::string u = uri ? uri : "";
    busy();
    switch (event) {
    case WEBKIT_LOAD_STARTED: sendLine("started " + escapeArg(u)); break;
    case WEBKIT_LOAD_REDIRECTED: break;
    case WEBKIT_LOAD_COMMITTED:
        g_lastTitle.clear();
        sendLine("committed " + escapeArg(u));
        break;
    case WEBKIT_LOAD_FINISHED:
        g_finishAfterFrame = true;
        g_finishedUri = u;
        g_framePending = false;
        takeFrame();
        break;
    }
}

gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    std::string text = error && error->message ? error->message : "failed";
    sendLine("failed " + escapeArg(uri ? uri : "").append(" ") + escapeArg(text));
    return FALSE;  // WebKit shows its error page; "finished" follows
}

void titleChanged(GObject*, GParamSpec*, gpointer) {
    const char* t = webkit_web_view_get_title(g_view);
    if (g_lastTitle == (t ? t : "")) return;
    g_lastTitle = t ? t : "";
    sendLine("title " + escapeArg(g_lastTitle));
}

void uriChanged(GObject*, GParamSpec*, gpointer) {
    const char* u = webkit_web_view_get_uri(g_view);
    sendLine("uri " + escapeArg(u ? u : ""));
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* u = req ? webkit_uri_request_get_uri(req) : "";
        sendLine("newwindow " + escapeArg(u ? u : ""));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

GtkWidget* createWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* u = req ? webkit_uri_request_get_uri(req) : "";
    sendLine("newwindow " + escapeArg(u ? u : ""));
    return nullptr;  // no new windows: pages stay in the web window
}

// ---- input ----

GdkModifierType modsOf(int mods) {
    int m = 0;
    if (mods & 1) m |= GDK_SHIFT_MASK;
    if (mods & 2) m |= GDK_CONTROL_MASK;
    if (mods & 4) m |= GDK_MOD1_MASK;
    return static_cast<GdkModifierType>(m);
}

GdkDevice* pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }
GdkDevice* keyboard() { return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())); }

GdkWindow* viewWindow() { return gtk_widget_get_window(GTK_WIDGET(g_view)); }

int g_buttonsHeld = 0;

void dispatch(GdkEvent* ev) {
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

void mouse(const std::string& kind, int x, int y, int button, int mods) {
    GdkWindow* win = viewWindow();
    if (!win) return;
    const guint gb = button == 1 ? 3 : button == 2 ? 2 : 1;
    const int heldMask = (g_buttonsHeld & 1 ? GDK_BUTTON1_MASK : 0) | (g_buttonsHeld & 2 ? GDK_BUTTON3_MASK : 0) |
                         (g_buttonsHeld & 4 ? GDK_BUTTON2_MASK : 0);
    if (kind == "move") {
        GdkEvent* ev = gdk_event_new(GDK_MOTION_NOTIFY);
        ev->motion.window = GDK_WINDOW(g_object_ref(win));
        ev->motion.time = GDK_CURRENT_TIME;
        ev->motion.x = x;
        ev->motion.y = y;
        ev->motion.x_root = x;
        ev->motion.y_root = y;
        ev->motion.state = static_cast<GdkModifierType>(modsOf(mods) | heldMask);
        gdk_event_set_device(ev, pointer());
        dispatch(ev);
        return;
    }
    const GdkEventType type = kind == "press" ? GDK_BUTTON_PRESS : kind == "double" ? GDK_2BUTTON_PRESS : GDK_BUTTON_RELEASE;
    if (type == GDK_2BUTTON_PRESS) {
        // GTK sees a press, then the double press.
        mouse("press", x, y, button, mods);
    }
    GdkEvent* ev = gdk_event_new(type);
    ev->button.window = GDK_WINDOW(g_object_ref(win));
    ev->button.time = GDK_CURRENT_TIME;
    ev->button.x = x;
    ev->button.y = y;
    ev->button.x_root = x;
    ev->button.y_root = y;
    ev->button.button = gb;
    ev->button.state = static_cast<GdkModifierType>(modsOf(mods) | heldMask);
    gdk_event_set_device(ev, pointer());
    const int bit = button == 1 ? 2 : button == 2 ? 4 : 1;
    if (type == GDK_BUTTON_RELEASE) g_buttonsHeld &= ~bit;
    else g_buttonsHeld |= bit;
    dispatch(ev);
    busy();
}

void wheel(int x, int y, int notches, int mods) {
    GdkWindow* win = viewWindow();
    if (!win || notches == 0) return;
    GdkEvent* ev = gdk_event_new(GDK_SCROLL);
    ev->scroll.window = GDK_WINDOW(g_object_ref(win));
    ev->scroll.time = GDK_CURRENT_TIME;
    ev->scroll.x = x;
    ev->scroll.y = y;
    ev->scroll.direction = GDK_SCROLL_SMOOTH;
    ev->scroll.delta_x = 0;
    ev->scroll.delta_y = -notches;
    ev->scroll.state = modsOf(mods);
    gdk_event_set_device(ev, pointer());
    dispatch(ev);
    busy();
}

void key(guint keyval, int mods) {
    GdkWindow* win = viewWindow();
    if (!win) return;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) && n > 0)
        code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        ev->key.window = GDK_WINDOW(g_object_ref(win));
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.keyval = keyval;
        ev->key.state = modsOf(mods);
        ev->key.hardware_keycode = code;
        ev->key.is_modifier = FALSE;
        gdk_event_set_device(ev, keyboard());
        dispatch(ev);
    }
    busy();
}

void focus(bool in) {
    GdkWindow* win = gtk_widget_get_window(g_window);
    if (!win) return;
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    ev->focus_change.window = GDK_WINDOW(g_object_ref(win));
    ev->focus_change.in = in;
    gdk_event_set_device(ev, keyboard());
    gtk_widget_send_focus_change(g_window, ev);
    gdk_event_free(ev);
    if (in) gtk_widget_grab_focus(GTK_WIDGET(g_view));
}

// ---- commands ----

std::string uriOf(const std::string& address) {
    if (address.find("://") != std::string::npos || address.rfind("about:", 0) == 0 ||
        address.rfind("data:", 0) == 0)
        return address;
    if (!address.empty() && address[0] == '/') {
        gchar* u = g_filename_to_uri(address.c_str(), nullptr, nullptr);
        std::string out = u ? u : address;
        g_free(u);
        return out;
    }
    return "http://" + address;
}

std::string rest(const std::string& l, size_t words) {
    size_t at = 0;
    for (size_t i = 0; i < words; ++i) {
        at = l.find(' ', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    return l.substr(at);
}

void command(const std::string& l) {
    char name[16] = {};
    std::sscanf(l.c_str(), "%15s", name);
    const std::string n = name;
    if (n == "navigate") {
        webkit_web_view_load_uri(g_view, uriOf(unescapeArg(rest(l, 1))).c_str());
        busy();
    } else if (n == "size") {
        int w = 0, h = 0;
        if (std::sscanf(l.c_str(), "size %d %d", &w, &h) == 2 && w > 0 && h > 0 && w <= qm::web::kMaxFrameSide &&
            h <= qm::web::kMaxFrameSide) {
            g_width = w;
            g_height = h;
            gtk_widget_set_size_request(GTK_WIDGET(g_view), w, h);
            gtk_window_resize(GTK_WINDOW(g_window), w, h);
            busy();
        }
    } else if (n == "back" || n == "forward") {
        unsigned id = 0;
        std::sscanf(l.c_str(), "%*s %u", &id);
        const bool can = n == "back" ? webkit_web_view_can_go_back(g_view) : webkit_web_view_can_go_forward(g_view);
        if (!can) {
            sendLine("error " + std::to_string(id) + " " +
                     (n == "back" ? "there is no earlier page to go back to" : "there is no later page to go forward to"));
        } else {
            if (n == "back") webkit_web_view_go_back(g_view);
            else webkit_web_view_go_forward(g_view);
            sendLine("ok " + std::to_string(id));
        }
    } else if (n == "stop") {
        webkit_web_view_stop_loading(g_view);
    } else if (n == "mouse") {
        char kind[16] = {};
        int x, y, b, m;
        if (std::sscanf(l.c_str(), "mouse %15s %d %d %d %d", kind, &x, &y, &b, &m) == 5) mouse(kind, x, y, b, m);
    } else if (n == "wheel") {
        int x, y, d, m;
        if (std::sscanf(l.c_str(), "wheel %d %d %d %d", &x, &y, &d, &m) == 4) wheel(x, y, d, m);
    } else if (n == "key") {
        unsigned k;
        int m;
        if (std::sscanf(l.c_str(), "key %u %d", &k, &m) == 2) key(k, m);
    } else if (n == "focus") {
        int in = 0;
        std::sscanf(l.c_str(), "focus %d", &in);
        focus(in != 0);
    } else if (n == "quit") {
        gtk_main_quit();
    }
}

gboolean readable(GIOChannel*, GIOCondition cond, gpointer) {
    char buf[65536];
    const ssize_t n = read(kSocket, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    g_input.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = g_input.find('\n')) != std::string::npos) {
        std::string l = g_input.substr(0, nl);
        g_input.erase(0, nl + 1);
        command(l);
    }
    if (g_input.size() > qm::web::kMaxLine) g_input.clear();
    (void)cond;
    return G_SOURCE_CONTINUE;
}

// ---- a display of our own ----

bool startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t parent = getpid();
    g_xvfb = fork();
    if (g_xvfb < 0) return false;
    if (g_xvfb == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(fds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        if (kSocket != fds[1]) close(kSocket);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-nolisten", "unix", "-ac", static_cast<char*>(nullptr));
        // Some servers refuse to listen nowhere: the abstract socket then.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-ac",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (fcntl(kSocket, F_GETFD) < 0) {
        std::fprintf(stderr, "quelmar-web is started by the Quelmar engine, with its socket as file descriptor 3\n");
        return 2;
    }
    // No parent-death signal here: it would follow the engine's thread that started the helper (a
    // Logo process, which may end long before the window), not the engine. The engine's end of the
    // socket closes when the engine ends, however it ends, and that ends the helper.
    const char* display = std::getenv("DISPLAY");
    const char* own = std::getenv("QUELMAR_WEB_OWN_DISPLAY");
    if (!display || !*display || (own && *own == '1')) {
        if (!startXvfb()) {
            sendLine("fatal " + escapeArg("no display: the private X server (Xvfb) could not be started"));
            return 1;
        }
    }
    // Drawing in software keeps frames readable on every display, Xvfb included.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GTK_A11Y", "none", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    if (!gtk_init_check(&argc, &argv)) {
        sendLine("fatal " + escapeArg(std::string("cannot open the display ") + (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")));
        return 1;
    }
    // GTK asks the X server about the pointer over the offscreen window now and then (on focus
    // changes), which an offscreen window has no X window for: such errors are ignored for good
    // instead of ending the helper.
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) gdk_x11_display_error_trap_push(gdk_display_get_default());
    WebKitSettings* settings = webkit_settings_new();
    // Lets scripts ask for new windows, so that the request reaches "create" and is refused there
    // (otherwise WebKit drops it silently and nothing can be reported).
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    g_window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(g_window), GTK_WIDGET(g_view));
    gtk_widget_set_size_request(GTK_WIDGET(g_view), g_width, g_height);
    gtk_window_resize(GTK_WINDOW(g_window), g_width, g_height);
    g_signal_connect(g_view, "load-changed", G_CALLBACK(loadChanged), nullptr);
    g_signal_connect(g_view, "load-failed", G_CALLBACK(loadFailed), nullptr);
    g_signal_connect(g_view, "notify::title", G_CALLBACK(titleChanged), nullptr);
    g_signal_connect(g_view, "notify::uri", G_CALLBACK(uriChanged), nullptr);
    g_signal_connect(g_view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
    g_signal_connect(g_view, "create", G_CALLBACK(createWindow), nullptr);
    gtk_widget_show_all(g_window);
    GIOChannel* ch = g_io_channel_unix_new(kSocket);
    g_io_add_watch(ch, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, nullptr);
    g_frameTimer = g_timeout_add(100, frameTick, nullptr);
    sendLine("ready");
    gtk_main();
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
    }
    return 0;
}
