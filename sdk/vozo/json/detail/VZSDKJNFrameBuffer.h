#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace vzsdkjn {

// A growable array whose first N elements live inside the object itself, so that a
// FrameBuffer made as a local variable needs no heap memory until it outgrows N; then
// it moves to the heap and doubles as needed.
template <class T, size_t N>
class FrameBuffer {
public:
    FrameBuffer() = default;
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_[i]; }

    void push(T value) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = std::move(value);
    }
    void append(const T* values, size_t count) {
        if (size_ + count > capacity_) grow(size_ + count);
        for (size_t i = 0; i < count; ++i) data_[size_ + i] = values[i];
        size_ += count;
    }
    // Drops the elements from index size on (they are reset to T()).
    void truncate(size_t size) {
        for (size_t i = size; i < size_; ++i) data_[i] = T();
        size_ = size;
    }
    void clear() { truncate(0); }

private:
    void grow(size_t needed) {
        size_t capacity = capacity_ * 2;
        while (capacity < needed) capacity *= 2;
        std::unique_ptr<T[]> heap(new T[capacity]());
        for (size_t i = 0; i < size_; ++i) heap[i] = std::move(data_[i]);
        heap_ = std::move(heap);
        data_ = heap_.get();
        capacity_ = capacity;
    }

    T local_[N]{};
    std::unique_ptr<T[]> heap_;
    T* data_ = local_;
    size_t size_ = 0;
    size_t capacity_ = N;
};

}  // namespace vzsdkjn
