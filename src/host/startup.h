// What a plug-in has the host call at start-up, declared in the file that owns the function:
//
//   const startup_function init{startup_stage::init, limits_init};
//   const config_section section{"limits", limits_config};
//
// The order is: plug-ins are loaded and the `plugin_register` functions run; the host's own
// sections are read, then the early sections, then the others; DPDK starts; the graph is wired; the
// `init` functions run, then the `main_loop_enter` ones; missing buffer pools are made; the ports
// are started and announced in the order of the file; the threads start. The first error ends it.
// Within a stage, nothing may depend on the order of functions from different files.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "host/error.h"
#include "host/parse.h"

namespace fwd {

enum class startup_stage {
    plugin_register,
    init,
    main_loop_enter,
    // On the way out, last registered first, when threads and processes have ended: the place to end
    // one's own threads and to give back buffers. Runs also after a start-up that failed.
    main_loop_exit,
};

struct startup_function {
    startup_function(startup_stage stage, maybe_error (*function)());
};

enum class section_order { early, normal };

// The function gets what stands between the section's braces, and is called with nothing when the
// file has no such section. The host adds file and line to its error, and refuses input left over.
struct config_section {
    config_section(std::string_view name, maybe_error (*function)(unformat_input_t&),
                   section_order order = section_order::normal);
};

// "FILE:LINE: in the section "NAME"" of the line that opens the section, for a refusal that its keys earn
// together and that comes after the file was read; empty when the file has no such section.
std::string config_section_place(std::string_view name);

// The sentence after that place, or alone when the file has no such section.
maybe_error config_section_failure(std::string_view name, std::string_view sentence);

// The sentence after a place that config_keys::place() gave, or alone when there is none.
maybe_error config_failure_at(std::string_view place, std::string_view sentence);

// Reads the keys of a section, each with the value that it takes:
//
//   config_keys keys(in);
//   while (keys.next()) {
//       if (keys.take("plu", megabytes, "MIB") || keys.take("lite")) continue;
//       return keys.unknown();
//   }
//
// A key given twice is refused, or, for a section whose keys may repeat, taken again after a word on
// standard error. A key whose value is missing or not one that it takes is refused with a sentence that
// says so. An unknown key is refused with the list of the keys that were tried in its place, so the loop
// has to try every key before it calls unknown().
class config_keys {
public:
    enum class repeats { refused, later_wins };

    explicit config_keys(unformat_input_t& in, repeats repeats = repeats::refused)
        : in_(in), repeats_(repeats) {}

    // Whether a key follows.
    bool next();

    // `shown` is how the list of keys shows what follows the key.
    bool take(const char* key, std::string_view shown = {});
    bool take(const char* key, std::string& value, std::string_view shown = "WORD");
    template <std::integral Integer>
    bool take(const char* key, Integer& value, std::string_view shown = "N");
    // A key that may be given many times, each with a word of its own.
    bool take_each(const char* key, std::string& value, std::string_view shown = "WORD");

    // The refusal of the key that none of those took.
    [[nodiscard]] maybe_error unknown();

    // "FILE:LINE: in the section "NAME"" of the key just taken, for a refusal of it that comes only after
    // the file was read.
    std::string place(std::string_view section) const;

private:
    bool begin(const char* key, std::string_view shown);
    bool accept(const char* key, bool has_value);
    std::string_view value_word();
    bool refuse(std::string sentence);
    static std::string not_a_number(std::string_view key, std::string_view word);

    unformat_input_t& in_;
    const repeats repeats_;
    unformat_input_t key_start_{""};
    maybe_error refusal_;
    std::vector<std::string> tried_;                         // for the key at hand
    std::vector<std::pair<std::string, std::string>> seen_;  // each key taken, and where
};

template <std::integral Integer>
bool config_keys::take(const char* key, Integer& value, std::string_view shown) {
    if (!begin(key, shown)) return false;
    const std::string_view word = value_word();
    if (parse_integer(word, value)) return accept(key, true);
    return refuse(not_a_number(key, word));
}

// Asks the main loop to end after this turn, and the program to exit with `status`; the first request
// counts. Returns to its caller. Safe on any thread and in a signal handler.
void vlib_main_loop_exit(int status);
// The same, for a stop of the host's own: `why` is a sentence for standard error, written once the loop has
// ended. From the main thread only.
void vlib_main_loop_exit(int status, std::string_view why);

// True from that request on. Whatever blocks the main thread for long should look at it.
bool vlib_main_loop_exiting();

// Differs from run to run unless the host was started with a seed.
u64 vlib_random_seed();

}  // namespace fwd
