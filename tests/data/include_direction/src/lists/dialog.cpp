#include "lists/dialog.h"  // allowed: its own folder
#include "oauth/sign_in.h"  // planted: a folder of the same rank
