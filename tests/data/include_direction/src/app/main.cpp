#include "app/command_line.h"  // allowed: its own folder
#include "shell/frame.h"  // allowed: a lower layer
