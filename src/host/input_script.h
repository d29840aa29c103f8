// Input scripts: a run driven as a person drives it, one command a line (wait, waitfor, click, press,
// release, doubleclick, move, drag, key, type, answer, menu, snapshot). `menu A > B` chooses from the
// menu bar by captions, or, when a popup menu is shown or the bar has no such item, from the popup
// (the one shown, else the next one shown); `answer Cancel` dismisses a popup. The script's mouse and keys
// become the window events a real mouse and keyboard give, handed to the window the way the window
// system hands them, so the page and the keyboard cannot tell them apart.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/raster/geometry.h"
#include "platform/platform.h"

namespace qm {

// A place on the page: pixels from its top-left corner, or the centre of a visible object (or, as
// NAME.PART when no object has the whole name, of a part of a control: a player's Play button).
struct ScriptPlace {
    std::string object;  // UTF-8; empty: `at`
    Point at;
};

struct InputCommand {
    enum class Kind { Wait, WaitFor, Click, Press, Release, DoubleClick, Move, Drag, Wheel, Key, Type, Answer, Snapshot, Menu };
    Kind kind = Kind::Wait;
    int line = 0;
    std::int64_t milliseconds = 0;
    std::int32_t notches = 0;  // wheel: positive away from the user
    ScriptPlace where, to;  // to: drag only
    platform::MouseButton button = platform::MouseButton::Left;
    std::uint32_t modifiers = 0;  // platform::Modifier bits
    std::string text;             // key: its name; type: the text; answer: the button; snapshot: the file;
                                  // waitfor: the variable's name
    std::string answerText;       // answer: the text of an input dialog; waitfor: the value awaited
    std::vector<std::string> menu;  // menu: the captions, from the bar's (or the popup's) item on
};

// Reads a script (UTF-8). False with `error` naming the line ("line 3: ...") at the first bad line.
bool parseInputScript(const std::string& text, std::vector<InputCommand>& out, std::string& error);

// What a script drives: the window of the run.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;
    // A window event, with its point (mouse events) in pixels of the page shown.
    virtual void deliver(const platform::Event& event) = 0;
    // The page pixel at the centre of the visible object of that name (UTF-8), or none.
    virtual std::optional<Point> centreOf(const std::string& name) = 0;
    virtual bool snapshot(const std::string& path, std::string& error) = 0;
    // Chooses the menu bar's item named by its captions (UTF-8) as a person does; false when the
    // window shows no bar with such an item.
    virtual bool chooseFromMenuBar(const std::vector<std::string>& captions) { return false; }
};

// The centre of a shown turtle, pane or control, in pixels of the current page; none when there is
// no such object, it is hidden or it is on another page. The name is found as the page's objects
// find it. Takes the global lock.
std::optional<Point> visibleObjectCentre(const std::string& utf8Name);

// The print form (UTF-8) of the project's global variable of that name; none when it has no value.
// Takes the global lock.
std::optional<std::string> globalVariableText(const std::string& utf8Name);

// How long `waitfor` waits for its value before it says so and goes on.
inline constexpr std::chrono::seconds kLongestWaitFor{60};

// Runs a script on a thread of its own; commands that fail (a name that is no visible object, a
// snapshot that cannot be written) are told through `report` and the script goes on.
class InputScriptRun {
public:
    InputScriptRun(std::vector<InputCommand> commands, ScriptTarget& target, std::function<void(const std::string&)> report);
    ~InputScriptRun();
    InputScriptRun(const InputScriptRun&) = delete;
    InputScriptRun& operator=(const InputScriptRun&) = delete;

    // Waits until the last command has run, or `deadline` (when given) has passed.
    void waitUntilDone(const std::chrono::steady_clock::time_point* deadline);
    bool done() const { return m_done.load(); }
    // Ends the script at its next command (a wait ends at once).
    void stop();

private:
    void run();
    bool pause(std::chrono::milliseconds time);  // false when stopped meanwhile
    bool place(const InputCommand& c, const ScriptPlace& p, Point& out);
    void mouse(platform::EventType type, Point at, const InputCommand& c, std::uint32_t held);
    void key(const std::string& name, std::uint32_t modifiers, const InputCommand& c);

    std::vector<InputCommand> m_commands;
    ScriptTarget& m_target;
    std::function<void(const std::string&)> m_report;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;  // m_mutex
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace qm
