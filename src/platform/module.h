#pragma once
// Modules loaded at run time (a hook library), and the keys held at this
// moment (what a low-level keyboard hook asks).
//
// A hook library is a Windows module of another program's making; this
// platform loads none, so a load always fails and the caller takes its
// "library missing" path.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.

namespace plat {

// Fault-free stand-ins: LoadModule always yields null.
void* LoadModule(const char* fileName);
void* FindModuleExport(void* module, const char* name);
void FreeModule(void* module);

// True while a Ctrl key is down.
bool IsControlHeld();

}  // namespace plat
