// The start-up file: sections of the form "name { words }", and comments from "#" to the line's end.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rte_pci.h>

#include "base/files.h"
#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"
#include "host/detail/settings.h"

namespace fwd {

namespace {

// Holds twice: for num-mbufs by itself, and again for each receive queue once all the keys are
// read.
constexpr u32 MIN_MBUFS = 1024;
constexpr size_t LONGEST_FILE_PREFIX =
    32;  // DPDK's sockets lie in a folder of this name, within a socket's path
constexpr const char* FILE_PREFIX_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-";

std::optional<gid_t> group_of(const std::string& name) {
    group entry{}, *found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown name also returns 0, with `found` left null, so both are tested. The entry's
    // strings lie in `buffer`; only the number outlives this function.
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_gid;
    return std::nullopt;
}

maybe_error unix_config(unformat_input_t& in) {
    host_settings& all = lasting<host_settings>();
    for (config_keys keys(in); keys.next();) {
        if (std::string root; keys.take("root", root, "DIRECTORY")) {
            // Else the log and the other files would fail to open, one by one and mostly unseen.
            if (std::error_code ignored; !std::filesystem::is_directory(root, ignored))
                return failure("root {} is not allowed: give a directory that exists", root);
            set_file_root(root);
        } else if (keys.take("cli-listen", all.cli_socket, "PATH")) {
            // Kept because the socket is opened later, when a failure can no longer ask the parser
            // where the path was given.
            all.cli_socket_place = config_place(in);
        } else if (std::string name; keys.take("group", name, "NAME")) {
            all.socket_group = group_of(name);
            if (!all.socket_group)
                return failure(
                    "group {} is not allowed: this machine has no such group (getent group lists them)",
                    name);
        } else {
            // Also reached when a key above matched but its value or its repetition was refused:
            // take() then returns false, no other key matches, and unknown() returns that refusal.
            return keys.unknown();
        }
    }
    return {};
}

// Devices of both kinds share one list, so a name may occur only once across dev and vdev. The
// name is what stands before the first comma, or everything if there is none.
maybe_error add_device(const std::string& arguments, bool is_pci, const unformat_input_t& in) {
    std::vector<device_setting>& devices = lasting<host_settings>().devices;
    std::string name = arguments.substr(0, arguments.find(','));
    if (is_pci) {
        rte_pci_addr address{};
        if (rte_pci_addr_parse(name.c_str(), &address) != 0)
            return failure("\"{}\" is not a PCI address; write it like 0000:04:00.1", name);
        // One spelling for each address, so that the check for duplicates sees through short
        // forms: "04:00.1,a=1" gets the name "0000:04:00.1", while its arguments stay as written.
        name = fmt::format("{:04x}:{:02x}:{:02x}.{:x}", address.domain, address.bus, address.devid,
                           address.function);
    }
    if (std::ranges::count(devices, name, &device_setting::name))
        return failure("the device {} is named twice; give each port a name of its own", name);
    devices.push_back({name, arguments, is_pci, config_place(in)});
    return {};
}

maybe_error dpdk_config(unformat_input_t& in) {
    host_settings& all = lasting<host_settings>();
    for (config_keys keys(in); keys.next();) {
        maybe_error error;
        if (keys.take("no-huge"))
            all.no_huge = true;
        else if (std::string address; keys.take_each("dev", address, "PCI-ADDRESS[,ARGUMENTS]"))
            error = add_device(address, true, in);
        else if (std::string arguments; keys.take_each("vdev", arguments, "NAME[,ARGUMENTS]"))
            error = add_device(arguments, false, in);
        else if (keys.take("num-mbufs", all.num_mbufs, "COUNT"))
            error = all.num_mbufs < MIN_MBUFS ? failure("num-mbufs must be at least {}", MIN_MBUFS)
                                              : maybe_error{};
        else if (keys.take("rx-queues", all.rx_queues, "COUNT")) {
            error = all.rx_queues ? maybe_error{} : failure("rx-queues must be at least 1");
            // Ends in a colon and a space, ready to stand before a message that is made after
            // parsing.
            all.rx_queues_place = keys.place("dpdk") + ": ";
        } else if (keys.take("file-prefix", all.file_prefix, "NAME")) {
            // It names a folder and DPDK's huge page files: no way out of them, nor a hidden one.
            const std::string& name = all.file_prefix;
            if (name.size() > LONGEST_FILE_PREFIX || name.starts_with('.') ||
                name.find_first_not_of(FILE_PREFIX_CHARACTERS) != name.npos)
                error = failure(
                    "file-prefix {} is not allowed: give up to {} letters, digits, '_', '-' and '.', "
                    "and no '.' first",
                    name, LONGEST_FILE_PREFIX);
        } else if (std::string argument; keys.take_each("eal", argument, "ARGUMENT"))
            all.eal_arguments.push_back(argument);
        else
            error = keys.unknown();
        // Checked after each key, so the first bad value ends the section and is the one reported.
        if (error) return error;
    }
    // Each receive queue's lane has a pool of its own share: below this, the threads' caches hold most of
    // a lane's buffers and the first lane, which the main thread also takes from, runs dry.
    if (all.num_mbufs && all.num_mbufs < u64{MIN_MBUFS} * all.rx_queues)
        return failure("num-mbufs must be at least {} for each of the rx-queues, {} for {}", MIN_MBUFS,
                       u64{MIN_MBUFS} * all.rx_queues, all.rx_queues);
    return {};
}

struct section {
    std::string name;
    maybe_error (*function)(unformat_input_t&);
    section_order order = section_order::early;
    // Unset while the file has no such section, which differs from an empty "name {}". It is a
    // view into config_file::text, so that text must stay unchanged once it is split.
    std::optional<std::string_view> body = {};
    std::string place = {};  // of its name
};

struct config_file {
    std::string name;
    std::string text;  // with the comments blanked out
    std::vector<section> sections{{"unix", unix_config}, {"cpu", cpu_config}, {"dpdk", dpdk_config}};

    std::string place(const char* at) const {
        return fmt::format("{}:{}", name, 1 + std::count(text.data(), at, '\n'));
    }

    // Cuts the text into section bodies without running any of them, so a fault in the layout is
    // reported before any setting changes. Sections must have been registered by now, because a
    // title is looked up among them.
    maybe_error split() {
        for (std::string_view rest = text; !unformat_input_t(rest).at_end();) {
            // Without a brace, `open` is the size of the rest; the whole rest becomes the head,
            // and the test below refuses it.
            const size_t open = std::min(rest.find('{'), rest.size());
            unformat_input_t head(rest.substr(0, open));
            const std::string_view title = head.word();
            const std::string at = place(head.position());
            if (title.empty() || !head.at_end() || open == rest.size())
                return failure("{}: \"{}\" does not begin a section; write NAME {{ ... }}", at,
                               title.empty() ? "{" : title);

            // Looks for either brace: whichever comes first tells a closed section from a nested
            // one.
            const size_t close = rest.find_first_of("{}", open + 1);
            if (close == rest.npos)
                return failure("{}: the section \"{}\" is not closed; add its }}", at, title);
            if (rest[close] == '{')
                return failure(
                    "{}: a {{ inside the section \"{}\" is not allowed: sections do not nest, so close "
                    "it with }} first",
                    place(rest.data() + close), title);
            const auto found = std::ranges::find(sections, title, &section::name);
            if (found == sections.end())
                return failure("{}: there is no section \"{}\"; the sections are {}", at, title,
                               section_names());
            if (found->body) return failure("{}: the section \"{}\" appears twice; join the two", at, title);
            // The text between the braces, without them: in "cpu { x }" they are at 4 and 8, so
            // the body is the 3 characters from 5. Setting it also marks the section as seen, even
            // when it is empty.
            found->body = rest.substr(open + 1, close - open - 1);
            found->place = at;
            rest.remove_prefix(close + 1);
        }
        return {};
    }

    // Runs one section's function, which must read its body to the end. A section that the file
    // leaves out is run too, on empty input; that input is not part of the file's text, so its
    // errors give the file's name without a line.
    maybe_error read(const section& section) const {
        unformat_input_t in(section.body.value_or(""));
        maybe_error error = section.function(in);
        if (!error) error = in.expect_end();
        if (!error || error == dpdk_start_failure()) return error;       // which is not this section's fault
        if (error->ends_with('\'')) *error += "; correct or remove it";  // a bare "unknown input"
        return failure("{}: in the section \"{}\": {}", section.body ? place(in.position()) : name,
                       section.name, *error);
    }

    std::string section_names() const {
        std::string names;
        for (const section& section : sections) names += (names.empty() ? "" : ", ") + section.name;
        return names;
    }
};

}  // namespace

const host_settings& settings() { return lasting<host_settings>(); }

maybe_error open_to_group(const std::filesystem::path& socket,
                          std::initializer_list<std::filesystem::path> folders) {
    const std::optional<gid_t> group = settings().socket_group;
    // Without a group in the unix section the modes stay as they were made, and that is no error.
    if (!group) return {};
    const auto refusal = [&](const std::filesystem::path& path) {
        return failure(
            "cannot open {} to the unix section's group ({}); run the host as root or as a member of it",
            path.native(), std::strerror(errno));
    };
    // The group is changed before the mode, so that the wider mode is not granted to the group the
    // file had before. The -1 leaves the owner alone. The first call that fails ends the test, so
    // errno is still its own when the refusal is written.
    if (chown(socket.c_str(), -1, *group) != 0 ||
        chmod(socket.c_str(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) != 0)
        return refusal(socket);
    // Members may list and enter a folder but not add or remove files in it, as the group gets no
    // write permission.
    for (const std::filesystem::path& folder : folders)
        if (chown(folder.c_str(), -1, *group) != 0 || chmod(folder.c_str(), S_IRWXU | S_IRGRP | S_IXGRP) != 0)
            return refusal(folder);
    return {};
}

bool host_settings::has_pci() const { return std::ranges::any_of(devices, &device_setting::is_pci); }

config_section::config_section(std::string_view name, maybe_error (*function)(unformat_input_t&),
                               section_order order) {
    // Only registers the section; its function runs when read_config reaches it, in the place that
    // `order` gives it.
    lasting<config_file>().sections.push_back({std::string(name), function, order});
}

std::string config_place(const unformat_input_t& in) { return lasting<config_file>().place(in.position()); }

std::string config_section_place(std::string_view name) {
    const auto& sections = lasting<config_file>().sections;
    const auto found = std::ranges::find(sections, name, &section::name);
    // An empty place, for a section that is unknown or not in the file, makes config_failure_at
    // give the sentence alone.
    if (found == sections.end() || !found->body) return {};
    return fmt::format("{}: in the section \"{}\"", found->place, found->name);
}

maybe_error config_section_failure(std::string_view name, std::string_view sentence) {
    return config_failure_at(config_section_place(name), sentence);
}

maybe_error config_failure_at(std::string_view place, std::string_view sentence) {
    return place.empty() ? failure("{}", sentence) : failure("{}: {}", place, sentence);
}

// Begins a new key. The list of tried keys starts afresh, while seen_ lasts as long as this
// object, which is how a repetition is noticed.
bool config_keys::next() {
    in_.skip_space();
    tried_.clear();
    return !in_.at_end();
}

bool config_keys::take(const char* key, std::string_view shown) {
    return begin(key, shown) && accept(key, false);
}

bool config_keys::take(const char* key, std::string& value, std::string_view shown) {
    // The value is stored before accept() looks for a repetition, so where repeats are let through
    // the later value stands. Keys read by take_each alone skip that check and may be given many
    // times.
    return take_each(key, value, shown) && accept(key, true);
}

bool config_keys::take_each(const char* key, std::string& value, std::string_view shown) {
    if (!begin(key, shown)) return false;
    const std::string_view word = value_word();
    // Only the end of the section counts as a missing value; any other word that follows the key
    // is taken as its value.
    if (word.empty()) return refuse(fmt::format("{} is not followed by its {}", key, shown));
    value = word;
    return true;
}

// To be called after all the keys have been tried, since each attempt adds its key to the list
// shown here. A stored refusal goes first, as it says more than that the word is unknown.
maybe_error config_keys::unknown() {
    if (refusal_) return refusal_;
    std::string keys;
    // Joins three keys as "a, b and c": nothing before the first, " and " before the last, a comma
    // before those between.
    for (size_t i = 0; i < tried_.size(); i++)
        keys += (i == 0 ? "" : i + 1 == tried_.size() ? " and " : ", ") + tried_[i];
    if (keys.empty()) return in_.unknown();
    return failure("{}; the keys are {}", *in_.unknown(), keys);
}

std::string config_keys::place(std::string_view section) const {
    return fmt::format("{}: in the section \"{}\"", config_place(key_start_), section);
}

bool config_keys::begin(const char* key, std::string_view shown) {
    tried_.push_back(shown.empty() ? std::string(key) : fmt::format("{} {}", key, shown));
    // Saved before match() moves past the key, so that places name the key's own line and refuse()
    // can go back to it.
    key_start_ = in_;
    return in_.match(key);
}

bool config_keys::accept(const char* key, bool has_value) {
    const auto seen = std::ranges::find(seen_, key, &std::pair<std::string, std::string>::first);
    const std::string here = config_place(key_start_);
    if (seen == seen_.end()) {
        seen_.emplace_back(key, here);
        return true;
    }
    if (repeats_ == repeats::refused)
        return refuse(fmt::format("{} is given twice, first at {}; give it once", key, seen->second));
    fmt::print(stderr, "{}: {} is given twice, first at {}{}\n", here, key, std::exchange(seen->second, here),
               has_value ? "; the later value is the one taken" : "");
    return true;
}

// Gives an empty word at the end of the section, which the callers report as a missing value.
std::string_view config_keys::value_word() { return in_.at_end() ? std::string_view{} : in_.word(); }

// Finds out why a word did not do as a number, from the most particular reason to the least, so
// the order of the tests matters.
std::string config_keys::not_a_number(std::string_view key, std::string_view word) {
    if (word.empty()) return fmt::format("{} is not followed by its number", key);
    if (i64 negative = 0; parse_integer(word, negative) && negative < 0)
        return fmt::format("{} {} is not allowed: it takes no number below 0", key, word);
    // Two ways to be too large: the word fits 64 bits but not the key's own type, or it is all
    // digits and does not fit even those. "12x" is neither and falls through.
    if (u64 large = 0; parse_integer(word, large) || word.find_first_not_of("0123456789") == word.npos)
        return fmt::format("{} {} is not allowed: the number is too large", key, word);
    return fmt::format("{} takes a number, and \"{}\" is not one", key, word);
}

// Goes back to the key, so that the error's position is there, and keeps the sentence for
// unknown(). Returns false so that a caller can return it directly as "not taken".
bool config_keys::refuse(std::string sentence) {
    in_ = key_start_;
    refusal_ = failure("{}", sentence);
    return false;
}

maybe_error read_config(std::string_view text, std::string_view name) {
    config_file& file = lasting<config_file>();
    file.name = name;
    for (bool in_comment = false; const char c : text) {
        // The "#" and what follows become spaces and the newline is kept, so line numbers still
        // agree with the file and a brace in a comment does not count.
        in_comment = c == '#' || (in_comment && c != '\n');
        file.text += in_comment ? ' ' : c;
    }
    if (auto error = file.split()) return error;
    // Sections run by their order, not by their place in the file; being stable, the sort keeps
    // those of equal order as they were registered. The bodies are views into the text, so moving
    // the sections does not disturb them.
    std::ranges::stable_sort(file.sections, {}, &section::order);
    for (const section& section : file.sections)
        if (auto error = file.read(section)) return error;
    return {};
}

}  // namespace fwd
