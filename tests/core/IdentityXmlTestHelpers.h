#pragma once
// Writing identity elements into a temporary file and reading them back, for the identity
// tests.
#include "identity/XDeviceID.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace dravik::test::identity
{
struct WriteResult
{
    bool ok = false;
    std::string text;
};

/** Writes the identity's whole element (its virtual element writer). With a byte limit, the
    file refuses every byte past it, as a full disk would. */
inline WriteResult writeElement(XDeviceID& id, rlim_t byteLimit = RLIM_INFINITY)
{
    TempFolder folder;
    auto file = folder.child("identity.xml");
    WriteResult result;

    {
        std::optional<FileSizeLimit> limit;
        if (byteLimit != RLIM_INFINITY)
            limit.emplace(byteLimit);
        // Unbuffered, so that every append meets the file at once.
        juce::FileOutputStream stream(file, 0);
        result.ok = id.XupdateDeviceIDXML(&stream);
        stream.flush();
    }

    result.text = readText(file);
    return result;
}

inline std::unique_ptr<juce::XmlElement> parse(const std::string& text)
{
    return juce::XmlDocument::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
}

/** The attributes of an element as (name, value) pairs, in their order in the element. */
inline std::vector<std::pair<std::string, std::string>> attributesOf(const juce::XmlElement& e)
{
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        list.emplace_back(e.getAttributeName(i).toStdString(), e.getAttributeValue(i).toStdString());
    return list;
}

/** Writes the identity and loads the element into the other one. */
inline bool roundTrip(XDeviceID& from, XDeviceID& into)
{
    auto written = writeElement(from);
    auto element = parse(written.text);
    return written.ok && element != nullptr && into.XloadDeviceIDXML(element.get());
}

inline std::vector<unsigned char> bytes(const unsigned char* p, size_t n)
{
    return std::vector<unsigned char>(p, p + n);
}

/** The bytes of an address as the getters hand it out; n, where given, is its size. */
template <size_t N>
std::vector<unsigned char> bytes(const std::array<unsigned char, N>& address, size_t n = N)
{
    EXPECT_EQ(n, N);
    return std::vector<unsigned char>(address.begin(), address.end());
}

/** No address gives no bytes. */
template <size_t N>
std::vector<unsigned char> bytes(const std::optional<std::array<unsigned char, N>>& address, size_t n = N)
{
    return address ? bytes(*address, n) : std::vector<unsigned char>();
}
} // namespace dravik::test::identity
