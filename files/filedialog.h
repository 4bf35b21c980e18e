// The dialog that asks for the name of a game file.
#pragma once

#include "rules/state.h"

// Asks until it gets an acceptable name (upper-cased into fileName; when mustExist, of
// an existing file) or EXIT, which sets exitTyped. With saveFailed the dialog opens
// telling that the last save could not be written.
void AskFileName(FileName& fileName, bool mustExist, bool& exitTyped, bool saveFailed = false);
