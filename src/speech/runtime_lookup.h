#pragma once
// Where the bundled Python interpreter and the service script are, and how
// paths are handed to the processes we start.
#include <filesystem>
#include <optional>
#include <string>

#include "common/status.h"

namespace dorva::speech {

inline constexpr const char* kPythonFolder = "python";
inline constexpr const char* kServiceScript = "whisper_service_faster.py";
inline constexpr const char* kInstalledLayoutFolder = "app";
#ifdef _WIN32
inline constexpr const char* kInterpreterInFolder = "python.exe";
inline constexpr const char* kBareInterpreter = "python.exe";
#else
// A virtual environment's interpreter on POSIX systems.
inline constexpr const char* kInterpreterInFolder = "bin/python3";
inline constexpr const char* kBareInterpreter = "python3";
#endif

struct RuntimeLocation {
    std::string interpreter;
    std::string script;
};

// A path counts as present when its metadata can be read (directories too).
bool path_present(const std::filesystem::path& path);

// Text form of a path; bytes without one become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The two layouts: <dir>/../python + <dir>/script when <dir> is named "app",
// else <dir>/python + <dir>/script.
Outcome<RuntimeLocation> locate_in(const std::filesystem::path& resource_dir);
// locate_in over the shell's resource directory.
Outcome<RuntimeLocation> locate_python_and_script();

// The resource directory from the shell; an error text when it has none.
Outcome<std::filesystem::path> resource_dir();

// Windows path normalisation (/mnt/c/x -> C:\x, verbatim prefixes removed, slashes to backslashes).
std::string normalize_windows_path(const std::string& path);
// The form a path is given to a process in on this platform: normalised on
// Windows, unchanged elsewhere (backslashes are not separators here).
std::string process_path(const std::string& path);

// The folder that becomes a speech process's working directory: the
// script's folder, or none when the script path has no parent.
std::optional<std::filesystem::path> script_folder(const std::string& script);

}  // namespace dorva::speech
