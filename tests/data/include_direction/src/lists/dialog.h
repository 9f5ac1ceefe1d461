#pragma once
#include "ui/base.h"  // allowed: a lower folder
