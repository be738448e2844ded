#pragma once

// Simulated phones for fuzz targets that read pasteboards: one whose system is before 7
// (named pasteboards) and one from 7 on (the general pasteboard only), each in a fresh
// device folder, removed when the fuzzer exits. usePrivate() gives a target that keeps
// files of its own (a store, a helper's records) one plain device folder alike.
//
// The folders live in memory where the system has a memory file system: every run
// writes pasteboard files, each flushed to disk.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"

class FuzzDevices {
public:
    // Points the kit at the device of that system; switches folders (and so starts a
    // new generation of shared instances) only when the wanted one is not current.
    static void use(bool fromSystem7) {
        const Folders& folders = made();
        const std::string& wanted = fromSystem7 ? folders.general : folders.named;
        static std::string current;
        if (current != wanted) {
            DeviceFolder::setPath(wanted);
            current = wanted;
        }
    }

    // Points the kit at one fresh device folder of the default system, made on the first
    // call and removed at exit.
    static void usePrivate() {
        static const std::string* folder = [] {
            auto* made = new std::string(makeFolder());
            DeviceFolder::setPath(*made);
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(*folder, ignored);
            });
            return made;
        }();
        (void)folder;
    }

private:
    struct Folders {
        std::string named, general;
    };

    static std::string makeFolder() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/vesk-fuzz-device-XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        if (!::mkdtemp(path.data())) std::abort();
        return path.data();
    }

    static std::string makeDevice(const char* systemVersion) {
        const std::string path = makeFolder();
        DeviceFolder::setPath(path);
        if (!DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = systemVersion; }))
            std::abort();
        return path;
    }

    // Made once and never destroyed, so that the clean-up at exit can still read it.
    static const Folders& made() {
        static const Folders* folders = [] {
            auto* f = new Folders{makeDevice("6.1"), makeDevice("8.1")};
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(made().named, ignored);
                std::filesystem::remove_all(made().general, ignored);
            });
            return f;
        }();
        return *folders;
    }
};
