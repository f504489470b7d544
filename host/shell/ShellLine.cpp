/*
 * Turns one command line into a list of commands with their redirections, in a single pass from
 * left to right, without running or expanding anything. parse() collects words and redirections
 * until an operator or the end of the line closes the current item. Words are kept as parts marked
 * as quoted or as substitutions, so that the code running the list can expand them later. A
 * construct that is not handled, such as a pipe or a variable, fails the whole parse with a
 * message.
 */
#include "shell/ShellLine.h"

#include <cctype>

namespace dravik::host
{
namespace
{
class Parser
{
public:
    Parser(const std::string& text, std::vector<ShellListItem>& result, std::string& message)
        : line(text), items(result), error(message)
    {
    }

    // a && b & gives two items: a with next set to And, then b with background set. The end finds
    // no open command and changes the last next to End. A line of blanks is valid and gives no
    // items.
    bool parse()
    {
        ShellListItem current;
        for (;;)
        {
            skipBlanks();
            // A # begins a comment only where a word could start; in a#b it belongs to the word,
            // since parseWord does not stop at it.
            if (atEnd() || peek() == '#')
                break;
            const char c = peek();
            if (c == ';' || c == '&' || c == '|')
            {
                // An operator needs a command before it, so "; a" and "a ;; b" fail here. The & of
                // 2>&1 does not come this way, as parseRedirect has consumed it.
                if (current.command.words.empty() && current.command.redirects.empty())
                    return fail(std::string("syntax error near '") + c + "'");
                if (c == '|' && peekAt(1) != '|')
                    return fail("pipes are not supported");
                if (c == '&' && peekAt(1) == '&')
                {
                    current.next = ShellListItem::And;
                    pos += 2;
                }
                else if (c == '|')
                {
                    current.next = ShellListItem::Or;
                    pos += 2;
                }
                else if (c == '&')
                {
                    current.background = true;
                    current.next = ShellListItem::Sequence;
                    ++pos;
                }
                else
                {
                    current.next = ShellListItem::Sequence;
                    ++pos;
                }
                items.push_back(std::move(current));
                // A moved-from item has no dependable content, so a new one replaces it, with
                // background and next back at their defaults.
                current = ShellListItem();
                continue;
            }
            if (c == '(' || c == ')' || c == '{' || c == '}')
                return fail("subshells and groups are not supported");
            if (!parseElement(current.command))
                return false;
        }
        if (!current.command.words.empty() || !current.command.redirects.empty())
            items.push_back(std::move(current));
        else if (!items.empty())
        {
            // "a &" ends the list; "a &&" or "a ;" with nothing after is as the shell takes it:
            // && and || need a command after them.
            if (items.back().next == ShellListItem::And || items.back().next == ShellListItem::Or)
                return fail("syntax error: unexpected end of line");
        }
        if (!items.empty())
            items.back().next = ShellListItem::End;
        return true;
    }

private:
    bool atEnd() const { return pos >= line.size(); }
    char peek() const { return line[pos]; }
    // Gives a null character past the end, so looking ahead needs no length test. peek() has no
    // such guard and needs atEnd() to be false.
    char peekAt(size_t ahead) const { return pos + ahead < line.size() ? line[pos + ahead] : '\0'; }

    // Returns false so that a caller can report and stop in one statement.
    bool fail(const std::string& message)
    {
        error = message;
        return false;
    }

    void skipBlanks()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n'))
            ++pos;
    }

    static bool isWordEnd(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' ||
               c == '(' || c == ')';
    }

    /** One word or one redirection. */
    bool parseElement(ShellCommand& command)
    {
        // Only a single digit right before the sign counts: 2>f redirects 2, while in 2 >f the 2
        // is a word. In 12>f the 12 is a word too, and the redirection gets its default
        // descriptor.
        int fd = -1;
        if (std::isdigit(static_cast<unsigned char>(peek())) && (peekAt(1) == '>' || peekAt(1) == '<'))
        {
            fd = peek() - '0';
            ++pos;
        }
        if (peek() == '>' || peek() == '<')
            return parseRedirect(command, fd);

        ShellWord word;
        if (!parseWord(word))
            return false;
        command.words.push_back(std::move(word));
        return true;
    }

    bool parseRedirect(ShellCommand& command, int fd)
    {
        ShellRedirect redirect;
        if (peek() == '<')
        {
            if (peekAt(1) == '<')
                return fail("here-documents are not supported");
            redirect.kind = ShellRedirect::Read;
            redirect.fd = fd < 0 ? 0 : fd;
            ++pos;
        }
        else
        {
            redirect.fd = fd < 0 ? 1 : fd;
            ++pos;
            if (!atEnd() && peek() == '>')
            {
                redirect.kind = ShellRedirect::Append;
                ++pos;
            }
            else if (!atEnd() && peek() == '&')
            {
                ++pos;
                // Exactly one digit is taken, and the word must end behind it, so >&1 passes and
                // >&12 is refused.
                if (atEnd() || !std::isdigit(static_cast<unsigned char>(peek())) ||
                    (pos + 1 < line.size() && !isWordEnd(peekAt(1))))
                    return fail("only a descriptor number may follow >&");
                redirect.kind = ShellRedirect::Duplicate;
                redirect.sourceFd = peek() - '0';
                ++pos;
                command.redirects.push_back(std::move(redirect));
                return true;
            }
            else if (!atEnd() && peek() == '|')
                ++pos;
        }
        skipBlanks();
        if (atEnd() || isWordEnd(peek()))
            return fail("a redirection needs a file name");
        if (!parseWord(redirect.target))
            return false;
        command.redirects.push_back(std::move(redirect));
        return true;
    }

    void addLiteral(ShellWord& word, char c, bool quoted)
    {
        // A part holds text of one kind: a"b"c becomes three parts, with b quoted. They are kept
        // apart because the expansion looks for file-name patterns in unquoted parts alone.
        if (word.parts.empty() || word.parts.back().substitution || word.parts.back().quoted != quoted)
            word.parts.push_back(ShellWordPart{std::string(), quoted, false});
        word.parts.back().text += c;
    }

    bool parseWord(ShellWord& word)
    {
        // An empty quoted text ("" or '') is still a word.
        auto markQuoted = [&word]() {
            // A quoted part just before is continued, so 'a''b' gives one part, ab.
            if (word.parts.empty() || !word.parts.back().quoted || word.parts.back().substitution)
                word.parts.push_back(ShellWordPart{std::string(), true, false});
        };
        while (!atEnd() && !isWordEnd(peek()))
        {
            const char c = peek();
            if (c == '\'')
            {
                const size_t close = line.find('\'', pos + 1);
                if (close == std::string::npos)
                    return fail("unterminated quote");
                markQuoted();
                word.parts.back().text += line.substr(pos + 1, close - pos - 1);
                pos = close + 1;
            }
            else if (c == '"')
            {
                ++pos;
                markQuoted();
                for (;;)
                {
                    if (atEnd())
                        return fail("unterminated quote");
                    const char d = peek();
                    if (d == '"')
                    {
                        ++pos;
                        break;
                    }
                    // Between double quotes a backslash escapes only these characters; before
                    // another one, as in "\x", both characters are kept.
                    if (d == '\\' && pos + 1 < line.size() && std::string("$`\"\\\n").find(line[pos + 1]) != std::string::npos)
                    {
                        addLiteral(word, line[pos + 1], true);
                        pos += 2;
                    }
                    else if (d == '`' || d == '$')
                    {
                        if (!parseDollarOrBacktick(word, true))
                            return false;
                    }
                    else
                    {
                        addLiteral(word, d, true);
                        ++pos;
                    }
                }
            }
            else if (c == '\\')
            {
                if (pos + 1 >= line.size())
                    return fail("a backslash ends the line");
                // Marked as quoted, so a word that is just \* does not become a file-name pattern.
                addLiteral(word, line[pos + 1], true);
                pos += 2;
            }
            else if (c == '`' || c == '$')
            {
                if (!parseDollarOrBacktick(word, false))
                    return false;
            }
            else if (c == '{' || c == '}')
                return fail("groups are not supported");
            else
            {
                addLiteral(word, c, false);
                ++pos;
            }
        }
        return true;
    }

    bool parseDollarOrBacktick(ShellWord& word, bool quoted)
    {
        if (peek() == '`')
        {
            std::string inner;
            ++pos;
            for (;;)
            {
                if (atEnd())
                    return fail("unterminated command substitution");
                const char c = peek();
                if (c == '`')
                {
                    ++pos;
                    break;
                }
                // Dropping the backslash lets backticks nest: `echo \`date\`` has the inner text
                // echo `date`, which is parsed anew when the substitution runs.
                if (c == '\\' && pos + 1 < line.size() && std::string("$`\\").find(line[pos + 1]) != std::string::npos)
                {
                    inner += line[pos + 1];
                    pos += 2;
                    continue;
                }
                inner += c;
                ++pos;
            }
            word.parts.push_back(ShellWordPart{inner, quoted, true});
            return true;
        }
        // '$'
        const char next = peekAt(1);
        if (next == '(')
        {
            if (peekAt(2) == '(')
                return fail("arithmetic is not supported");
            // Finds the matching parenthesis by counting. In $(echo $(date)) depth goes 1, 2, 1,
            // 0, and the text kept is echo $(date). Parentheses between quotes are not counted.
            // The inner text is not parsed here, so a syntax error in it shows only when it is
            // run.
            size_t depth = 1;
            size_t i = pos + 2;
            char quote = 0;
            for (; i < line.size(); ++i)
            {
                const char c = line[i];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                    continue;
                }
                if (c == '\'' || c == '"')
                    quote = c;
                else if (c == '(')
                    ++depth;
                else if (c == ')' && --depth == 0)
                    break;
            }
            if (i >= line.size())
                return fail("unterminated command substitution");
            word.parts.push_back(ShellWordPart{line.substr(pos + 2, i - pos - 2), quoted, true});
            pos = i + 1;
            return true;
        }
        // Refused, so that a variable is not silently passed on as text. A $ before other
        // characters, or at the end of the line, is an ordinary character.
        if (std::isalpha(static_cast<unsigned char>(next)) || next == '_' || next == '{' || next == '?' ||
            next == '$' || next == '!' || next == '#' || next == '@' || next == '*' || next == '-' ||
            std::isdigit(static_cast<unsigned char>(next)))
            return fail("variables are not supported");
        addLiteral(word, '$', quoted);
        ++pos;
        return true;
    }

    const std::string& line;
    std::vector<ShellListItem>& items;
    std::string& error;
    // Index of the next character to read; it only moves forward.
    size_t pos = 0;
};
} // namespace

bool parseShellLine(const std::string& line, std::vector<ShellListItem>& items, std::string& error)
{
    items.clear();
    error.clear();
    Parser parser(line, items, error);
    if (!parser.parse())
    {
        // Drops the items parsed before the error, so that a caller cannot run half a line.
        items.clear();
        return false;
    }
    return true;
}
} // namespace dravik::host
