// The data files made by mkassets: the five sound effects and the title picture.
#pragma once

#include <filesystem>

namespace mkassets {

// Writes "pong.wav", "ding.wav", "WindowsLogon.wav", "WindowsLogoff.wav" and "GLASS.WAV".
// Returns false (after a message on standard error) when a file cannot be written.
bool writeSounds(const std::filesystem::path& dir);

// Writes "title01.bmp". Returns false (after a message on standard error) on failure.
bool writeTitlePicture(const std::filesystem::path& dir);

}  // namespace mkassets
