// Joysticks through the Linux joystick interface, xdg-open for web addresses.
#include "platform/host_services.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace qm::platform {

namespace {

constexpr int kMaxJoysticks = 16;

std::string joystickPath(int number) { return "/dev/input/js" + std::to_string(number); }

} // namespace

// Gives one more than the highest existing node, not how many nodes exist. With js0 and js2
// present, the result is 3.
int joystickDeviceCount() {
    int count = 0;
    for (int i = 0; i < kMaxJoysticks; ++i)
        if (access(joystickPath(i).c_str(), F_OK) == 0) count = i + 1;
    return count;
}

// A slot is kept only if it opens and answers the axes query, which drops the gaps that
// joystickDeviceCount counts.
std::vector<int> presentJoysticks() {
    std::vector<int> present;
    const int count = joystickDeviceCount();
    for (int i = 0; i < count; ++i) {
        const int fd = open(joystickPath(i).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        unsigned char axes = 0;
        if (ioctl(fd, JSIOCGAXES, &axes) == 0) present.push_back(i);
        close(fd);
    }
    return present;
}

// Returns 0 or posix_spawnp's error number. posix_spawnp searches PATH for xdg-open. The address
// is not known to have opened when this returns.
int openWebAddress(const std::string& address) {
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) return error;
    // The opener hands the address over and ends; reap it without making the caller wait.
    std::thread([pid] {
        int status = 0;
        // Retries the wait when a signal interrupts it, so the child is reaped.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

} // namespace qm::platform
