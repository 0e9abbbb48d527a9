#pragma once
// One-line warnings about something the technician should know but that does not stop the
// work (a damaged store moved aside, missing resources, a logo that could not be read).
// They go to standard error unless a front end takes them (the agent's log, the window).
#include <functional>
#include <string>
#include <string_view>

namespace oskel::avisos {

using Destino = std::function<void(const std::string&)>;

// Sends the line to the current destination; safe from any thread.
void avisar(std::string_view linha);
// The same line only once per process (the same text again is dropped).
void avisar_uma_vez(std::string_view linha);
// Replaces the destination (an empty one returns to standard error); returns the previous.
Destino definir_destino(Destino destino);

}  // namespace oskel::avisos
