#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The id is kept after the first ask: a forked child must not stamp its
// records with its parent's.
TEST(ProcessIdTest, ForkedChildHasItsOwn)
{
    ASSERT_EQ(platform::CurrentProcessId(), static_cast<unsigned long>(::getpid()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(platform::CurrentProcessId() == static_cast<unsigned long>(::getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(platform::CurrentProcessId(), static_cast<unsigned long>(::getpid()));
}

}  // namespace
