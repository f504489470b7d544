#include "foundation/XThreadName.h"

#include <pthread.h>

namespace XThreadName
{
std::string XkernelName(const std::string& name)
{
    if (name.size() <= C_KernelNameLimit)
        return name;
    size_t end = C_KernelNameLimit;
    // Back over the continuation bytes (10xxxxxx) to the start of the character that the cut
    // would split: that character goes whole.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

bool XnameCurrentThread(const std::string& name)
{
    return pthread_setname_np(pthread_self(), XkernelName(name).c_str()) == 0;
}

bool XnameCurrentThread(const juce::String& name)
{
    return XnameCurrentThread(name.toStdString());
}
} // namespace XThreadName
