/*
 * Checks an address text in one pass from left to right, keeping no parsed result.
 */
#include "Dispatch/SysCommand.h"

#include <cctype>
#include <string>

// ---- Addresses ------------------------------------------------------------------------------

bool is_valid_ipv4_text(const std::string& text)
{
    size_t pos = 0;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0)
        {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        size_t digits = 0;
        while (pos + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[pos + digits])))
            ++digits;
        // The digit count is tested first, so std::stoi gets one to three digits and cannot throw;
        // "256" fails on its value.
        if (digits == 0 || digits > 3 || std::stoi(text.substr(pos, digits)) > 255)
            return false;
        pos += digits;
    }
    return pos == text.size();
}
