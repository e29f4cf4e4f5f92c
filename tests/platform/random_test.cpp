// Random draws taken ahead in blocks must still never repeat: not from one
// draw to the next, not across threads, and not between a process and a
// child it forks after drawing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "platform/random.h"

namespace {

uint64_t Draw()
{
    uint64_t value = 0;
    EXPECT_TRUE(platform::RandomBytesPooled(&value, sizeof value));
    return value;
}

TEST(RandomBytesPooled, DrawsDoNotRepeatAcrossBlocksAndThreads)
{
    std::set<uint64_t> seen;
    // Several blocks' worth, so that refills are crossed.
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(seen.insert(Draw()).second);
    std::vector<uint64_t> other(200);
    std::thread thread([&] {
        for (uint64_t& value : other) value = Draw();
    });
    thread.join();
    for (uint64_t value : other) EXPECT_TRUE(seen.insert(value).second);
    // A draw larger than a block comes straight from the source.
    unsigned char large[1024] = {};
    ASSERT_TRUE(platform::RandomBytesPooled(large, sizeof large));
    EXPECT_NE(std::set<unsigned char>(std::begin(large), std::end(large)).size(), 1u);
}

TEST(RandomBytesPooled, AForkedChildDoesNotDrawTheParentsBytes)
{
    Draw();  // the pool holds bytes ahead now
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint64_t value = Draw();
        const bool written = write(pipeEnds[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    uint64_t childValue = 0;
    ASSERT_EQ(read(pipeEnds[0], &childValue, sizeof childValue), static_cast<ssize_t>(sizeof childValue));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(Draw(), childValue);
}

}  // namespace
