// The log, and the two sets of settings that are kept in files: debug flags and profiling.
#include "base/log.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

    // What the rotator would find waiting: the value of the semaphore, as another process maps it.
    static int rotation_requests() {
        const int fd = open(rooted_path(rotation_semaphore_path).c_str(), O_RDWR);
        void* const memory = mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        int value = -1;
        if (memory != MAP_FAILED) sem_getvalue(static_cast<sem_t*>(memory), &value);
        if (memory != MAP_FAILED) munmap(memory, sizeof(sem_t));
        return value;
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

    EXPECT_EQ(rotation_requests(), 0);
    EXPECT_THAT(console_at(11 << 20), testing::MatchesRegex("[^\n]*Requesting logrotate...\n"));
    EXPECT_EQ(rotation_requests(), 1);
    EXPECT_THAT(console_at(51 << 20), testing::MatchesRegex("[^\n]*dpa_logfile disabled, size=[0-9]*.\n"));
    EXPECT_EQ(console_at(51 << 20), "");
    EXPECT_EQ(std::filesystem::file_size(path), 51u << 20);
    EXPECT_THAT(console_at(0), HasSubstr("dpa_logfile enabled, size=0."));
    EXPECT_THAT(file(dpa_log_path), HasSubstr("line"));
}

// A rotation that failed, on a full disk say, leaves the log above the mark, where the log would not ask
// again: it asks again every ten seconds while it stays there, once the rotator has taken the last request,
// so that requests do not pile up while no rotator runs.
TEST_F(Log, AsksAgainWhileTheLogStaysAboveTheMark) {
    std::filesystem::resize_file(rooted_path(dpa_log_path), 11 << 20);
    // What the rotator finds waiting after the time given and some lines, and whether it could take it.
    sem_t* const asked = open_rotation_semaphore();
    std::vector<std::string> seen;
    const auto requests_after = [&](double seconds) {
        advance_clock(seconds);
        for (int line = 0; line < 300; ++line) log_info("line\n");
        seen.push_back(fmt::format("{} s: {}", seconds, rotation_requests()));
    };
    const auto take = [&] { seen.push_back(sem_trywait(asked) == 0 ? "taken" : "none to take"); };
    testing::internal::CaptureStdout();
    requests_after(0);
    requests_after(60);  // no second request while the first waits
    take();              // the rotator takes it, and fails
    requests_after(9);
    requests_after(1);
    take();
    requests_after(10);
    const std::string console = testing::internal::GetCapturedStdout();
    munmap(asked, sizeof(sem_t));
    EXPECT_THAT(seen,
                testing::ElementsAre("0 s: 1", "60 s: 1", "taken", "9 s: 0", "1 s: 1", "taken", "10 s: 1"));
    EXPECT_THAT(console,
                testing::MatchesRegex("([^\n]*dpa_logfile size=11[0-9]{6}. Requesting logrotate...\n){3}"));
}

// Lines that the log drops, above its limit or because they cannot be written, are announced as they begin
// to be lost, and counted by the first line written after them; a line that fails half way is cut off again.
TEST_F(Log, SaysWhenItDropsLinesAndHowMany) {
    const std::string path = rooted_path(dpa_log_path);
    auto write_lines = [number = 0](int count) mutable {
        for (int line = 0; line < count; ++line) log_info("line {}\n", number++);
    };
    const auto numbered = [&] {
        const std::string text = file(dpa_log_path);
        size_t count = 0;
        for (size_t at = text.find("DPA_INFO: line "); at != std::string::npos;
             at = text.find("DPA_INFO: line ", at + 1))
            count++;
        return count;
    };
    std::filesystem::resize_file(path, 51 << 20);
    testing::internal::CaptureStdout();
    write_lines(600);
    testing::internal::GetCapturedStdout();
    const size_t kept = numbered();
    ASSERT_LT(kept, 300u);  // the log looks at its size once in 257 lines
    EXPECT_THAT(file(dpa_log_path).substr(51 << 20),
                testing::MatchesRegex(
                    "([^\n]*DPA_INFO: line [0-9]+\n)*[^\n]*DPA_ERROR: the log is above 52428800 bytes: "
                    "lines are dropped until it is rotated\n"));
    std::filesystem::resize_file(path, 0);  // as the rotator empties it
    testing::internal::CaptureStdout();
    write_lines(1);
    testing::internal::GetCapturedStdout();
    EXPECT_THAT(
        file(dpa_log_path),
        ContainsRegex(fmt::format("^[^\n]*: DPA_ERROR: {} lines were dropped before this one: the log was "
                                  "above 52428800 bytes\n[^\n]*DPA_INFO: line 600\n$",
                                  600 - kept)));

    // A file that may grow no more, as on a full disk.
    const off_t full_at = std::filesystem::file_size(path) + 1000;
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    const rlimit limited{rlim_t(full_at), unlimited.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    testing::internal::CaptureStdout();  // into a file that the limit leaves room for
    write_lines(100);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    const std::string console = testing::internal::GetCapturedStdout();
    const size_t written = numbered() - 1;
    EXPECT_LE(std::filesystem::file_size(path), u64(full_at));
    EXPECT_THAT(file(dpa_log_path), testing::EndsWith(fmt::format(": DPA_INFO: line {}\n", 600 + written)));
    EXPECT_THAT(
        console,
        HasSubstr("dpa_logfile cannot be written (File too large): lines are dropped until it can.\n"));
    write_lines(1);
    EXPECT_THAT(
        file(dpa_log_path),
        ContainsRegex(fmt::format(": DPA_ERROR: {} lines were dropped before this one: the log could not be "
                                  "written \\(File too large\\)\n[^\n]*DPA_INFO: line 701\n$",
                                  100 - written)));
}

// Whoever may read the log may lock it as the rotator does, and keep the lock: lines wait for it a while,
// and then are counted as lost, where the host would stop at its next line for as long as the lock is held.
// The rotator waits as long for either of its locks, and leaves the log as it was.
TEST_F(Log, NoLockThatAReaderHoldsStopsTheWriterOrTheRotator) {
    const std::string path = rooted_path(dpa_log_path);
    std::filesystem::resize_file(path, 11 << 20);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    const std::vector<std::pair<std::string_view, std::function<int(int)>>> locks = {
        {"flock", [](int fd) { return flock(fd, LOCK_SH); }},
        {"the rotators' lock", [&](int fd) { return fcntl(fd, F_OFD_SETLK, &shared); }},
    };
    // Runs `work` while a reader holds the lock; false if it did not finish in good time.
    const auto finishes_beside = [&](const std::function<int(int)>& take, const std::function<void()>& work) {
        const unique_fd reader(open(path.c_str(), O_RDONLY));
        EXPECT_EQ(take(reader.get()), 0);
        std::packaged_task<void()> task(work);
        std::future<void> done = task.get_future();
        std::thread worker(std::move(task));
        const bool finished = done.wait_for(std::chrono::seconds(8)) == std::future_status::ready;
        flock(reader.get(), LOCK_UN);
        worker.join();
        return finished;
    };

    testing::internal::CaptureStdout();
    EXPECT_TRUE(finishes_beside(locks[0].second, [] {
        for (int line = 0; line < 3; ++line) log_info("line {}\n", line);
    }));
    const std::string console = testing::internal::GetCapturedStdout();
    log_info("line 3\n");
    EXPECT_THAT(console,
                HasSubstr("dpa_logfile cannot be written (another process held its lock for over 1 s): "
                          "lines are dropped until it can.\n"));
    const std::string text = file(dpa_log_path);
    EXPECT_THAT(
        text.substr(text.rfind('\0') + 1),  // after the zeros that stand for a large log
        ContainsRegex(": DPA_ERROR: 3 lines were dropped before this one: the log could not be written "
                      "\\(another process held its lock for over 1 s\\)\n[^\n]*DPA_INFO: line 3\n$"));

    for (const auto& [what, take] : locks) {
        SCOPED_TRACE(what);
        const u64 size = std::filesystem::file_size(path);
        rotation_result rotated;
        EXPECT_TRUE(
            finishes_beside(take, [&] { rotated = rotate_log(dpa_log_path, 3, log_rotation_mark, 0.2); }));
        EXPECT_THAT(rotated.error, HasSubstr("another process has held "));
        EXPECT_EQ(std::filesystem::file_size(path), size);
        EXPECT_THAT(
            std::vector(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()), {}),
            testing::SizeIs(1));
    }
}

// Whoever may write in the host's var/log or dev/shm, but not the files of others, can put there links, or
// files of their own or of others, in place of the log and the semaphore. The rotator, which runs as root,
// and the host must act on none of them.
class Intruded : public Log {
protected:
    ~Intruded() override { std::filesystem::remove_all(outside_); }

    // Makes a file another user's, which only root can: false where it cannot.
    static bool give_away(const std::string& path) {
        return lchown(path.c_str(), other_user, other_user) == 0;
    }
    // Empties the root and the folder outside it, and makes `folder` in the root, unless the case needs root
    // and this is not.
    bool start_case(std::string_view what, bool root_only, const std::string& folder) const {
        if (root_only && geteuid() != 0) {
            fmt::print("skipped, for only root can give a file to another user: {}\n", what);
            return false;
        }
        std::filesystem::remove_all(root_);
        std::filesystem::remove_all(outside_);
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(outside_);
        return true;
    }

    // A case: what it puts in place, whether only root can, and whether it is taken after all.
    struct intrusion {
        std::string_view what;
        std::function<void()> make;
        bool root_only = false;
        bool taken = false;
    };

    // The case of a folder that is a link to one outside the root, which holds what the folder would.
    intrusion folder_as_link(const std::string& folder) const {
        return {"its folder is a link to another", [this, folder] {
                    std::filesystem::remove_all(folder);
                    std::filesystem::create_directory_symlink(outside_, folder);
                }};
    }

    static constexpr uid_t other_user = 65534;
    const std::string outside_ = root_ + "-outside";
};

TEST_F(Intruded, RotatorLeavesALogThatIsNotTheHostsOwn) {
    const std::string log = rooted_path(dpa_log_path);
    const std::string folder = std::filesystem::path(log).parent_path();
    const std::string secret = outside_ + "/dpa_logfile";
    const std::vector<intrusion> intrusions = {
        {"the log is a link to another file", [&] { std::filesystem::create_symlink(secret, log); }},
        folder_as_link(folder),
        {"the log is a second name of another file", [&] { std::filesystem::create_hard_link(secret, log); }},
        {"the log is another user's",
         [&] {
             std::filesystem::rename(secret, log);
             ASSERT_TRUE(give_away(log));
         },
         true},
    };
    for (const intrusion& intrusion : intrusions) {
        SCOPED_TRACE(intrusion.what);
        if (!start_case(intrusion.what, intrusion.root_only, folder)) continue;
        std::ofstream(secret) << std::string(12 << 20, 's');
        intrusion.make();
        const std::string victim = std::filesystem::exists(secret) ? secret : log;

        const rotation_result rotated = rotate_log(dpa_log_path, 3, log_rotation_mark);
        EXPECT_NE(rotated.error, "");
        EXPECT_EQ(rotated.bytes, 0u);
        EXPECT_EQ(std::filesystem::file_size(victim), 12u << 20);
        EXPECT_FALSE(std::filesystem::exists(log + ".1"));
        EXPECT_FALSE(std::filesystem::exists(secret + ".1"));
    }
}

// A FIFO in place of the log would hold the host's start until someone opened its other end.
TEST_F(Intruded, HostWaitsForNoFifoInPlaceOfTheLog) {
    const std::string log = rooted_path(dpa_log_path);
    std::filesystem::remove(log);
    ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
    testing::internal::CaptureStdout();
    std::future<bool> opened = std::async(std::launch::async, [] { return dpa_log_init(false); });
    const bool finished = opened.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!finished) close(open(log.c_str(), O_RDONLY | O_NONBLOCK));  // lets it go on
    EXPECT_TRUE(finished);
    EXPECT_FALSE(opened.get());
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("dpa_logfile"));
    EXPECT_EQ(rotate_log(dpa_log_path, 3).bytes, 0u);
}

TEST_F(Intruded, HostWritesNoLogThroughALink) {
    const std::string log = rooted_path(dpa_log_path);
    std::filesystem::create_directories(outside_);
    std::ofstream(outside_ + "/passwd") << "root:x:0:0\n";
    std::filesystem::remove(log);
    std::filesystem::create_symlink(outside_ + "/passwd", log);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dpa_log_init(false));
    log_error("written as root\n");
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("dpa_logfile (Too many levels of symbolic links)"));
    EXPECT_EQ(read_file(outside_ + "/passwd"), "root:x:0:0\n");
}

TEST_F(Intruded, SemaphoreIsTakenOnlyAsTheHostsOwn) {
    const std::string semaphore = rooted_path(rotation_semaphore_path);
    const std::string folder = std::filesystem::path(semaphore).parent_path();
    const std::string elsewhere = outside_ + "/sem.dpa_log";
    const auto made_by_the_host = [] {
        sem_t* const made = open_rotation_semaphore();
        ASSERT_NE(made, SEM_FAILED);
        munmap(made, sizeof(sem_t));
    };
    const std::vector<intrusion> intrusions = {
        {"a link to another file", [&] { std::filesystem::create_symlink(elsewhere, semaphore); }},
        folder_as_link(folder),
        {"writable by all",
         [&] {
             made_by_the_host();
             chmod(semaphore.c_str(), 0666);
         }},
        // Where all may write, as in /dev/shm, another user's file or link would keep the host and the
        // rotator from ever meeting: root takes it away and makes a semaphore of its own.
        {"made by another user beforehand",
         [&] {
             std::filesystem::rename(elsewhere, semaphore);
             ASSERT_TRUE(give_away(semaphore));
         },
         true, true},
        {"a link of another user's",
         [&] {
             std::filesystem::create_symlink(elsewhere, semaphore);
             ASSERT_TRUE(give_away(semaphore));
         },
         true, true},
        {"a folder of another user's",
         [&] {
             std::filesystem::create_directory(semaphore);
             std::ofstream(semaphore + "/inside") << "kept\n";
             ASSERT_TRUE(give_away(semaphore));
         },
         true, true},
        {"made by the owner of a root of the host's own",
         [&] {
             made_by_the_host();
             ASSERT_TRUE(give_away(folder) && give_away(semaphore));
         },
         true, true},
    };
    for (const intrusion& intrusion : intrusions) {
        SCOPED_TRACE(intrusion.what);
        if (!start_case(intrusion.what, intrusion.root_only, folder)) continue;
        // What another user would have the rotator take for a semaphore with requests waiting.
        const std::string waiting(32, '\x01');
        std::ofstream(elsewhere) << waiting;
        intrusion.make();

        std::string why;
        sem_t* const opened = open_rotation_semaphore(&why);
        EXPECT_EQ(opened != SEM_FAILED, intrusion.taken) << why;
        if (opened != SEM_FAILED) {
            int waiting = -1;
            EXPECT_EQ(sem_getvalue(opened, &waiting), 0);
            EXPECT_EQ(waiting, 0);
            sem_post(opened);
            munmap(opened, sizeof(sem_t));
            // What stands there now is the one opened, and the host's own.
            EXPECT_EQ(rotation_requests(), 1);
            struct stat facts {
            }, folder_facts{};
            ASSERT_EQ(lstat(semaphore.c_str(), &facts), 0);
            ASSERT_EQ(stat(folder.c_str(), &folder_facts), 0);
            EXPECT_EQ(distrust(facts, folder_facts, semaphore, false), "");
            EXPECT_EQ(facts.st_mode & 0777, 0644u);
        } else {
            EXPECT_NE(why, "");
        }
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_EQ(read_file(elsewhere), waiting);
        }
    }
}

// The host and the rotator may start at the same moment and both find another user's file: each takes it
// away, and they must end on one semaphore, with nothing else left beside it.
TEST_F(Intruded, HostAndRotatorThatTakeItAwayAtOnceMeet) {
    const std::string semaphore = rooted_path(rotation_semaphore_path);
    const std::string folder = std::filesystem::path(semaphore).parent_path();
    for (int round = 0; round < 200; round++) {
        if (!start_case("another user's semaphore, found by two at once", true, folder)) return;
        std::ofstream(semaphore) << std::string(32, '\x01');
        ASSERT_TRUE(give_away(semaphore));

        std::atomic<int> ready = 0;
        const auto open_at_once = [&] {
            ready++;
            while (ready < 2) {
            }
            return open_rotation_semaphore();
        };
        std::future<sem_t*> other = std::async(std::launch::async, open_at_once);
        sem_t* const mine = open_at_once();
        sem_t* const theirs = other.get();
        ASSERT_NE(mine, SEM_FAILED);
        ASSERT_NE(theirs, SEM_FAILED);
        sem_post(mine);
        sem_post(theirs);
        munmap(mine, sizeof(sem_t));
        munmap(theirs, sizeof(sem_t));
        ASSERT_EQ(rotation_requests(), 2) << "in round " << round;
        ASSERT_THAT(std::vector(std::filesystem::directory_iterator(folder), {}), testing::SizeIs(1));
    }
}

// Another user who makes a file in its place and removes it again, over and over, where all may write:
// each time the host or the rotator looks, what it saw may have gone or come by its next step. Neither may
// give up on that, or that user could keep the log from ever being rotated.
TEST_F(Intruded, NobodyWhoMakesAndRemovesItOverAndOverKeepsTheHostOff) {
    const std::string semaphore = rooted_path(rotation_semaphore_path);
    const std::string folder = std::filesystem::path(semaphore).parent_path();
    if (!start_case("another user who makes and removes a file in its place", true, folder)) return;
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    const pid_t test = getpid();
    const pid_t other = fork();
    ASSERT_NE(other, -1);
    if (other == 0) {
        // Ends with the test, however it ends; a change of user forgets the request, so it comes after.
        if (setgid(other_user) != 0 || setuid(other_user) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
            getppid() != test)
            _exit(1);
        for (;;) {
            close(open(semaphore.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
            unlink(semaphore.c_str());
        }
    }
    for (int round = 0; round < 4000; round++) {
        std::string why;
        sem_t* const opened = open_rotation_semaphore(&why);
        EXPECT_NE(opened, SEM_FAILED) << why << ", in round " << round;
        if (opened == SEM_FAILED) break;
        munmap(opened, sizeof(sem_t));
        unlink(semaphore.c_str());  // for the next round to find that user's file, or none
    }
    EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "that user's process stopped";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

// Each copy is readable by those who could read the log, and by nobody else.
TEST_F(Intruded, CopiesKeepTheOwnerAndModeOfTheLog) {
    const std::string log = rooted_path(dpa_log_path);
    std::filesystem::resize_file(log, 11 << 20);
    chmod(log.c_str(), 0640);
    const bool as_root = geteuid() == 0;
    if (as_root) {  // the log of a host that runs as another user, in a root of its own
        ASSERT_TRUE(give_away(std::filesystem::path(log).parent_path()) && give_away(log));
    } else {
        fmt::print("the copy's owner is not checked: only root can give a file to another user\n");
    }
    const rotation_result rotated = rotate_log(dpa_log_path, 3, log_rotation_mark);
    EXPECT_EQ(rotated.error, "");
    struct stat copy {};
    ASSERT_EQ(stat((log + ".1").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    if (as_root) {
        EXPECT_EQ(copy.st_uid, other_user);
        EXPECT_EQ(copy.st_gid, other_user);
    }
}

// A rotator killed mid-copy leaves its draft, as large as the log; the next removes it, and only such drafts
// of its own.
TEST_F(Intruded, RotatorRemovesTheDraftsOfOneThatStopped) {
    const std::string log = rooted_path(dpa_log_path);
    std::filesystem::create_directories(outside_);
    std::ofstream(outside_ + "/kept") << "kept";
    for (const std::string_view name : {"dpa_logfile.rotating.Ab3xYz", "dpa_logfile.rotating.Qr7Ltt"})
        std::ofstream(log.substr(0, log.size() - 11) + std::string(name)) << std::string(1 << 20, 'x');
    const std::vector<std::string> kept = {log + ".rotating.abc", log + ".rotating.link00", log + ".1"};
    std::ofstream(kept[0]) << "not a draft";
    std::filesystem::create_symlink(outside_ + "/kept", kept[1]);
    std::ofstream(kept[2]) << "an old copy";

    EXPECT_EQ(rotate_log(dpa_log_path, 3, log_rotation_mark).error, "");
    EXPECT_THAT(
        std::vector(std::filesystem::directory_iterator(std::filesystem::path(log).parent_path()), {}),
        testing::SizeIs(4));
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::is_symlink(name) || std::filesystem::exists(name)) << name;
    EXPECT_EQ(read_file(outside_ + "/kept"), "kept");
}

// A draft is given to the log's owner as it is made, so a host that runs as another user in a root of its
// own leaves drafts of that user's; the next rotator removes them, and still not a third user's.
TEST_F(Intruded, RotatorRemovesTheDraftsOfAnotherUsersLog) {
    const std::string log = rooted_path(dpa_log_path);
    const std::string folder = std::filesystem::path(log).parent_path();
    if (!start_case("the drafts of another user's log", true, folder)) return;
    std::ofstream(log) << "a line\n";
    const std::string theirs = log + ".rotating.Ab3xYz", third = log + ".rotating.Qr7Ltt";
    std::ofstream(theirs) << std::string(1 << 20, 'x');
    std::ofstream(third) << "a third user's";
    ASSERT_TRUE(give_away(folder) && give_away(log) && give_away(theirs));
    ASSERT_EQ(lchown(third.c_str(), other_user + 1, other_user + 1), 0);

    const rotation_result rotated = rotate_log(dpa_log_path, 3, log_rotation_mark);
    EXPECT_EQ(rotated.error, "");
    EXPECT_THAT(rotated.drafts_removed, testing::ElementsAre(theirs));
    EXPECT_FALSE(std::filesystem::exists(theirs));
    EXPECT_TRUE(std::filesystem::exists(third));
}

// A copy that cannot take its number, for a folder in the way, keeps the lines under a name that the next
// rotation does not take for a stopped rotator's draft.
TEST_F(Log, ACopyThatCannotTakeItsNumberOutlivesTheNextRotation) {
    const std::string log = rooted_path(dpa_log_path);
    std::ofstream(log + ".2") << "an old copy";
    std::filesystem::create_directory(log + ".3");
    std::ofstream(log) << std::string(11 << 20, 'a');
    const rotation_result failed = rotate_log(dpa_log_path, 3, log_rotation_mark);
    EXPECT_EQ(failed.bytes, 11u << 20);
    const std::string kept = log + ".kept.";
    ASSERT_THAT(failed.error,
                ContainsRegex("^cannot rename .*dpa_logfile.2 \\(Is a directory\\); the lines of "
                              ".*dpa_logfile are in .*dpa_logfile.kept.[A-Za-z0-9]{6}$"));
    const std::string copy = failed.error.substr(failed.error.rfind(kept));

    std::ofstream(log) << std::string(11 << 20, 'b');
    EXPECT_THAT(rotate_log(dpa_log_path, 3, log_rotation_mark).drafts_removed, testing::IsEmpty());
    EXPECT_EQ(read_file(copy), std::string(11 << 20, 'a'));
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
            EXPECT_EQ(rotate_log(dpa_log_path, keep).error, "");
            rotated_at.push_back(finished);
            rotations++;
        }
    });
    write_until([&] { return rotations > 0; });
    const u64 resumed_at = finished;
    write_until([&] { return finished - resumed_at > 150'000; });  // some 25 MiB
    stop = true;
    rotator.join();
    // A rotation that was under way as the writer stopped may have emptied the log: a few lines more, with
    // no rotator left, are what the log holds last.
    write_until([&] { return finished - resumed_at > 151'000; });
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
        rotators.emplace_back([&] { result = rotate_log(dpa_log_path, 3, log_rotation_mark); });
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
