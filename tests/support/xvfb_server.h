#pragma once
// A private X server for one test: Xvfb on a display number it picks itself,
// stopped when the object goes away.
#include <string>
#include <vector>

#include "os/process/child.h"

namespace x11_test {

class XvfbServer {
public:
    // One screen of the given size ("WIDTHxHEIGHTxDEPTH"), with `extra` server
    // arguments ({"-extension", "GLX"} leaves one out); throws when Xvfb cannot be started.
    explicit XvfbServer(const std::string& screen = "1024x768x24", const std::vector<std::string>& extra = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }  // ":N"

private:
    dorva::os::process::Child child_;
    std::string display_;
};

// Sets DISPLAY for the object's life (the plug-in reads it), then restores it.
class DisplayVariable {
public:
    explicit DisplayVariable(const char* value);  // nullptr: unset
    ~DisplayVariable();

private:
    bool had_ = false;
    std::string saved_;
};

}  // namespace x11_test
