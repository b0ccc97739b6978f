#pragma once

namespace dorva::app {

// The program's entry: assembles the shell, builds the context and runs the loop.
[[noreturn]] void run(int argc, char** argv);

}  // namespace dorva::app
