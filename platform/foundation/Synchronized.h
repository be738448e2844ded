#pragma once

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
class Synchronized {
public:
    explicit Synchronized(const void* object);
    ~Synchronized();
    Synchronized(const Synchronized&) = delete;
    Synchronized& operator=(const Synchronized&) = delete;

private:
    const void* object_;
};
