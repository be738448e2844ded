/*
 * Launches Xvfb as a child process and learns its display number through a pipe.
 * startVirtualDisplay finds the executable, forks, then waits for the number and stores the
 * display name, which later calls return at once. stopXvfb ends the child, either after a failed
 * start or at process exit.
 */
#include "platform/uikit/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// How long the server may take to come up, in real milliseconds.
constexpr int kXvfbStartLimitMs = 10000;

pid_t gXvfbPid = -1;
// Set only after a full start, so a call that follows a failure tries again.
std::optional<std::string> gXvfbDisplay;

// The first executable named name in a folder of PATH.
std::optional<std::string> xvfbExecutableOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path && *path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry, as between the colons of "/usr/bin::/bin", is skipped and not taken as
        // the current folder.
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

void stopXvfb() {
    // Covers the exit handler running after a failed start, when the child has already been
    // stopped and reaped.
    if (gXvfbPid <= 0) return;
    ::kill(gXvfbPid, SIGTERM);
    ::waitpid(gXvfbPid, nullptr, 0);
    gXvfbPid = -1;
}

}  // namespace

std::optional<std::string> startVirtualDisplay(std::string* why) {
    if (gXvfbDisplay) return gXvfbDisplay;
    const auto xvfb = xvfbExecutableOnPath("Xvfb");
    if (!xvfb) {
        if (why) *why = "DISPLAY is not set and Xvfb is not installed to provide a display";
        return std::nullopt;
    }
    int ready[2];  // the server writes its display number here once clients can connect
    if (::pipe(ready) != 0) {
        if (why) *why = "cannot make a pipe to start Xvfb";
        return std::nullopt;
    }
    ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The write end is left without close-on-exec, so it survives execv and the server can use it
    // by this number.
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {*xvfb, "-displayfd",   fd,          "-screen",
                                     "0",   "1280x1024x24", "-nolisten", "tcp"};
    // Built before the fork, since the child of a fork should not allocate. The pointers lead into
    // args, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: only calls that are safe after fork. The server ends with this process.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, its death signal would not come; a changed
        // parent id reveals that.
        if (::getppid() != parent) ::_exit(1);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        ::close(ready[0]);
        if (why) *why = "cannot start Xvfb";
        return std::nullopt;
    }
    gXvfbPid = pid;
    std::atexit(stopXvfb);

    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on to the newline. The time limit starts
    // anew for each piece.
    while (number.find('\n') == std::string::npos) {
        int rc;
        do {
            rc = ::poll(&p, 1, kXvfbStartLimitMs);
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0) break;
        char buffer[16];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        // Zero is end of file: the server quit without finishing its line. It can be seen because
        // the parent closed its own copy of the write end.
        if (n <= 0) break;
        number.append(buffer, size_t(n));
    }
    ::close(ready[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    // Digits alone are accepted: "99\n" is trimmed to "99" and becomes ":99", while an empty or
    // other answer stops the child.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        stopXvfb();
        if (why) *why = "Xvfb did not start (no display number from " + *xvfb + ")";
        return std::nullopt;
    }
    gXvfbDisplay = ":" + number;
    return gXvfbDisplay;
}
