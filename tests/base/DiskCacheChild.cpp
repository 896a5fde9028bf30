// A second process for the disk-cache tests: it writes, reads or dies at a
// chosen point of a commit, in a cache directory the test names.
//
//   child DIR write PREFIX COUNT VERSION      store COUNT entries, flush, release
//   child DIR write-twice PREFIX COUNT VERSION
//                                             as write, through two caches on DIR (as
//                                             two content managers of one engine)
//   child DIR read                            keys (hex, one a line) on stdin;
//                                             prints "match", "missing" or "wrong" for each
//   child DIR slots COUNT                     store COUNT entries; print each one's slot
//   child DIR die-before-batch PREFIX COUNT   confirm COUNT (< 40) entries, then die
//   child DIR die-at STAGE INDEX PREFIX COUNT VERSION
//                                             confirm COUNT entries and die at that
//                                             point of the commit they start
//   child DIR die-evicting COUNT              evict COUNT bytes and die after the rows went
//   child DIR read-only                       as read, with DIR made read-only for this
//                                             process alone (a bind mount in a mount
//                                             namespace of its own); also stores and
//                                             refreshes each key. Exits 77 when the
//                                             system allows no such mount.
//
// Log lines go to standard error.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "DiskCacheTestSupport.h"
#include "varmo/common/SystemLog.h"

namespace {

using varmo::base::cache::DiskCacheSpec;
using varmo::base::cache::DiskCacheType;
using varmo::test::TestDiskCache;

TestDiskCache::Stage gDieStage;
int gDieIndex = 0;

void dieAt(TestDiskCache::Stage stage, int index) {
    if (stage == gDieStage && index == gDieIndex) {
        ::_exit(0);
    }
}

class StandardErrorLog : public varmo::common::SystemLog {
public:
    bool isEnabled(varmo::common::LogLevel) const override { return true; }
    void write(varmo::common::LogLevel, std::string const&, std::string const& line) override {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
};

// DIR read-only for this process and nobody else; false with the reason on
// standard error when the system does not allow it.
bool makeReadOnly(std::string const& dir) {
    char const* step = nullptr;
    if (::unshare(CLONE_NEWNS) != 0) {
        step = "unshare";
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        step = "private mounts";
    } else if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        step = "bind mount";
    } else if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        step = "read-only remount";
    }
    if (step != nullptr) {
        std::fprintf(stderr, "no read-only mount (%s: %s)\n", step, std::strerror(errno));
        return false;
    }
    return true;
}

void store(TestDiskCache& cache, std::string const& prefix, int count, int version) {
    for (int i = 0; i < count; ++i) {
        std::string const key = prefix + std::to_string(i);
        cache.addCache(key, varmo::test::itemFor(key, version, DiskCacheType::Normal, 1000 + i));
        cache.confirmCache(key, true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    std::string const dir = argv[1];
    std::string const command = argv[2];
    varmo::common::SystemLog::install(std::make_shared<StandardErrorLog>());
    bool const readOnly = command == "read-only";
    if (readOnly && !makeReadOnly(dir)) {
        return 77;
    }
    TestDiskCache cache("", dir, "", DiskCacheSpec::Medium);
    if (command == "write-twice" && argc == 6) {
        TestDiskCache other("", dir, "", DiskCacheSpec::Medium);
        store(other, std::string(argv[3]) + "other/", std::atoi(argv[4]), std::atoi(argv[5]));
        store(cache, argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
        for (TestDiskCache* each : {&other, &cache}) {
            each->waitIdle();
            each->flush();
            each->release();
        }
        return 0;
    }
    if (command == "write" && argc == 6) {
        store(cache, argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
        cache.waitIdle();
        cache.flush();
        cache.release();
        return 0;
    }
    if (command == "read" || readOnly) {
        std::string hex;
        while (std::getline(std::cin, hex)) {
            std::string const key = varmo::test::fromHex(hex);
            if (readOnly) {
                cache.addCache(key, varmo::test::itemFor(key, 2));
                cache.confirmCache(key, true);
                cache.updateAccessTime(key, 4000);
            }
            auto const item = cache.getCache(key);
            if (!item.data) {
                std::cout << "missing\n";
            } else {
                std::string const text = varmo::test::textOf(*item.data);
                bool match = false;
                for (int version = 1; version <= 3; ++version) {
                    match = match || text == varmo::test::payloadText(key, version);
                }
                std::cout << (match ? "match" : "wrong") << "\n";
            }
        }
        cache.release();
        return 0;
    }
    if (command == "slots" && argc == 4) {
        int const count = std::atoi(argv[3]);
        cache.setCacheSaveFrequency(0);  // one commit per entry, in confirmation order
        store(cache, "slot", count, 1);
        cache.waitIdle();
        cache.flush();
        for (int i = 0; i < count; ++i) {
            std::cout << cache.getCache("slot" + std::to_string(i)).dir << "\n";
        }
        cache.release();
        return 0;
    }
    if (command == "die-before-batch" && argc == 5) {
        store(cache, argv[3], std::atoi(argv[4]), 1);
        cache.waitIdle();
        ::_exit(0);
    }
    if (command == "die-at" && argc == 8) {
        gDieStage = static_cast<TestDiskCache::Stage>(std::atoi(argv[3]));
        gDieIndex = std::atoi(argv[4]);
        TestDiskCache::setStageHook(&dieAt);
        store(cache, argv[5], std::atoi(argv[6]), std::atoi(argv[7]));
        cache.waitIdle();
        cache.flush();
        return 3;  // the stage never came
    }
    if (command == "die-evicting" && argc == 4) {
        gDieStage = TestDiskCache::Stage::EvictionCommitted;
        gDieIndex = 0;
        TestDiskCache::setStageHook(&dieAt);
        cache.reduce(std::atoll(argv[3]), DiskCacheType::Normal);
        return 3;
    }
    return 2;
}
