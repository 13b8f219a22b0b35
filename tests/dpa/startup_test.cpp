// Start-up, the watchdog and the agent's own commands.

#include "base/clock.h"
#include "base/debug.h"
#include "base/log.h"
#include "dpa/agent.h"
#include "support/agent.h"
#include "tables/initial.h"
#include "tables/mapping.h"
#include "tables/memory.h"

namespace fwd {
namespace {

using testing::ContainsRegex;
using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::Optional;

// The words to add to the section "agent" and the error they must cause. RefusedStart looks for
// the error as a part of the message, while RefusedKey adds the position in front and compares the
// whole.
struct refused_section {
    std::string keys, error;
};

class RefusedStart : public Agent, public testing::WithParamInterface<refused_section> {};

TEST_P(RefusedStart, SaysWhy) {
    // The cases that give plu again rely on the later value of a repeated key being taken, so they
    // override the 8 given here. Several cases also lack a hostname, yet must be refused for their
    // own key, so a bad key is reported before a missing one.
    EXPECT_THAT(start_host("lite plu 8 " + GetParam().keys), Optional(HasSubstr(GetParam().error)));
}

// The numeric cases lie just outside their ranges: 5 and 1031 for a pool of 6 to 1030 MiB, table
// 165 where 164 is the last, and a host name of 254 characters where 253 are allowed.
INSTANTIATE_TEST_SUITE_P(
    Sections, RefusedStart,
    testing::Values(refused_section{"plu 5",
                                    "plu 5 is not allowed: the pool of prefix "
                                    "trees takes 6 to 1030 MiB"},
                    refused_section{"plu 1031", "plu 1031 is not allowed"},
                    refused_section{"table_debug hvy_tid 165",
                                    "table_debug hvy_tid 165 is not allowed: give a "
                                    "control-plane table from 0 to 164"},
                    refused_section{"hostname \"\" port 1", "hostname \"\" is not allowed"},
                    refused_section{"hostname " + std::string(254, 'a') + " port 1",
                                    "is not allowed: give the control plane's address or "
                                    "name, of 1 to 253 characters"},
                    refused_section{"tb_dpa_msg", "Couldn't open testbench DPA file"},
                    refused_section{"colour red", "unknown input `colour red'"}));

using Startup = Agent;

TEST_F(Startup, HeapValidationTakesOnlyTheWordOn) {
    EXPECT_THAT(
        start_host("", {.config = "heap-validate { off }"}),
        Optional(HasSubstr("in the section \"heap-validate\": off is not allowed: the section takes only "
                           "the word on")));
}

// At the line that opens the section, which lacks the key.
TEST_F(Startup, RefusesASectionWithoutHostname) {
    EXPECT_EQ(start_host("lite plu 8"),
              "start-up file:4: in the section \"agent\": hostname must be specified");
}

TEST_F(Startup, RefusesASectionWithoutPort) {
    EXPECT_EQ(start_host("lite\n plu 8 hostname localhost"),
              "start-up file:4: in the section \"agent\": port must be specified");
}

// The test bench's files are refused at the key that names their directory or asks for them.
TEST_F(Startup, RefusesTheTestBenchsFilesAtTheKeyThatAsksForThem) {
    EXPECT_EQ(
        start_host("", {.config = "testbench {\n idle\n simout nowhere }"}),
        "start-up file:3: in the section \"testbench\": Couldn't open dram file nowhere/SIM_NPU_rsrce_dram");
}

TEST_F(Startup, TheUcodeSectionTakesNoKeys) {
    EXPECT_EQ(start_host("", {.config = "ucode {\n fast }"}),
              "start-up file:2: in the section \"ucode\": unknown input `fast'; the section takes no keys");
}

TEST_F(Startup, WritesTheSizingFileAndExits) {
    // The start ends the process, so it runs in a child that EXPECT_EXIT creates. The file the
    // child writes outlives it and is read by the test itself on the next line.
    EXPECT_EXIT(start_host("hugepage_users sizes lite"), ExitedWithCode(0), "");
    // TM_SIZE may be any number, while the other sizes are fixed for the "lite" setup and have to
    // be updated here when the memory they describe changes.
    EXPECT_THAT(file("sizes"), testing::MatchesRegex("TM_SIZE [0-9]+\nENV_SIZE 0\nSTATS_SIZE 4333248\n"
                                                     "MEMMAP_SIZE 336592896\n24BIT_SIZE 16777216\n"));
    // The directory doesn't exist, so the file can't be written and the exit code must tell the
    // caller.
    EXPECT_EXIT(start_host("hugepage_users nowhere/sizes"), ExitedWithCode(1), "");
}

class RefusedKey : public Agent, public testing::WithParamInterface<refused_section> {};

// Each refusal exactly, with the line of its key: start_host puts the section "agent" on the fourth.
TEST_P(RefusedKey, AtItsLine) {
    EXPECT_EQ(start_host("hostname localhost\n" + GetParam().keys),
              "start-up file:5: in the section \"agent\": " + GetParam().error);
}

// The port is a decimal number from 1 to 65535 with nothing after it. 0x1388 is 5000 in hex,
// within the range, and is refused all the same. For "subint", a word, a number that is too large
// and a negative one each have their own message. Since the whole text is compared, a new key also
// has to be added to the list of keys in the last case.
INSTANTIATE_TEST_SUITE_P(
    Sections, RefusedKey,
    testing::ValuesIn(std::vector<refused_section>{
        refused_section{"port 70000", "port 70000 is not allowed: give a TCP port from 1 to 65535"},
        refused_section{"port 65536", "port 65536 is not allowed: give a TCP port from 1 to 65535"},
        refused_section{"port http", "port http is not allowed: give a TCP port from 1 to 65535"},
        refused_section{"port 5000x", "port 5000x is not allowed: give a TCP port from 1 to 65535"},
        refused_section{"port -1", "port -1 is not allowed: give a TCP port from 1 to 65535"},
        refused_section{"port 0", "port 0 is not allowed: give a TCP port from 1 to 65535"},
        refused_section{"port 0x1388", "port 0x1388 is not allowed: give a TCP port from 1 to 65535"},
        refused_section{"virtspeed 25", "virtspeed 25 is not allowed: virtspeed must be one of 1,10,40,100"},
        refused_section{"subint many", "subint takes a number, and \"many\" is not one"},
        refused_section{"subint 99999999999", "subint 99999999999 is not allowed: the number is too large"},
        refused_section{"subint -2", "subint -2 is not allowed: it takes no number below 0"},
        refused_section{"table_debug hvy_tid x", "hvy_tid takes a number, and \"x\" is not one"},
        refused_section{"hostname", "hostname is not followed by its HOST"},
        refused_section{"lite tb_dpa_msg",
                        "Couldn't open testbench DPA file without a \"simout\" directory\n"},
        refused_section{
            "colour red",
            "unknown input `colour red'; the keys are hugepage_users FILE, hostname HOST, port N, plu MIB, "
            "virtspeed 1|10|40|100, subint N, console_log, sim, tb_dpa_msg, tb_dpa_test_remove, tm_enabled, "
            "lite, "
            "table_debug [hvy_tid N], hash_debug, tcam_debug, msg_debug, intf_debug, stats_debug, qos_debug, "
            "punt_debug and inject_debug"},
    }));

// As the platform's own files expect, though not without a word.
TEST_F(Startup, TakesTheLaterOfAKeyGivenTwice) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(start_host("hostname localhost port 5000 port 6000 lite plu 16"), std::nullopt);
    EXPECT_THAT(
        testing::internal::GetCapturedStderr(),
        HasSubstr("start-up file:4: port is given twice, first at start-up file:4; the later value is "
                  "the one taken\n"));
    // The port is kept as text, so it is compared with a string.
    EXPECT_EQ(dpa_input_main.port, "6000");
}

TEST_F(Startup, GivesTablesTheirFirstContents) {
    start();
    const auto entry = [](str_numbers_en table, u32 index) {
        const bytes_view bytes = table_entry_bytes(table, index);
        return std::vector(bytes.begin(), bytes.end());
    };
    // The two tables are filled in different ways. For WRED_STR the data is one pattern that each
    // entry repeats, which the last entry is picked to show. For STATIC_POLICER_STR it is an image
    // of the table with 128 bytes per entry, so entry 1 is found at bytes 128 to 255.
    const std::vector<u8> pattern = table_init_data(WRED_STR), image = table_init_data(STATIC_POLICER_STR);
    EXPECT_EQ(entry(WRED_STR, catalogue[WRED_STR].max_entries - 1), pattern);
    EXPECT_EQ(entry(STATIC_POLICER_STR, 1), std::vector(&image[128], &image[256]));
}

TEST_F(Startup, DebugFlagsComeFromTheFileThenTheSectionThenCommands) {
    // The file is read during start-up, so it has to exist before start is called.
    write_file("/root/dpa_debug.conf", "qos_debug 1\n");
    // Each source sets a flag that the others leave alone: QoS comes from the file, TCAM from this
    // section and punt from a command. All three must be on in the final listing, so a later
    // source doesn't reset what an earlier one set.
    start("sim tcam_debug table_debug hvy_tid 12");
    EXPECT_TRUE(dpa_table_debug(12, 1));
    EXPECT_FALSE(dpa_table_debug(7, 1));

    // This narrows table debugging to entry 5 of a single table, in place of table 12 from the
    // section.
    cli("debug dpa table on name tx_adj_str entry 5");
    cli("debug dpa punt on");
    // The name is turned to upper case before it is looked up, as the message shows. This command
    // and the two after it are refused and must leave the settings as they are, which the checks
    // below confirm.
    EXPECT_EQ(cli("debug dpa table on name nothing"), "unknown table name NOTHING");
    EXPECT_EQ(cli("debug dpa table on entry 5"),
              "entry picks an entry of one table: give name TABLE before it");
    EXPECT_EQ(cli("debug dpa hash maybe"), "unknown input `maybe'");
    EXPECT_TRUE(dpa_table_debug(HVY_TID_TX_ADJ, 5));
    EXPECT_EQ(cli("show dpa debug"),
              "DPA debug settings:\n"
              "Table debug:     on TX_ADJ_STR on entry 5\n"
              "Hash debug:      off\n"
              "TCAM debug:      on\n"
              "Message debug:   off\n"
              "Interface debug: off\n"
              "Stats debug:     off\n"
              "QoS debug:       on\n"
              "Punt debug:      on\n"
              "Inject debug:    off\n");
}

TEST_F(Startup, ShowsItsUptime) {
    start();
    // 90,061.5 seconds are 86,400 + 3,600 + 60 + 1.5, which is one day, one hour, one minute and
    // one second. The half second is dropped, not rounded up.
    advance_clock(90'061.5);
    EXPECT_THAT(cli("show dpa version"),
                ContainsRegex("^fwdplane " FWD_VERSION
                              "\nImage built on .*\nDPA started .{15},  up 1 days, 01:01:01\n"));
}

TEST_F(Startup, CountsItsUptimeAlsoWithoutAControlPlane) {
    ASSERT_EQ(start_host(""), std::nullopt);
    // The time is noted before the clock is moved on, because the command must report the moment
    // of the start and not the present one.
    const std::string started = time_of_day_text(wall_clock_ns());
    advance_clock(90'061.5);
    EXPECT_EQ(cli("show dpa uptime"), "DPA started " + started + ",  up 1 days, 01:01:01\n");
}

TEST_F(Startup, ProfilesAreSetShownSavedAndLoaded) {
    start();
    const std::string id = "DPA_PROFILE_ID_DPA_REQ_CAPABILITY";
    EXPECT_EQ(cli("test dpa profile enable " + id), "\n" + id + " enabled\nEnable done.\n");
    // Neither the number of intervals nor their width may be zero. The failed commands must leave
    // the default width of 20 usec in place, which the listing at the end shows.
    EXPECT_THAT(cli("test dpa profile interval_num 0 all"), HasSubstr("Error"));
    EXPECT_THAT(cli("test dpa profile interval_time 0 all"), HasSubstr("Error"));
    EXPECT_THAT(cli("test dpa profile bogus"), HasSubstr("Error: profile command not matched."));
    cli("test dpa profile interval_num 2 all");
    // The order matters: the profile is saved while enabled with two intervals, then everything is
    // disabled, so only the load can bring the settings back.
    cli("test dpa profile save");
    cli("test dpa profile disable all");
    cli("test dpa profile load");

    // One request gives a count of one. Its time is 0 usec, so it falls in the first of the two
    // intervals, 0 to 20, while the second collects all that is longer. The profile that was never
    // enabled has to stay disabled after the load.
    cp.request(DPA_REQ_CAPABILITY);
    EXPECT_THAT(cli("show dpa profile"),
                HasSubstr(id + "\n"
                               "    interval_time=20 usec    interval_num=2    log_time=400 usec\n"
                               "    count=1   total_usec=0   average=0   max=0\n"
                               "         0 -       20 usec : 1\n"
                               "        20 +          usec : \n"
                               "DPA_PROFILE_ID_DPA_REQ_TEST disabled\n"));
}

TEST_F(Startup, TheWatchdogAbortsAMainLoopThatStandsStill) {
    EXPECT_EQ(cli("debug dpa watchdog interval 0"),  // which watches nothing
              "new interval: 0 sec, old interval 60 sec\nDPA watchdog interval set to 0\n");
    // 3601 is one second over the maximum. The interval set before, 0, stays in force, as the
    // second line of the answer shows.
    EXPECT_EQ(cli("debug dpa watchdog interval 3601"),
              "invalid interval 3601. Max allowed 3600 sec\nDPA watchdog interval set to 0");
    // One second is the shortest interval that still watches, and it keeps the wait for the abort
    // below short.
    cli("debug dpa watchdog interval 1");
    EXPECT_EQ(cli("show dpa watchdog"), "DPA watchdog\nenabled:    1\nthreshold:  1\ninterval:   1 sec\n");

    // The agent is started inside the child process, so the abort ends the child and not the test.
    // The inner parentheses keep the comma from splitting the expression into two macro arguments.
    // The interval has to be set before this line, or the child would wait for a longer one.
    EXPECT_EXIT((start(), cli("debug dpa watchdog test")), testing::KilledBySignal(SIGABRT), "");
    // The child has written its message to the log before it died, so the test can still read it
    // from there.
    EXPECT_THAT(log(),
                ContainsRegex("DPA Watchdog ABORT - main loop count \\([0-9]+\\) unchanged for 1 seconds"));
}

}  // namespace
}  // namespace fwd
