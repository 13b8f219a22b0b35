// Packed records described by their fields: table entries, and headers whose layout is bits.
//
// A record is a size and named fields at absolute positions. Fields may overlap and leave holes. A read
// is one load and a mask; a field of another record, or one past the end, does not compile.
//
//     struct leaf_st : record<leaf_st, 32> {
//         FIELD(recursive, 0, 14, 1);               // name, byte, bit, width; little-endian
//         FIELD_AS(kind_e, kind, 2, 0, 3);          // read as an enumeration
//         FIELD_BE(port, 4, 0, 16);                 // a big-endian integer, read in host order
//         BYTES(mac, 6, 6);                         // read as std::array<u8, 6>
//         NESTED(label_st, top, 12);                // a record within the record
//         ARRAY(offsets, 15, 0, 3, 4);              // 4 integers of 3 bits, one after the other
//         ARRAY_OF(label_st, labels, 17, 2);        // 2 records (or any plain type), likewise
//         SPLIT(vrf, (23, 0, 8), (25, 4, 4));       // low bits, then high bits: (byte, bit, width)
//         SPLIT3(ptr, (7, 0, 8), (3, 0, 8), (1, 0, 8)); // low, middle and high bits
//         SPLIT_MAC(smac, 12, 4, 18);               // an address: 4 bytes at 12, the rest at 18
//         SPLIT_BYTES(peer, 0, 2, 28, 4);           // a byte string in two pieces: byte and length of each
//         struct nr_fwd { FIELD(ptr, 26, 0, 24); }; // a view is only a scope
//     };
//     using leaf_f = leaf_st;
//
//     if (leaf[leaf_f::recursive]) ...
//     leaf.set(leaf_f::nr_fwd::ptr, index);         // keeps the low bits that fit
//     leaf[leaf_f::top][label_st::exp]              // a nested record is read by value ...
//     leaf.set(leaf_f::top / label_st::exp, 5);     // ... and written through a path
//     leaf[leaf_f::labels[i]]                       // an element; past the end it reads 0 and takes no write
//     out.copy(in, leaf_f::port, leaf_f::mac);      // fields of the same name in another kind of record
#pragma once

#include <string_view>
#include <type_traits>

#include "base/endian.h"

namespace fwd {

namespace detail {

template <unsigned Bits>
using uint_for =
    std::conditional_t<Bits <= 8, u8,
                       std::conditional_t<Bits <= 16, u16, std::conditional_t<Bits <= 32, u32, u64>>>;

constexpr unsigned least(unsigned first, auto... others) {
    return ((first = others < first ? others : first), ..., first);
}

// Width bits from bit position At of Size bytes, reached through the smallest machine word that
// covers them and lies within the bytes.
template <size_t Size, unsigned At, unsigned Width>
struct bits_at {
    static constexpr unsigned span = (At % 8 + Width + 7) / 8;
    static_assert(Width > 0 && span <= 8 && At / 8 + span <= Size, "the field lies outside its record");

    using word = uint_for<span * 8>;
    static constexpr unsigned length = sizeof(word) < Size ? sizeof(word) : Size;
    static constexpr unsigned first = At / 8 + length <= Size ? At / 8 : Size - length;
    static constexpr unsigned shift = At - first * 8;
    static constexpr word mask = ~u64{0} >> (64 - Width);

    FWD_INLINE static word load(const u8* bytes) {
        word all = 0;
        std::memcpy(&all, bytes + first, length);
        return all;
    }
    FWD_INLINE static word get(const u8* bytes) { return load(bytes) >> shift & mask; }
    FWD_INLINE static void put(u8* bytes, u64 value) {
        const word all = (load(bytes) & ~(mask << shift)) | (value & mask) << shift;
        std::memcpy(bytes + first, &all, length);
    }
};

// A codec says how a value lies in a record of Size bytes, once the position At (in bits) is known.

template <class T, unsigned Width>
struct little_codec {
    using type = T;
    static constexpr unsigned width = Width;
    template <size_t Size, unsigned At>
    FWD_INLINE static T get(const u8* bytes) {
        using bits = bits_at<Size, At, Width>;
        // A flag as a test of its bit in place, which the compiler merges with the tests of its neighbours.
        if constexpr (Width == 1)
            return static_cast<T>((bits::load(bytes) & typename bits::word{1} << bits::shift) != 0);
        else
            return static_cast<T>(bits::get(bytes));
    }
    template <size_t Size, unsigned At>
    FWD_INLINE static void put(u8* bytes, auto value) {
        bits_at<Size, At, Width>::put(bytes, static_cast<u64>(value));
    }
};

// Width bits of a big-endian integer of as many bytes as they need, Bit of them up from its least bit.
template <unsigned Bit, unsigned Width>
struct big_codec {
    using type = uint_for<Width>;
    static constexpr unsigned width = (Bit + Width + 7) / 8 * 8;
    using unit = uint_for<width>;
    static constexpr u64 mask = ~u64{0} >> (64 - Width);
    FWD_INLINE static unit swap(unit value) { return byteswap(value) >> (8 * sizeof(unit) - width); }

    template <size_t Size, unsigned At>
    FWD_INLINE static type get(const u8* bytes) {
        return swap(bits_at<Size, At, width>::get(bytes)) >> Bit & mask;
    }
    template <size_t Size, unsigned At>
    FWD_INLINE static void put(u8* bytes, auto value) {
        using place = bits_at<Size, At, width>;
        const u64 rest = swap(place::get(bytes)) & ~(mask << Bit);
        place::put(bytes, swap(rest | (static_cast<u64>(value) & mask) << Bit));
    }
};

template <class T>
struct object_codec {
    using type = T;
    static constexpr unsigned width = 8 * sizeof(T);
    template <size_t Size, unsigned At>
    FWD_INLINE static T get(const u8* bytes) {
        return load_le<T>(bytes + At / 8);
    }
    template <size_t Size, unsigned At>
    FWD_INLINE static void put(u8* bytes, const T& value) {
        store_le<T>(bytes + At / 8, value);
    }
};

// The high bits lie Gap bits (which may be negative) from the low ones.
template <unsigned LowWidth, int Gap, unsigned HighWidth>
struct split_codec {
    using type = uint_for<LowWidth + HighWidth>;
    static constexpr unsigned width = LowWidth;
    template <size_t Size, unsigned At>
    FWD_INLINE static type get(const u8* bytes) {
        const type high = bits_at<Size, int(At) + Gap, HighWidth>::get(bytes);
        return high << LowWidth | bits_at<Size, At, LowWidth>::get(bytes);
    }
    template <size_t Size, unsigned At>
    FWD_INLINE static void put(u8* bytes, u64 value) {
        bits_at<Size, At, LowWidth>::put(bytes, value);
        bits_at<Size, int(At) + Gap, HighWidth>::put(bytes, value >> LowWidth);
    }
};

// A split value with HighWidth more bits, Gap bits from its lowest ones.
template <class Low, unsigned LowWidth, int Gap, unsigned HighWidth>
struct split3_codec {
    using type = uint_for<LowWidth + HighWidth>;
    static constexpr unsigned width = Low::width;
    template <size_t Size, unsigned At>
    FWD_INLINE static type get(const u8* bytes) {
        const type high = bits_at<Size, int(At) + Gap, HighWidth>::get(bytes);
        return high << LowWidth | Low::template get<Size, At>(bytes);
    }
    template <size_t Size, unsigned At>
    FWD_INLINE static void put(u8* bytes, u64 value) {
        Low::template put<Size, At>(bytes, value);
        bits_at<Size, int(At) + Gap, HighWidth>::put(bytes, value >> LowWidth);
    }
};

// An Ethernet address whose first Head bytes lie apart from the others, which begin at byte Rest.
template <unsigned Head, unsigned Rest>
struct split_mac_codec {
    using type = mac_addr_t;
    static constexpr unsigned width = 8 * Head;
    template <size_t Size, unsigned At>
    FWD_INLINE static type get(const u8* bytes) {
        static_assert(Rest + 6 - Head <= Size, "the field lies outside its record");
        type mac;
        std::memcpy(mac.data(), bytes + At / 8, Head);
        std::memcpy(mac.data() + Head, bytes + Rest, 6 - Head);
        return mac;
    }
    template <size_t Size, unsigned At>
    FWD_INLINE static void put(u8* bytes, const type& mac) {
        static_assert(Rest + 6 - Head <= Size, "the field lies outside its record");
        std::memcpy(bytes + At / 8, mac.data(), Head);
        std::memcpy(bytes + Rest, mac.data() + Head, 6 - Head);
    }
};

// A byte string whose last Rest bytes lie Gap bytes (which may be negative) from its start.
template <size_t First, int Gap, size_t Rest>
struct split_bytes_codec {
    using type = std::array<u8, First + Rest>;
    static constexpr unsigned width = 8 * First;
    template <size_t Size, unsigned At>
    FWD_INLINE static type get(const u8* bytes) {
        type value;
        std::memcpy(value.data(), bytes + At / 8, First);
        std::memcpy(value.data() + First, bytes + rest_at<Size, At>(), Rest);
        return value;
    }
    template <size_t Size, unsigned At>
    FWD_INLINE static void put(u8* bytes, const type& value) {
        std::memcpy(bytes + At / 8, value.data(), First);
        std::memcpy(bytes + rest_at<Size, At>(), value.data() + First, Rest);
    }

private:
    template <size_t Size, unsigned At>
    static consteval size_t rest_at() {
        static_assert(At / 8 + Gap + Rest <= Size, "the field lies outside its record");
        return At / 8 + Gap;
    }
};

struct bit_range {
    unsigned byte, bit, width;
    constexpr unsigned at() const { return 8 * byte + bit; }
};

// The tag by which record::copy finds the field of the same name in another kind of record.
struct no_twin {};

}  // namespace detail

// One field of Record. Owner is the record's base class, which knows the size.
template <class Owner, unsigned At, class Codec, class Twin = detail::no_twin>
struct field {
    static_assert(At + Codec::width <= 8 * Owner::size, "the field lies outside its record");
    using type = typename Codec::type;
    static constexpr unsigned byte = At / 8;
    static constexpr unsigned width = Codec::width;
    // The field's bits within the record's first 64, for building and testing whole flag words.
    static constexpr u64 mask()
        requires(At + width <= 64)
    {
        return ~u64{0} >> (64 - width) << At;
    }

    std::string_view name;
};

// The path to a field of a nested record.
template <class Owner, unsigned At, class Inner, class Twin, class InnerOwner, unsigned InnerAt, class Codec,
          class InnerTwin>
    requires std::is_base_of_v<InnerOwner, Inner>
FWD_INLINE constexpr auto operator/(field<Owner, At, detail::object_codec<Inner>, Twin>,
                                    field<InnerOwner, InnerAt, Codec, InnerTwin> inner) {
    return field<Owner, At + InnerAt, Codec, InnerTwin>{inner.name};
}

// Count values, Stride bits apart.
template <class Owner, unsigned At, class Codec, unsigned Count, unsigned Stride = Codec::width>
struct field_array {
    static_assert(At + (Count - 1) * Stride + Codec::width <= 8 * Owner::size,
                  "the array lies outside its record");
    static constexpr unsigned byte = At / 8;
    static constexpr unsigned count = Count;

    struct element {
        using owner = Owner;
        size_t index;
        std::string_view name;

        FWD_INLINE typename Codec::type get(const u8* bytes) const {
            if (index >= Count) return {};
            if constexpr (Stride % 8 == 0)
                return Codec::template get<one_size, At % 8>(bytes + byte + index * (Stride / 8));
            else
                return Codec::template get<8, 0>(bytes_of(packed::get(bytes) >> index * Stride).data());
        }
        FWD_INLINE void put(u8* bytes, const auto& value) const {
            if (index >= Count) return;
            if constexpr (Stride % 8 == 0) {
                Codec::template put<one_size, At % 8>(bytes + byte + index * (Stride / 8), value);
            } else {
                const u64 mask = ((u64{1} << Codec::width) - 1) << index * Stride;
                packed::put(bytes, (packed::get(bytes) & ~mask) | (u64(value) << index * Stride & mask));
            }
        }

    private:
        static constexpr size_t one_size = (At % 8 + Codec::width + 7) / 8;
        using packed = detail::bits_at<Owner::size, At, Count * Stride>;
    };
    FWD_INLINE constexpr element operator[](size_t index) const { return {index, name}; }

    std::string_view name;
};

// A record has no alignment and may be laid over any bytes. `Self x{}` is all zero.
template <class Self, size_t Size>
struct [[gnu::may_alias]] record {
    using record_base = record;
    static constexpr size_t size = Size;

    u8 bytes[Size];

    // A copy of `from`, cut or zero-extended to the record's size.
    static Self from_bytes(bytes_view from) {
        Self self{};
        if (!from.empty()) std::memcpy(self.bytes, from.data(), from.size() < Size ? from.size() : Size);
        return self;
    }
    // The record that lies at `place`, whose Size bytes the caller has checked.
    FWD_INLINE static Self& at(u8* place) { return *reinterpret_cast<Self*>(place); }
    FWD_INLINE static const Self& at(const u8* place) { return *reinterpret_cast<const Self*>(place); }

    template <unsigned At, class Codec, class Twin>
    FWD_INLINE typename Codec::type operator[](field<record, At, Codec, Twin>) const {
        return Codec::template get<Size, At>(bytes);
    }
    template <unsigned At, class Codec, class Twin, class Value = typename Codec::type>
    FWD_INLINE Self& set(field<record, At, Codec, Twin>, const Value& value) {
        Codec::template put<Size, At>(bytes, value);
        return static_cast<Self&>(*this);
    }

    template <class Element>
        requires std::same_as<typename Element::owner, record>
    FWD_INLINE auto operator[](Element element) const {
        return element.get(bytes);
    }
    template <class Element>
        requires std::same_as<typename Element::owner, record>
    FWD_INLINE Self& set(Element element, const auto& value) {
        element.put(bytes, value);
        return static_cast<Self&>(*this);
    }

    // A nested record or byte string in place, where a copy will not do.
    template <unsigned At, class T, class Twin>
        requires(alignof(T) == 1)
    FWD_INLINE T& ref(field<record, At, detail::object_codec<T>, Twin>) {
        return *reinterpret_cast<T*>(bytes + At / 8);
    }
    template <unsigned At, class T, class Twin>
        requires(alignof(T) == 1)
    FWD_INLINE const T& ref(field<record, At, detail::object_codec<T>, Twin>) const {
        return *reinterpret_cast<const T*>(bytes + At / 8);
    }

    // Sets each of the fields from the field of the same name in `source`.
    template <class Source, unsigned... At, class... Codec, class... Twin>
    FWD_INLINE Self& copy(const Source& source, field<record, At, Codec, Twin>... fields) {
        (set(fields, source[Twin{}(source)]), ...);
        return static_cast<Self&>(*this);
    }

    bool operator==(const record& other) const { return std::memcmp(bytes, other.bytes, Size) == 0; }
};

// Fields that lie in the eight bytes from Byte, gathered in a register and written by one store, which
// writes the bits that no field set as zero. What is then read a word or a vector at a time is built so:
// a read over the stores of single fields waits for each of them to reach the cache.
//
//     record_word<key_st, 8>{}.set(key_st::ports, ports).set(key_st::tcp, tcp).store_in(key);
template <class Record, unsigned Byte>
struct record_word {
    static_assert(Byte + sizeof(u64) <= Record::size, "the word lies outside its record");
    u64 bits = 0;

    // Little-endian integers, and records or byte strings of up to eight bytes, as they lie.
    template <unsigned At, class Codec, class Twin>
    FWD_INLINE constexpr record_word& set(field<typename Record::record_base, At, Codec, Twin>,
                                          const typename Codec::type& value) {
        static_assert(At >= 8 * Byte && At + Codec::width <= 8 * Byte + 64,
                      "the field lies outside the word");
        bits |= field_bits<Codec>(value) << (At - 8 * Byte);
        return *this;
    }
    FWD_INLINE void store_in(Record& record) const { store_le<u64>(record.bytes + Byte, bits); }

private:
    template <class Codec, class T>
    FWD_INLINE static constexpr u64 field_bits(const T& value) {
        if constexpr (std::is_same_v<Codec, detail::little_codec<T, Codec::width>>) {
            return u64(value) & ~u64{0} >> (64 - Codec::width);
        } else {
            static_assert(std::is_same_v<Codec, detail::object_codec<T>> && sizeof(T) <= sizeof(u64),
                          "a word takes little-endian integers and objects of up to eight bytes");
            u64 bits = 0;
            std::memcpy(&bits, &value, sizeof value);
            return bits;
        }
    }
};

// Whether any of the fields is not 0.
template <class Record, class... Field>
FWD_INLINE bool any_set(const Record& source, Field... fields) {
    return (... | source[fields]) != 0;
}

// For flags, that is one load and one test if they lie within a word.
template <class Record, class Owner, unsigned... At, class... Twin>
FWD_INLINE bool any_set(const Record& source, field<Owner, At, detail::little_codec<u8, 1>, Twin>... flags) {
    constexpr unsigned low = detail::least(At...), span = ~detail::least(~At...) - low + 1;
    if constexpr (low % 8 + span <= 64) {
        using word = detail::bits_at<Owner::size, low, span>;
        return word::load(static_cast<const Owner&>(source).bytes) & (... | (u64{1} << (At - low)))
                                                                         << word::shift;
    } else {
        return (... | source[flags]) != 0;
    }
}

#define FWD_DECLARE_FIELD(name, at, ...)                           \
    struct name##_twin {                                           \
        template <class Other>                                     \
        FWD_INLINE constexpr auto operator()(const Other&) const { \
            return Other::name;                                    \
        }                                                          \
    };                                                             \
    static constexpr ::fwd::field<record_base, at, ::fwd::detail::__VA_ARGS__, name##_twin> name { #name }
#define FWD_BIT_RANGE(...) (::fwd::detail::bit_range{__VA_ARGS__})

#define FIELD_AS(type, name, byte, bit, width) \
    FWD_DECLARE_FIELD(name, 8 * (byte) + (bit), little_codec<type, width>)
#define FIELD(name, byte, bit, width) FIELD_AS(::fwd::detail::uint_for<width>, name, byte, bit, width)
#define FIELD_BE(name, byte, bit, width) FWD_DECLARE_FIELD(name, 8 * (byte), big_codec<bit, width>)
#define BYTES(name, byte, length) \
    FWD_DECLARE_FIELD(name, 8 * (byte), object_codec<std::array<::fwd::u8, length>>)
#define NESTED(type, name, byte) FWD_DECLARE_FIELD(name, 8 * (byte), object_codec<type>)
#define SPLIT(name, low, high)                                                                           \
    FWD_DECLARE_FIELD(                                                                                   \
        name, FWD_BIT_RANGE low.at(),                                                                    \
        split_codec<FWD_BIT_RANGE low.width, int(FWD_BIT_RANGE high.at()) - int(FWD_BIT_RANGE low.at()), \
                    FWD_BIT_RANGE high.width>)
#define SPLIT3(name, low, mid, high)                                                                       \
    FWD_DECLARE_FIELD(                                                                                     \
        name, FWD_BIT_RANGE low.at(),                                                                      \
        split3_codec<::fwd::detail::split_codec<FWD_BIT_RANGE low.width,                                   \
                                                int(FWD_BIT_RANGE mid.at()) - int(FWD_BIT_RANGE low.at()), \
                                                FWD_BIT_RANGE mid.width>,                                  \
                     FWD_BIT_RANGE low.width + FWD_BIT_RANGE mid.width,                                    \
                     int(FWD_BIT_RANGE high.at()) - int(FWD_BIT_RANGE low.at()), FWD_BIT_RANGE high.width>)
#define SPLIT_MAC(name, byte, length, rest) FWD_DECLARE_FIELD(name, 8 * (byte), split_mac_codec<length, rest>)
#define SPLIT_BYTES(name, byte, length, rest_byte, rest_length) \
    FWD_DECLARE_FIELD(name, 8 * (byte), split_bytes_codec<length, (rest_byte) - (byte), rest_length>)
// Both kinds of array take, after the count, a stride in bits if the elements lie apart.
#define ARRAY(name, byte, bit, width, ...)                                                                  \
    static constexpr ::fwd::field_array<record_base, 8 * (byte) + (bit),                                    \
                                        ::fwd::detail::little_codec<::fwd::detail::uint_for<width>, width>, \
                                        __VA_ARGS__>                                                        \
        name {                                                                                              \
        #name                                                                                               \
    }
#define ARRAY_OF(type, name, byte, ...)                                                             \
    static constexpr ::fwd::field_array<record_base, 8 * (byte), ::fwd::detail::object_codec<type>, \
                                        __VA_ARGS__>                                                \
        name {                                                                                      \
        #name                                                                                       \
    }

}  // namespace fwd
