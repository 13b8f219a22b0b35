// The log, and the two sets of settings that are kept in files: debug flags and profiling.
#include "base/log.h"

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "base/clock.h"
#include "base/files.h"
#include "base/profile.h"

namespace fwd {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

class Log : public testing::Test {
protected:
    Log() {
        hold_clock(1'000'000'000);
        set_file_root(root_);
        dpa_log_init(false);
    }
    ~Log() override { std::filesystem::remove_all(root_); }

    static std::string file(std::string_view path) { return read_file(rooted_path(path)).value_or(""); }
    static void write(std::string_view path, std::string_view text) {
        std::ofstream(rooted_path_for_writing(path)) << text;
    }

    const std::string root_ = fmt::format("{}fwd-log-{}", testing::TempDir(), getpid());
};

TEST_F(Log, StampsLinesAndWritesAnAreaOnlyWhileItsFlagIsOn) {
    log_error("no {}\n", "route");
    log_debug(debug_area::hash, "unseen\n");
    set_dpa_debug(debug_area::hash, true);
    log_debug(debug_area::hash, "bucket {:#x}\n", 26);

    EXPECT_THAT(file(dpa_log_path), ContainsRegex("\n... .. ..:..:..\\.[0-9]{3}: DPA_ERROR: no route\n"));
    EXPECT_THAT(file(dpa_log_path), testing::EndsWith(": DPA_HASH: bucket 0x1a\n"));
    EXPECT_THAT(file(dpa_log_path), Not(HasSubstr("unseen")));
}

TEST_F(Log, AsksOnceForRotationAndFallsSilentUntilTheFileShrinks) {
    const std::string path = rooted_path(dpa_log_path);
    const auto console_at = [&](size_t size) {
        std::filesystem::resize_file(path, size);
        testing::internal::CaptureStdout();
        for (int line = 0; line < 600; ++line) log_info("line\n");
        return testing::internal::GetCapturedStdout();
    };

    // The rotator finds the semaphore in this host's root, as another process would.
    const auto rotation_requests = [] {
        const int fd = open(rooted_path(rotation_semaphore_path).c_str(), O_RDWR);
        void* const memory = mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        int value = -1;
        if (memory != MAP_FAILED) sem_getvalue(static_cast<sem_t*>(memory), &value);
        if (memory != MAP_FAILED) munmap(memory, sizeof(sem_t));
        return value;
    };
    EXPECT_EQ(rotation_requests(), 0);
    EXPECT_THAT(console_at(11 << 20), testing::MatchesRegex("[^\n]*Requesting logrotate...\n"));
    EXPECT_EQ(rotation_requests(), 1);
    EXPECT_THAT(console_at(51 << 20), testing::MatchesRegex("[^\n]*dpa_logfile disabled, size=[0-9]*.\n"));
    EXPECT_EQ(console_at(51 << 20), "");
    EXPECT_EQ(std::filesystem::file_size(path), 51u << 20);
    EXPECT_THAT(console_at(0), HasSubstr("dpa_logfile enabled, size=0."));
    EXPECT_THAT(file(dpa_log_path), HasSubstr("line"));
}

TEST_F(Log, DebugFlagsOutliveARestart) {
    write("/root/dpa_debug.conf",
          "# hash_debug 1\nqos_debugging 1\ntcam 1\nmsg_debug\npunt_debug 1\npunt_debug 0\n");
    dpa_debug_init();
    for (const debug_area_row& row : debug_areas)
        EXPECT_EQ(debug_on(row.area), row.area == debug_area::qos) << row.name;

    set_dpa_debug_table(true, {.hvy_tid = 12, .entry = 5});
    EXPECT_THAT(file("/root/dpa_debug.conf"), HasSubstr("\ntable_debug\t1\nhash_debug\t0\n"));
    EXPECT_TRUE(dpa_table_debug(12, 5));
    EXPECT_FALSE(dpa_table_debug(12, 6));
    EXPECT_FALSE(dpa_table_debug(13, 5));
}

TEST_F(Log, ProfilingSortsIntervalsIntoBucketsAndLogsTheLongOnes) {
    write(dpa_profile_path,
          "DPA_PROFILE_ID_DPA_POLL 1 20 20 400\n"
          "DPA_PROFILE_ID_DPA_INPUT 1 0 20 400\n"
          "DPA_PROFILE_ID_DPA_POLL_RX 1 20 0 400\n"
          "DPA_PROFILE_ID_DPA_POLL_TX 1 20 20\n");
    dpa_profile_init({});
    for (const double usec : {19, 20, 1000}) {
        const profile_scope timed(DPA_PROFILE_ID_DPA_POLL);
        advance_clock(usec / 1e6);
    }

    const dpa_profile_t& poll = profile_data[DPA_PROFILE_ID_DPA_POLL];
    EXPECT_THAT((std::array{poll.count, poll.total_usec, poll.max}), testing::ElementsAre(3, 1039, 1000));
    EXPECT_THAT((std::array{poll.histogram[0], poll.histogram[1], poll.histogram[19]}), testing::Each(1));
    EXPECT_THAT(file(dpa_log_path), testing::EndsWith("DPA_PROF: DPA_PROFILE_ID_DPA_POLL time: 1000 usec\n"));
    for (const dpa_profile_t& other : profile_data) EXPECT_EQ(other.enabled, &other == &poll) << other.name;
}

}  // namespace
}  // namespace fwd
