// Inside the platform layer only: keeps the cached folder listings of the case-insensitive name
// look-up in step with the files this process creates, moves and deletes.
#pragma once

#include <string>

namespace platform {

void NoteNameCreated(const std::string& hostPath);
void NoteNameRemoved(const std::string& hostPath);

}  // namespace platform
