#pragma once
// The program texts the interpreter runs with "-c": the persistent worker,
// the one-shot transcription and the package health check.
#include <optional>
#include <string>

namespace dorva::speech {

std::string worker_script(const std::string& model_name);
// language: none means automatic detection.
std::string one_shot_script(const std::string& model_name, const std::string& audio_path,
                            const std::optional<std::string>& language, double temperature);
std::string health_script();

}  // namespace dorva::speech
