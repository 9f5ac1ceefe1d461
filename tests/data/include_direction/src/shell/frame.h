#pragma once
#include "lists/dialog.h"  // allowed: a lower folder
#include "stage/view.h"  // allowed: a lower folder
#include "ui/base.h"  // allowed: the base
