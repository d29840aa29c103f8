// How what the network brings reaches Logo: every piece of work for the Logo side (a message for a
// net object, a status, the end of a handler) goes through postToLogo(), which runs the pieces one
// at a time, in the order they were posted (among the window's input and the other notifications),
// each with the global lock held. Nothing else in this folder hands work from the sockets' thread
// to Logo.
#pragma once

#include <functional>

namespace qm {

// Queues work to run with the global lock held, after everything posted before it. May be called
// from any thread, with or without the global lock; never waits for the work. The work must not
// wait either (it may start processes), and it holds no Logo value (work dropped at the end goes
// without the lock). After stopLogoHandOver() it is dropped.
void postToLogo(std::function<void()> work);

// From the start of a run to its end, what is posted runs; before and after, it is dropped (also
// what was posted and has not run yet).
void startLogoHandOver();
void stopLogoHandOver();

} // namespace qm
