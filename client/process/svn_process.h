// The process-wide part of the client start-up: what SASL, APR and Subversion keep for the whole
// process. It lives in a library of its own that stays loaded once it has run, and keeps the
// Subversion, APR and SASL libraries loaded with it: unloading and loading the server module again
// then neither repeats it nor leaks what it made, and nothing those libraries hold on to (a
// handler, a callback) points into an unloaded module. A step that the libraries keep for the
// process belongs here, not in the module.
#pragma once

#include <platform.h>

#define TARVIK_PROCESS_API __attribute__((visibility("default")))

namespace tarvik {

// Runs, in order, every process-wide step that has not yet succeeded, under one lock of the whole
// process, and stops at the first that fails; the next call tries that one again. `module` is the
// server module, whose directory is the default SASL path. True once every step has succeeded.
TARVIK_PROCESS_API bool StartSubversionProcess(HMODULE module);

// APR's step alone, for the pools of the calls that may come before any client has started.
TARVIK_PROCESS_API bool StartApr();

// APR's step and Subversion's loading of libraries on demand (the password stores'), for an
// authentication provider made before any client has started.
TARVIK_PROCESS_API bool StartLibraryLoading();

// The steps the administration object needs, as it has no client start-up: APR's, the library
// loading's, the file-system library's, and the one that makes path names UTF-8.
TARVIK_PROCESS_API bool StartRepositoryAdministration();

}  // namespace tarvik
