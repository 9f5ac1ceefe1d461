#include "stage/view.h"  // allowed: its own folder
#include "lists/dialog.h"  // planted: a folder of the same rank
