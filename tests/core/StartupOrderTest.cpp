// The class library's fixed texts and the settings object outlive every other static object of
// a program: they are built before them and destroyed after them, the XML constants first and
// the label table last.
// A forked child looks at them from the destructors of witnesses built at chosen places of the
// start-up and ends normally; a text still held by its table counts one reference more than the
// witness's own copy. The copies keep every text readable whatever happened to its table.
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XOem.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XTooltips.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

namespace
{
struct Tracked
{
    const char* name;
    juce::String copy;
    int references = 0;
};

/** Filled in the child only; while empty the witnesses stay silent. */
std::vector<Tracked>* g_tracked = nullptr;
int g_reportFd = -1;

void track()
{
    // Never destroyed: the witnesses read it while the child ends.
    auto& tracked = *new std::vector<Tracked> {
        { "label", XLabelText::XgetLabel(static_cast<XLabelTextID>(0)) },
        { "message", XLiteral::XgetString(static_cast<XLiteralID>(1)) },
        { "tooltip", XTooltips::XgetString(static_cast<XTooltipsID>(1)) },
        { "logName", XLogger::C_logName[5] },
        { "brand", XOem::XgetOemName(ORVANE_OEM_ORVANE) },
        { "quorrelHelp", XOem::XgetQuorrelHelpLocalFileName(ORVANE_OEM_ORVANE) },
        { "releaseNote", XSystemSetting::C_swReleaseNote },
        // A text that the settings object alone holds: gone once the object is destroyed.
        { "settings", XSystemSetting::XgetInstance()->m_softwareVersion },
        { "colour", XUtility::C_colourNameString[2] },
        { "xml", XXMLUtility::C_strue },
    };
    for (auto& entry : tracked)
        entry.references = entry.copy.getReferenceCount();
    g_tracked = &tracked;
}

/** Writes "<where>: <name>=alive|gone ..." to the parent. */
struct Witness
{
    explicit Witness(const char* where) : where(where) {}
    ~Witness()
    {
        if (g_tracked == nullptr)
            return;
        std::string line = std::string(where) + ":";
        for (const auto& entry : *g_tracked)
            line += std::string(" ") + entry.name + (entry.copy.getReferenceCount() == entry.references ? "=alive" : "=gone");
        line += "\n";
        [[maybe_unused]] const auto written = write(g_reportFd, line.data(), line.size());
    }
    const char* where;
};

// An ordinary static object of a program, and two built between steps of the start-up.
const Witness d_ordinary("ordinary");
const Witness d_afterLabels [[gnu::init_priority(DRAVIK_STARTUP_PRIORITY(2) + 5)]] ("afterLabels");
const Witness d_beforeHelp [[gnu::init_priority(DRAVIK_STARTUP_PRIORITY(9) + 5)]] ("beforeHelp");
const Witness d_afterHelp [[gnu::init_priority(DRAVIK_STARTUP_PRIORITY(10) + 5)]] ("afterHelp");
const Witness d_beforeXml [[gnu::init_priority(DRAVIK_STARTUP_PRIORITY(17) + 5)]] ("beforeXml");

std::map<std::string, std::string> reportsOfAChildThatEndsNormally()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        g_reportFd = fds[1];
        track();
        std::exit(0); // the static destructors run
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::map<std::string, std::string> reports;
    for (const auto& line : juce::StringArray::fromLines(juce::String(text)))
        if (line.isNotEmpty())
            reports[line.upToFirstOccurrenceOf(":", false, false).toStdString()]
                = line.fromFirstOccurrenceOf(": ", false, false).toStdString();
    return reports;
}
} // namespace

TEST(StartupOrder, TheFixedTextsAndTheSettingsOutliveEveryOtherStaticObjectXmlConstantsGoFirstAndLabelsLast)
{
    const auto reports = reportsOfAChildThatEndsNormally();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports.at("ordinary"), "label=alive message=alive tooltip=alive logName=alive brand=alive quorrelHelp=alive "
                                      "releaseNote=alive settings=alive colour=alive xml=alive");
    EXPECT_EQ(reports.at("beforeXml"), "label=alive message=alive tooltip=alive logName=alive brand=alive quorrelHelp=alive "
                                       "releaseNote=alive settings=alive colour=alive xml=gone");
    // The help tables (the older series' one among them) come between the brand fallbacks and
    // the catalogues.
    EXPECT_EQ(reports.at("afterHelp"), "label=alive message=alive tooltip=alive logName=alive brand=alive quorrelHelp=alive "
                                       "releaseNote=gone settings=gone colour=gone xml=gone");
    EXPECT_EQ(reports.at("beforeHelp"), "label=alive message=alive tooltip=alive logName=alive brand=alive quorrelHelp=gone "
                                        "releaseNote=gone settings=gone colour=gone xml=gone");
    EXPECT_EQ(reports.at("afterLabels"), "label=alive message=gone tooltip=gone logName=gone brand=gone quorrelHelp=gone "
                                         "releaseNote=gone settings=gone colour=gone xml=gone");
}
