// Words of memory that other code writes, and a reader that is told which of them changed since its last
// look without reading them all. Counters run to megabytes, of which a frame changes a few lines: reading
// them whole before and after every frame took most of a test's time.
//
// The pages that lie wholly inside the words are made read-only. The first write to one since a look
// faults; the fault marks the page written for every reader of those words and makes it writable again,
// and the write goes on. A page once written is likely to be written again soon, by the next frame of the
// same kind, and a fault and a change of protection cost far more than comparing a page: so a look leaves
// a marked page writable and compares it at each look from then on, until it has not changed for a few
// looks; then it makes it read-only again first and compares it once more, so a write after that faults
// anew. The partial pages at either end, and all of the words where a page cannot be protected, are
// compared at every look. So a look finds every word that differs from what it held at the last look,
// whatever wrote it.
//
// Only words that the reader's own thread writes are watched so. Where other threads write them, a fault
// on one of those could be taken while a reader goes, or after its watch has ended and before its pages
// are writable again: such words are compared whole at every look.
//
//     written_words pairs(std::span(counters));
//     pairs.look([](size_t word, u64 was, u64 is) { ... });  // each word that changed, in order
//
// A reader from the words' values keeps a protected page's values only when the page is first written: the
// fault comes before the write. So watching hundreds of megabytes of table memory copies only what is
// written, not all of it at the start.
//
// The memory must stay mapped while a reader exists: `stop_watching_words` lets go of all of them, before
// the memory goes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/types.h"

namespace fwd {

class written_words {
public:
    // From the words' values now, or from zero: then the first look tells of every word that is not.
    // `others_write`: other threads write them, and every look compares them all.
    explicit written_words(std::span<const u64> words, bool from_zero = false, bool others_write = false);
    ~written_words();
    written_words(const written_words&) = delete;
    written_words& operator=(const written_words&) = delete;

    using visitor = std::function<void(size_t word, u64 was, u64 is)>;
    // Calls `changed` for each word whose value differs from the last look's, in ascending order, and
    // keeps the values now for the next.
    void look(const visitor& changed);

    // Whether the pages are watched, or every look compares all the words.
    bool protected_pages() const { return pages_ != 0; }

    // For the fault handler: whether the address is in a protected page of these words, keeping the page's
    // values before it is first written, and marking it written.
    bool holds(uintptr_t address) const;
    void keep(uintptr_t address);
    void mark(uintptr_t address);

private:
    friend void stop_watching_words();
    void watch(uintptr_t first, size_t pages);
    void stop();
    u64 word(size_t n) const;
    bool compare(size_t from, size_t to, const visitor& changed);  // whether any word changed

    void copy(size_t from, size_t to);

    std::span<const u64> words_;
    // The values at the last look; of a protected page, only once it is kept. Left unfilled until then, so
    // that the pages of a large copy are not touched before they are needed.
    std::unique_ptr<u64[]> seen_;
    uintptr_t first_page_ = 0;
    size_t pages_ = 0;                             // protected, from first_page_ on
    std::unique_ptr<std::atomic<u64>[]> written_;  // a bit for each protected page
    std::unique_ptr<u64[]> kept_;                  // and one for each whose values seen_ holds
    // A bit for each word of written_ that may have a bit set: table memory has thousands of those words,
    // nearly all of them clear, and taking each at every look took longer than the rest of the look.
    std::unique_ptr<std::atomic<u64>[]> written_groups_;
    // The pages left writable, in order, and for each page the looks since it last changed while it is so.
    std::vector<u32> writable_;
    std::vector<u8> unchanged_looks_;
    bool stopped_ = false;
};

// Makes every watched page writable and ends every watch: the memory is about to go.
void stop_watching_words();

}  // namespace fwd
