#pragma once

#include <cstdio>

// Whether the stream writes to a terminal (a person is watching) rather than to a file or pipe.
bool IsTerminal(FILE* stream);
