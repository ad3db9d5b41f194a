// Thread-local variables that every call of the library reads. On ELF
// systems they take the initial-exec model: a load beside the thread
// pointer instead of a call into the dynamic loader at every access. The
// library's few bytes of them fit the room the loader keeps for libraries
// loaded later (dlopen, as the bindings load it).
#pragma once

#if defined(__ELF__)
#define MOZE_FAST_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
#else
#define MOZE_FAST_THREAD_LOCAL thread_local
#endif
