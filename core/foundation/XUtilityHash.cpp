// Content hashes: the MD5 by which images and files are recognised on both sides of the
// network, and the 32- and 64-bit keys made from it.
#include "foundation/XUtility.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::String xmd5Text(const void* bytes, size_t count)
{
    static const unsigned char nothing[1] = { 0 };
    return juce::MD5(count == 0 ? nothing : bytes, count).toHexString();
}
} // namespace

juce::String XUtility::XgenerateArrayHashCode(const unsigned char* bytes, int count)
{
    // Hashing never fails: without bytes there is nothing to read, whatever the count says.
    if (bytes == nullptr)
        count = 0;

    return xmd5Text(bytes, count > 0 ? static_cast<size_t>(count) : 0);
}

juce::String XUtility::XgenerateFileHashCode(const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() <= 0)
        return {};

    juce::FileInputStream in(file);

    if (! in.openedOk())
        return {};

    return juce::MD5(in).toHexString();
}

int XUtility::Xgenerate32BitHashForMemoryBlock(const juce::MemoryBlock& block)
{
    return xmd5Text(block.getData(), block.getSize()).hashCode();
}

int XUtility::Xgenerate32BitHashForMemoryBlock(const unsigned char* bytes, int count)
{
    return XgenerateArrayHashCode(bytes, count).hashCode();
}

long long XUtility::Xgenerate64BitHashForMemoryBlock(const juce::MemoryBlock& block)
{
    return xmd5Text(block.getData(), block.getSize()).hashCode64();
}

long long XUtility::Xgenerate64BitHashForMemoryBlock(const unsigned char* bytes, int count)
{
    return XgenerateArrayHashCode(bytes, count).hashCode64();
}
