#pragma once
// The part of the board shell's command language that the device's programs use: words with
// quotes and backslashes, command substitution (`...` and $(...)), redirections (>, >>, <,
// 2>&1 and the like), lists with ;, && and ||, and a trailing & for the background. Anything
// else (pipes, variables, subshells, here-documents) is refused as a whole, so that nothing
// is ever half understood.
#include <string>
#include <vector>

namespace dravik::host
{
struct ShellWordPart
{
    std::string text;
    /** Inside quotes: taken as it is, no field splitting, no file-name patterns. */
    bool quoted = false;
    /** A command substitution: text is the command line whose output stands here. */
    bool substitution = false;
};

struct ShellWord
{
    std::vector<ShellWordPart> parts;
};

struct ShellRedirect
{
    enum Kind
    {
        Write,
        Append,
        Read,
        /** fd takes a copy of the descriptor sourceFd (2>&1). */
        Duplicate,
    };
    int fd = 1;
    Kind kind = Write;
    ShellWord target;
    int sourceFd = -1;
};

struct ShellCommand
{
    std::vector<ShellWord> words;
    std::vector<ShellRedirect> redirects;
};

struct ShellListItem
{
    enum Next
    {
        End,
        Sequence,
        And,
        Or,
    };
    ShellCommand command;
    /** How the next item depends on this one. */
    Next next = End;
    bool background = false;
};

/** Parses a command line; false with a message when it holds syntax outside the subset. */
bool parseShellLine(const std::string& line, std::vector<ShellListItem>& items, std::string& error);
} // namespace dravik::host
