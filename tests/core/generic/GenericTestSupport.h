#pragma once
// Building described-protocol tokens from XML text in tests, and writing them back.
#include "ParameterIdentityTestHelpers.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace dravik::test::generic
{
using parameter::element;
using parameter::writeWith;

/** The bytes of a block as a vector, for comparisons that print well. */
inline std::vector<int> bytesOf(const void* data, size_t count)
{
    std::vector<int> bytes;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(p[i]);
    return bytes;
}

inline std::vector<int> bytesOf(const juce::MemoryBlock& block)
{
    return bytesOf(block.getData(), block.getSize());
}

/** The text of a written element parsed back; null (and a failed expectation) when no XML. */
inline std::unique_ptr<juce::XmlElement> reparsed(const std::string& written)
{
    return element(written);
}

/** Where the test's own fixture files are. */
inline juce::File fixtureFile(const char* name)
{
    const char* root = std::getenv("DRAVIK_TEST_SOURCE_DIR");
    juce::File base = root != nullptr ? juce::File(root) : juce::File(DRAVIK_TEST_SOURCE_TREE);
    return base.getChildFile("tests/core/generic/fixtures").getChildFile(name);
}
} // namespace dravik::test::generic
