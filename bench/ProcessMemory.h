#pragma once
// This process's resident memory split by what backs it, read from /proc/self/smaps (each
// mapping's Rss), with malloc's own figures (mallinfo2) for the anonymous part. The kinds add
// up to rssMB: librariesMB + fontFilesMB + otherFilesMB + anonymousMB.
//   librariesMB   file-backed mappings of the program and its shared objects: code,
//                 read-only data, relocated and initialised data (the pages touched; shared
//                 with other processes using the same files, but resident for this one too)
//   fontFilesMB   font files as FreeType and HarfBuzz map them (the parts read: character
//                 maps, outlines of the glyphs drawn, layout tables) and fontconfig's cache
//                 files
//   otherFilesMB  every other file mapping (the locale archive, ICU's data if not in a
//                 library, the kernel's vdso)
//   anonymousMB   anonymous memory: malloc's heap and thread arenas and its mmapped chunks,
//                 thread stacks, pools libraries map for themselves
// Of the anonymous part, malloc says:
//   heapInUseMB     bytes in chunks handed out (arenas' and mmapped ones: uordblks + hblkhd)
//   heapFreeHeldMB  free bytes malloc keeps in its arenas (fordblks); not all of them are
//                   resident (pages never touched, or given back with madvise)
//   heapTopFreeMB   of those, the free block at the top of the main heap (keepcost): what
//                   malloc_trim would give back at once
// so anonymousMB - heapInUseMB - heapFreeHeldMB is what is neither (stacks, libraries' own
// maps), less the free bytes that are not resident.
// peakRssMB is the kernel's high-water mark of the resident size (VmHWM).
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

struct ProcessMemory {
    double rssMB = 0, peakRssMB = 0;
    double librariesMB = 0, fontFilesMB = 0, otherFilesMB = 0, anonymousMB = 0;
    double heapInUseMB = 0, heapFreeHeldMB = 0, heapTopFreeMB = 0;

    static ProcessMemory read() {
        ProcessMemory m;
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        const std::string program = n > 0 ? std::string(self, size_t(n)) : std::string();
        std::ifstream smaps("/proc/self/smaps");
        std::string line;
        double* kind = &m.anonymousMB;  // where the current mapping's pages go
        while (std::getline(smaps, line)) {
            if (isMappingLine(line)) {
                kind = kindOf(m, pathOf(line), program);
            } else if (line.rfind("Rss:", 0) == 0) {
                const double mb = std::strtod(line.c_str() + 4, nullptr) / 1024;
                *kind += mb;
                m.rssMB += mb;
            }
        }
        std::ifstream status("/proc/self/status");
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0)
                m.peakRssMB = std::strtod(line.c_str() + 6, nullptr) / 1024;
        }
        const struct mallinfo2 heap = ::mallinfo2();
        m.heapInUseMB = double(heap.uordblks + heap.hblkhd) / (1024 * 1024);
        m.heapFreeHeldMB = double(heap.fordblks) / (1024 * 1024);
        m.heapTopFreeMB = double(heap.keepcost) / (1024 * 1024);
        return m;
    }

private:
    // "start-end perms offset dev inode [path]": the first field holds a '-' and is hex.
    static bool isMappingLine(const std::string& line) {
        const size_t space = line.find(' ');
        const size_t dash = line.find('-');
        return space != std::string::npos && dash != std::string::npos && dash < space &&
               line.find(':') > space;  // field lines are "Name: value"
    }
    static std::string pathOf(const std::string& line) {
        // The path starts after the fifth field and the spaces that pad it.
        size_t at = 0;
        for (int field = 0; field < 5 && at != std::string::npos; ++field) {
            at = line.find(' ', at);
            if (at != std::string::npos) at = line.find_first_not_of(' ', at);
        }
        return at == std::string::npos ? std::string() : line.substr(at);
    }
    static bool endsWith(const std::string& s, const char* tail) {
        const std::string t(tail);
        return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
    }
    static double* kindOf(ProcessMemory& m, const std::string& path, const std::string& program) {
        if (path.empty() || path == "[heap]" || path.rfind("[stack", 0) == 0 ||
            path.rfind("[anon", 0) == 0)
            return &m.anonymousMB;
        if (path.find("/fonts/") != std::string::npos ||
            path.find("fontconfig") != std::string::npos || endsWith(path, ".ttf") ||
            endsWith(path, ".otf") || endsWith(path, ".ttc") || endsWith(path, ".otc"))
            return &m.fontFilesMB;
        if (path == program || path.find(".so") != std::string::npos) return &m.librariesMB;
        return &m.otherFilesMB;
    }
};
