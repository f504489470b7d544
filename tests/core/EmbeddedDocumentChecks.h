#pragma once
// Checks shared by the programs' embedded default identity documents.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dravik::test
{
using AttributeList = std::vector<std::pair<std::string, std::string>>;

inline AttributeList attributesOf(const juce::XmlElement& element)
{
    AttributeList list;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        list.emplace_back(element.getAttributeName(i).toStdString(), element.getAttributeValue(i).toStdString());
    return list;
}

/** The bytes are the whole document followed by a NUL, every line ends with CR LF, the header
    carries only XML_TYPE 4 and XML_MOD_TIME, and the one DEVICE element has exactly these
    attributes in this order and no content. */
inline void expectDefaultIdentityDocument(const char* data, int size, int expectedSize, const AttributeList& device)
{
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, expectedSize);
    EXPECT_EQ(data[size], '\0');
    EXPECT_EQ(std::strlen(data), static_cast<size_t>(size));

    const std::string text(data, static_cast<size_t>(size));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            EXPECT_EQ(text[i - 1], '\r') << "bare line feed at byte " << i;
        }
    }

    auto root = juce::XmlDocument::parse(juce::String::fromUTF8(data, size));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "ORVANE");
    ASSERT_EQ(root->getNumChildElements(), 2);
    const juce::XmlElement* header = root->getChildElement(0);
    EXPECT_EQ(header->getTagName(), "ORVANE_HEADER");
    ASSERT_EQ(header->getNumAttributes(), 2);
    EXPECT_EQ(header->getAttributeName(0), "XML_TYPE");
    EXPECT_EQ(header->getAttributeValue(0), "4");
    EXPECT_EQ(header->getAttributeName(1), "XML_MOD_TIME");
    EXPECT_TRUE(header->getAttributeValue(1).isNotEmpty());

    const juce::XmlElement* element = root->getChildElement(1);
    EXPECT_EQ(element->getTagName(), "DEVICE");
    EXPECT_EQ(element->getNumChildElements(), 0);
    EXPECT_EQ(attributesOf(*element), device);
}
} // namespace dravik::test
