// The real fwdhost and fwdctl, with the crossing plug-in loaded from its file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

struct outcome {
    // The exit code, 0 to 255, or -1 when the command did not exit by itself, as when a signal
    // ended it.
    int status;
    std::string text;  // standard output and error
};

// Runs the command through the shell and blocks until the output's last holder has closed it, so a
// host that starts when it should have refused would hang the test here.
outcome shell(const std::string& command) {
    FILE* const pipe = popen((command + " 2>&1").c_str(), "r");
    std::string text;
    // The character is kept as an int, since as a char the byte 0xFF could not be told from EOF.
    // Reading to the end before pclose() keeps a talkative child from being cut off while it still
    // writes.
    for (int c = 0; (c = fgetc(pipe)) != EOF;) text += char(c);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Each test works in a fresh folder that is also the process's working directory, so host.conf,
// run/cli.sock and other relative paths mean the same to the test, the host and fwdctl.
class Programs : public testing::Test {
protected:
    void SetUp() override {
        folder = testing::TempDir() + "fwdhost-XXXXXX";
        // mkdtemp() writes over the six X's in place, so from here on `folder` holds the real
        // name, which TearDown() removes.
        std::filesystem::current_path(mkdtemp(folder.data()));
    }
    void TearDown() override {
        // A host is left here only when the test ended without stop(). The check matters: kill(0,
        // ...) would signal the test's own process group. Waiting makes sure that the host is gone
        // before its folder is.
        if (host) kill(host, SIGKILL), waitpid(host, nullptr, 0);
        std::filesystem::remove_all(folder);
    }

    // Replaces host.conf on each call, so a host that should read an earlier text must have read
    // it by then. The temporary stream closes at the end of its statement, which puts the text on
    // disk before the command can run.
    static std::string host_command(const std::string& config) {
        std::ofstream("host.conf") << config;
        // With exec the host takes over the shell's process, so the pid that start() or a script's
        // $! holds is the host's own, and signals reach it instead of a shell.
        return "exec " FWDHOST " --plugin " CROSS_PLUGIN " -c host.conf";
    }
    // The words pass through a shell, so they may carry a redirection such as "< huge". The
    // socket's path is fixed, so a config given to start() has to listen on run/cli.sock.
    static outcome ctl(const std::string& words) { return shell(FWDCTL " -s run/cli.sock " + words); }

    // Returns once the host answers a command, not merely once it runs. A failed assertion leaves
    // only this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void start(const std::string& config) {
        const std::string command = host_command(config);
        const char* const argv[] = {"sh", "-c", command.c_str(), nullptr};
        posix_spawnp(&host, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        while (ctl("help").status != 0) {
            // WNOHANG gives 0 while the host runs and its pid once it has ended, so a host that
            // refuses its config fails the test instead of being asked forever.
            ASSERT_EQ(waitpid(host, nullptr, WNOHANG), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The status as wait() gives it.
    int stop(int signal) {
        int status = -1;
        kill(host, signal);
        // `host` is cleared as it is waited for, so TearDown() does not signal a pid that the
        // kernel may have given to another process.
        waitpid(std::exchange(host, 0), &status, 0);
        return status;
    }

    std::string folder;
    // 0 while there is no host to stop.
    pid_t host = 0;
};

TEST_F(Programs, ForwardAnswerCommandsAndEndCleanly) {
    // The uneven spacing, the missing spaces around the braces and the brace inside the comment
    // are part of the test: the parser must take them all. The devices are out of numeric order,
    // so that the listing below shows the order of the file.
    const std::string config = R"(
        unix { cli-listen run/cli.sock }  # a comment { with a brace
        cpu{solo any}
        dpdk { no-huge  num-mbufs 4096  vdev net_null7,no-rx=1  vdev net_null0 })";
    ASSERT_NO_FATAL_FAILURE(start(config));
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status("run/cli.sock").permissions(), perms::owner_read | perms::owner_write);
    EXPECT_THAT(ctl("show interfaces").text, ContainsRegex("^net_null7 is up, link up.*\nnet_null0 is up"));
    while (ctl("show cross").text == "0 crossed\n") continue;
    // The loop above ends at any text but "0 crossed", an error included. This match covers the
    // whole text and so tells a count from an error.
    EXPECT_THAT(ctl("show cross").text, testing::MatchesRegex("[0-9]+ crossed\n"));

    const outcome refused = ctl("show cross -x");
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.text, HasSubstr("unknown input `-x'"));
    // The first line carries 1 << 20 = 1048576 letters, 16 times the 65536 bytes that the host
    // takes. A good command follows it, and the status must still be 1.
    std::ofstream("huge") << "show cross " << std::string(1 << 20, 'x') << "\nshow cross\n";
    const outcome huge = ctl("< huge");
    EXPECT_EQ(huge.status, 1);
    EXPECT_THAT(huge.text, HasSubstr("the command is too long: the host takes 65536 bytes"));
    // The host still answers after the overlong command.
    EXPECT_THAT(ctl("show cross").text, HasSubstr("crossed"));
    // The first host still runs and holds the socket, so a second one with the same config must
    // give up and say why.
    EXPECT_THAT(shell(host_command(config)).text, HasSubstr("stop the host that uses it"));

    stop(SIGKILL);  // which leaves the socket behind
    ASSERT_NO_FATAL_FAILURE(start(config));
    // This is the raw wait status: 0 means an exit with code 0, while a host that SIGTERM killed
    // uncaught would give 15.
    EXPECT_EQ(stop(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists("run/cli.sock"));
    EXPECT_EQ(ctl("show cross").status, 1);
}

TEST_F(Programs, RefuseABadFileWithOneSentence) {
    const std::pair<std::string, std::string> cases[] = {
        {"\nbogus { }",
         "host.conf:2: there is no section \"bogus\"; the sections are unix, cpu, dpdk, cross"},
        {"unix {\ncpu { }",
         "host.conf:2: a { inside the section \"unix\" is not allowed: sections do not nest"},
        {"unix { cli-listen x.sock", "host.conf:1: the section \"unix\" is not closed"},
        {"unix { root host.conf }", "root host.conf is not allowed: give a directory that exists"},
        {"\ndpdk { no-huge eal --vdev=net_nosuch0 }",
         "host.conf:2: in the section \"dpdk\": DPDK did not start (EAL: failed to parse device "
         "\"net_nosuch0\")"},
        {"unix { } no-huge", "host.conf:1: \"no-huge\" does not begin a section"},
        {"cpu { }\ncpu { }", "host.conf:2: the section \"cpu\" appears twice"},
        {"dpdk { no-huge\n\n hue 1\n}",
         "host.conf:3: in the section \"dpdk\": unknown input `hue 1'; the keys are"},
        {"cross {\n fast }",
         "host.conf:2: in the section \"cross\": unknown input `fast'; correct or remove it"},
        {"cpu { wroker 1 }", "are main-core CORE, rx CORES, worker CORES, tx CORES and solo CORES"},
        {"cpu { main-core 5000 }",
         "host.conf:1: in the section \"cpu\": core 5000 is not there to be used; choose"},
        {"cpu { solo 3-1 }", "\"3-1\" is not a list of cores"},
        {"cpu { rx any } dpdk { no-huge }", "the rx threads have no worker thread"},
        {"dpdk { dev eth0 }", "\"eth0\" is not a PCI address"},
        {"dpdk { vdev net_null0 vdev net_null0 }", "the device net_null0 is named twice"},
        {"dpdk { no-huge vdev net_null0\nvdev net_nul1 }", "host.conf:2: the device net_nul1 is not there"},
        {"dpdk { no-huge vdev net_null0 dev fe:1f.7 }",
         "the ports found so far are: net_null0; check its address"},
        {"dpdk { no-huge num-mbufs 4000000000 }", "lower num-mbufs"},
        {"dpdk { no-huge rx-queues 0 }", "rx-queues must be at least 1"},
        {"dpdk { no-huge rx-queues 4 num-mbufs 2048 }",
         "num-mbufs must be at least 1024 for each of the rx-queues, 4096 for 4"},
        {"cpu { rx any,any worker any } dpdk { no-huge vdev net_null0 rx-queues 3 }",
         "rx-queues 3 is more queues than there are threads to poll them, 2"},
        {"dpdk { no-huge vdev net_null0 rx-queues 65536 }",
         "rx-queues 65536 is more queues than there are threads to poll them, 1"},
        {"unix { cli-listen /proc/none/cli.sock }", "host.conf:1: cannot listen on /proc/none/cli.sock"},
        {"dpdk { file-prefix .hidden }", "file-prefix .hidden is not allowed"},
        {"dpdk { file-prefix a23456789012345678901234567890123 }", "give up to 32 letters"},
    };
    for (const auto& [config, sentence] : cases) {
        const outcome result = shell(host_command(config));
        EXPECT_EQ(result.status, 1) << config;
        EXPECT_THAT(result.text, HasSubstr(sentence));
        // Exactly one line break in output and errors together, so no log line of DPDK's may come
        // along with the sentence.
        EXPECT_EQ(std::ranges::count(result.text, '\n'), 1) << result.text;
    }
    EXPECT_THAT(shell(FWDHOST " -c missing.conf").text, HasSubstr("cannot read missing.conf"));
}

// DPDK's files, which its tools attach by, lie in a folder of each host's own, named after its command
// socket. They go with the host, and those of a host that ended with its process, at the next start.
TEST_F(Programs, KeepDpdksFilesApartAndTakeThemAlong) {
    std::filesystem::create_directory("runtime");
    // Set in the test's own environment, which the hosts inherit. DPDK puts its files under dpdk/
    // in this directory, one folder for each file prefix.
    setenv("RUNTIME_DIRECTORY", (folder + "/runtime").c_str(), 1);
    const std::filesystem::path prefixes = folder + "/runtime/dpdk";
    // Linux caps pids at 4194304, so no process can have this one and the folder counts as left
    // behind.
    std::filesystem::create_directories(prefixes / "fwd-pid4194400");  // above the kernel's highest pid
    std::ofstream(prefixes / "fwd-pid4194400/config") << "";
    std::filesystem::create_directories(prefixes / "fwd-pid1");  // that process is there
    const auto folders = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(prefixes))
            names.push_back(entry.path().filename());
        // A directory is listed in no fixed order. Sorted, a name of hex digits comes before
        // "fwd-pid1", since 0-9 and a-f precede p; the indexes below rely on it.
        std::ranges::sort(names);
        return names;
    };

    ASSERT_NO_FATAL_FAILURE(start("unix { cli-listen run/cli.sock }\ndpdk { no-huge }"));
    const std::vector<std::string> running = folders();
    // Two are left of three: the host's own and that of pid 1. The start took away the folder of
    // the process that is gone.
    ASSERT_EQ(running.size(), 2u) << fmt::format("{}", fmt::join(running, " "));
    EXPECT_THAT(running[0], testing::MatchesRegex("fwd-[0-9a-f]{8}"));
    EXPECT_TRUE(std::filesystem::exists(prefixes / running[0] / "config"));
    EXPECT_EQ(running[1], "fwd-pid1");
    // Another host beside it runs too, until it is stopped; it is stopped once it answers, since a host
    // killed before it can catch the signal (a slow start, under a sanitizer) would leave its files.
    const outcome beside = shell(
        "sh -c '" + host_command("unix { cli-listen run/other.sock }\ndpdk { no-huge }") +
        " & pid=$!; i=0; while [ ! -S run/other.sock ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done; "
        "s=0; [ -S run/other.sock ] || s=3; kill -TERM $pid; wait $pid || s=$?; exit $s'");
    // The script gives the host's own exit code: 143 (128 + 15) if SIGTERM killed it. It gives 3
    // if the socket did not appear in 300 tries of 0.1 s, though the host then ended with 0.
    EXPECT_EQ(beside.status, 0) << beside.text;

    EXPECT_EQ(stop(SIGTERM), 0);
    // Both hosts took their own folders along, and neither touched the one whose process lives.
    EXPECT_EQ(folders(), std::vector<std::string>{"fwd-pid1"});
    // Later tests in this process would otherwise hand their hosts a directory that TearDown()
    // removes.
    unsetenv("RUNTIME_DIRECTORY");
}

// The whole of what the host says, which names the line of the mistake.
TEST_F(Programs, RefusesAKeyAtItsLineWithWhatWasWrong) {
    const std::pair<std::string, std::string> cases[] = {
        {"dpdk { no-huge\n no-huge }",
         "host.conf:2: in the section \"dpdk\": no-huge is given twice, first at host.conf:1; give it once"},
        {"unix { cli-listen a.sock\n\n cli-listen b.sock }",
         "host.conf:3: in the section \"unix\": cli-listen is given twice, first at host.conf:1; give it "
         "once"},
        {"cpu { solo 1\n solo 2 }",
         "host.conf:2: in the section \"cpu\": solo is given twice, first at host.conf:1; give it once"},
        {"dpdk { no-huge\n num-mbufs lots }",
         "host.conf:2: in the section \"dpdk\": num-mbufs takes a number, and \"lots\" is not one"},
        {"dpdk { rx-queues 99999999999 }",
         "host.conf:1: in the section \"dpdk\": rx-queues 99999999999 is not allowed: the number is too "
         "large"},
        {"dpdk { no-huge\n rx-queues 2 }",
         "host.conf:2: in the section \"dpdk\": rx-queues 2 is more queues than there are threads to poll "
         "them, 1: ask for fewer, or add rx threads to the cpu section"},
        {"dpdk { rx-queues -1 }",
         "host.conf:1: in the section \"dpdk\": rx-queues -1 is not allowed: it takes no number below 0"},
        {"cpu {\n main-core }",
         "host.conf:2: in the section \"cpu\": main-core is not followed by its number"},
        {"dpdk { eal }", "host.conf:1: in the section \"dpdk\": eal is not followed by its ARGUMENT"},
        {"unix {\n bogus 1 }",
         "host.conf:2: in the section \"unix\": unknown input `bogus 1'; the keys are root DIRECTORY, "
         "cli-listen PATH and group NAME"},
        {"\ndpdk {\n no-huge\n hue 1\n}",
         "host.conf:4: in the section \"dpdk\": unknown input `hue 1'; the keys are no-huge, dev "
         "PCI-ADDRESS[,ARGUMENTS], vdev NAME[,ARGUMENTS], num-mbufs COUNT, rx-queues COUNT, file-prefix NAME "
         "and eal ARGUMENT"},
        {"unix {\n group no-such-group }",
         "host.conf:2: in the section \"unix\": group no-such-group is not allowed: this machine has no such "
         "group (getent group lists them)"},
        {"dpdk { no-huge\n file-prefix ../up }",
         "host.conf:2: in the section \"dpdk\": file-prefix ../up is not allowed: give up to 32 letters, "
         "digits, '_', '-' and '.', and no '.' first"},

        {"cpu { main-core 0\n wroker 1 }",
         "host.conf:2: in the section \"cpu\": unknown input `wroker 1'; the keys are main-core CORE, rx "
         "CORES, "
         "worker CORES, tx CORES and solo CORES"},
        {"unix {\n root nowhere }",
         "host.conf:2: in the section \"unix\": root nowhere is not allowed: give a directory that exists"},
    };
    for (const auto& [config, refusal] : cases) {
        const outcome result = shell(host_command(config));
        EXPECT_EQ(result.status, 1) << config;
        // Equality, not a substring: a changed word or an additional line fails the case.
        EXPECT_EQ(result.text, "fwdhost: " + refusal + "\n") << config;
    }
}

}  // namespace
