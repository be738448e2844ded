// The vesk program itself (the real app), run as a process: in a window it ends with 0 on
// SIGTERM; without a display it says how to run headless and ends with 1; headless, a script
// that runs through ends with 0 and a failed line with 1, FILE:LINE and a screenshot.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/detail/VirtualDisplay.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"

extern char** environ;

namespace {

// The program, built beside this suite's binary (in the build folder's shell/cli).
std::filesystem::path veskProgram() {
    return std::filesystem::canonical("/proc/self/exe").parent_path() / "shell" / "cli" / "vesk";
}

// A running vesk: its standard output through a pipe, its standard error into a file.
struct VeskProcess {
    pid_t pid = -1;
    int out = -1;
    std::string errorFile;

    // The environment is this process's, less the names in unset.
    bool start(const std::vector<std::string>& args, const std::string& errors,
               const std::vector<std::string>& unset = {}) {
        errorFile = errors;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool drop = false;
            for (const auto& name : unset) drop |= entry.starts_with(name + "=");
            if (!drop) env.push_back(entry);
        }
        const std::string program = veskProgram().string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out = pipeFds[0];
        return spawned == 0;
    }
    // Reads standard output until it holds text or the program ends it (limit: real seconds).
    bool waitForOutput(const std::string& text, int limitSeconds = 120) {
        std::string seen;
        char buffer[256];
        pollfd fd{out, POLLIN, 0};
        while (seen.find(text) == std::string::npos) {
            if (::poll(&fd, 1, limitSeconds * 1000) <= 0) return false;
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, size_t(n));
        }
        return true;
    }
    // The exit status (-1 for a process a signal ended).
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (out >= 0) ::close(out);
        out = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const {
        std::ifstream in(errorFile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

class VeskProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(veskProgram()))
            << veskProgram() << " is not built (cmake --build <folder> --target vesk)";
    }
    std::string script(const std::string& text) {
        const std::string path = folder_.file("script.vesk");
        std::ofstream(path) << text;
        return path;
    }
    TemporaryDirectory folder_;
};

TEST_F(VeskProgramTest, AWindowEndsWithZeroOnSigterm) {
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
        std::string why;
        auto started = detail::startVirtualDisplay(&why);
        ASSERT_TRUE(started) << why;
        ::setenv("DISPLAY", started->c_str(), 1);
    }
    VeskProcess vesk;
    ASSERT_TRUE(vesk.start({"--device", folder_.file("device")}, folder_.file("errors")));
    ASSERT_TRUE(vesk.waitForOutput("the app runs in a window")) << vesk.errors();
    ASSERT_EQ(::kill(vesk.pid, SIGTERM), 0);
    EXPECT_EQ(vesk.wait(), 0) << vesk.errors();
}

TEST_F(VeskProgramTest, WithoutADisplayItNamesTheHeadlessForm) {
    VeskProcess vesk;
    ASSERT_TRUE(vesk.start({"--device", folder_.file("device")}, folder_.file("errors"), {"DISPLAY"}));
    EXPECT_EQ(vesk.wait(), 1);
    EXPECT_NE(vesk.errors().find("vesk --headless --script FILE"), std::string::npos) << vesk.errors();
}

// The launch screen needs no server: its login choices show at once.
TEST_F(VeskProgramTest, HeadlessScriptsEndWithZeroOrWithTheFailedLine) {
    const std::string shots = (pictureFolder() / "vesk-program").string();
    VeskProcess good;
    ASSERT_TRUE(good.start({"--headless", "--device", folder_.file("device"), "--screenshots", shots,
                            "--script", script("wait-for \"邮箱登录 / 注册\" 5\nscreenshot launch\n")},
                           folder_.file("errors")));
    EXPECT_EQ(good.wait(), 0) << good.errors();
    auto launch = UIImage::imageWithContentsOfFile(shots + "/launch.png");
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->CGImage()->width(), 750u);

    VeskProcess bad;
    const std::string path = script("wait-for 1\n\nexpect \"Not on this screen\"\n");
    ASSERT_TRUE(bad.start({"--headless", "--device", folder_.file("device"), "--screenshots", shots,
                           "--script", path},
                          folder_.file("errors")));
    EXPECT_EQ(bad.wait(), 1);
    EXPECT_NE(bad.errors().find(path + ":3: \"Not on this screen\" does not show"), std::string::npos)
        << bad.errors();
    EXPECT_TRUE(std::filesystem::exists(shots + "/failed-line-3.png"));
}
