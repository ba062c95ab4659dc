#include "base/os/install/inlink.h"

#include "base/os/install/ininternal.h"
#include "base/os/osshell.h"

#include <string>

// Quotes an Exec argument of a .desktop entry.
static std::string DesktopQuote(const std::string &arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A .desktop key's value: no line breaks.
static std::string DesktopValue(const std::string &text) {
    std::string out;
    for (char c : text)
        out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

std::string InShortcutText(const std::string &name, const std::string &target, const char *args) {
    std::string exec = DesktopQuote(target);
    if (args && *args)
        exec += std::string(" ") + args;
    // The Exec value is itself escaped once more per the entry syntax.
    std::string escaped;
    for (char c : exec) {
        if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return "[Desktop Entry]\nType=Application\nName=" + DesktopValue(name) + "\nExec=" + escaped +
           "\nTerminal=false\n";
}

std::string InLinkText(const std::string &name, const std::string &url) {
    return "[Desktop Entry]\nType=Link\nName=" + DesktopValue(name) + "\nURL=" + DesktopValue(url) + "\n";
}

// The entry's name is the file's name without its folder and extension.
static std::string NameOfFile(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IShellLinkA::Save(const char *path) {
    return InWriteTextFile(path, InShortcutText(NameOfFile(path), m_path, m_args.c_str()));
}

bool IUniformResourceLocatorA::Save(const char *path) {
    return InWriteTextFile(path, InLinkText(NameOfFile(path), m_url));
}
