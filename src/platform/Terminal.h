// What the console layer needs to know of standard output.
#pragma once

namespace atloconv::platform {

// Makes standard output store bytes unchanged (no line-end translation).
void PrepareStandardOutput();

// True when standard output is an interactive terminal or console.
bool StandardOutputIsTerminal();

}  // namespace atloconv::platform
