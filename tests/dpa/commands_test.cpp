// Every command of the host and the plug-in, given no arguments, and arguments that it cannot take, which it
// must refuse before it does anything.
#include "host/cli.h"
#include "support/router.h"

namespace fwd {
namespace {

struct listed_command {
    std::string path, usage;
};

// From the lines of "help": the path, then what it takes, which begins with the path if it says more.
std::vector<listed_command> listed(const std::string& help) {
    std::vector<listed_command> commands;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        size_t end = line.find("  ");
        for (size_t space = line.find(' '); end == std::string::npos && space != std::string::npos;
             space = line.find(' ', space + 1))
            if (line.compare(space + 1, space, line, 0, space) == 0) end = space;
        const std::string path = line.substr(0, end);
        commands.push_back(
            {path, end == std::string::npos ? path : line.substr(line.find_first_not_of(' ', end))});
    }
    return commands;
}

std::string words(size_t count, const std::string& word) {
    std::string line;
    for (size_t n = 0; n < count; ++n) line += " " + word;
    return line;
}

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
    std::string all;
    for (const char* show :
         {"show dpa debug", "show dpa stat global", "show dpa stat internal", "show errors",
          "show dpa mac scan", "show dpa thread idle", "show dpa tcam cut stat", "show dpa recycle enqueue",
          "show dpa watchdog", "show trace", "show dpa profile"}) {
        cli_output out;
        std::ignore = cli_run(show, out);
        all += out.text;
    }
    return all;
}

TEST_F(Router, EveryCommandAnswersWrongArgumentsWithAnError) {
    const auto commands = listed(run("help"));
    ASSERT_GT(commands.size(), 90u);
    for (const auto& [path, usage] : commands) {
        SCOPED_TRACE(usage);
        cli_output out;
        if (!ends_the_process(path)) cli_run(path, out);  // which may do what it does without them
        for (const std::string& arguments : wrong_arguments) {
            const std::string before = settings_and_counters();
            cli_output refused;
            const maybe_error error = cli_run(path + arguments, refused);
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

TEST_F(Router, AnswersAMissingArgumentAsUnknownInput) {
    for (const char* path :
         {"show dpa table", "test dpa fib insert", "test dpa fib remove", "test dpa get_table",
          "test dpa sfp state", "test dpa link", "test dpa recycle", "debug dpa oor", "test dpa oor",
          "test dpa thread idle", "show dpa tcam linear", "show dpa tcam simple", "trace add"})
        EXPECT_EQ(run_failing(path), "unknown input `'") << path;
    EXPECT_EQ(run_failing("test dpa stat-thread"),
              "unknown input `'\nUsage: \n  test dpa stat-thread <on|off>\n  test dpa stat-thread "
              "active_burst_usec "
              "<value>\n  test dpa stat-thread defaults\n");
}

TEST_F(Router, TakesAFibQueryUpToAWordItDoesNotKnow) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    EXPECT_EQ(run("show dpa fib ipv4 10.1.2.3 fish"), run("show dpa fib ipv4 10.1.2.3"));
    EXPECT_THAT(run("show dpa fib ipv4 fish 10.1.2.3"), HasSubstr("10.1.0.0/16"));
    EXPECT_EQ(run_failing("show dpa fib fish ipv4"), "ipv4, ipv6, ipm4 or ipm6 must be specified");
}

}  // namespace
}  // namespace fwd
