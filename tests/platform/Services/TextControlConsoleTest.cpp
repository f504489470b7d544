// The console lines of a text-control line: each is on standard output as soon as it is
// printed, also while the line still waits for its handler's answer.
#include "support/TextControlTestSupport.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <future>
#include <string>

using namespace textcontrol;
using dravik::test::eventually;

namespace
{
/** Standard output led into a pipe for the life of the object. */
class StdoutPipe
{
public:
    StdoutPipe()
    {
        std::fflush(stdout);
        std::cout.flush();
        saved = ::dup(STDOUT_FILENO);
        if (::pipe2(ends, O_CLOEXEC) == 0)
        {
            ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
            ::dup2(ends[1], STDOUT_FILENO);
        }
    }
    ~StdoutPipe()
    {
        std::cout.flush();
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        ::close(ends[0]);
        ::close(ends[1]);
    }

    /** What was written so far. */
    std::string text()
    {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
            written.append(buffer, static_cast<size_t>(got));
        return written;
    }

private:
    int saved = -1;
    int ends[2] = {-1, -1};
    std::string written;
};

class TextControlConsoleTest : public TextControlTest
{
protected:
    void SetUp() override
    {
        TextControlTest::SetUp();
        load();
        open(1);
    }
};
} // namespace

TEST_F(TextControlConsoleTest, ALinesConsoleLinesAreWrittenWhileItStillWaitsForItsAnswer)
{
    handler.hold(DravikCommand_Get, C_GainKey);
    std::future<std::string> reply;
    {
        StdoutPipe console;
        reply = std::async(std::launch::async, [this] { return send(1, "GET Gain"); });
        EXPECT_TRUE(eventually([&] { return handler.held_count() == 1; })) << "the read did not reach its handler";
        // The line waits for its answer: what it has printed so far is out already.
        EXPECT_TRUE(eventually([&] { return console.text().find("[DEBUG] 3rd process, commandSize = ") != std::string::npos; }))
            << console.text();
        EXPECT_EQ(std::future_status::timeout, reply.wait_for(std::chrono::seconds(0))) << "the line did not wait";
        handler.release_held();
        ASSERT_EQ(std::future_status::ready, reply.wait_for(dravik::test::C_WaitLimit));
        EXPECT_TRUE(eventually([&] { return console.text().find("reply string = ") != std::string::npos; }))
            << console.text();
    }
    EXPECT_EQ("Gain=0.0\r", reply.get());
}
