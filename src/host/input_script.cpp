// Reading input scripts and running them against the window of a run.
#include "host/input_script.h"

#include <cstdlib>
#include <sstream>

#include "host/dialog.h"
#include "host/dialog_answers.h"
#include "objects/global_lock.h"
#include "interp/context.h"
#include "graphics/graphic_objects.h"
#include "host/key_input.h"
#include "values/language.h"
#include "graphics/page_input.h"
#include "graphics/surface/turtle.h"
#include "controls/control_object.h"

namespace qm {

namespace {

using platform::EventType;
using Kind = InputCommand::Kind;

// Splits the line at runs of blanks, so the words never contain a blank and an empty or all-blank
// line gives no words.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// True only when the whole word is a decimal number from -1000000000 to 1000000000; "12x" leaves
// `end` on the x and fails, as does "3000000000". On failure `out` is left as it was.
bool integerOf(const std::string& t, std::int64_t& out) {
    if (t.empty()) return false;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (*end || v < -1000000000 || v > 1000000000) return false;
    out = v;
    return true;
}

// The text after the first `words` words of the line, its blanks kept.
std::string restOfLine(const std::string& line, int words) {
    // Each turn skips the blanks before a word and then the word. The text starts one character
    // after the blank that ends the last word skipped. For "type  hi there" with words 1, i stops
    // at 4 and the answer is " hi there": only the first blank goes. A line with no blank after
    // those words answers empty.
    size_t i = 0;
    for (int w = 0; w < words; ++w) {
        i = line.find_first_not_of(" \t", i);
        i = line.find_first_of(" \t", i);
        if (i == std::string::npos) return {};
    }
    return line.substr(i + 1);
}

// WHERE at words[i]: "X Y" or an object's name; answers the index after it, or 0 when missing.
size_t placeOf(const std::vector<std::string>& w, size_t i, ScriptPlace& out) {
    // A number here must be followed by a second number. "click 10 button" fails rather than
    // reading "10" as a name, and a name made only of digits cannot be used.
    if (i >= w.size()) return 0;
    std::int64_t x, y;
    if (integerOf(w[i], x)) {
        if (i + 1 >= w.size() || !integerOf(w[i + 1], y)) return 0;
        out.at = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        return i + 2;
    }
    out.object = w[i];
    return i + 1;
}

// The modifier words (and for the mouse the button words) from words[i] on; false at any other word.
bool optionsOf(const std::vector<std::string>& w, size_t i, bool mouse, InputCommand& c, std::string& bad) {
    // Modifiers gather, while a later button word replaces an earlier one. Button words are
    // refused when `mouse` is false, so "move 5 5 left" fails on "left".
    for (; i < w.size(); ++i) {
        const std::string& t = w[i];
        if (t == "shift") c.modifiers |= platform::kShift;
        else if (t == "ctrl") c.modifiers |= platform::kControl;
        else if (t == "alt") c.modifiers |= platform::kAlt;
        else if (mouse && t == "left") c.button = platform::MouseButton::Left;
        else if (mouse && t == "right") c.button = platform::MouseButton::Right;
        else if (mouse && t == "middle") c.button = platform::MouseButton::Middle;
        else {
            bad = t;
            return false;
        }
    }
    return true;
}

// The held bit of a button, which is added to the modifiers of every mouse event until that button
// is released; 0 for any other button.
std::uint32_t heldBit(platform::MouseButton b) {
    switch (b) {
    case platform::MouseButton::Left: return platform::kLeftHeld;
    case platform::MouseButton::Right: return platform::kRightHeld;
    case platform::MouseButton::Middle: return platform::kMiddleHeld;
    default: return 0;
    }
}

// One UTF-8 character from s at i (advancing i).
std::string nextCharacter(const std::string& s, size_t& i) {
    // The lead byte gives the length: 0xF0 and above four bytes, 0xE0 three, 0xC0 two, anything
    // else one. A continuation byte met on its own is taken as one character.
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    std::string ch = s.substr(i, n);
    i += n;
    return ch;
}

} // namespace

// `out` is emptied first and a command is kept only once its line has been read whole, so on
// failure `out` holds the commands before the bad line. Blank lines and # lines still count toward
// the line numbers.
bool parseInputScript(const std::string& text, std::vector<InputCommand>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    out.clear();
    while (std::getline(in, line)) {
        ++number;
        // A line ending in CR LF loses its CR, so the last word does not carry it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = wordsOf(line);
        if (w.empty() || w[0][0] == '#') continue;
        InputCommand c;
        c.line = number;
        const std::string& cmd = w[0];
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        // A word that starts with # ends the line, except in the texts of type and answer and as
        // the name of a key.
        if (cmd != "type" && cmd != "answer" && cmd != "menu") {
            // The name of a key may itself start with #, so for key only the words after the name
            // can start a comment. "key a #x" keeps "a"; "key # shift" keeps both words.
            for (size_t i = 1; i < w.size(); ++i)
                if (w[i][0] == '#' && !(cmd == "key" && i == 1)) {
                    w.resize(i);
                    break;
                }
        }
        std::string bad;
        if (cmd == "wait") {
            c.kind = Kind::Wait;
            // Exactly one word after wait, a whole number of zero or more.
            if (w.size() != 2 || !integerOf(w[1], c.milliseconds) || c.milliseconds < 0)
                return fail("wait needs one number of milliseconds");
        } else if (cmd == "click" || cmd == "press" || cmd == "release" || cmd == "doubleclick" || cmd == "move") {
            // Move is the only one of these that takes no button words: its options are read with
            // `mouse` false.
            c.kind = cmd == "click" ? Kind::Click : cmd == "press" ? Kind::Press : cmd == "release" ? Kind::Release
                   : cmd == "doubleclick" ? Kind::DoubleClick : Kind::Move;
            const size_t next = placeOf(w, 1, c.where);
            if (!next) return fail(cmd + " needs a place: X Y in pixels of the page, or an object's name");
            if (!optionsOf(w, next, c.kind != Kind::Move, c, bad)) return fail("unknown word " + bad + " after " + cmd);
        } else if (cmd == "wheel") {
            c.kind = Kind::Wheel;
            const size_t next = placeOf(w, 1, c.where);
            std::int64_t notches = 0;
            // After the place there must be exactly one more word. "wheel 100 200 -3" has its
            // place end at index 3 with four words, so -3 is the notches.
            if (!next || next + 1 != w.size() || !integerOf(w[next], notches) || notches == 0 || notches < -100 || notches > 100)
                return fail("wheel needs a place (X Y or an object's name) and notches, -100 to 100 and not 0 (positive away from you)");
            c.notches = static_cast<std::int32_t>(notches);
        } else if (cmd == "drag") {
            c.kind = Kind::Drag;
            const size_t mid = placeOf(w, 1, c.where);
            // The second place starts where the first ended. "drag 0 0 Ball" reads the point 0 0
            // and then the object Ball.
            const size_t next = mid ? placeOf(w, mid, c.to) : 0;
            if (!next) return fail("drag needs two places, each X Y or an object's name");
            if (!optionsOf(w, next, true, c, bad)) return fail("unknown word " + bad + " after drag");
        } else if (cmd == "key") {
            c.kind = Kind::Key;
            if (w.size() < 2) return fail("key needs the name of a key");
            c.text = w[1];
            platform::Event probe;
            // The key name is tried here, so a wrong name stops the parse instead of showing only
            // while the script runs.
            if (!keyPressEvent(c.text, 0, probe)) return fail("no key is named " + c.text);
            if (!optionsOf(w, 2, false, c, bad)) return fail("unknown word " + bad + " after key");
        } else if (cmd == "type") {
            c.kind = Kind::Type;
            // Taken from the raw line, not the words, so the text keeps its inner blanks and any
            // #.
            c.text = restOfLine(line, 1);
            if (c.text.empty()) return fail("type needs a text");
        } else if (cmd == "answer") {
            c.kind = Kind::Answer;
            if (w.size() < 2) return fail("answer needs a button");
            c.text = w[1];
            // The button is the second word; the dialog's text is the rest of the raw line and may
            // be empty.
            c.answerText = restOfLine(line, 2);
        } else if (cmd == "menu") {
            c.kind = Kind::Menu;
            const std::string rest = restOfLine(line, 1);
            size_t start = 0;
            for (;;) {
                // The text is cut at each >, and every part is trimmed of blanks and must be
                // non-empty. "File > Open" gives File and Open, while "File >" fails on its empty
                // last part.
                const size_t gt = rest.find('>', start);
                std::string part = rest.substr(start, gt == std::string::npos ? std::string::npos : gt - start);
                const size_t a = part.find_first_not_of(" \t"), b = part.find_last_not_of(" \t");
                part = a == std::string::npos ? std::string() : part.substr(a, b - a + 1);
                if (part.empty()) return fail("menu needs captions, separated by >: menu File > Open");
                c.menu.push_back(part);
                if (gt == std::string::npos) break;
                start = gt + 1;
            }
        } else if (cmd == "waitfor") {
            c.kind = Kind::WaitFor;
            // Exactly three words, so the awaited value cannot contain a blank.
            if (w.size() != 3) return fail("waitfor needs a variable's name and a value");
            c.text = w[1];
            c.answerText = w[2];
        } else if (cmd == "snapshot") {
            c.kind = Kind::Snapshot;
            if (w.size() != 2) return fail("snapshot needs one file name");
            c.text = w[1];
        } else {
            return fail("unknown command " + cmd);
        }
        out.push_back(std::move(c));
    }
    return true;
}

std::optional<std::string> globalVariableText(const std::string& utf8Name) {
    // Takes the global lock. The name is matched in the project's code page through its name code;
    // a name that cannot be made into a word throws, which is answered as none.
    LockedScope locked;
    try {
        tLogoVarTab* variables = globals().variables;
        if (!variables) return std::nullopt;
        Ref<tlogoobject> name = makeWord(utf8ToCp1250(utf8Name));
        auto* d = static_cast<tLogoVarDesc*>(variables->FindEntry(name->NameCode()));
        if (!d || !d->Value()) return std::nullopt;
        // The print form is made in the project's code page and turned back into UTF-8 for
        // comparison with script text.
        return cp1250ToUtf8(d->Value()->PrintText(false));
    } catch (eLogoException&) {
        return std::nullopt;
    }
}

std::optional<Point> visibleObjectCentre(const std::string& utf8Name) {
    LockedScope locked;
    tlogopage* page = currentPage();
    // Every point returned is the object's screen position less the page surface's screen origin.
    // This is what makes it a page pixel, whichever pane the object is drawn on.
    if (!page || !page->surface) return std::nullopt;
    tmultiobject* obj = nullptr;
    auto find = [&](const std::string& n) -> tmultiobject* {
        try {
            Ref<tlogoobject> name = makeWord(utf8ToCp1250(n));
            return findObject(page, name.get());
        } catch (eLogoException&) {
            return nullptr;
        }
    };
    obj = find(utf8Name);
    const Point pageAt = screenOriginOf(*page->surface);
    // NAME.PART: a part of a control (a player's Play button), when no object has the whole name.
    if (const size_t dot = utf8Name.rfind('.'); !obj && dot != std::string::npos && dot > 0) {
        auto* c = dynamic_cast<LogoControl*>(find(utf8Name.substr(0, dot)));
        if (!c || !c->native) return std::nullopt;
        const auto area = c->partArea(utf8ToCp1250(utf8Name.substr(dot + 1)));
        if (!area) return std::nullopt;
        const auto [s, r] = *area;
        const Point origin = screenOriginOf(*s);
        // The centre of the part's rectangle, moved from its own surface into page pixels.
        return Point{origin.x - pageAt.x + r.left + r.width() / 2, origin.y - pageAt.y + r.top + r.height() / 2};
    }
    if (!obj) return std::nullopt;
    if (tTurtle* t = turtleObjectOf(obj)) {
        Surface* s = t->turtle->surface();
        // A hidden turtle, or one on no surface, has no centre to click.
        if (!s || !t->turtle->shown()) return std::nullopt;
        // The turtle's position is first turned into a pixel of its own surface, then moved by
        // that surface's screen origin.
        const Point origin = screenOriginOf(*s), pixel = s->toAbsolutePixel(t->turtle->position());
        return Point{origin.x + pixel.x - pageAt.x, origin.y + pixel.y - pageAt.y};
    }
    // A pane counts only while its surface is visible; its centre is half its width and height in
    // from its origin.
    if (auto* pane = dynamic_cast<tlogopane*>(obj); pane && pane->surface && pane->surface->visible()) {
        const Point origin = screenOriginOf(*pane->surface);
        return Point{origin.x - pageAt.x + pane->surface->width() / 2, origin.y - pageAt.y + pane->surface->height() / 2};
    }
    // A control: the middle of where it shows, when it shows on the page shown (or a pane of it).
    if (auto* c = dynamic_cast<LogoControl*>(obj); c && c->native) {
        const auto area = c->shownArea();
        if (!area) return std::nullopt;
        const auto [s, r] = *area;
        const Surface* root = s;
        while (root && root->parent()) root = root->parent();
        if (root != page->surface.get()) return std::nullopt;
        const Point origin = screenOriginOf(*s);
        return Point{origin.x - pageAt.x + r.left + r.width() / 2, origin.y - pageAt.y + r.top + r.height() / 2};
    }
    return std::nullopt;
}

// ---- running ----

InputScriptRun::InputScriptRun(std::vector<InputCommand> commands, ScriptTarget& target,
                               std::function<void(const std::string&)> report)
    : m_commands(std::move(commands)), m_target(target), m_report(std::move(report)), m_thread([this] { run(); }) {}

// stop only sets the flag and wakes a pause, so the command under way ends first and the join
// waits for it.
InputScriptRun::~InputScriptRun() {
    stop();
    if (m_thread.joinable()) m_thread.join();
}

// The flag is set under the mutex that pause waits on, so a wait already in progress sees it and
// ends at once.
void InputScriptRun::stop() {
    {
        std::lock_guard g(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

// m_done is set under the same mutex and followed by a notify, so the wake cannot be missed. With
// a deadline this may return while the script still runs; done() tells which.
void InputScriptRun::waitUntilDone(const std::chrono::steady_clock::time_point* deadline) {
    std::unique_lock l(m_mutex);
    auto finished = [this] { return m_done.load(); };
    if (deadline) m_wake.wait_until(l, *deadline, finished);
    else m_wake.wait(l, finished);
}

// wait_for answers the predicate, true when stopped, so this returns true only when the whole time
// passed.
bool InputScriptRun::pause(std::chrono::milliseconds time) {
    std::unique_lock l(m_mutex);
    return !m_wake.wait_for(l, time, [this] { return m_stop; });
}

bool InputScriptRun::place(const InputCommand& c, const ScriptPlace& p, Point& out) {
    if (p.object.empty()) {
        out = p.at;
        return true;
    }
    // Names are looked up when the command runs, not when the script is read, so an object may
    // appear or move between commands.
    if (std::optional<Point> at = m_target.centreOf(p.object)) {
        out = *at;
        return true;
    }
    if (m_report) m_report("line " + std::to_string(c.line) + ": no visible object is named " + p.object);
    return false;
}

void InputScriptRun::mouse(EventType type, Point at, const InputCommand& c, std::uint32_t held) {
    platform::Event e;
    e.type = type;
    e.x = at.x;
    e.y = at.y;
    // The command's modifiers plus every button the script still holds, as in a real held drag.
    e.modifiers = c.modifiers | held;
    // A move carries no button; other mouse events carry the command's button, Left unless named.
    if (type != EventType::MouseMove) e.button = c.button;
    m_target.deliver(e);
}

void InputScriptRun::key(const std::string& name, std::uint32_t modifiers, const InputCommand& c) {
    platform::Event e;
    if (!keyPressEvent(name, modifiers, e)) {
        if (m_report) m_report("line " + std::to_string(c.line) + ": no key is named " + name);
        return;
    }
    // One press and then the same event as KeyUp, so each key is pressed and let go at once.
    m_target.deliver(e);
    e.type = EventType::KeyUp;
    m_target.deliver(e);
}

void InputScriptRun::run() {
    // Lasts across commands: "press" sets a bit that later moves and wheels carry until a
    // "release" clears it.
    std::uint32_t held = 0;  // buttons pressed by the script and not released yet
    for (const InputCommand& c : m_commands) {
        {
            std::lock_guard g(m_mutex);
            // Stop is checked only between commands; a command already begun runs to its end.
            if (m_stop) break;
        }
        Point a, b;
        const std::uint32_t bit = heldBit(c.button);
        switch (c.kind) {
        case Kind::Wait:
            if (!pause(std::chrono::milliseconds(c.milliseconds))) break;
            break;
        case Kind::WaitFor: {
            // Until the variable holds the value, looked at every 20 ms for a minute at the most.
            const auto deadline = std::chrono::steady_clock::now() + kLongestWaitFor;
            bool held = false, stopped = false;
            // The value is checked first, so a value already there costs no wait. A stop ends the
            // wait without a report, while running out of time is reported and the script goes on.
            while (!(held = globalVariableText(c.text) == c.answerText) && std::chrono::steady_clock::now() < deadline)
                if ((stopped = !pause(std::chrono::milliseconds(20)))) break;
            if (!held && !stopped && m_report)
                m_report("line " + std::to_string(c.line) + ": " + c.text + " did not become " + c.answerText);
            break;
        }
        case Kind::Move:
            if (place(c, c.where, a)) mouse(EventType::MouseMove, a, c, held);
            break;
        case Kind::Wheel: {
            if (!place(c, c.where, a)) break;
            mouse(EventType::MouseMove, a, c, held);
            platform::Event e;
            e.type = EventType::MouseWheel;
            e.x = a.x;
            e.y = a.y;
            // Only the held buttons go with the wheel, not the command's modifiers.
            e.modifiers = held;
            e.wheel = c.notches;
            m_target.deliver(e);
            break;
        }
        case Kind::Click:
        case Kind::Press:
        case Kind::Release:
        case Kind::DoubleClick:
            // Every mouse command moves to its place first. Click sends down and up, DoubleClick
            // adds a second click and up, Press leaves the button held, and Release sends only the
            // up.
            if (!place(c, c.where, a)) break;
            mouse(EventType::MouseMove, a, c, held);
            if (c.kind != Kind::Release) {
                mouse(EventType::MouseDown, a, c, held);
                held |= bit;
            }
            if (c.kind == Kind::Press) break;
            held &= ~bit;
            mouse(EventType::MouseUp, a, c, held);
            if (c.kind == Kind::DoubleClick) {
                mouse(EventType::MouseDoubleClick, a, c, held);
                mouse(EventType::MouseUp, a, c, held);
            }
            break;
        case Kind::Drag: {
            if (!place(c, c.where, a) || !place(c, c.to, b)) break;
            mouse(EventType::MouseMove, a, c, held);
            mouse(EventType::MouseDown, a, c, held);
            held |= bit;
            // In steps of about 8 pixels, a few milliseconds apart, as a hand moves.
            const int dx = b.x - a.x, dy = b.y - a.y;
            // At least one step; from (0,0) to (100,30) there are 100/8 = 12 steps, the first to
            // (8,2) and the last exactly to (100,30).
            const int steps = std::max(1, std::max(std::abs(dx), std::abs(dy)) / 8);
            for (int i = 1; i <= steps; ++i) {
                mouse(EventType::MouseMove, {a.x + dx * i / steps, a.y + dy * i / steps}, c, held);
                // A stop cuts the motion short, but the button is still let go at the drag's end
                // point, so no button stays held.
                if (!pause(std::chrono::milliseconds(5))) break;
            }
            held &= ~bit;
            mouse(EventType::MouseUp, b, c, held);
            break;
        }
        case Kind::Key: key(c.text, c.modifiers, c); break;
        case Kind::Type:
            for (size_t i = 0; i < c.text.size();) {
                const std::string ch = nextCharacter(c.text, i);
                const std::string cp = utf8ToCp1250(ch);
                // A capital is typed with Shift.
                const bool capital = cp.size() == 1 && kFoldAnsi[static_cast<unsigned char>(cp[0])] >= 'A' &&
                                     kFoldAnsi[static_cast<unsigned char>(cp[0])] <= 'Z' &&
                                     kUpperCp1250[static_cast<unsigned char>(cp[0])] == static_cast<unsigned char>(cp[0]);
                // A blank is typed through the key named space; any other character is given as
                // its own key name.
                key(ch == " " ? "space" : ch, capital ? std::uint32_t{platform::kShift} : 0u, c);
            }
            break;
        // Queued for the next dialog to come; it does not wait for that dialog to show.
        case Kind::Answer: DialogAnswers::instance().push({c.text, c.answerText, {}}); break;
        case Kind::Menu: {
            // A popup shown takes it; else the bar, when it has such an item; else the next popup.
            std::shared_ptr<PendingDialog> shown = DialogBoard::instance().shown();
            const bool popupShown = shown && shown->request.kind == DialogKind::Popup;
            // Tried on the bar only when no popup is shown; otherwise the captions are queued as
            // an answer for the popup shown or the next one.
            if (popupShown || !m_target.chooseFromMenuBar(c.menu)) {
                DialogAnswer a;
                a.menu = c.menu;
                DialogAnswers::instance().push(std::move(a));
            }
            break;
        }
        case Kind::Snapshot: {
            std::string why;
            if (!m_target.snapshot(c.text, why) && m_report)
                m_report("line " + std::to_string(c.line) + ": cannot write the snapshot " + c.text + ": " + why);
            break;
        }
        }
    }
    {
        std::lock_guard g(m_mutex);
        // Set under the mutex and then notified, which is what waitUntilDone waits for.
        m_done = true;
    }
    m_wake.notify_all();
}

} // namespace qm
