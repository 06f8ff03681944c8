#pragma once
// Descriptors 0, 1 and 2 as every program here expects them. A program
// started with one of them closed would give that number to the next file
// it opens (the serial port, a working file), and then everything meant for
// the screen (status lines, messages) would be written into that file or
// sent down the line to the instrument.

namespace orvik::files {

// Opens /dev/null on each of descriptors 0 to 2 that is closed. Called first
// thing in every main. When even that fails, the program ends at once with
// status 127: it cannot run safely. On Windows the C runtime's descriptors
// are never handed out for the first files opened; there a window program,
// which gets no console of its own, writes its standard output and error
// to the console of the program that started it (a command prompt), when
// there is one and they go nowhere else: so "orvik.exe --version" prints
// where it was typed.
void OpenClosedStandardStreams();

}  // namespace orvik::files
