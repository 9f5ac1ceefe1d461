#pragma once
#include "ui/base.h"  // planted: a higher layer
