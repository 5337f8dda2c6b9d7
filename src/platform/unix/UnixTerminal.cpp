/*
 * Tells whether a stream is a terminal; null is not.
 */
#include "platform/Terminal.h"

#include <unistd.h>

bool IsTerminal(FILE* stream)
{
    return stream && isatty(fileno(stream)) != 0;
}
