#pragma once
// The fixed configuration handed to the shell at start: identity, the window
// it creates by itself, the capability that lets pages call shell operations,
// the application icon and the embedded web assets.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace dorva::shell {

// One asset as compiled into the program: a raw Brotli stream.
struct EmbeddedAsset {
    const unsigned char* data;
    std::size_t size;
    std::size_t served_size;
};

using EmbeddedAssetTable = std::map<std::string, EmbeddedAsset>;  // key: absolute path, e.g. "/index.html"

struct Capability {
    std::string id;
    std::vector<std::string> windows;                            // exact labels
    std::map<std::string, std::vector<std::string>> operations;  // group -> operation names
    bool allows(const std::string& window, const std::string& group, const std::string& operation) const;
};

struct AppIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct AppContextConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowSpec> windows;
    std::vector<Capability> capabilities;
    bool global_script_object = false;  // the shell's global object is not given to pages
    AppIcon icon;
    const EmbeddedAssetTable* assets = nullptr;
    std::string script_hash;  // SHA-256 (base64) of the page script, kept for a content policy

    // True when some capability grants the operation to the window.
    bool allows(const std::string& window, const std::string& group, const std::string& operation) const;
    // True when some capability names the window at all (it then gets the page bridge).
    bool has_capability(const std::string& window) const;
};

}  // namespace dorva::shell
