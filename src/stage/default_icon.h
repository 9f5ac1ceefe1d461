// The icon shown for a member whose own icon is not loaded.
#pragma once

#include "platform/bitmap.h"

// A 48 x 48 neutral avatar: a pale head-and-shoulders figure on grey.
platform::Bitmap MakeDefaultIcon();
