#pragma once
// Writing parameter identities and their description parts into a temporary file, optionally
// one that refuses every byte past a limit (as a full disk would), and reading the text back.
#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace dravik::test::parameter
{
struct Written
{
    bool ok = false;
    std::string text;
};

/** Runs the writer on an unbuffered stream to a fresh file and answers its result and the
    file's bytes. */
inline Written writeWith(const std::function<bool(juce::FileOutputStream*)>& writer,
                         rlim_t byteLimit = RLIM_INFINITY)
{
    TempFolder folder;
    const auto file = folder.child("parameter.xml");
    Written result;

    {
        std::optional<FileSizeLimit> limit;
        if (byteLimit != RLIM_INFINITY)
            limit.emplace(byteLimit);
        juce::FileOutputStream stream(file, 0);
        result.ok = writer(&stream);
        stream.flush();
    }

    result.text = readText(file);
    return result;
}

/** Parses an element from text; null (and a failed expectation) when it is no XML. */
inline std::unique_ptr<juce::XmlElement> element(const std::string& xml)
{
    auto parsed = juce::XmlDocument::parse(juce::String::fromUTF8(xml.data(), static_cast<int>(xml.size())));
    EXPECT_NE(parsed, nullptr) << xml;
    return parsed;
}

/** The attributes of an element as (name, value) pairs, in their order in the element. */
inline std::vector<std::pair<std::string, std::string>> attributesOf(const juce::XmlElement& e)
{
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        list.emplace_back(e.getAttributeName(i).toStdString(), e.getAttributeValue(i).toStdString());
    return list;
}

/** For every limit below the full length the writer must answer false; at the full length
    true with the same bytes. */
inline void expectFailsOnEveryShortWrite(const std::function<bool(juce::FileOutputStream*)>& writer)
{
    const auto full = writeWith(writer);
    ASSERT_TRUE(full.ok);
    ASSERT_FALSE(full.text.empty());
    for (rlim_t limit = 0; limit < full.text.size(); ++limit)
    {
        const auto cut = writeWith(writer, limit);
        EXPECT_FALSE(cut.ok) << "limit " << limit;
        EXPECT_EQ(cut.text, full.text.substr(0, cut.text.size())) << "limit " << limit;
    }
    const auto exact = writeWith(writer, full.text.size());
    EXPECT_TRUE(exact.ok);
    EXPECT_EQ(exact.text, full.text);
}
} // namespace dravik::test::parameter
