#pragma once
// The name a thread shows to the kernel (ps, top, /proc/<pid>/task/<tid>/comm, a debugger).
// The kernel keeps at most 15 bytes of it, and pthread_setname_np refuses a longer name
// outright, leaving the thread with the name of the thread that created it. The threads keep
// their full names for themselves (the JUCE thread's name, the daemon's thread wrapper, every
// log line); only the name handed to the kernel is cut. JUCE hands a thread's name to
// pthread_setname_np as it is, so a thread with a longer name sets its kernel name itself, at
// the start of its run().
#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace XThreadName
{
/** The most bytes of a name the kernel keeps. */
constexpr size_t C_KernelNameLimit = 15;

/** The name as the kernel gets it: its first 15 bytes, ended before a UTF-8 character that
    would not fit whole. */
std::string XkernelName(const std::string& name);

/** Gives the calling thread the kernel name of `name`; true when the kernel took it. */
bool XnameCurrentThread(const std::string& name);
bool XnameCurrentThread(const juce::String& name);
} // namespace XThreadName
