/*
 * Gives tests real files to work on: scratch folders that go with their object, whole-file reads
 * and writes, and a FIFO whose watchdog thread frees blocked opens. The text helpers convert and
 * pass through the byte ones, which open files in binary mode, so line endings stay as they are.
 * Constructors and writes report failure by throwing, MakeDir and SaveThroughWriter by a gtest
 * assertion, while reading or listing something that cannot be opened just gives an empty result.
 */
#include "support/files.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/safe_file_writer.h"

namespace vx::test {

struct ScopedFifo::Watchdog {
    std::string path;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

ScopedFifo::ScopedFifo(const std::string& path) : m_watchdog(new Watchdog) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
    m_watchdog->path = path;
    // The thread works on the Watchdog through a plain pointer, so the destructor has to join it
    // before deleting the object.
    m_watchdog->thread = std::thread([w = m_watchdog] {
        std::unique_lock<std::mutex> lock(w->mutex);
        // wait_for returns the value of done: false after three quiet seconds, which runs one
        // round of opens, and true as soon as the destructor wakes it, which ends the thread.
        while (!w->wake.wait_for(lock, std::chrono::seconds(3), [w] { return w->done; })) {
            // Succeeds only while a reader has it open, which then reads the end of the file.
            const int fd = open(w->path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            // Lets an open for writing return (its first write then fails with EPIPE).
            const int reader = open(w->path.c_str(), O_RDONLY | O_NONBLOCK);
            if (reader >= 0) close(reader);
        }
    });
}

ScopedFifo::~ScopedFifo() {
    {
        // Setting done under the mutex keeps the wake-up from falling between the thread's check
        // of done and its wait, which would delay the join by a full interval.
        const std::lock_guard<std::mutex> lock(m_watchdog->mutex);
        m_watchdog->done = true;
    }
    m_watchdog->wake.notify_all();
    m_watchdog->thread.join();
    delete m_watchdog;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so tmpl holds the real folder name afterwards. An
    // unset or empty TMPDIR falls back to /tmp.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vx-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Give back write permission first, so that read-only folders made by a test go too.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
    // The walk yields only what lies below m_path, so the top folder needs its own chmod.
    chmod(m_path.c_str(), 0700);
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
    const Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The assertion leaves only this function, so the calling test runs on after a failure.
void MakeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path; }

void SaveThroughWriter(const std::string& name, const std::string& text) {
    platform::SafeFileWriter writer;
    ASSERT_TRUE(writer.Open(name)) << name;
    std::fputs(text.c_str(), writer.File());
    ASSERT_TRUE(writer.Commit()) << name;
}

}  // namespace vx::test
