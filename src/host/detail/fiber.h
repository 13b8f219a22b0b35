// A function on a stack of its own, which can give way to its caller and be resumed later.
#pragma once

#include <functional>

#include <ucontext.h>

#include "base/types.h"

namespace fwd {

class fiber {
public:
    explicit fiber(std::function<void()> body);
    ~fiber();
    fiber(const fiber&) = delete;
    fiber& operator=(const fiber&) = delete;

    // Runs the body until it yields or returns.
    void resume();
    // From within the body.
    void yield();
    bool finished() const { return finished_; }

private:
    // One side of a switch, with what the sanitizers must be told of it.
    struct side {
        ucontext_t context{};
        const void* stack = nullptr;
        size_t stack_size = 0;
        void* tsan_fiber = nullptr;
    };

    static void enter();
    void switch_between(side& from, side& to);

    std::function<void()> body_;
    side inside_, outside_;
    bool finished_ = false;
};

}  // namespace fwd
