#pragma once
// The one clock of the program, replaceable by tests, and the three date forms.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::tempo {

using Instante = std::chrono::system_clock::time_point;

Instante agora();
// Tests fix the date with this; an empty function restores the system clock.
void definir_relogio(std::function<Instante()> relogio);

// Local time: "dd/mm/yyyy HH:MM", as stored in records and shown.
std::string data_hora(Instante t);
// Local date for file names: "yyyy-mm-dd".
std::string data_arquivo(Instante t);
// Local time to the second, ISO 8601 without zone: "yyyy-mm-ddTHH:MM:SS".
std::string iso8601(Instante t);
// Local time for log lines: "yyyy-mm-dd HH:MM:SS".
std::string data_hora_log(Instante t);

// Reads "dd/mm/yyyy HH:MM" (local time); nothing when the text is not that form.
std::optional<Instante> ler_data_hora(std::string_view s);

}  // namespace oskel::tempo
