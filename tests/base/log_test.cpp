// The log, and the two sets of settings that are kept in files: debug flags and profiling.
#include "base/log.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "base/clock.h"
#include "base/files.h"
#include "base/log_rotation.h"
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

// The numbers of the lines "line N" of a file, in its order.
std::vector<u64> line_numbers(const std::string& path) {
    std::vector<u64> numbers;
    const std::string text = read_file(path).value_or("");
    constexpr std::string_view mark = "DPA_INFO: line ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        at += mark.size();
        numbers.push_back(0);
        std::from_chars(text.data() + at, text.data() + text.size(), numbers.back());
    }
    return numbers;
}

// The log is filled past both of its limits with numbered lines, and then a rotator runs beside the writer.
// Each line after the first rotation is kept, in order, and none lands in a copy made before it began.
TEST_F(Log, RotationsLoseNoLineAndPutNoneInAnOlderFile) {
    const std::string path = rooted_path(dpa_log_path);
    const std::string padding(150, '.');
    std::atomic<u64> finished = 0;  // the lines below it have been written or dropped
    const auto write_until = [&](const std::function<bool()>& done) {
        while (!done()) {
            const u64 number = finished;
            log_info("line {} {}\n", number, padding);
            finished = number + 1;
        }
    };
    testing::internal::CaptureStdout();

    u64 size_before = 0;
    write_until([&] { return finished % 1000 == 0 && std::filesystem::file_size(path) > (50u << 20); });
    write_until([&] {
        return finished % 1000 == 0 &&
               std::exchange(size_before, std::filesystem::file_size(path)) == size_before;
    });
    const u64 silent_from = finished;
    sem_t* const asked = open_rotation_semaphore();
    int requests = -1;
    sem_getvalue(asked, &requests);
    EXPECT_EQ(requests, 1);

    constexpr unsigned keep = 3;
    // `finished` just after each rotation: a line numbered above it was begun after the rotation had ended.
    std::vector<u64> rotated_at;
    std::atomic<size_t> rotations = 0;
    std::atomic<bool> stop = false;
    std::thread rotator([&] {
        while (!stop) {
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += 10'000'000;
            if (until.tv_nsec >= 1'000'000'000) until.tv_sec++, until.tv_nsec -= 1'000'000'000;
            if (sem_timedwait(asked, &until) != 0) continue;
            EXPECT_EQ(rotate_log(path, keep).error, "");
            rotated_at.push_back(finished);
            rotations++;
        }
    });
    write_until([&] { return rotations > 0; });
    const u64 resumed_at = finished;
    write_until([&] { return finished - resumed_at > 150'000; });  // some 25 MiB
    stop = true;
    rotator.join();
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                ContainsRegex("disabled, size=[0-9]+.\n.*enabled, size="));

    // Oldest first; each old file was made by one rotation, the newest by the last.
    ASSERT_GE(rotated_at.size(), 2u);
    const size_t kept = std::min<size_t>(keep, rotated_at.size());
    EXPECT_FALSE(std::filesystem::exists(fmt::format("{}.{}", path, kept + 1)));
    std::vector<u64> all;
    for (size_t age = kept; age >= 1; age--) {
        const std::vector<u64> lines = line_numbers(fmt::format("{}.{}", path, age));
        ASSERT_FALSE(lines.empty()) << age;
        EXPECT_LE(lines.back(), rotated_at[rotated_at.size() - age]) << "a line after rotation into " << age;
        all.insert(all.end(), lines.begin(), lines.end());
    }
    const std::vector<u64> current = line_numbers(path);
    ASSERT_FALSE(current.empty());
    EXPECT_LE(current.front(), rotated_at.back() + 1);
    all.insert(all.end(), current.begin(), current.end());

    // The lines run on without a gap, but for those dropped while the log was full.
    const auto first_after = std::ranges::find_if(all, [&](u64 number) { return number >= silent_from; });
    ASSERT_NE(first_after, all.end());
    EXPECT_LE(*first_after, rotated_at.front() + 1);
    for (auto line = all.begin(); line + 1 != all.end(); ++line) {
        if (line + 1 != first_after) {
            ASSERT_EQ(line[1], line[0] + 1) << "after line " << *line;
        }
    }
    EXPECT_EQ(all.back(), finished - 1);
    EXPECT_THAT(
        std::vector(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()), {}),
        testing::SizeIs(kept + 1));
}

// Two rotators that are asked at once, as a rotator beside the service and one started by hand would be,
// while a line is being written: the first rotates, and the other finds the log emptied and leaves it. Had
// it gone on, it would have emptied the log again, losing what was written in between, and filed a second
// copy of lines already kept.
TEST_F(Log, TwoRotatorsRotateTheLogOnce) {
    const std::string path = rooted_path(dpa_log_path);
    write(dpa_log_path, std::string(11 << 20, 'x') + "\n");
    const unique_fd writer(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_EQ(flock(writer.get(), LOCK_EX), 0);
    std::vector<rotation_result> results(2);
    std::vector<std::jthread> rotators;
    for (rotation_result& result : results)
        rotators.emplace_back([&] { result = rotate_log(path, 3, log_rotation_mark); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both have copied, or wait their turn
    ASSERT_EQ(::write(writer.get(), "last line\n", 10), 10);      // the line is finished after the copy
    flock(writer.get(), LOCK_UN);
    rotators.clear();

    EXPECT_EQ(results[0].error + results[1].error, "");
    EXPECT_EQ(results[0].bytes + results[1].bytes, (11u << 20) + 11) << "a single rotation";
    EXPECT_EQ(std::filesystem::file_size(path + ".1"), (11u << 20) + 11);
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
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
