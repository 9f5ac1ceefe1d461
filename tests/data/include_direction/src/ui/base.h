#pragma once
#include "shell/frame.h"  // planted: the base includes the shell above it
