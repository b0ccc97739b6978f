#pragma once
// The temporary file that carries one command's audio to an interpreter.
#include <cstdint>
#include <span>

#include "common/status.h"
#include "os/process/temp_file.h"

namespace dorva::speech {

// Creates the file and writes the bytes. Errors: create_error or write_error
// followed by the system's text. The file is removed when the result goes away.
Outcome<os::process::TempFile> write_temp_audio(std::span<const std::uint8_t> bytes, const char* create_error,
                                                const char* write_error);

// At start: removes the recordings that a killed run of ours left in the
// temporary folder; how many there were.
std::size_t remove_stale_temp_audio();

}  // namespace dorva::speech
