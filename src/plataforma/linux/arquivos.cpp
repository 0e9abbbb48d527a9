#include "plataforma/plataforma.hpp"

#include <unistd.h>

namespace oskel::plataforma {

int id_processo() { return static_cast<int>(::getpid()); }

bool gravar_no_disco(std::FILE* arquivo) { return ::fsync(::fileno(arquivo)) == 0; }

}  // namespace oskel::plataforma
