// What the console layer needs to know of standard output (and of standard
// error, where the text goes when the BMP takes standard output).
#pragma once

namespace atloconv::common::os {

// Makes standard output store bytes unchanged (no line-end translation).
void PrepareStandardOutput();

// True when standard output is an interactive terminal or console.
bool StandardOutputIsTerminal();

// The same two for standard error.
void PrepareStandardError();
bool StandardErrorIsTerminal();

}  // namespace atloconv::common::os
