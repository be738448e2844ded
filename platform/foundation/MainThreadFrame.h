#pragma once

// The main thread's frames, as work done ahead of need sees them.
//
// Work done ahead of need (the glyphs and layout of a card before it shows) runs on the
// kit's low-priority workers and must not hold up a frame. A phone's scheduler never gives
// such a thread the core the main thread wants. Linux shares a core between threads of
// different nice values a scheduler tick at a time: a worker put on the main thread's core
// took a whole tick (4 ms) out of the frame it fell in, now and then even with other cores
// free. So the main thread marks the frames it draws, and such work, between steps of a
// fraction of a millisecond, waits while one is drawn: a worker then holds the main
// thread's core for one step at most.
//
// Thread: any (a scope marks the main thread's frames only; on the main thread
// waitWhileDrawing returns at once). Time: the longest wait is real time, not the kit's clock.
class MainThreadFrame {
public:
    // The main thread draws a frame while a scope made on it lives (scopes nest); a scope
    // made on another thread marks nothing.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool marks_;
    };

    // Returns once the main thread draws no frame, or after kLongestWait seconds of real time
    // (a frame that long has missed its time anyway; the work goes on rather than wait on).
    static void waitWhileDrawing();
    // Whether the main thread draws a frame now.
    static bool drawing();

    static constexpr double kLongestWait = 0.25;
};
