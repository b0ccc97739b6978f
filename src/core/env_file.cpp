#include "core/env_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "common/log.h"
#include "common/text.h"
#include "os/process/small_file.h"

namespace dorva::core {

namespace {

// A .env holds a handful of settings; a file far larger is not one.
constexpr std::size_t kMaxEnvFileBytes = 64 * 1024;

bool owned_by_us_or_root(const struct stat& st) { return st.st_uid == ::getuid() || st.st_uid == 0; }
bool writable_by_others(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Why a file that another local user could have written or replaced must not
// be read (it could send the user's feedback elsewhere); nothing when it is safe.
std::optional<std::string> untrusted(const std::filesystem::path& file, const struct stat& st) {
    if (!owned_by_us_or_root(st)) return "it belongs to another user";
    if (writable_by_others(st)) return "others can write it";
    // The folder of its name and, for a link, the folder of the file it leads to.
    std::error_code ec;
    std::vector<std::filesystem::path> folders = {file.parent_path()};
    auto target = std::filesystem::canonical(file, ec);
    if (!ec && target.parent_path() != folders[0]) folders.push_back(target.parent_path());
    for (const auto& folder : folders) {
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) != 0) return "its folder cannot be checked";
        if (!owned_by_us_or_root(dir)) return "its folder belongs to another user";
        if (writable_by_others(dir)) return "others can write its folder";
    }
    return std::nullopt;
}

// The text of the first .env up from `dir` that nobody else can change; each
// one passed over is named in a warning line.
std::optional<std::string> read_env_file(std::filesystem::path dir, std::string& error) {
    using Failure = os::process::SmallFileRead::Failure;
    std::error_code ec;
    dir = std::filesystem::absolute(dir, ec);
    while (true) {
        auto candidate = dir / ".env";
        if (std::filesystem::exists(candidate, ec)) {
            auto read = os::process::read_small_file(candidate, kMaxEnvFileBytes,
                                                     [&](const struct stat& st) { return untrusted(candidate, st); });
            switch (read.failure) {
                case Failure::None: return std::move(read.text);
                case Failure::NotRegular:
                case Failure::Refused: log::out("⚠️ Skipping " + candidate.string() + ": " + read.text); break;
                case Failure::TooLarge: error = "could not read .env: " + read.text; return std::nullopt;
                case Failure::CannotOpen:
                case Failure::CannotRead: error = "could not read .env"; return std::nullopt;
            }
        }
        if (!dir.has_parent_path() || dir.parent_path() == dir) {
            error = "path not found";
            return std::nullopt;
        }
        dir = dir.parent_path();
    }
}

// A line's own white space: blanks, tabs and the carriage return of a CRLF file.
std::string trim_line(std::string_view s) { return std::string(trim(s, " \t\r")); }

bool is_key(const std::string& k) {
    if (k.empty() || std::isdigit(static_cast<unsigned char>(k[0]))) return false;
    for (char c : k)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
    return true;
}

// One value: bare (an inline " #" comment ends it), 'single' (literal) or "double" (\n, \", \\ escapes).
std::optional<std::string> parse_value(const std::string& raw) {
    std::string v = trim_line(raw);
    if (v.empty()) return std::string();
    char q = v[0];
    if (q == '\'' || q == '"') {
        std::string out;
        for (std::size_t i = 1; i < v.size(); ++i) {
            char c = v[i];
            if (c == q) {
                std::string rest = trim_line(v.substr(i + 1));
                if (!rest.empty() && rest[0] != '#') return std::nullopt;
                return out;
            }
            if (q == '"' && c == '\\' && i + 1 < v.size()) {
                char n = v[++i];
                out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
            } else {
                out += c;
            }
        }
        return std::nullopt;  // unterminated quote
    }
    if (auto hash = v.find(" #"); hash != std::string::npos) v = trim_line(v.substr(0, hash));
    return v;
}

}  // namespace

Status load_env_file(const std::filesystem::path& start_dir) {
    std::string error;
    auto text = read_env_file(start_dir, error);
    if (!text) return Status::fail(error);
    std::istringstream in(*text);

    std::map<std::string, std::string> values;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim_line(line);
        if (t.empty() || t[0] == '#') continue;
        if (t.rfind("export ", 0) == 0) t = trim_line(t.substr(7));
        auto eq = t.find('=');
        if (eq == std::string::npos) return Status::fail("Error parsing line " + std::to_string(number));
        std::string key = trim_line(t.substr(0, eq));
        auto value = parse_value(t.substr(eq + 1));
        if (!is_key(key) || !value) return Status::fail("Error parsing line " + std::to_string(number));
        values[key] = *value;
    }
    for (const char* key : kEnvFileKeys) {
        auto it = values.find(key);
        if (it != values.end() && std::getenv(key) == nullptr) ::setenv(key, it->second.c_str(), 0);
    }
    return Status::ok();
}

}  // namespace dorva::core
