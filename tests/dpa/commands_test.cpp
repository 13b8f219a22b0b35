// Every command of the host and the plug-in, given no arguments, and arguments that it cannot take, which it
// must refuse before it does anything.
#include <map>
#include <set>

#include "base/profile.h"
#include "dpa/ports/ports.h"
#include "host/cli.h"
#include "support/router.h"

namespace fwd {
namespace {

// One command of "help". The tests append arguments to path to make a command line, and look path
// up in the table of forms. usage equals path when help says nothing more, and otherwise serves to
// name the command in a failure.
struct listed_command {
    std::string path, usage;
};

// From the lines of "help": the path, then what it takes, which begins with the path if it says more.
std::vector<listed_command> listed(const std::string& help) {
    // One entry per line, in the order of help. A line with a gap of two spaces must have text
    // behind the gap, because substr throws when find_first_not_of finds nothing.
    std::vector<listed_command> commands;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Two spaces mark the end of the path, where help pads it to a column.
        size_t end = line.find("  ");
        // A path too long for the padding has one space behind it, the same as between its own
        // words. The end is then the first space whose left side is repeated right after it. In
        // "test dpa oor test dpa oor <n>" the spaces at 4 and 8 fail, for "dpa " is not "test" and
        // "oor test" is not "test dpa", while at 12 both sides read "test dpa oor", so the path is
        // the first 12 characters.
        for (size_t space = line.find(' '); end == std::string::npos && space != std::string::npos;
             space = line.find(' ', space + 1))
            if (line.compare(space + 1, space, line, 0, space) == 0) end = space;
        // With no end found, end is npos and the whole line is the path.
        const std::string path = line.substr(0, end);
        commands.push_back(
            {path, end == std::string::npos ? path : line.substr(line.find_first_not_of(' ', end))});
    }
    return commands;
}

// Puts a space before each word, so that the result can follow a path directly: words(2, "on") is
// " on on", and a count of 0 gives an empty string.
std::string words(size_t count, const std::string& word) {
    std::string line;
    for (size_t n = 0; n < count; ++n) line += " " + word;
    return line;
}

// Each begins with a space because the test joins it straight to the path. Among them are a word
// no command knows, alone and before a number, 4294967296, which is one more than 32 bits hold, a
// negative number beyond 64 bits, a prefix with no digits behind it, a quote that is not closed,
// and lines that are very long either in one word or in thousands of them.
const std::vector<std::string> wrong_arguments = {
    " no-such-word",
    " no-such-word 1",
    " 4294967296",
    " -99999999999999999999",
    " 0x",
    " 1/99",
    " :::1::",
    " \"",
    " " + std::string(200'000, '9'),
    " " + std::string(200'000, 'a'),
    words(20'000, "1"),
    words(5'000, "on"),
};

// Those that are there to end the process.
bool ends_the_process(const std::string& path) { return path == "test dpa crash"; }

// What a command refused for its arguments must leave as it was: settings and counters that the commands
// themselves change.
std::string settings_and_counters() {
    // The texts are joined in a fixed order, so two results are equal just when every one of these
    // commands printed the same both times. A setting that none of them prints is not covered, so
    // a command that changes a new one needs its show command in this list.
    std::string all;
    for (const char* show :
         {"show dpa debug", "show dpa stat global", "show dpa stat internal", "show errors",
          "show dpa mac scan", "show dpa thread idle", "show dpa tcam cut stat", "show dpa recycle enqueue",
          "show dpa watchdog", "show trace", "show dpa profile"}) {
        cli_output out;
        // The error is dropped because only the text is compared, before and after.
        std::ignore = cli_run(show, out);
        all += out.text;
    }
    return all;
}

// Runs every command that help lists first bare and then with each of the wrong arguments, and
// asks three things of each refusal: an error is returned, the output is empty or begins with
// "Unknown", and the settings and counters read as before. The host lives through the whole loop,
// so the packet at the end also shows that it still forwards after all of this.
TEST_F(Router, EveryCommandAnswersWrongArgumentsWithAnError) {
    const auto commands = listed(run("help"));
    // Without this, a help that came back empty or could not be split would leave the loop nothing
    // to do, and the test would pass.
    ASSERT_GT(commands.size(), 90u);
    for (const auto& [path, usage] : commands) {
        SCOPED_TRACE(usage);
        cli_output out;
        // The result is not checked here. The command that ends the process is left out of this
        // bare run but not of the loop below, so it has to refuse its wrong arguments before it
        // acts on them.
        if (!ends_the_process(path)) cli_run(path, out);  // which may do what it does without them
        for (const std::string& arguments : wrong_arguments) {
            // Taken anew for each argument and after the bare run, which may change settings. A
            // difference found below is then due to this one command line.
            const std::string before = settings_and_counters();
            cli_output refused;
            const maybe_error error = cli_run(path + arguments, refused);
            // The arguments are cut to 40 characters in the message, for some are 200,000 long.
            EXPECT_NE(error, std::nullopt) << path << arguments.substr(0, 40);
            // It may list what it would have taken, but shows nothing else.
            EXPECT_THAT(refused.text, testing::AnyOf(testing::IsEmpty(), testing::StartsWith("Unknown")))
                << path << arguments.substr(0, 40);
            EXPECT_EQ(settings_and_counters(), before) << path << arguments.substr(0, 40);
        }
    }
    allow_log_errors();
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    const frame_bytes packet = ip_udp("10.0.0.2", "10.1.0.2");
    EXPECT_THAT(send(port0, arriving(port0, packet)), Sent(port1, leaving(port1, hop(packet))));
}

// Each form that the help of a command shows, with its arguments filled in. PORT is a port's name.
const std::map<std::string, std::vector<std::string>> forms = {
    {"clear dpa hashinfra", {"single 0 col 0", "multi 1 col 0", "single 0", "multi 2 col 3"}},
    {"clear dpa mac scan", {""}},
    {"clear dpa recycle enqueue", {""}},
    {"clear dpa stat connection", {""}},
    {"clear dpa stat global", {""}},
    {"clear dpa stat internal", {""}},
    {"clear dpa tcam cut stat", {""}},
    {"clear dpa thread idle", {""}},
    {"clear dpa tm port", {""}},
    {"clear errors", {""}},
    {"clear interfaces", {""}},
    {"clear run", {""}},
    {"clear trace", {""}},
    {"debug dpa all", {"on", "off"}},
    {"debug dpa hash", {"on", "off"}},
    {"debug dpa inject", {"on", "off"}},
    {"debug dpa intf", {"on", "off"}},
    {"debug dpa log console", {"on", "off"}},
    {"debug dpa msg", {"on", "off"}},
    {"debug dpa oor", {"-1", "0", "2"}},
    {"debug dpa punt", {"on", "off"}},
    {"debug dpa qos", {"on", "off"}},
    {"debug dpa stats", {"on", "off"}},
    {"debug dpa table", {"on", "off", "on name TX_ADJ_STR", "on name TX_ADJ_STR entry 5"}},
    {"debug dpa tcam", {"on", "off"}},
    {"debug dpa watchdog", {"enable", "disable", "default", "interval 60", "threshold 1"}},  // test blocks
    {"help", {"", "show dpa"}},
    {"search dpa hash", {"VRRP_MAC_STR 00", "VRRP_MAC_STR 00 detail"}},
    {"show buffers", {""}},
    {"show dpa baf", {""}},
    {"show dpa connection", {""}},
    {"show dpa debug", {""}},
    {"show dpa fib",
     {"ipv4", "ipv6", "ipm4", "ipm6", "summary", "ipv4 vrf 0", "ipv4 10.0.0.0/8", "ipv4 vrf 0 10.0.0.1",
      "ipv6 2001:db8::1"}},
    {"show dpa hash",
     {"names", "summary", "VRRP_MAC_STR 0", "VRRP_MAC_STR 0 2", "VRRP_MAC_STR 0 detail",
      "VRRP_MAC_STR 0 2 detail", "strid names", "strid summary", "strid VRRP_MAC_STR 0 2 detail",
      "hvytid 0 0 1"}},
    {"show dpa hashinfra", {"", "host", "dp", "host col 0", "dp col 1"}},
    {"show dpa indexQ", {""}},
    {"show dpa inject history", {"", "2"}},
    {"show dpa interface", {"", "nosuch"}},
    {"show dpa mac scan", {""}},
    {"show dpa memory huge-pages", {""}},
    {"show dpa port", {"", "nosuch", "PORT"}},
    {"show dpa port-config", {""}},
    {"show dpa profile", {""}},
    {"show dpa qos interface",
     {"nosuch", "nosuch class-id 1", "nosuch input", "nosuch output", "nosuch class-id 1 output wred"}},
    {"show dpa recycle enqueue", {""}},
    {"show dpa recycle queue", {""}},
    {"show dpa sfp", {""}},
    {"show dpa stat dual", {"0 2"}},
    {"show dpa stat global", {""}},
    {"show dpa stat internal", {""}},
    {"show dpa table",
     {"strid names", "strid TX_ADJ_STR 0", "strid TX_ADJ_STR 0 2", "hvytid 0 0", "hvytid 0 0 2"}},
    {"show dpa tcam attributes", {""}},
    {"show dpa tcam cut", {"IPV4_ACL 0 0 0", "last"}},
    {"show dpa tcam cut fields", {""}},
    {"show dpa tcam cut stat", {""}},
    {"show dpa tcam linear", {"IPV4_ACL 0 0 0", "IPV4_ACL 0 0 0 2", "IPV4_ACL 0 0 0 2 detail"}},
    {"show dpa tcam logical", {"", "IPV4_ACL", "IPV4_ACL 0", "IPV4_ACL 0 0"}},
    {"show dpa tcam physical", {"", "IPV4_ACL", "IPV4_ACL 0"}},
    {"show dpa tcam simple", {"IPV4_ACL 0", "IPV4_ACL 0 0", "IPV4_ACL 0 0 2", "IPV4_ACL 0 0 2 detail"}},
    {"show dpa thread idle", {""}},
    {"show dpa tm bud", {""}},
    {"show dpa tm port", {""}},
    {"show dpa tm queue", {"0", "0 2"}},
    {"show dpa tm queue configured", {"", "0", "0 2"}},
    {"show dpa tm state", {""}},
    {"show dpa tm subport", {"0", "0 2"}},
    {"show dpa tm subport configured", {"", "0", "0 2"}},
    {"show dpa tm vport", {"0", "0 2"}},
    {"show dpa uidb-config", {"0 2"}},
    {"show dpa uptime", {""}},
    {"show dpa version", {""}},
    {"show dpa watchdog", {""}},
    {"show errors", {""}},
    {"show interfaces", {"", "PORT", "1"}},
    {"show receive", {""}},
    {"show run", {""}},
    {"show threads", {""}},
    {"show trace", {""}},
    {"test dpa bg dequeue", {"40"}},
    {"test dpa crash", {}},  // which ends the process
    {"test dpa fib insert", {"10.9.0.0/16"}},
    {"test dpa fib remove", {"10.9.0.0/16"}},
    {"test dpa get_table", {"0 0"}},
    {"test dpa heap-validate", {"on", "off", "now"}},
    {"test dpa inject interval", {"1000"}},
    {"test dpa link", {"down PORT", "up PORT", "down 1", "up 1"}},
    {"test dpa oor", {"0", "hash 0", "region 2", "region 0"}},
    {"test dpa profile",
     {"enable all", "disable all", "clear all", "interval_time 20 all", "interval_num 2 all",
      "log_time 400 all", "enable DPA_PROFILE_ID_DPA_REQ_HELLO", "save", "load"}},
    {"test dpa recycle", {"0", "0 0", "0 0 0"}},
    {"test dpa sfp read", {""}},
    {"test dpa sfp req", {"0", "PORT", "0 1 PORT"}},
    {"test dpa sfp state", {"unknown", "not present", "present", "default"}},
    {"test dpa socket-error", {"exit", "none"}},
    {"test dpa stat-thread", {"off", "on", "active_burst_usec 5", "defaults"}},
    {"test dpa tableinit", {""}},
    {"test dpa thread idle", {"300"}},
    {"test dpa tm index", {"0", "auto"}},
    {"test dpa tm passthru", {"on", "off"}},
    {"trace add", {"vek-input 1"}},
};

// Holds the table of forms and the help against each other in both directions, and runs every form
// in between. A form may fail for what it names, such as an interface "nosuch", but not because
// its words were not understood. A new command therefore needs a row in the table, and a command
// that is dropped must lose its row.
TEST_F(Router, TakesEveryFormThatItsHelpShows) {
    // The port as the host names it now: the control plane has renamed it since it was reported.
    const std::string port = dpa_port_interface(wired_port(0).index)->name;
    // Gathered on the way for the check after the loop, which looks for rows of the table that
    // help does not list.
    std::set<std::string> listed_paths;
    for (const auto& [path, usage] : listed(run("help"))) {
        listed_paths.insert(path);
        const auto found = forms.find(path);
        // Ends the test at the first command without a row, because the iterator is used right
        // below. A row with an empty list, as for the command that ends the process, passes here
        // and runs nothing.
        ASSERT_NE(found, forms.end()) << "the table has no forms of " << path;
        // Copied, since PORT is replaced in it. The forms of a command run in the order of the
        // table on the same host, so a pair such as "on", "off" leaves the setting off for the
        // commands that follow.
        for (std::string arguments : found->second) {
            // A form that names the port takes it: no refusal at all, not even of a port it does not know.
            const bool names_port = arguments.find("PORT") != std::string::npos;
            // Runs until no PORT is left, which needs a port name that does not itself contain
            // PORT. "0 1 PORT" keeps its numbers and gets the name in the last place.
            for (size_t at; (at = arguments.find("PORT")) != std::string::npos;)
                arguments.replace(at, 4, port);
            cli_output out;
            // An empty form gives the path with one space behind it, which must be taken like the
            // bare path.
            const maybe_error error = cli_run(path + " " + arguments, out);
            if (names_port) {
                EXPECT_EQ(error, std::nullopt) << path << " " << arguments;
            }
            // Success becomes the empty string, which contains neither text and so passes.
            EXPECT_THAT(error.value_or(""),
                        testing::Not(testing::AnyOf(HasSubstr("unknown input"), HasSubstr("invalid input"))))
                << path << " " << arguments;
        }
    }
    // The other direction: a row whose path help no longer lists fails here.
    for (const auto& [path, arguments] : forms) EXPECT_TRUE(listed_paths.contains(path)) << path;
    allow_log_errors();
}

// A setting that a command cannot make is refused, so that fwdctl says so and fails, and nothing changes.
TEST_F(Router, RefusesASettingThatItCannotMake) {
    // The lower-case name among the cases is refused with the same words as nosuch, for profile
    // names are matched with their case.
    const std::string no_such_profile = "Error: no profile is named nosuch; show dpa profile lists them.";
    // Each line with the exact error it must return. 3601 is the first interval above the limit,
    // and 4294967295, the largest in 32 bits, must come back unsigned in the message. The limit of
    // interval_num is taken from the constant, so these two messages follow it when it changes.
    const std::pair<std::string, std::string> cases[] = {
        {"debug dpa watchdog interval 3601",
         "invalid interval 3601. Max allowed 3600 sec\nDPA watchdog interval set to 60"},
        {"debug dpa watchdog interval 4294967295",
         "invalid interval 4294967295. Max allowed 3600 sec\nDPA watchdog interval set to 60"},
        {"test dpa profile enable nosuch", no_such_profile},
        {"test dpa profile disable nosuch", no_such_profile},
        {"test dpa profile clear nosuch", no_such_profile},
        {"test dpa profile log_time 5 nosuch", no_such_profile},
        {"test dpa profile interval_time 20 nosuch", no_such_profile},
        {"test dpa profile interval_num 2 nosuch", no_such_profile},
        {"test dpa profile enable dpa_profile_id_dpa_input",
         "Error: no profile is named "
         "dpa_profile_id_dpa_input; show dpa profile lists them."},
        {"test dpa profile interval_time 0 all", "Error: interval_time must not be 0."},
        {"test dpa profile interval_num 0 all",
         fmt::format("Error: interval_num must be 1 to {}.", dpa_profile_t::max_interval_num)},
        {"test dpa profile interval_num 99999 DPA_PROFILE_ID_DPA_INPUT",
         fmt::format("Error: interval_num must be 1 to {}.", dpa_profile_t::max_interval_num)},
    };
    for (const auto& [line, refusal] : cases) {
        const std::string before = settings_and_counters();
        cli_output out;
        // A command that succeeds returns no error at all, which differs from every refusal here.
        EXPECT_EQ(cli_run(line, out), refusal) << line;
        // The refusal travels as the returned error and not as output, so nothing may be printed
        // besides.
        EXPECT_EQ(out.text, "") << line;
        EXPECT_EQ(settings_and_counters(), before) << line;
    }
    // The counterpart of the refusals: the same command with the name in its proper case succeeds,
    // so it was the name that was refused above.
    EXPECT_THAT(run("test dpa profile enable DPA_PROFILE_ID_DPA_INPUT"),
                HasSubstr("\nDPA_PROFILE_ID_DPA_INPUT enabled\nEnable done.\n"));
}

// The text between the quotes is the input that was not understood, which is empty when the line
// ends too early.
TEST_F(Router, AnswersAMissingArgumentAsUnknownInput) {
    for (const char* path :
         {"show dpa table", "test dpa fib insert", "test dpa fib remove", "test dpa get_table",
          "test dpa sfp state", "test dpa link", "test dpa recycle", "debug dpa oor", "test dpa oor",
          "test dpa thread idle", "show dpa tcam linear", "show dpa tcam simple", "trace add"})
        EXPECT_EQ(run_failing(path), "unknown input `'") << path;
    // This one adds its usage to the same first line.
    EXPECT_EQ(run_failing("test dpa stat-thread"),
              "unknown input `'\nUsage: \n  test dpa stat-thread <on|off>\n  test dpa stat-thread "
              "active_burst_usec "
              "<value>\n  test dpa stat-thread defaults\n");
}

TEST_F(Router, TakesAFibQueryUpToAWordItDoesNotKnow) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    // The word behind the address ends the reading, and the answer is that of the query before it.
    EXPECT_EQ(run("show dpa fib ipv4 10.1.2.3 fish"), run("show dpa fib ipv4 10.1.2.3"));
    // Here the reading ends ahead of the address, so what is left is the query for ipv4, and its
    // answer has the route in it.
    EXPECT_THAT(run("show dpa fib ipv4 fish 10.1.2.3"), HasSubstr("10.1.0.0/16"));
    // The unknown word comes first, so the reading ends before any family is named, even though
    // one follows.
    EXPECT_EQ(run_failing("show dpa fib fish ipv4"), "ipv4, ipv6, ipm4 or ipm6 must be specified");
}

}  // namespace
}  // namespace fwd
