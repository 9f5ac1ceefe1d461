#pragma once
#include "platform/folders.h"  // allowed: a lower layer
