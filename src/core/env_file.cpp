#include "core/env_file.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "common/text.h"

namespace dorva::core {

namespace {

std::optional<std::filesystem::path> find_env_file(std::filesystem::path dir) {
    std::error_code ec;
    dir = std::filesystem::absolute(dir, ec);
    while (true) {
        auto candidate = dir / ".env";
        if (std::filesystem::exists(candidate, ec)) return candidate;
        if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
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
    auto path = find_env_file(start_dir);
    if (!path) return Status::fail("path not found");
    std::ifstream in(*path);
    if (!in) return Status::fail("could not read " + path->filename().string());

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
