#include "support/xvfb_server.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "os/process/line_reader.h"
#include "support/eventually.h"

namespace x11_test {

using namespace dorva::os::process;

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& extra) {
    Spec spec;
    // -displayfd 1: the server writes the display number it chose to our pipe
    // once it accepts connections.
    // -noreset: without it the server resets whenever its last client leaves,
    // and a test connecting at that moment is refused.
    // setpriv --pdeathsig: a test program that ends without destroying its
    // server (one kept for a never-destroyed QApplication) takes it along.
    spec.argv = {"setpriv",   "--pdeathsig", "TERM",     "--",      "Xvfb", "-displayfd", "1",
                 "-nolisten", "tcp",         "-noreset", "-screen", "0",    screen};
    spec.argv.insert(spec.argv.end(), extra.begin(), extra.end());
    spec.in = Stdio::Null;
    spec.out = Stdio::Pipe;
    spec.err = Stdio::Null;
    auto started = spawn(spec);
    if (!started) throw std::runtime_error("cannot start Xvfb: " + started.error());
    child_ = std::move(started.value());
    LineReader reader(child_.stdout_pipe().get());
    LineRead line = reader.read_line(std::chrono::seconds(20));
    if (line.kind != LineRead::Kind::Line) throw std::runtime_error("Xvfb did not report its display");
    std::string number = line.text.substr(0, line.text.find_first_of("\r\n"));
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // A terminated server removes its socket and lock file; a killed one leaves them.
    ::kill(child_.pid(), SIGTERM);
    (void)dorva::testing::eventually([&] { return child_.try_wait().has_value(); }, std::chrono::seconds(2));
    if (!child_.reaped()) child_.kill_and_reap();
}

DisplayVariable::DisplayVariable(const char* value) {
    if (const char* old = getenv("DISPLAY")) {
        had_ = true;
        saved_ = old;
    }
    if (value)
        setenv("DISPLAY", value, 1);
    else
        unsetenv("DISPLAY");
}

DisplayVariable::~DisplayVariable() {
    if (had_)
        setenv("DISPLAY", saved_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace x11_test
