#pragma once
// The few descriptor and system-error helpers every part of the os layer and
// its callers share.
#include <string>
#include <string_view>

namespace dorva::os {

// "strerror text (os error N)": the system's error text as the back end reports it.
std::string system_error_text(int error_number);

// Writes all of data, retrying short and interrupted writes; false with the
// system's error text on failure.
bool write_all(int fd, std::string_view data, std::string& error);

// Marks every descriptor from `first` up close-on-exec, so a program that
// replaces this one inherits none of them (libraries open some without it).
void close_on_exec_from(int first);

}  // namespace dorva::os
