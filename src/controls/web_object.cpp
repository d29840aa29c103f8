// Web windows as Logo objects: creation with its parameters and the 514 x 370 design
// size, the settings (address, style_web, maximized_web, caption_web, showTitleBar), the commands
// (title, maximize_web, restore_web, forward_web, back_web, home_web and those of every control),
// and onBegin / onComplete raised from what the browser helper reports.
//
// The browser: web/web_window.h. When it cannot be had (the helper was not built, or does not
// start) the object is still made and shows why in its page area; what needs the browser
// (setting `address`, the history commands) is then error 83 with that reason.
//
// Home: the browser's home page is the first address the window was given (about:blank before).
// A browser failure (history back with no earlier page) is error 0 of the calling process with the
// browser's text.
#include <algorithm>

#include "controls/control_objects.h"
#include "controls/web/web_window.h"
#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "objects/global_lock.h"
#include "primitives/control_support.h"
#include "values/language.h"

namespace qm {

class tWeb : public tControlObject, public LogoControl {
public:
    explicit tWeb(bool instance) : tControlObject(instance), LogoControl(static_cast<tmultiobject&>(*this), erInitWeb) {
        needsPlace = true;
    }
    ~tWeb() override { closeBrowser(); }
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    void visibilityChanged(bool shown) override;
    void geometryChanged() override;

    WebWindowControl& web() { return static_cast<WebWindowControl&>(*native); }
    // The browser, or error 83 saying why there is none.
    WebBrowser& browserOrFail();
    void navigate(const std::string& address);
    void message(web::Message& m);
    void sendSize();
    void closeBrowser();

    std::shared_ptr<WebBrowser> browser;
    std::string why;        // no browser: why
    std::string address;    // code page 1250
    std::string title;
    std::string home;
    bool awaitingCommit = false;  // a new address: the old page's title no longer counts
    bool maximized = false;
    Rect normalRect;
    ControlEvents events;
};

namespace {

tWeb& webOf(tmultiobject* self) {
    auto* w = dynamic_cast<tWeb*>(self);
    if (!w || !w->native) throw eLogoException(erInitWeb);
    return *w;
}

eLogoException noBrowser(const std::string& why) {
    eLogoException e(erInitWeb);
    e.further = " (" + why + ")";
    return e;
}

std::string textOf(tlogoobject* v) {
    std::string t = v->PrintText(false);
    if (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

Rgb rgbOfFramePixel(std::uint32_t p) { return ((p >> 16) & 0xff) | (p & 0xff00) | ((p & 0xff) << 16); }

// ---- settings ----

tlogoobject* getAddress(tmultiobject* s) { return makeRawWord(webOf(s).address); }
void setAddress(tmultiobject* s, tlogoobject* v) {
    tWeb& w = webOf(s);
    const std::string text = textOf(v);
    w.address = text;
    w.title.clear();
    w.awaitingCommit = true;
    if (!w.browser) throw noBrowser(w.why);
    if (w.home.empty()) w.home = text;
    w.navigate(text);
}

tlogoobject* getStyle(tmultiobject* s) {
    tWeb& w = webOf(s);
    std::lock_guard guard(controlsLock());
    return makeInt(w.web().effectiveStyle());
}
void setStyle(tmultiobject* s, tlogoobject* v) {
    tWeb& w = webOf(s);
    const int style = static_cast<int>(numberIn(v, 0, 2));
    // The title bar holds the thin border: a window with one keeps it (reads back 1 after 0).
    w.web().update([&] {
        w.web().style = style;
    });
    w.sendSize();
}

tlogoobject* getTitleBar(tmultiobject* s) {
    tWeb& w = webOf(s);
    std::lock_guard guard(controlsLock());
    return makeBool(w.web().titleBar);
}
void setTitleBar(tmultiobject* s, tlogoobject* v) {
    tWeb& w = webOf(s);
    const bool on = truthOf(v);
    w.web().update([&] {
        WebWindowControl& n = w.web();
        // The title bar's bits hold the thin border: clearing them clears it.
        if (!on && n.titleBar && n.style == 1) n.style = 0;
        n.titleBar = on;
    });
    w.sendSize();
}

tlogoobject* getCaption(tmultiobject* s) {
    tWeb& w = webOf(s);
    std::lock_guard guard(controlsLock());
    return makeRawWord(w.web().caption);
}
void setCaption(tmultiobject* s, tlogoobject* v) {
    tWeb& w = webOf(s);
    const std::string text = textOf(v);
    w.web().update([&] { w.web().caption = text; });
}

void setMaximized(tWeb& w, bool on) {
    if (on == w.maximized) return;
    Surface* surface = w.layer ? w.layer->surface() : nullptr;
    w.web().update([&] {
        WebWindowControl& n = w.web();
        if (on) {
            w.normalRect = n.rect;
            n.rect = Rect::fromSize(0, 0, surface ? surface->width() : n.rect.width(), surface ? surface->height() : n.rect.height());
        } else {
            n.rect = w.normalRect;
        }
    });
    w.maximized = on;
    w.sendSize();
}
tlogoobject* getMaximized(tmultiobject* s) { return makeBool(webOf(s).maximized); }
void setMaximizedSetting(tmultiobject* s, tlogoobject* v) { setMaximized(webOf(s), truthOf(v)); }

const PropertyDef kWebProperties[] = {
    {prAddress, getAddress, setAddress},
    {prStyleWeb, getStyle, setStyle},
    {prMaximizedWeb, getMaximized, setMaximizedSetting},
    {prCaptionWeb, getCaption, setCaption},
    {prShowTitleBar, getTitleBar, setTitleBar},
};

// ---- commands ----

void primTitle(ProcessContext& cx, int32_t n) {
    tWeb& w = webOf(currentObject(cx));
    Ref<tlogoobject> t = makeRawWord(w.title);
    finish(cx, n, t.get());
}
void primMaximize(ProcessContext& cx, int32_t n) {
    setMaximized(webOf(currentObject(cx)), true);
    finish(cx, n, nullptr);
}
void primRestore(ProcessContext& cx, int32_t n) {
    setMaximized(webOf(currentObject(cx)), false);
    finish(cx, n, nullptr);
}
void history(ProcessContext& cx, int32_t n, const char* what) {
    tWeb& w = webOf(currentObject(cx));
    WebBrowser& b = w.browserOrFail();
    std::shared_ptr<WebBrowser> keep = w.browser;
    std::string error;
    if (!b.request(what, error)) {
        eLogoException e(erUnexpected);
        e.further = "(web window: " + utf8ToCp1250(error) + ")";
        throw e;
    }
    finish(cx, n, nullptr);
}
void primBack(ProcessContext& cx, int32_t n) { history(cx, n, "back"); }
void primForward(ProcessContext& cx, int32_t n) { history(cx, n, "forward"); }
void primHome(ProcessContext& cx, int32_t n) {
    tWeb& w = webOf(currentObject(cx));
    w.browserOrFail();
    w.address = w.home.empty() ? std::string("about:blank") : w.home;
    w.title.clear();
    w.awaitingCommit = true;
    w.navigate(w.address);
    finish(cx, n, nullptr);
}

const PrimitiveRow kWebCommands[] = {
    {"title", DescKind::Main, 0, false, etFun, primTitle},
    {"maximize_web", DescKind::Main, 0, false, etFun, primMaximize},
    {"restore_web", DescKind::Main, 0, false, etFun, primRestore},
    {"forward_web", DescKind::Main, 0, false, etFun, primForward},
    {"back_web", DescKind::Main, 0, false, etFun, primBack},
    {"home_web", DescKind::Main, 0, false, etFun, primHome},
};

const ControlNative<tWeb> kWebNative;

} // namespace

WebBrowser& tWeb::browserOrFail() {
    if (!browser) throw noBrowser(why);
    if (!browser->alive()) throw noBrowser(browser->deathReason());
    return *browser;
}

void tWeb::navigate(const std::string& text) {
    if (browser) browser->send("navigate " + web::escapeArg(cp1250ToUtf8(text)));
}

void tWeb::sendSize() {
    if (!browser || !native) return;
    Rect page;
    {
        std::lock_guard guard(controlsLock());
        page = web().pageArea();
    }
    if (page.width() > 0 && page.height() > 0)
        browser->send("size " + std::to_string(page.width()) + " " + std::to_string(page.height()));
}

void tWeb::OnCreate(ProcessContext& cx) {
    if (!isInstance || native || erased) return;
    ControlCreation made(cx, *this);
    InitParams& params = made.params;
    tmultiobject* cls = made.cls;
    auto n = std::make_unique<WebWindowControl>();
    bool maximizeAfter = false;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prMaximizedWeb)) maximizeAfter = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prStyleWeb)) n->style = static_cast<int>(numberIn(v.get(), 0, 2));
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prShowTitleBar)) n->titleBar = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prCaptionWeb)) n->caption = textOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prAddress)) address = textOf(v.get());
    home = address;
    // The browser starts now and loads while the project goes on.
    Ref<tmultiobject> keep(this);
    browser = WebBrowser::start(
        [self = this](web::Message& m) { self->message(m); }, why);
    if (!browser) n->unavailable = "No web browser: " + why;
    n->browser = browser;
    // Width and height are taken only when not zero: otherwise the design size stays.
    std::int64_t w = WebWindowControl::kDesignWidth, h = WebWindowControl::kDesignHeight;
    readControlSize(params, cls, w, h);
    if (w == 0) w = WebWindowControl::kDesignWidth;
    if (h == 0) h = WebWindowControl::kDesignHeight;
    made.place(*this, std::move(n), w, h);
    declareProperties(this, kControlProperties, std::size(kControlProperties));
    declareProperties(this, kWebProperties, std::size(kWebProperties));
    sendSize();
    if (maximizeAfter) setMaximized(*this, true);
    if (web().visible && !address.empty()) {
        awaitingCommit = true;
        navigate(address);
    }
}

void tWeb::visibilityChanged(bool shown) {
    // Each time the window is shown it goes to the stored address.
    if (shown && !address.empty() && browser) {
        awaitingCommit = true;
        navigate(address);
    }
}

void tWeb::geometryChanged() { sendSize(); }

void tWeb::closeBrowser() {
    if (!browser) return;
    std::shared_ptr<WebBrowser> b = std::move(browser);
    browser.reset();
    if (native) {
        std::lock_guard guard(controlsLock());
        web().browser.reset();
    }
    b->send("stop");
    b->close();
}

void tWeb::OnErased() {
    closeBrowser();
    detachNative();
}

void tWeb::message(web::Message& m) {
    QM_ASSERT_LOCK_HELD();
    if (erased || !native) return;
    using K = web::Message::Kind;
    switch (m.kind) {
    case K::Frame: {
        std::optional<Bitmap> b = Bitmap::create(m.width, m.height);
        if (!b) return;
        for (std::int32_t y = 0; y < m.height; ++y) {
            std::uint32_t* row = b->row(y);
            const std::uint32_t* src = m.pixels.data() + static_cast<std::size_t>(y) * m.width;
            for (std::int32_t x = 0; x < m.width; ++x) row[x] = rgbOfFramePixel(src[x]);
        }
        web().update([&] { web().frame = std::move(*b); });
        break;
    }
    case K::Started: events.raise(this, evOnBegin); break;
    case K::Committed:
        awaitingCommit = false;
        title.clear();
        break;
    case K::Finished: events.raise(this, evOnComplete); break;
    case K::Uri: address = utf8ToCp1250(m.text); break;
    case K::Title:
        if (!awaitingCommit) title = utf8ToCp1250(m.text);
        break;
    case K::Fatal:
        why = m.text;
        web().update([&] { web().unavailable = "No web browser: " + m.text; });
        break;
    default: break;
    }
}

void registerWebClass(tMainLogoObject& main) {
    auto* cls = makeVisibleClass<tWeb>(main, clWeb, "web", kWebNative);
    addPrimitives(cls->procedures, kControlCommands);
    addPrimitives(cls->procedures, kWebCommands);
    addPropertyProcedures(cls->procedures, kControlProperties);
    addPropertyProcedures(cls->procedures, kWebProperties);
}

} // namespace qm
