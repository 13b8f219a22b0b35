#include "support/written_words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fwd {

namespace {

const uintptr_t page_bytes = uintptr_t(sysconf(_SC_PAGESIZE));

// Looks that a page left writable may go unchanged before it is protected again.
constexpr u8 looks_before_protecting = 16;
constexpr u8 protected_page = 0xff;  // of unchanged_looks_

// Every reader, for the fault handler, which may run on any thread at any time: slots that it reads
// without a lock. Readers come and go under the mutex.
std::array<std::atomic<written_words*>, 64> readers{};
std::mutex readers_changing;
struct sigaction handler_before {};  // what faults went to before the watch, and still go to if not ours

void* page_at(uintptr_t page) { return reinterpret_cast<void*>(page); }

// Whether the runs of words are alike. Optimised, a loop compares as fast as memcmp, and is not checked as
// memcmp is under AddressSanitizer, which reads the shadow of both runs at every call: the words are
// counters that stay mapped, and the copy is the reader's own. Nor by UndefinedBehaviorSanitizer, whose
// checks of each step of both pointers kept the loop to one word at a time: the runs are a reader's own
// aligned words, within their span. Under ThreadSanitizer words are read one at a time
// (written_words::word).
#ifndef __SANITIZE_THREAD__
#ifdef __OPTIMIZE__
__attribute__((no_sanitize("address", "undefined"))) bool alike(const u64* words, const u64* seen,
                                                                size_t count) {
    u64 differ = 0;
    for (size_t n = 0; n < count; ++n) differ |= words[n] ^ seen[n];
    return differ == 0;
}
#else
bool alike(const u64* words, const u64* seen, size_t count) {
    return std::memcmp(words, seen, count * sizeof(u64)) == 0;
}
#endif
#endif

std::atomic<written_words*>* slot_of(const written_words* reader) {
    for (auto& slot : readers)
        if (slot.load(std::memory_order_relaxed) == reader) return &slot;
    return nullptr;
}

// The page is made writable before it is marked: a look that takes the mark in between protects it
// again before it compares, and the write then faults anew, so no write lands unmarked on a page that a
// reader has taken the mark of.
bool take_fault(uintptr_t address) {
    const uintptr_t page = address & ~(page_bytes - 1);
    bool ours = false;
    for (const auto& slot : readers)
        if (written_words* reader = slot.load(std::memory_order_acquire)) ours |= reader->holds(address);
    if (!ours) return false;
    for (const auto& slot : readers)
        if (written_words* reader = slot.load(std::memory_order_acquire)) reader->keep(address);
    if (mprotect(page_at(page), page_bytes, PROT_READ | PROT_WRITE) != 0) return false;
    for (const auto& slot : readers)
        if (written_words* reader = slot.load(std::memory_order_acquire)) reader->mark(address);
    return true;
}

void pass_on(int signal, siginfo_t* info, void* context) {
    if (handler_before.sa_flags & SA_SIGINFO) {
        if (handler_before.sa_sigaction) return handler_before.sa_sigaction(signal, info, context);
    } else if (handler_before.sa_handler != SIG_DFL && handler_before.sa_handler != SIG_IGN) {
        return handler_before.sa_handler(signal);
    }
    // By default the fault ends the process: it happens again once this returns.
    ::signal(signal, SIG_DFL);
}

void on_fault(int signal, siginfo_t* info, void* context) {
    if (info->si_code == SEGV_ACCERR && take_fault(reinterpret_cast<uintptr_t>(info->si_addr))) return;
    pass_on(signal, info, context);
}

void install_handler() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = on_fault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGSEGV, &action, &handler_before) != 0)
            throw std::runtime_error("cannot take SIGSEGV");
        return true;
    }();
    (void)installed;
}

}  // namespace

written_words::written_words(std::span<const u64> words, bool from_zero, bool others_write) : words_(words) {
    const auto start = reinterpret_cast<uintptr_t>(words.data()),
               end = reinterpret_cast<uintptr_t>(words.data() + words.size());
    const uintptr_t first = (start + page_bytes - 1) & ~(page_bytes - 1), last = end & ~(page_bytes - 1);
    if (last > first && !others_write) watch(first, (last - first) / page_bytes);
    if (from_zero) {
        seen_ = std::make_unique<u64[]>(words.size());
        std::fill_n(kept_.get(), (pages_ + 63) / 64, ~u64{0});
        for (size_t page = 0; page < pages_; ++page) mark(first_page_ + page * page_bytes);  // all differ
        return;
    }
    // Protected first: a write from now on is either in the copy or kept before it lands. Table memory runs
    // to hundreds of megabytes, of which a few pages are written.
    seen_ = std::make_unique_for_overwrite<u64[]>(words.size());
    const size_t head = pages_ ? (first_page_ - start) / sizeof(u64) : words.size();
    const size_t tail = pages_ ? head + pages_ * (page_bytes / sizeof(u64)) : words.size();
    copy(0, head);
    copy(tail, words.size());
}

void written_words::copy(size_t from, size_t to) {
#ifdef __SANITIZE_THREAD__
    for (size_t n = from; n < to; ++n) seen_[n] = word(n);
#else
    std::copy(words_.begin() + from, words_.begin() + to, seen_.get() + from);
#endif
}

// Only ever in the reader's own thread, which is the one that writes the words, while the page is not yet
// writable or before anything writes it.
void written_words::keep(uintptr_t address) {
    if (!holds(address)) return;
    const size_t page = (address - first_page_) / page_bytes;
    u64& bits = kept_[page / 64];
    if (bits & u64{1} << page % 64) return;
    const size_t from = (first_page_ - reinterpret_cast<uintptr_t>(words_.data())) / sizeof(u64) +
                        page * (page_bytes / sizeof(u64));
    copy(from, from + page_bytes / sizeof(u64));
    bits |= u64{1} << page % 64;
}

// Known to the handler before the pages are protected, so that it takes their faults from the first.
void written_words::watch(uintptr_t first, size_t pages) {
    const std::lock_guard lock(readers_changing);
    install_handler();
    std::atomic<written_words*>* const slot = slot_of(nullptr);
    if (!slot) return;  // compared whole, then
    first_page_ = first;
    pages_ = pages;
    written_ = std::make_unique<std::atomic<u64>[]>((pages + 63) / 64);
    written_groups_ = std::make_unique<std::atomic<u64>[]>((pages + 64 * 64 - 1) / (64 * 64));
    kept_ = std::make_unique<u64[]>((pages + 63) / 64);
    unchanged_looks_.assign(pages, protected_page);
    slot->store(this, std::memory_order_release);
    if (mprotect(page_at(first), pages * page_bytes, PROT_READ) == 0) return;
    slot->store(nullptr, std::memory_order_release);
    pages_ = 0;
}

written_words::~written_words() {
    if (!pages_) return;
    const std::lock_guard lock(readers_changing);
    if (stopped_) return;
    slot_of(this)->store(nullptr, std::memory_order_release);
    // What the others have not kept yet is as it was when they came: nothing has written it since.
    for (size_t page = 0; page < pages_; ++page)
        for (const auto& other : readers)
            if (written_words* reader = other.load(std::memory_order_acquire))
                reader->keep(first_page_ + page * page_bytes);
    mprotect(page_at(first_page_), pages_ * page_bytes, PROT_READ | PROT_WRITE);
    // Other readers of these pages would learn of nothing written from now on: to them, all are written.
    for (size_t page = 0; page < pages_; ++page)
        for (const auto& other : readers)
            if (written_words* reader = other.load(std::memory_order_acquire))
                reader->mark(first_page_ + page * page_bytes);
}

bool written_words::holds(uintptr_t address) const { return address - first_page_ < pages_ * page_bytes; }

void written_words::mark(uintptr_t address) {
    if (!holds(address)) return;
    keep(address);
    const size_t page = (address - first_page_) / page_bytes;
    written_[page / 64].fetch_or(u64{1} << page % 64, std::memory_order_acq_rel);
    // After the page's mark: a look that takes this one takes that too, and one that came between the two
    // leaves the page's mark for the next, with this.
    written_groups_[page / (64 * 64)].fetch_or(u64{1} << page / 64 % 64, std::memory_order_acq_rel);
}

void written_words::look(const visitor& changed) {
    if (stopped_) throw std::logic_error("the memory of the written words has gone");
    const auto start = reinterpret_cast<uintptr_t>(words_.data());
    const size_t words_a_page = page_bytes / sizeof(u64);
    const size_t head = pages_ ? (first_page_ - start) / sizeof(u64) : words_.size();
    const size_t tail = pages_ ? head + pages_ * words_a_page : words_.size();
    compare(0, head, changed);
    // The pages written since the last look are writable: they join those left so.
    const size_t were_writable = writable_.size();
    for (size_t groups = 0; groups < (pages_ + 64 * 64 - 1) / (64 * 64); ++groups)
        for (u64 marked = written_groups_[groups].exchange(0, std::memory_order_acq_rel); marked;
             marked &= marked - 1) {
            const size_t group = groups * 64 + size_t(std::countr_zero(marked));
            for (u64 marks = written_[group].exchange(0, std::memory_order_acq_rel); marks;
                 marks &= marks - 1) {
                const u32 page = u32(group * 64 + size_t(std::countr_zero(marks)));
                if (std::exchange(unchanged_looks_[page], 0) == protected_page) writable_.push_back(page);
            }
        }
    if (writable_.size() != were_writable) std::ranges::sort(writable_);
    // Each is compared; one that has long been as it is is protected first, and leaves them.
    std::erase_if(writable_, [&](u32 page) {
        u8& unchanged = unchanged_looks_[page];
        const bool protecting = unchanged >= looks_before_protecting;
        if (protecting && mprotect(page_at(first_page_ + page * page_bytes), page_bytes, PROT_READ) != 0)
            throw std::runtime_error("cannot protect written words");
        const size_t from = head + page * words_a_page;
        const bool differs = compare(from, std::min(tail, from + words_a_page), changed);
        unchanged = protecting ? protected_page : differs ? 0 : u8(unchanged + 1);
        return protecting;
    });
    compare(tail, words_.size(), changed);
}

// Other threads write the words as they run. ThreadSanitizer is shown the reads that they are, one word
// at a time; otherwise a block of words that is as it was is passed over in one compare.
u64 written_words::word(size_t n) const {
#ifdef __SANITIZE_THREAD__
    return std::atomic_ref(const_cast<u64&>(words_[n])).load(std::memory_order_relaxed);
#else
    return words_[n];
#endif
}

bool written_words::compare(size_t from, size_t to, const visitor& changed) {
    constexpr size_t block = 64;  // words
    bool differs = false;
    for (size_t at = from; at < to; at += block) {
        const size_t end = std::min(to, at + block);
#ifndef __SANITIZE_THREAD__
        if (alike(&words_[at], &seen_[at], end - at)) continue;
#endif
        for (size_t n = at; n < end; ++n)
            if (const u64 is = word(n), was = std::exchange(seen_[n], is); is != was) {
                changed(n, was, is);
                differs = true;
            }
    }
    return differs;
}

void stop_watching_words() {
    const std::lock_guard lock(readers_changing);
    for (auto& slot : readers)
        if (written_words* reader = slot.exchange(nullptr, std::memory_order_acq_rel)) reader->stop();
}

void written_words::stop() {
    if (pages_) mprotect(page_at(first_page_), pages_ * page_bytes, PROT_READ | PROT_WRITE);
    stopped_ = true;
}

}  // namespace fwd
