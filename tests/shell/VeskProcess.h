#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

// The vesk program, built beside the shell suite's binary (in the build folder's shell/cli).
inline std::filesystem::path veskProgram() {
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
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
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
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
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
    // The exit status, or minus the signal that ended the process (-11 for a crash on a bad
    // address), so that a failed check names how the program ended. Standard output is not
    // read here: a program that writes more than a pipe holds must be read with
    // waitForOutput.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (out >= 0) ::close(out);
        out = -1;
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const {
        std::ifstream in(errorFile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
