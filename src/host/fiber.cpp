#include "host/detail/fiber.h"

#include <new>

#include <sys/mman.h>

// Weak, so null unless the program runs under that sanitizer.
extern "C" {
[[gnu::weak]] void __sanitizer_start_switch_fiber(void** fake_stack, const void* stack, size_t size);
[[gnu::weak]] void __sanitizer_finish_switch_fiber(void* fake_stack, const void** old_stack,
                                                   size_t* old_size);
[[gnu::weak]] void __asan_unpoison_memory_region(const volatile void* start, size_t size);
[[gnu::weak]] void* __tsan_get_current_fiber();
[[gnu::weak]] void* __tsan_create_fiber(unsigned flags);
[[gnu::weak]] void __tsan_destroy_fiber(void* fiber);
[[gnu::weak]] void __tsan_switch_to_fiber(void* fiber, unsigned flags);
}

namespace fwd {

namespace {

constexpr size_t STACK_SIZE = 1 << 20;  // resident only as far as it is used
constexpr size_t GUARD_SIZE = 64 << 10;

fiber* resuming;  // for enter(), which can be given no pointer

}  // namespace

fiber::fiber(std::function<void()> body) : body_(std::move(body)) {
    void* const stack =
        mmap(nullptr, STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) throw std::bad_alloc();
    mprotect(stack, GUARD_SIZE, PROT_NONE);
    inside_.stack = stack;
    inside_.stack_size = STACK_SIZE;
    if (__tsan_create_fiber) inside_.tsan_fiber = __tsan_create_fiber(0);

    getcontext(&inside_.context);
    inside_.context.uc_stack = {.ss_sp = stack, .ss_flags = 0, .ss_size = STACK_SIZE};
    makecontext(&inside_.context, enter, 0);
}

fiber::~fiber() {
    if (__tsan_destroy_fiber) __tsan_destroy_fiber(inside_.tsan_fiber);
    if (__asan_unpoison_memory_region) __asan_unpoison_memory_region(inside_.stack, STACK_SIZE);
    munmap(const_cast<void*>(inside_.stack), STACK_SIZE);
}

void fiber::enter() {
    fiber& self = *resuming;
    if (__sanitizer_finish_switch_fiber)
        __sanitizer_finish_switch_fiber(nullptr, &self.outside_.stack, &self.outside_.stack_size);
    self.body_();
    self.finished_ = true;
    self.yield();
}

// Not swapcontext, which AddressSanitizer answers with a warning in every run.
void fiber::switch_between(side& from, side& to) {
    void* fake_stack = nullptr;
    volatile bool is_back = false;
    getcontext(&from.context);
    if (!is_back) {
        is_back = true;
        if (__sanitizer_start_switch_fiber)
            __sanitizer_start_switch_fiber(finished_ ? nullptr : &fake_stack, to.stack, to.stack_size);
        if (__tsan_switch_to_fiber) __tsan_switch_to_fiber(to.tsan_fiber, 0);
        setcontext(&to.context);
    }
    if (__sanitizer_finish_switch_fiber) __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
}

void fiber::resume() {
    resuming = this;
    if (__tsan_get_current_fiber) outside_.tsan_fiber = __tsan_get_current_fiber();
    switch_between(outside_, inside_);
}

void fiber::yield() { switch_between(inside_, outside_); }

}  // namespace fwd
