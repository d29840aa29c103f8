// Painting without a window: whatever the current page marks dirty is composed, as a window would
// compose it, into a picture nobody sees. Painting is what drives the shapes' animation, so a run
// without a display animates as one with a window does.
#pragma once

namespace qm {

// One for the program. Started with the engine; paused while a window shows the pages.
class HeadlessPainter {
public:
    static HeadlessPainter& instance();
    void start();
    void stop();
    void setPaused(bool paused);
    struct State;

private:
    HeadlessPainter() = default;
    State& state();
};

} // namespace qm
