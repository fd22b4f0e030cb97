// The dump writer: the program started again with a switch of its own by the
// crash handler, to write the crashed process's mini-dump from outside it.
// A crashed process's other threads may hold the locks that a writer inside
// it would need (the loader's, the heap's); from outside, nothing of the
// crashed process has to run for the dump to be written.
//
//   <program> --vellomo-dump-writer=<process id>,<file>,<thread id>,<pointers>
//
// file is the dump file's handle value in the crashed process (the writer
// duplicates it from there: nothing is inherited), thread id is the crashing
// thread's, pointers the address of its EXCEPTION_POINTERS in the crashed
// process; all in hexadecimal.
#pragma once

#include <windows.h>

// What the crash handler hands to the writer.
struct DumpWriterJob {
  DWORD process_id = 0;
  HANDLE file = nullptr;  // In the crashed process, open for writing.
  DWORD thread_id = 0;
  ULONG_PTR pointers = 0;  // EXCEPTION_POINTERS* in the crashed process.
};

// Writes the writer's command line for job into buffer (program path quoted,
// then the switch). False when it does not fit. Allocates nothing: the crash
// handler calls it.
bool FormatDumpWriterCommandLine(const wchar_t* program, const DumpWriterJob& job, wchar_t* buffer,
                                 size_t buffer_size);

// True when command_line (with or without the program name) carries the
// writer's switch.
bool IsDumpWriterCommandLine(const wchar_t* command_line);

// Reads the job from command_line; false when the switch is missing or a
// value is malformed (then job is left unspecified).
bool ParseDumpWriterCommandLine(const wchar_t* command_line, DumpWriterJob* job);

// The writer's whole run: parses the command line, writes a MiniDumpNormal
// dump of the crashed process with its exception stream and returns the exit
// code, 0 when the dump was written, 1 otherwise. A crash of the writer ends
// it with exit code 2; it never starts the crash reporter.
int RunDumpWriter(const wchar_t* command_line);

// Loads DbgHelp as the crash handler does: from program_folder (with its
// trailing backslash) first, then from the system's search path.
HMODULE LoadDbgHelp(const wchar_t* program_folder);
