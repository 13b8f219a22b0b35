// What a thread remembers for the frame in hand: the ways of the leaves that its packets meet, the walks of
// their /24s, the classes and sources that their interface's features let through, the outgoing entries of
// the groups that they go to.
//
// Why that is sound: no table changes while a frame is forwarded. The agent writes the tables between frames,
// in a node of its own, with the workers stopped at the host's barrier; so what a packet found from entries
// alone, and from what every packet of the frame has alike, is what any later packet of the frame would find
// for the same key. A memo
// keeps such a finding for the frame, and no longer: one on the stack of a node's function ends with it, and
// one that a thread keeps between frames (thread_memo) holds only within the frame_scope in which it was
// filled, which the graph opens and closes around every node's frame. A thread_memo may instead hold for
// the turn_scope around the frames of one run of the graph, for what a frame leaves to the frames after it,
// or from frame to frame until a table that it was learnt from is written (table_writes), for what a thread
// learns of records that the agent seldom writes. What a memo keeps, and whether it keeps anything, only
// ever chooses how a packet is worked, never what becomes of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

#include "base/types.h"

namespace fwd {

// A span of this thread's work that memos may hold for, numbered by `Scope::number`: odd while one is open,
// and never the same for two of the thread. Opened again within an open one, it leaves that one alone.
template <class Scope>
class thread_scope {
public:
    thread_scope() : opens_(!open()) {
        if (opens_) ++Scope::number;
    }
    ~thread_scope() {
        if (opens_) ++Scope::number;
    }
    thread_scope(const thread_scope&) = delete;
    thread_scope& operator=(const thread_scope&) = delete;

    static bool open() { return Scope::number & 1; }

private:
    bool opens_;
};

// The frame that a node of this thread's graph runs, from its first packet to its last. The poll of an input
// node, the agent's among them, runs in none.
class frame_scope : public thread_scope<frame_scope> {
public:
    static thread_local u64 number;
};

// A turn of this thread's graph: the frames that it runs from those its input nodes gave it until it has run
// dry, each frame within it. What one frame leaves for those after it in the turn, as the flows that a
// stage holds back while their earlier packets are still on their way, holds for the turn.
class turn_scope : public thread_scope<turn_scope> {
public:
    static thread_local u64 number;
};

// The one hash of a memo: a key gives a 32-bit word, and its place is the top bits of the word's product
// with a large odd constant, since keys often lie at a stride (entries among the others of their region).
FWD_INLINE u32 memo_word(u32 key) { return key; }
FWD_INLINE u32 memo_word(u64 key) { return u32(key) ^ u32(key >> 32); }
template <unsigned PlaceBits, class Key>
FWD_INLINE u32 memo_place(const Key& key) {
    if constexpr (PlaceBits == 0)
        return 0;
    else
        return memo_word(key) * 0x9e3779b1U >> (32 - PlaceBits);
}

// What a frame found for keys of one kind, found by a small table of places. With no `Slots`, a place holds
// the value of the last key of the place that was kept; a key that finds its place held by another takes it
// over. With `Slots`, the values lie in the order taken, from the first, and a place names the slot of the
// last key kept there: a key that finds its place held by another takes a slot of its own after the others,
// and the one before keeps its value, which the memo's user may still hold (and count for, once the frame is
// done), and either is found again by its own key while it holds the place. The key Key{} holds every place
// that no other key holds: a key that is never looked up, or, with `Slots`, one whose value the user gives
// slot 0 (values()[0]). Its bytes are zero.
//
// A frame that meets key after key, as a large table gives it, would pay the bookkeeping for nothing: once
// `give_up_after` finds in a row have missed, or every slot is taken, the memo keeps no more, and what it
// has kept is still found. Keys and values are trivial types; values are left as they are until taken.
template <class Key, class Value, unsigned PlaceBits, unsigned Slots = 0>
class frame_memo {
public:
    static constexpr bool in_order = Slots != 0;

private:
    static constexpr u32 storage = in_order ? Slots : 1U << PlaceBits;
    using slot_index = std::conditional_t<storage <= 256, u8, u16>;
    static_assert(!in_order || (Slots >= 2 && Slots <= 65536));
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>);

public:
    static constexpr u32 places = 1U << PlaceBits, slots = storage;
    static constexpr u32 give_up_after = 24;

    // One that does not `keep` takes nothing, as one that has given up.
    explicit frame_memo(bool keep = true) : given_up_(!keep) { empty(); }
    frame_memo(const frame_memo&) = delete;
    frame_memo& operator=(const frame_memo&) = delete;

    // The place of a key: memo_place's.
    FWD_INLINE static u32 place_of(const Key& key) { return memo_place<PlaceBits>(key); }

    // The value kept for the key in the frame, or null.
    FWD_INLINE Value* find(const Key& key) {
        const u32 place = place_of(key);
        const u32 slot = slot_at(place);
        if (keys_[slot] == key) [[likely]] {
            in_a_row_ = 0;
            return &values_[slot];
        }
        missed_place_ = place;
        ++in_a_row_;
        return nullptr;
    }
    // The same for a memo whose finds are numbered in turn by `at`, from 0 with none left out: a find that
    // hits writes nothing, and one that misses tells from where the last missed whether it follows it. The
    // memo gives up where find() would have it give up. Not with find(), likely_holds() or in_slot(),
    // which keep the count by each find.
    FWD_INLINE Value* find_at(const Key& key, u32 at) {
        const u32 place = place_of(key);
        const u32 slot = slot_at(place);
        if (keys_[slot] == key) [[likely]]
            return &values_[slot];
        missed_at(place, at);
        return nullptr;
    }
    // Whether the frame has a value for the key; not a find, and not for Key{}.
    FWD_INLINE bool holds(const Key& key) const { return taken_ > 1 && keys_[slot_at(place_of(key))] == key; }
    // The same, or as a guess that saves the search, whether the last find found its key's value (a key is
    // kept only after a find of it missed): a frame whose finds hit mostly meets keys that it has met.
    FWD_INLINE bool likely_holds(const Key& key) const {
        return taken_ > 1 && (in_a_row_ == 0 || keys_[slot_at(place_of(key))] == key);
    }
    // Straight after a find of the key that missed: the slot that now holds it, for its value; null once the
    // memo keeps no more.
    FWD_INLINE Value* keep(const Key& key) {
        if (given_up_) return nullptr;
        if (in_a_row_ >= give_up_after || (in_order && taken_ == Slots)) [[unlikely]] {
            given_up_ = true;
            return nullptr;
        }
        u32 slot = missed_place_;
        if constexpr (in_order) index_[missed_place_] = slot_index(slot = taken_);
        ++taken_;
        keys_[slot] = key;
        return &values_[slot];
    }

    // With `Slots`, the slot of the key's value if the memo holds one, else 0 (and for Key{}); not a find. A
    // slot holds its key until the memo is emptied, so the slot stands for the key until then.
    FWD_INLINE u32 slot_holding(const Key& key) const
        requires in_order
    {
        const u32 slot = slot_at(place_of(key));
        return slot && keys_[slot] == key ? slot : 0;
    }
    // The value in a slot that slot_holding() gave since the memo was last emptied, found as a find finds it.
    FWD_INLINE Value& in_slot(u32 slot)
        requires in_order
    {
        in_a_row_ = 0;
        return values_[slot];
    }

    // With `Slots`, from slot 0 on, those taken.
    std::span<Value> values()
        requires in_order
    {
        return {values_, taken_};
    }
    std::span<const Value> values() const
        requires in_order
    {
        return {values_, taken_};
    }
    // The slot of a value that the memo holds, for what its user keeps beside the values.
    u32 slot_of(const Value& value) const
        requires in_order
    {
        return u32(&value - values_);
    }

    // Whether the memo keeps no more: what memo_backoff asks of a frame, as a frame that has given up has
    // mostly met new keys.
    FWD_INLINE bool gave_up() const { return given_up_; }

    // Keeps what it has for another frame, whose finds count their misses afresh: for a memo whose user
    // knows that what it was learnt from still holds, and that has not given up.
    FWD_INLINE void carry_over() { in_a_row_ = 0; }

    // Keeps nothing that it has, as if just made; a memo that a thread keeps between frames is emptied so
    // (thread_memo).
    void clear(bool keep = true) {
        empty();
        taken_ = 1;
        in_a_row_ = next_miss_ = 0;
        given_up_ = !keep;
    }

private:
    FWD_COLD void missed_at(u32 place, u32 at) {
        missed_place_ = place;
        in_a_row_ = at == next_miss_ ? in_a_row_ + 1 : 1;
        next_miss_ = at + 1;
    }
    FWD_INLINE u32 slot_at(u32 place) const {
        if constexpr (in_order)
            return index_[place];
        else
            return place;
    }
    FWD_INLINE void empty() {
        if constexpr (in_order) {
            __builtin_memset(index_, 0, sizeof index_);
            keys_[0] = Key{};
        } else {
            __builtin_memset(keys_, 0, sizeof keys_);
        }
    }

    slot_index index_[in_order ? places : 1];
    bool given_up_;
    u32 taken_ = 1;
    u32 in_a_row_ = 0;   // finds that missed
    u32 next_miss_ = 0;  // the number of the find after the last that missed (find_at)
    u32 missed_place_ = 0;
    Key keys_[storage];
    Value values_[storage];
};

// How many times the agent has written the records that a memo kept from frame to frame may be learnt from:
// each writer of such a table counts its write (index_map's do, and the host's barrier counts each release),
// before the next frame is forwarded. A
// memo that notes the count when it learns holds for as long as the count stays, one number to compare.
class table_writes {
public:
    FWD_INLINE static u64 count() { return count_.load(std::memory_order_relaxed); }
    FWD_INLINE static void note() { count_.fetch_add(1, std::memory_order_relaxed); }

private:
    static std::atomic<u64> count_;
};

// How long a thread_memo holds: for the frame that filled it, keeping nothing outside a frame, ...
struct for_the_frame {
    FWD_INLINE static u64 stamp() { return frame_scope::number; }
    FWD_INLINE static bool keeps() { return frame_scope::open(); }
};
// ... for the turn that filled it, from frame to frame within it, ...
struct for_the_turn {
    FWD_INLINE static u64 stamp() { return turn_scope::number; }
    FWD_INLINE static bool keeps() { return turn_scope::open(); }
};
// ... or from frame to frame, until a table that it was learnt from is written.
struct until_tables_written {
    FWD_INLINE static u64 stamp() { return table_writes::count(); }
    FWD_INLINE static bool keeps() { return true; }
};

// A memo that a thread keeps between frames, thread_local: what one node's frame finds for the packets that
// another node's frame hands on, as the copies of the packets to a group, or what the thread learnt of an
// interface for its frames from then on. It holds for as long as `Holds` says. `Memo` is a frame_memo, or a
// struct of one and what its user keeps beside it, or any other with clear(bool keep); it is made the first
// time it is asked for, and not in the thread's own storage, which a plug-in has little of.
template <class Memo, class Holds = for_the_frame>
class thread_memo {
public:
    // Before the finds of each packet, or of each frame: the memo, emptied if it no longer holds.
    FWD_INLINE Memo& in_frame() {
        if (stamp_ != Holds::stamp()) [[unlikely]]
            start_again();
        return *memo_;
    }

private:
    FWD_COLD void start_again() {
        if (!memo_) memo_ = std::make_unique<Memo>();
        memo_->clear(Holds::keeps());
        stamp_ = Holds::stamp();
    }

    u64 stamp_ = ~u64{0};  // that it was filled under, or none
    std::unique_ptr<Memo> memo_;
};

// Whether a thread's frames of one kind keep a memo. A frame whose memo gave up shows that the traffic meets
// new keys nearly every packet, so the next `probe_every - 1` keep none; the one after keeps one again, to
// see whether the traffic has changed. That frame probes, as the thread's first of the kind does, and may
// keep its keys in a way that costs less should it give up again, as the walks by /24 leave each walk to
// their batch. It is only ever a guess about the next frame.
class memo_backoff {
public:
    static constexpr u8 probe_every = 16;

    // For each frame of the kind, before its first find.
    bool keeps() {
        if (frames_without_ == 0) return true;
        --frames_without_;
        return false;
    }
    // Whether the frame that keeps a memo is the thread's first of the kind, or the first after one that
    // gave up: the last that kept one did not keep it to its end.
    bool probes() const { return probes_; }
    // How the frame that kept `memo` fared, once it is done.
    template <class Memo>
    void fared(const Memo& memo) {
        probes_ = memo.gave_up();
        if (probes_) frames_without_ = probe_every - 1;
    }

private:
    u8 frames_without_ = 0;  // still to come
    bool probes_ = true;
};

// This thread's, for the memos of one kind.
template <class Kind>
memo_backoff& memo_backoff_of() {
    static thread_local memo_backoff backoff;
    return backoff;
}

}  // namespace fwd
