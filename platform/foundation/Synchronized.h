#pragma once

#include <string_view>

// The monitor behind @synchronized(object): a recursive lock per object, made on first
// use and dropped when no thread holds or waits for it.
//
//     {
//         Synchronized guard(this);  // @synchronized(self) { ... }
//         ...
//     }
//
// Objects are told apart by address; two different objects never share a lock, so
// nesting monitors of unrelated objects adds no waiting that the objects themselves would
// not. Thread: any thread; the holder may enter again.
//
// A monitor may also be named by text, as @synchronized(@"NAME") on a constant string
// is: every holder of the same name, in any library, shares one lock.
//
//     Synchronized guard = Synchronized::named("__LMSTAT_LOCK__");
class Synchronized {
public:
    explicit Synchronized(const void* object);
    // The monitor of the name. (A separate operation, not a constructor: a string literal
    // would choose the constructor by address.)
    static Synchronized named(std::string_view name) { return Synchronized(objectForName(name)); }
    ~Synchronized();
    Synchronized(const Synchronized&) = delete;
    Synchronized& operator=(const Synchronized&) = delete;

private:
    // One object per name, made on first use and kept for the process.
    static const void* objectForName(std::string_view name);

    const void* object_;
};
