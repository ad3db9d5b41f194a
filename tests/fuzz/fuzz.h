// What the fuzz targets share: each input copied into a heap block of
// exactly its size (so a read one byte past it is caught), a reader that
// takes fixed-size fields from the front, and a check that stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define MOZE_FUZZ_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOZE_FUZZ_HEAP_HOOKS 1
#endif
#endif
#ifdef MOZE_FUZZ_HEAP_HOOKS
// The sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" {
std::size_t __sanitizer_get_allocated_size(const volatile void *p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                              void (*free_hook)(const volatile void *));
}
#endif

namespace moze::test {

[[noreturn]] inline void failed(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::moze::test::failed(#condition, __FILE__, __LINE__))

// A heap block of exactly n bytes (n may be 0).
inline std::unique_ptr<unsigned char[]> exact_block(const void *data, std::size_t n) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[n]);
    if (n) std::memcpy(block.get(), data, n);
    return block;
}

// The bytes as a C string in a block of exactly n + 1 bytes.
inline std::unique_ptr<char[]> exact_string(const void *data, std::size_t n) {
    std::unique_ptr<char[]> text(new char[n + 1]);
    if (n) std::memcpy(text.get(), data, n);
    text[n] = '\0';
    return text;
}

// Fixed-size fields from the front of an input; reads past its end give 0.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | (byte() << 8));
    }
    std::int32_t i32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    // Up to n bytes.
    std::string bytes(std::size_t n) {
        const std::size_t take = n < size_ - pos_ ? n : size_ - pos_;
        std::string out(reinterpret_cast<const char *>(data_ + pos_), take);
        pos_ += take;
        return out;
    }
    std::string rest() { return bytes(size_ - pos_); }
    std::size_t left() const { return size_ - pos_; }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The most heap in use at once since the last reset, counted by the
// sanitizer's allocation hooks; -1 where there are none.
class HeapPeak {
public:
    static void reset() {
        install();
        peak_ = current_;
        base_ = current_;
    }
    static long long since_reset() {
#ifdef MOZE_FUZZ_HEAP_HOOKS
        return peak_ - base_;
#else
        return -1;
#endif
    }

private:
#ifdef MOZE_FUZZ_HEAP_HOOKS
    static void on_malloc(const volatile void *, std::size_t size) {
        current_ += static_cast<long long>(size);
        if (current_ > peak_) peak_ = current_;
    }
    static void on_free(const volatile void *p) {
        current_ -= static_cast<long long>(__sanitizer_get_allocated_size(p));
    }
    static void install() {
        static const bool done = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
        (void)done;
    }
#else
    static void install() {}
#endif
    static inline long long current_ = 0, peak_ = 0, base_ = 0;
};

}  // namespace moze::test
