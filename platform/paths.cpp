/*
 * Finds the user's documents folder and splits, joins and tests paths. DocumentsFolder takes the
 * home folder from HOME, else the password database, else "/". It then reads XDG_DOCUMENTS_DIR
 * from user-dirs.dirs in the config folder, and falls back to Documents, then to home. The
 * splitting helpers accept both separators, but JoinPath only ever inserts '/'. The file system
 * queries turn errors into false instead of throwing.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace keq {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string StripTrailingSeparators(std::string s)
{
    // Only '/' is stripped, and a lone "/" is kept, so "a//" becomes "a" while the root survives.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string HomeFolder()
{
    std::string home = Env("HOME");
    if (!home.empty())
        return StripTrailingSeparators(home);
    // sysconf may report -1 when there is no fixed limit, so a 16384-byte buffer is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A lookup failure, no entry or an empty home directory all end in the root folder.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return StripTrailingSeparators(found->pw_dir);
    return "/";
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file, expanded; "" when
// absent, unusable or pointing at the home folder itself (which the file's
// format uses to switch a folder off). The file is shell syntax restricted to
// KEY="value" lines whose value is absolute or starts with $HOME.
std::string ReadXdgDocumentsDir(const std::string& file, const std::string& home)
{
    std::ifstream in(file);
    if (!in)
        return {};
    static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
    std::string result;
    std::string line;
    while (std::getline(in, line)) {
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] == '#')
            continue;
        // The key must start the line after blanks. A longer key such as XDG_DOCUMENTS_DIRX passes
        // this test but fails the '=' check below.
        if (line.compare(p, kKey.size(), kKey) != 0)
            continue;
        p += kKey.size();
        if (p >= line.size() || line[p] != '=')
            continue;
        ++p;
        std::string value;
        if (p < line.size() && line[p] == '"') {
            bool closed = false;
            for (++p; p < line.size(); ++p) {
                const char c = line[p];
                // A backslash takes the next character literally, so \" keeps a quote inside the
                // value. A backslash at the end of the line is kept as it is.
                if (c == '\\' && p + 1 < line.size()) {
                    value.push_back(line[++p]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value.push_back(c);
                }
            }
            // An unterminated quote skips the line and leaves an earlier line's result in place.
            if (!closed)
                continue;
        } else {
            const size_t end = line.find_first_of(" \t#", p);
            value = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
        }
        std::string expanded;
        for (const std::string_view var :
             {std::string_view("${HOME}"), std::string_view("$HOME")}) {
            // $HOME is expanded only as a whole first component: with home "/home/u", "$HOME/Docs"
            // gives "/home/u/Docs", while "$HOMEX" stays unexpanded.
            if (value.compare(0, var.size(), var) == 0 &&
                (value.size() == var.size() || value[var.size()] == '/')) {
                expanded = home + value.substr(var.size());
                break;
            }
        }
        // A relative value or another variable leaves this empty, and the empty result still
        // overwrites an earlier line.
        if (expanded.empty() && !value.empty() && value[0] == '/')
            expanded = value;
        result = StripTrailingSeparators(expanded); // a later line wins, as in the shell
    }
    // The comparison happens after stripping, so "$HOME/" also switches the folder off.
    if (result == home)
        return {};
    return result;
}

} // namespace

std::string DocumentsFolder()
{
    const std::string home = HomeFolder();
    std::string config = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules require.
    if (config.empty() || config[0] != '/')
        config = JoinPath(home, ".config");
    const std::string xdg = ReadXdgDocumentsDir(JoinPath(config, "user-dirs.dirs"), home);
    if (!xdg.empty())
        return xdg;
    const std::string documents = JoinPath(home, "Documents");
    if (IsDirectory(documents))
        return documents;
    return home;
}

std::string PathFileName(std::string_view path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1]))
            return std::string(path.substr(i));
    return std::string(path);
}

std::string PathFolder(std::string_view path)
{
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) {
            // A separator at the start keeps it, so "/a" gives "/" and "\a" gives "\".
            if (i == 1)
                return std::string(path.substr(0, 1));
            return std::string(path.substr(0, i - 1));
        }
    }
    return {};
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    // Leading separators of the name are dropped, so "a/" joined with "/b" gives "a/b". Trailing
    // ones of the folder are trimmed, but a single "/" is kept.
    while (!name.empty() && IsSeparator(name.front()))
        name.remove_prefix(1);
    size_t keep = folder.size();
    while (keep > 1 && IsSeparator(folder[keep - 1]))
        --keep;
    std::string out(folder.substr(0, keep));
    if (name.empty())
        return out;
    // Stops "/" joined with "b" from becoming "//b".
    if (!IsSeparator(out.back()))
        out.push_back('/');
    out.append(name);
    return out;
}

std::string ToNativePath(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool IsDirectory(const std::string& path)
{
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool MakeDirectories(const std::string& path, std::string* error)
{
    if (path.empty()) {
        if (error)
            *error = "Empty path";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Success is judged by the folder existing afterwards, because an already existing folder is
    // not an error here.
    if (IsDirectory(path))
        return true;
    if (error)
        *error = ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message();
    return false;
}

} // namespace keq
