#pragma once
// Unicode 16.0 character classes used by the personal-data scrubber. The
// system's regex libraries carry older Unicode data, so the tables are
// generated (tools/unicode) and kept as source.

namespace dorva::feedback {

bool is_decimal_digit(char32_t cp);   // general category Nd
bool is_white_space(char32_t cp);     // property White_Space
bool is_word_character(char32_t cp);  // Alphabetic, marks, Nd, Pc, Join_Control

}  // namespace dorva::feedback
