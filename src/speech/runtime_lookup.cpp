/*
 * Finds the Python interpreter and the service script under the shell's resource directory, and
 * converts paths to the form a child process is given. locate_python_and_script takes the folder
 * from resource_dir and hands it to locate_in, which accepts a layout only when both files are
 * present. The text conversions keep no state and do not touch the disk.
 */
#include "speech/runtime_lookup.h"

#include <system_error>

#include "common/utf8.h"
#include "shell/shell.h"

namespace dorva::speech {

namespace fs = std::filesystem;

bool path_present(const fs::path& path) {
    // With an error code passed in, a failed lookup ends as false here instead of an exception.
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

std::string path_text(const fs::path& path) { return utf8::lossy(path.string()); }

Outcome<fs::path> resource_dir() {
    fs::path dir = shell::current().resource_dir();
    if (dir.empty()) return Outcome<fs::path>::fail("Failed to get resource dir: no resource directory is known");
    return Outcome<fs::path>::ok(dir);
}

Outcome<RuntimeLocation> locate_in(const fs::path& dir) {
    // A trailing separator would leave an empty last component.
    fs::path base = dir.has_filename() ? dir : dir.parent_path();
    fs::path script = base / kServiceScript;
    if (base.filename() == kInstalledLayoutFolder) {
        // For /opt/x/app the interpreter is sought under /opt/x/python. A bare relative "app" has
        // no parent, so the folder itself is used.
        fs::path parent = base.has_parent_path() && base.parent_path() != base ? base.parent_path() : base;
        fs::path interpreter = parent / kPythonFolder / kInterpreterInFolder;
        if (path_present(interpreter) && path_present(script)) {
            return Outcome<RuntimeLocation>::ok({path_text(interpreter), path_text(script)});
        }
    }
    // Also reached when the folder is named app but the pair above was incomplete.
    fs::path interpreter = base / kPythonFolder / kInterpreterInFolder;
    if (path_present(interpreter) && path_present(script)) {
        return Outcome<RuntimeLocation>::ok({path_text(interpreter), path_text(script)});
    }
    return Outcome<RuntimeLocation>::fail("Could not find Python executable or Whisper script in bundle");
}

Outcome<RuntimeLocation> locate_python_and_script() {
    auto dir = resource_dir();
    if (!dir) return Outcome<RuntimeLocation>::fail(dir.error());
    return locate_in(dir.value());
}

std::string normalize_windows_path(const std::string& text) {
    auto slashes_to_backslashes = [](std::string s) {
        for (char& c : s)
            if (c == '/') c = '\\';
        return s;
    };
    const std::string mnt = "/mnt/";
    // A drive letter is one ASCII letter; anything else is left to the general rule.
    if (text.size() > mnt.size() && text.compare(0, mnt.size(), mnt) == 0 &&
        static_cast<unsigned char>(text[mnt.size()]) < 0x80) {
        char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[mnt.size()])));
        // In /mnt/c/x the drive is at index 5 and the rest from index 6 is /x, which gives C:\x.
        // The size test above keeps both reads in range.
        return std::string(1, drive) + ":" + slashes_to_backslashes(text.substr(mnt.size() + 1));
    }
    const std::string verbatim = "\\\\?\\";
    std::string out = text;
    // Erasing moves the rest of the text left, so the search resumes at the same position, not
    // after it.
    for (auto at = out.find(verbatim); at != std::string::npos; at = out.find(verbatim, at))
        out.erase(at, verbatim.size());
    return slashes_to_backslashes(out);
}

std::string process_path(const std::string& path) {
#ifdef _WIN32
    return normalize_windows_path(path);
#else
    return path;
#endif
}

std::optional<fs::path> script_folder(const std::string& script) {
    fs::path p(script);
    // A bare file name gives no folder, and the caller then sets no working directory.
    if (!p.has_parent_path()) return std::nullopt;
    return fs::path(process_path(p.parent_path().string()));
}

}  // namespace dorva::speech
